// The main window: its window opener, login and logout, the message hook and the idle
// handler. Its menus, tool bar and status bar are made in Tw_Console_MainBars.cpp; the
// MDI arrangement and the edit commands are MdiArrangement and EditCommands.

#include "shell/ui/Tw_Console_Main.h"

#include "core/Program.h"
#include "core/ui/ErrorDisplay.h"
#include "core/ui/UiResources.h"
#include "platform/Error.h"
#include "platform/UiServices.h"
#include "platform/ui/KeyboardLocks.h"
#include "shell/ui/DesktopCommands.h"
#include "shell/ui/EditCommands.h"
#include "shell/ui/MdiArrangement.h"
#include "shell/ui/MdiKeyboard.h"
#include "shell/ui/SideStripMenu.h"
#include "shell/ui/Tw_AboutBox.h"
#include "shell/ui/WindowPlacement.h"

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMovie>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>

// Which windows open and close and who logs in, for watching the program from outside
// (QT_LOGGING_RULES="console.windows.info=true"); off by default.
Q_LOGGING_CATEGORY(lcWindows, "console.windows", QtWarningMsg)

namespace {

Tw_Console_Main *theMainWindow = nullptr;

const QString LoginClass = QStringLiteral("Tw_User_Login");

QString fullName()
{
    return Program::instance().currentOperator.fullName;
}

bool isHelpKey(const QEvent *event)
{
    const auto *key = static_cast<const QKeyEvent *>(event);
    return key->key() == Qt::Key_F1 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

bool loggedIn()
{
    return !Program::instance().currentOperator.code.isEmpty();
}

// Qt's own stock dialogs stand in for the system's message boxes and file dialogs,
// which are not windows of the program: the message hook leaves them out.
bool isStockDialog(const QWidget *window)
{
    static const char *const stock[] = {
        "QMessageBox", "QFileDialog", "QInputDialog", "QColorDialog", "QFontDialog", "QProgressDialog",
        "QErrorMessage", "QAbstractPrintDialog", "QPageSetupDialog", "QPrintPreviewDialog",
    };
    for (const char *name : stock)
        if (window->inherits(name))
            return true;
    return false;
}
}  // namespace

Tw_Console_Main::Tw_Console_Main(QWidget *parent) : QMainWindow(parent)
{
    ensureUiResources();
    theMainWindow = this;
    setObjectName(QStringLiteral("Tw_Console_Main"));
    setWindowTitle(QStringLiteral("澜拓软件控制台"));
    setMinimumSize(640, 480);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setBackground(palette().brush(QPalette::Dark));  // the application workspace colour
    setCentralWidget(m_mdi);
    m_keyboard = new MdiKeyboard(this, m_mdi);

    m_imageBar = new QLabel(this);
    m_imageBar->setObjectName(QStringLiteral("Image_Bar"));
    m_imageBar->setPixmap(QPixmap(QStringLiteral(":/ui/images/bar.png")));
    m_imageBar->hide();

    createMenus();
    createToolBar();
    createStatusBar();

    // The seen-window list exists before the animation is loaded, so a failing
    // animation leaves a working window.
    loadAnimation();

    connect(m_mdi, &QMdiArea::subWindowActivated, this, [this] {
        messageHook();
        updateActions();
    });
    qApp->installEventFilter(this);
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, this, &Tw_Console_Main::updateStatus);
    updateStatus();
}

Tw_Console_Main::~Tw_Console_Main()
{
    // The base class closes the children after this part is gone: nothing of theirs
    // may call back into it then.
    qApp->removeEventFilter(this);
    disconnect(m_mdi, nullptr, this, nullptr);
    if (auto *dispatcher = QAbstractEventDispatcher::instance())
        disconnect(dispatcher, nullptr, this, nullptr);
    for (const SeenWindow &seen : m_seen)
        if (seen.window)
            disconnect(seen.window, nullptr, this, nullptr);
    if (theMainWindow == this)
        theMainWindow = nullptr;
}

Tw_Console_Main *Tw_Console_Main::instance()
{
    return theMainWindow;
}

// ---- idle handler

void Tw_Console_Main::updateStatus()
{
    const QDateTime now = QDateTime::currentDateTime();
    m_dateTimeField->setText(QLocale().toString(now.date(), QLocale::LongFormat) + QLatin1Char(' ')
                             + now.time().toString(QStringLiteral("hh:mm:ss")));
    if (m_locksStale) {
        // Asking the platform can cost a round trip: only after keys or activation.
        m_locksStale = false;
        const std::optional<KeyboardLocks> locks = keyboardLocks();
        m_capsField->setText(locks && locks->caps ? QStringLiteral("CAPS") : QString());
        m_numField->setText(locks && locks->num ? QStringLiteral("NUM") : QString());
        m_scrollField->setText(locks && locks->scroll ? QStringLiteral("SCRL") : QString());
    }
    m_operatorField->setText(QStringLiteral("操作员:") + fullName());
    for (QLabel *field : {m_dateTimeField, m_operatorField})
        field->setMinimumWidth(std::max(GrowingFieldWidth, field->sizeHint().width()));
    m_hintField->setText(m_hint);
    updateActions();
}

int Tw_Console_Main::openChildCount() const
{
    int count = 0;
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (!sub->isHidden())  // a closed child is hidden until it is freed
            ++count;
    return count;
}

void Tw_Console_Main::updateActions()
{
    const bool children = openChildCount() > 0;
    for (QAction *act : std::as_const(m_childActions))
        act->setEnabled(children);
    for (auto it = m_factoryActions.cbegin(); it != m_factoryActions.cend(); ++it)
        it.key()->setEnabled(windowFactory(it.value()) != nullptr);
}

bool Tw_Console_Main::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        m_hint = static_cast<QStatusTipEvent *>(event)->tip();
        m_hintField->setText(m_hint);
        return true;
    }
    return QMainWindow::event(event);
}

// ---- window opener

QMdiSubWindow *Tw_Console_Main::subWindowOf(QWidget *window) const
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (sub->widget() == window)
            return sub;
    return nullptr;
}

QWidget *Tw_Console_Main::findWindow(const QString &className) const
{
    const QByteArray name = className.toLatin1();
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder))
        if (QWidget *w = sub->widget(); w && !sub->isHidden() && name == w->metaObject()->className())
            return w;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (name == w->metaObject()->className())
            return w;
    return nullptr;
}

void Tw_Console_Main::bringForward(QWidget *window)
{
    if (!window)
        return;
    QMdiSubWindow *sub = subWindowOf(window);
    QWidget *frame = sub ? static_cast<QWidget *>(sub) : window->window();
    if (frame->isMinimized())
        frame->showNormal();
    else
        frame->show();
    frame->raise();
    if (sub)
        m_mdi->setActiveSubWindow(sub);
    else
        frame->activateWindow();
    // The focus goes back to the control of the window that had it last (a half-typed
    // password stays in its box); when none had it yet, to its first control in tab order,
    // as the window itself would choose when it is activated. The window itself takes the
    // focus only when it has no control for it.
    if (window->isAncestorOf(QApplication::focusWidget()))
        return;
    if (QWidget *control = window->focusWidget(); control && control != window) {
        control->setFocus(Qt::ActiveWindowFocusReason);
        return;
    }
    for (QWidget *w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if (window->isAncestorOf(w) && w->isVisibleTo(window) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    window->setFocus(Qt::ActiveWindowFocusReason);
}

QWidget *Tw_Console_Main::openWindow(const QString &className, const QString &mode, const WindowFactory &create)
{
    if (QWidget *open = findWindow(className)) {
        bringForward(open);
        setOpenedWindow(className, open);
        return open;
    }
    const WindowFactory make = create ? create : windowFactory(className);
    if (!make)
        return nullptr;

    QWidget *window = make(this);
    setOpenedWindow(className, window);
    QMdiSubWindow *sub = m_mdi->addSubWindow(window);
    m_keyboard->adopt(sub);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    sub->move(0, 0);
    const QSize client = m_mdi->viewport()->size();
    switch (parseOpenMode(mode).value_or(OpenMode::Normal)) {
    case OpenMode::Layer:
        sub->setGeometry(layerRect(client, barsHeight()));
        sub->show();
        break;
    case OpenMode::Min:
        sub->showMinimized();
        break;
    case OpenMode::Max:
        sub->showMaximized();
        break;
    case OpenMode::Normal:
        sub->showNormal();
        break;
    case OpenMode::Center:
        sub->showNormal();
        sub->move(centerPosition(client, barsHeight(), sub->size()));
        break;
    }
    updateActions();
    return window;
}

void Tw_Console_Main::openModal(const QString &className)
{
    const WindowFactory make = windowFactory(className);
    if (!make)
        return;
    QWidget *window = make(this);
    if (auto *dialog = qobject_cast<QDialog *>(window)) {
        QPointer<QDialog> guard(dialog);
        dialog->exec();
        delete guard.data();
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowModality(Qt::ApplicationModal);
    window->show();
}

// ---- login, logout, exit

void Tw_Console_Main::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);
    loginAtPaint();
}

void Tw_Console_Main::loginAtPaint()
{
    if (m_ending || !m_login || loggedIn())
        return;
    if (m_loginRunning) {
        // Repaints during the login must not open a second dialog; the open one is brought
        // forward once, not at every repaint (the clock and the animation repaint all the time).
        QWidget *login = findWindow(LoginClass);
        if (login && login != m_loginBroughtForward) {
            m_loginBroughtForward = login;
            bringForward(login);
        }
        return;
    }
    if (m_loginQueued)
        return;
    // The dialog runs its own event loop: start it after this paint, not inside it.
    m_loginQueued = true;
    QMetaObject::invokeMethod(this, [this] {
        m_loginQueued = false;
        if (!m_ending && !m_loginRunning && !loggedIn())
            runLogin();
    }, Qt::QueuedConnection);
}

bool Tw_Console_Main::runLogin()
{
    bool ok = false;
    m_loginRunning = true;
    try {
        ok = m_login(this);
    } catch (...) {
        m_loginRunning = false;
        throw;
    }
    m_loginRunning = false;
    if (!ok) {
        endProgram();
        return false;
    }
    qCInfo(lcWindows, "logged in: %s", qUtf8Printable(Program::instance().currentOperator.code));
    setLogoutCaption();
    return true;
}

void Tw_Console_Main::setLogoutCaption()
{
    const QString text = QStringLiteral("注销 ") + fullName();
    m_logout->setText(text);
    m_logout->setStatusTip(text);
    m_logout->setToolTip(text);
}

void Tw_Console_Main::logout()
{
    if (!ask(QStringLiteral("确信注销[") + fullName() + QStringLiteral("]吗?")))
        return;
    if (m_loginRunning) {
        bringForward(findWindow(LoginClass));
        return;
    }
    if (m_login)
        runLogin();
}

void Tw_Console_Main::endProgram()
{
    m_ending = true;
    emit programEnding();
    close();
}

void Tw_Console_Main::exitProgram()
{
    close();
}

void Tw_Console_Main::closeEvent(QCloseEvent *event)
{
    if (!m_ending && loggedIn() && !ask(QStringLiteral("确信退出本系统吗?"))) {
        event->ignore();
        return;
    }
    m_ending = true;
    event->accept();
    // The program ends with its main window, whatever other windows are still up.
    QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
}

// ---- message hook

bool Tw_Console_Main::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::WindowActivate:
        m_locksStale = true;
        messageHook();
        break;
    case QEvent::FocusIn:
        messageHook();
        break;
    case QEvent::KeyRelease:
        m_locksStale = true;
        break;
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
        // F1 anywhere, modal windows included, opens the manual's page of the window it is
        // pressed in; taking the override keeps 系统帮助's own F1 from opening the contents.
        if (isHelpKey(event) && watched->isWidgetType() && !QApplication::activePopupWidget()) {
            if (event->type() == QEvent::KeyPress)
                desktop::openHelp(helpPageOf(helpKeyWindow(static_cast<QWidget *>(watched))));
            event->accept();
            return true;
        }
        break;
    case QEvent::Paint:
        if (watched == m_mdi->viewport())
            loginAtPaint();
        break;
    default:
        break;
    }
    return false;
}

QWidget *Tw_Console_Main::helpKeyWindow(QWidget *receiver) const
{
    // A child's frame holds the focus while none of its controls has it.
    if (auto *sub = qobject_cast<QMdiSubWindow *>(receiver))
        return sub->widget() ? sub->widget() : sub;
    // Outside the child windows (the frame, its bars) F1 is meant for the active child.
    if (receiver->window() == this && !m_mdi->isAncestorOf(receiver))
        if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
            return sub->widget() ? sub->widget() : sub;
    return receiver;
}

QString Tw_Console_Main::helpPageOf(QWidget *widget)
{
    // A dialog without a page of its own has the page of the window that opened it.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        const QString page = desktop::helpPageOf(QString::fromLatin1(w->metaObject()->className()));
        if (!page.isEmpty())
            return page;
    }
    return {};
}

QWidget *Tw_Console_Main::activeForm() const
{
    QWidget *active = QApplication::activeWindow();
    if (active != this)
        return active;
    if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
        return sub->widget() ? sub->widget() : sub;
    return active;
}

void Tw_Console_Main::prune()
{
    std::erase_if(m_seen, [](const SeenWindow &seen) { return seen.window.isNull(); });
}

void Tw_Console_Main::messageHook()
{
    if (m_inHook)
        return;
    m_inHook = true;
    struct Leave {
        bool &flag;
        ~Leave() { flag = false; }
    } leave{m_inHook};

    prune();
    QWidget *form = activeForm();
    if (!form || form == this || isStockDialog(form))
        return;
    for (const SeenWindow &seen : m_seen)
        if (seen.window == form)
            return;

    const QString name = form->objectName().isEmpty() ? QString::fromLatin1(form->metaObject()->className())
                                                       : form->objectName();
    m_seen.push_back({name, form->windowTitle(), form});
    qCInfo(lcWindows, "window opened: %s %s", qUtf8Printable(name), qUtf8Printable(form->windowTitle()));
    connect(form, &QObject::destroyed, this, [this, form, name] {
        qCInfo(lcWindows, "window closed: %s", qUtf8Printable(name));
        std::erase_if(m_seen, [form](const SeenWindow &seen) { return seen.window.isNull() || seen.window == form; });
    });
    for (const WindowPreparer &prepare : windowPreparers()) {
        // A failing preparer must not keep the window from opening.
        deliverShowingErrors([&] {
            prepare(form);
            return true;
        });
    }
}

QList<QWidget *> Tw_Console_Main::seenWindows() const
{
    QList<QWidget *> windows;
    for (const SeenWindow &seen : m_seen)
        if (seen.window)
            windows << seen.window.data();
    return windows;
}

void Tw_Console_Main::fillWindowList()
{
    prune();
    m_windowList->clear();
    QMdiSubWindow *activeSub = m_mdi->activeSubWindow();
    QWidget *activeChild = activeSub ? activeSub->widget() : nullptr;
    for (const SeenWindow &seen : m_seen) {
        QAction *entry = m_windowList->addAction(seen.caption);
        entry->setCheckable(true);
        entry->setChecked(seen.window == activeChild);
        QPointer<QWidget> window = seen.window;
        connect(entry, &QAction::triggered, this, [this, window] { bringForward(window); });
    }
}

// ---- window actions

void Tw_Console_Main::closeActive()
{
    m_mdi->closeActiveSubWindow();
}

void Tw_Console_Main::closeAll()
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder))
        sub->close();
    updateActions();
}

void Tw_Console_Main::cascade()
{
    cascadeWindows(m_mdi);
}

void Tw_Console_Main::tileVertically()
{
    tileWindowsVertically(m_mdi);
}

void Tw_Console_Main::tileHorizontally()
{
    tileWindowsHorizontally(m_mdi);
}

void Tw_Console_Main::maximizeActive()
{
    if (QMdiSubWindow *sub = m_mdi->activeSubWindow())
        sub->showMaximized();
}

void Tw_Console_Main::minimizeAll()
{
    for (QMdiSubWindow *sub : m_mdi->subWindowList())
        if (!sub->isHidden())
            sub->showMinimized();
}

void Tw_Console_Main::arrangeIcons()
{
    arrangeMinimisedWindows(m_mdi);
}

// ---- desktop conveniences and dialogs

void Tw_Console_Main::printerSetup()
{
    ui().printerSetup();
}

void Tw_Console_Main::calculator()
{
    desktop::startCalculator();
}

void Tw_Console_Main::setTime()
{
    desktop::startTimeSetting();
}

void Tw_Console_Main::help()
{
    desktop::openHelp();
}

void Tw_Console_Main::homePage()
{
    desktop::openHomePage();
}

void Tw_Console_Main::support()
{
    desktop::openSupport();
}

void Tw_Console_Main::about()
{
    QPointer<Tw_AboutBox> box = new Tw_AboutBox(this);
    box->exec();
    delete box.data();
}
