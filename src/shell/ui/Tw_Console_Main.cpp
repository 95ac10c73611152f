#include "shell/ui/Tw_Console_Main.h"

#include "core/Program.h"
#include "platform/Error.h"
#include "platform/UiServices.h"
#include "platform/ui/KeyboardLocks.h"
#include "shell/ui/ConsoleApplication.h"
#include "shell/ui/DesktopCommands.h"
#include "shell/ui/ShellResources.h"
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
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QLoggingCategory>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMovie>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QStyle>
#include <QStatusTipEvent>
#include <QTextEdit>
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

enum class FieldWidth { Fixed, AtLeast };
constexpr int GrowingFieldWidth = 150;  // the designed width of the fields that grow

// A status field of the designed width; one that holds texts of the machine's making (the
// long date with the time, an operator's full name) grows with its text rather than cut it.
QLabel *statusField(QWidget *parent, const QString &name, int width, FieldWidth kind = FieldWidth::Fixed)
{
    auto *field = new QLabel(parent);
    field->setObjectName(name);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    if (kind == FieldWidth::Fixed)
        field->setFixedWidth(width);
    else
        field->setMinimumWidth(width);
    return field;
}

// Sends a standard key to a widget, as if the user had pressed it there.
void sendKey(QWidget *widget, QKeySequence::StandardKey key)
{
    const QKeySequence sequence(key);
    if (sequence.isEmpty())
        return;
    const QKeyCombination combination = sequence[0];
    QKeyEvent press(QEvent::KeyPress, combination.key(), combination.keyboardModifiers());
    QKeyEvent release(QEvent::KeyRelease, combination.key(), combination.keyboardModifiers());
    QApplication::sendEvent(widget, &press);
    QApplication::sendEvent(widget, &release);
}

}  // namespace

Tw_Console_Main::Tw_Console_Main(QWidget *parent) : QMainWindow(parent)
{
    ensureShellResources();
    theMainWindow = this;
    setObjectName(QStringLiteral("Tw_Console_Main"));
    setWindowTitle(QStringLiteral("澜拓软件控制台"));
    setMinimumSize(640, 480);

    m_mdi = new QMdiArea(this);
    m_mdi->setObjectName(QStringLiteral("MdiArea"));
    m_mdi->setBackground(palette().brush(QPalette::Dark));  // the application workspace colour
    setCentralWidget(m_mdi);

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

// ---- menus, tool bar, status bar

QAction *Tw_Console_Main::action(const QString &name, const QString &text, void (Tw_Console_Main::*slot)(),
                                 const QKeySequence &shortcut)
{
    auto *act = new QAction(text, this);
    act->setObjectName(name);
    if (!shortcut.isEmpty())
        act->setShortcut(shortcut);
    connect(act, &QAction::triggered, this, slot);
    return act;
}

QAction *Tw_Console_Main::childWindowAction(const QString &name, const QString &text, const QString &className)
{
    auto *act = new QAction(text, this);
    act->setObjectName(name);
    connect(act, &QAction::triggered, this, [this, className] { openWindow(className, QStringLiteral("layer")); });
    m_factoryActions.insert(act, className);
    return act;
}

QAction *Tw_Console_Main::modalWindowAction(const QString &name, const QString &text, const QString &className)
{
    auto *act = new QAction(text, this);
    act->setObjectName(name);
    connect(act, &QAction::triggered, this, [this, className] { openModal(className); });
    m_factoryActions.insert(act, className);
    return act;
}

void Tw_Console_Main::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("dxBar_MainMenu"));

    auto *system = new SideStripMenu(QStringLiteral("系统"), this);
    system->setObjectName(QStringLiteral("dxBarSubItem_System"));
    system->setBanner(m_imageBar->pixmap());
    QAction *close = action(QStringLiteral("dxBarButton_Close"), QStringLiteral("关闭(&C)"), &Tw_Console_Main::closeActive);
    QAction *closeAll = action(QStringLiteral("dxBarButton_CloseAll"), QStringLiteral("关闭全部(&A)"), &Tw_Console_Main::closeAll);
    system->addAction(close);
    system->addAction(closeAll);
    system->addSeparator();
    system->addAction(action(QStringLiteral("dxBarButton_PrinterSetup"), QStringLiteral("打印设置(&S)"), &Tw_Console_Main::printerSetup));
    system->addAction(action(QStringLiteral("dxBarButton_Calculator"), QStringLiteral("小计算器(&J)"), &Tw_Console_Main::calculator));
    system->addAction(action(QStringLiteral("dxBarButton_SetTime"), QStringLiteral("设置系统时间(&T)"), &Tw_Console_Main::setTime));
    system->addSeparator();
    m_logout = action(QStringLiteral("dxBarButton_Logout"), QStringLiteral("注销(&L)"), &Tw_Console_Main::logout,
                      QKeySequence(Qt::CTRL | Qt::Key_L));
    system->addAction(m_logout);
    system->addSeparator();
    system->addAction(action(QStringLiteral("dxBarButton_Exit"), QStringLiteral("退出系统(&X)"), &Tw_Console_Main::exitProgram,
                             QKeySequence(Qt::CTRL | Qt::Key_Q)));
    bar->addMenu(system);

    auto *edit = bar->addMenu(QStringLiteral("编辑"));
    edit->setObjectName(QStringLiteral("dxBarSubItem_Edit"));
    struct EditEntry {
        const char *name;
        QString text;
        QString hint;
        QKeySequence shortcut;
        Edit command;
    };
    const EditEntry entries[] = {
        {"dxBarButton_Redo", QStringLiteral("重复(&R)"), QStringLiteral("重复"), QKeySequence(Qt::CTRL | Qt::Key_Y), Edit::Redo},
        {"dxBarButton_Undo", QStringLiteral("撤消(&U)"), QStringLiteral("撤消最后一步操作"), QKeySequence(Qt::CTRL | Qt::Key_Z), Edit::Undo},
        {"dxBarButton_Cut", QStringLiteral("剪切(&T)"), QStringLiteral("剪切选择的内容至剪贴板"), QKeySequence(Qt::CTRL | Qt::Key_X), Edit::Cut},
        {"dxBarButton_Copy", QStringLiteral("复制(&C)"), QStringLiteral("复制选择的内容到剪贴板"), QKeySequence(Qt::CTRL | Qt::Key_C), Edit::Copy},
        {"dxBarButton_Paste", QStringLiteral("粘贴(&P)"), QStringLiteral("粘贴剪贴板内容"), QKeySequence(Qt::CTRL | Qt::Key_V), Edit::Paste},
        {"dxBarButton_Delete", QStringLiteral("删除(&D)"), QStringLiteral("删除选择的内容"), QKeySequence(Qt::Key_Delete), Edit::Delete},
        {"dxBarButton_SelectAll", QStringLiteral("全选(&A)"), QStringLiteral("选择全部内容"), QKeySequence(Qt::CTRL | Qt::Key_A), Edit::SelectAll},
    };
    for (const EditEntry &entry : entries) {
        if (entry.command == Edit::Cut || entry.command == Edit::SelectAll)
            edit->addSeparator();
        auto *act = edit->addAction(entry.text);
        act->setObjectName(QString::fromLatin1(entry.name));
        act->setShortcut(entry.shortcut);
        act->setStatusTip(entry.hint);
        const Edit command = entry.command;
        connect(act, &QAction::triggered, this, [this, command] { editFocused(command); });
    }

    auto *console = bar->addMenu(QStringLiteral("控制台管理"));
    console->setObjectName(QStringLiteral("dxBarSubItem_Console"));
    console->addAction(childWindowAction(QStringLiteral("dxBarButton_AccountManage"), QStringLiteral("帐套管理"),
                                         QStringLiteral("Tw_AccountManage")));
    console->addAction(childWindowAction(QStringLiteral("dxBarButton_AccountSecurity"), QStringLiteral("帐套权限管理"),
                                         QStringLiteral("Tw_AccountSecurity")));
    console->addSeparator();
    console->addAction(childWindowAction(QStringLiteral("dxBarButton_UserManage"), QStringLiteral("操作员管理"),
                                         QStringLiteral("Tw_User_Manage")));
    console->addAction(modalWindowAction(QStringLiteral("dxBarButton_ModifyPassword"), QStringLiteral("操作员修改口令"),
                                         QStringLiteral("Tw_Modify_Password")));
    // The database tools have no submenu of their own on the menu bar: they end this menu.
    console->addSeparator();
    auto *database = console->addMenu(QStringLiteral("数据库管理"));
    database->setObjectName(QStringLiteral("dxBarSubItem_Database"));
    database->addAction(modalWindowAction(QStringLiteral("dxBarButton_DatabaseManage"), QStringLiteral("数据库管理"),
                                          QStringLiteral("Tw_DatabaseManage")));
    database->addAction(childWindowAction(QStringLiteral("dxBarButton_DataDictionary"), QStringLiteral("数据字典维护"),
                                          QStringLiteral("Tw_DataDictionaryManage")));

    auto *window = bar->addMenu(QStringLiteral("窗口"));
    window->setObjectName(QStringLiteral("dxBarSubItem_Window"));
    QAction *cascade = action(QStringLiteral("dxBarButton_Cascade"), QStringLiteral("层叠(&C)"), &Tw_Console_Main::cascade);
    QAction *tileV = action(QStringLiteral("dxBarButton_TileVertical"), QStringLiteral("垂直平铺(&V)"), &Tw_Console_Main::tileVertically);
    QAction *tileH = action(QStringLiteral("dxBarButton_TileHorizontal"), QStringLiteral("水平平铺(&H)"), &Tw_Console_Main::tileHorizontally);
    QAction *maximize = action(QStringLiteral("dxBarButton_Maximize"), QStringLiteral("最大化(&M)"), &Tw_Console_Main::maximizeActive);
    QAction *minimize = action(QStringLiteral("dxBarButton_Minimize"), QStringLiteral("最小化(&N)"), &Tw_Console_Main::minimizeAll);
    QAction *arrange = action(QStringLiteral("dxBarButton_ArrangeIcons"), QStringLiteral("排列图标(&A)"), &Tw_Console_Main::arrangeIcons);
    window->addAction(cascade);
    window->addAction(tileV);
    window->addAction(tileH);
    window->addSeparator();
    window->addAction(maximize);
    window->addAction(minimize);
    window->addSeparator();
    window->addAction(arrange);
    m_windowList = window->addMenu(QStringLiteral("当前窗口列表"));
    m_windowList->setObjectName(QStringLiteral("dxBarListItem_CurrentWindow"));
    connect(m_windowList, &QMenu::aboutToShow, this, &Tw_Console_Main::fillWindowList);
    m_childActions = {close, closeAll, cascade, tileV, tileH, maximize, minimize, arrange};

    auto *help = bar->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("dxBarSubItem_Help"));
    help->addAction(action(QStringLiteral("dxBarButton_Help"), QStringLiteral("系统帮助"), &Tw_Console_Main::help,
                           QKeySequence(Qt::Key_F1)));
    help->addSeparator();
    help->addAction(action(QStringLiteral("dxBarButton_HomePage"), QStringLiteral("澜拓主页(&H)"), &Tw_Console_Main::homePage));
    help->addAction(action(QStringLiteral("dxBarButton_Support"), QStringLiteral("技术支持(&S)"), &Tw_Console_Main::support));
    help->addSeparator();
    help->addAction(action(QStringLiteral("dxBarButton_About"), QStringLiteral("关于(&A)..."), &Tw_Console_Main::about));
}

void Tw_Console_Main::createToolBar()
{
    QToolBar *tools = addToolBar(QStringLiteral("工具栏"));
    tools->setObjectName(QStringLiteral("dxBar_ToolBar"));
    tools->setMovable(false);
    tools->setFloatable(false);
    tools->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    tools->setIconSize(QSize(24, 24));
    tools->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);  // no customising of the bars

    auto button = [&](const char *name, const QString &text, const char *theme, QStyle::StandardPixmap fallback,
                      std::function<void()> run) {
        auto *act = tools->addAction(QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback)), text);
        act->setObjectName(QString::fromLatin1(name));
        connect(act, &QAction::triggered, this, std::move(run));
        return act;
    };
    m_childActions << button("dxBarLargeButton_Close", QStringLiteral("关闭"), "window-close",
                             QStyle::SP_TitleBarCloseButton, [this] { closeActive(); });
    button("dxBarLargeButton_Calculator", QStringLiteral("计算"), "accessories-calculator", QStyle::SP_ComputerIcon,
           [this] { calculator(); });
    tools->addSeparator();
    button("dxBarLargeButton_Undo", QStringLiteral("撤消"), "edit-undo", QStyle::SP_ArrowBack, [this] { editFocused(Edit::Undo); });
    tools->addSeparator();
    button("dxBarLargeButton_Cut", QStringLiteral("剪切"), "edit-cut", QStyle::SP_DialogResetButton, [this] { editFocused(Edit::Cut); });
    button("dxBarLargeButton_Copy", QStringLiteral("复制"), "edit-copy", QStyle::SP_FileIcon, [this] { editFocused(Edit::Copy); });
    button("dxBarLargeButton_Paste", QStringLiteral("粘贴"), "edit-paste", QStyle::SP_DialogApplyButton, [this] { editFocused(Edit::Paste); });
    button("dxBarLargeButton_Delete", QStringLiteral("删除"), "edit-delete", QStyle::SP_TrashIcon, [this] { editFocused(Edit::Delete); });
    tools->addSeparator();
    button("dxBarLargeButton_Help", QStringLiteral("帮助"), "help-contents", QStyle::SP_DialogHelpButton, [this] { help(); });
    tools->addSeparator();
    button("dxBarLargeButton_Logout", QStringLiteral("注销"), "system-log-out", QStyle::SP_BrowserReload, [this] { logout(); });
    button("dxBarLargeButton_Exit", QStringLiteral("退出"), "application-exit", QStyle::SP_DialogCloseButton, [this] { exitProgram(); });

    auto *spacer = new QWidget(tools);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools->addWidget(spacer);
    m_animate = new QLabel(tools);
    m_animate->setObjectName(QStringLiteral("Animate"));
    m_animate->setFixedSize(96, 40);
    m_animate->setAlignment(Qt::AlignCenter);
    m_animate->setToolTip(desktop::companyName());
    tools->addWidget(m_animate);
}

void Tw_Console_Main::createStatusBar()
{
    QStatusBar *status = statusBar();
    status->setObjectName(QStringLiteral("dxBar_StatusBar"));

    auto *home = new QToolButton(status);
    home->setObjectName(QStringLiteral("dxBarButton_StatusHomePage"));
    home->setText(QStringLiteral("澜拓主页"));
    home->setAutoRaise(true);
    connect(home, &QToolButton::clicked, this, &Tw_Console_Main::homePage);
    status->addWidget(home);
    auto *separator = new QFrame(status);
    separator->setFrameStyle(QFrame::VLine | QFrame::Sunken);
    status->addWidget(separator);

    m_hintField = statusField(status, QStringLiteral("StatusField_Hint"), 250);
    m_hintField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_dateTimeField = statusField(status, QStringLiteral("StatusField_DateTime"), GrowingFieldWidth, FieldWidth::AtLeast);
    m_capsField = statusField(status, QStringLiteral("StatusField_Caps"), 32);
    m_numField = statusField(status, QStringLiteral("StatusField_Num"), 32);
    m_scrollField = statusField(status, QStringLiteral("StatusField_Scroll"), 32);
    m_operatorField = statusField(status, QStringLiteral("StatusField_Operator"), GrowingFieldWidth, FieldWidth::AtLeast);
    for (QLabel *field : {m_hintField, m_dateTimeField, m_capsField, m_numField, m_scrollField, m_operatorField})
        status->addWidget(field);
    for (QLabel *field : {m_capsField, m_numField, m_scrollField})
        field->setAlignment(Qt::AlignCenter);

    auto *progress = new QProgressBar(status);
    progress->setObjectName(QStringLiteral("StatusField_Progress"));
    progress->setTextVisible(false);
    progress->setValue(0);
    status->addWidget(progress, 1);
}

void Tw_Console_Main::loadAnimation()
{
    const QString path = Program::instance().programFolder() + QStringLiteral("/Lantuo.gif");
    auto *movie = new QMovie(path, QByteArray(), m_animate);
    if (!movie->isValid()) {
        delete movie;
        showDefaultError(QStringLiteral("无法打开动画文件 ") + QDir::toNativeSeparators(path));
        return;
    }
    m_animate->setMovie(movie);
    movie->start();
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
    case QEvent::Paint:
        if (watched == m_mdi->viewport())
            loginAtPaint();
        break;
    default:
        break;
    }
    return false;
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

namespace {

QList<QMdiSubWindow *> tileable(QMdiArea *area)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *sub : area->subWindowList(QMdiArea::CreationOrder))
        if (!sub->isHidden() && !sub->isMinimized())
            windows << sub;
    return windows;
}

}  // namespace

void Tw_Console_Main::cascade()
{
    // Each window one title bar down and right of the one before, all of one size that
    // leaves the last one inside the area. (Qt's own cascade shrinks every window to its
    // smallest size.)
    const QList<QMdiSubWindow *> windows = tileable(m_mdi);
    if (windows.isEmpty())
        return;
    const QSize area = m_mdi->viewport()->size();
    const int step = style()->pixelMetric(QStyle::PM_TitleBarHeight) + 4;
    const int offsets = int(windows.size()) - 1;
    const QSize size(std::max(area.width() - step * offsets, area.width() * 2 / 3),
                     std::max(area.height() - step * offsets, area.height() * 2 / 3));
    int at = 0;
    for (QMdiSubWindow *sub : windows) {
        // Start again at the top left rather than push a window out of the area.
        if (at > 0 && (at + size.width() > area.width() || at + size.height() > area.height()))
            at = 0;
        sub->showNormal();
        sub->setGeometry(QRect(QPoint(at, at), size.expandedTo(sub->minimumSize())));
        sub->raise();
        at += step;
    }
    m_mdi->setActiveSubWindow(windows.last());
}

void Tw_Console_Main::tileVertically()
{
    const QList<QMdiSubWindow *> windows = tileable(m_mdi);
    const QSize area = m_mdi->viewport()->size();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const int left = int(area.width() * i / windows.size());
        const int right = int(area.width() * (i + 1) / windows.size());
        windows[i]->showNormal();
        windows[i]->setGeometry(left, 0, right - left, area.height());
    }
}

void Tw_Console_Main::tileHorizontally()
{
    const QList<QMdiSubWindow *> windows = tileable(m_mdi);
    const QSize area = m_mdi->viewport()->size();
    for (qsizetype i = 0; i < windows.size(); ++i) {
        const int top = int(area.height() * i / windows.size());
        const int bottom = int(area.height() * (i + 1) / windows.size());
        windows[i]->showNormal();
        windows[i]->setGeometry(0, top, area.width(), bottom - top);
    }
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
    // Minimised children in rows along the bottom edge, left to right.
    const QSize area = m_mdi->viewport()->size();
    int x = 0;
    int y = area.height();
    for (QMdiSubWindow *sub : m_mdi->subWindowList(QMdiArea::CreationOrder)) {
        if (sub->isHidden() || !sub->isMinimized())
            continue;
        const QSize size = sub->size();
        if (x > 0 && x + size.width() > area.width()) {
            x = 0;
            y -= size.height();
        }
        if (x == 0 && y == area.height())
            y -= size.height();
        sub->move(x, y);
        x += size.width();
    }
}

void Tw_Console_Main::editFocused(Edit command)
{
    QWidget *focus = QApplication::focusWidget();
    if (!focus)
        return;
    if (auto *line = qobject_cast<QLineEdit *>(focus)) {
        switch (command) {
        case Edit::Redo: line->redo(); break;
        case Edit::Undo: line->undo(); break;
        case Edit::Cut: line->cut(); break;
        case Edit::Copy: line->copy(); break;
        case Edit::Paste: line->paste(); break;
        case Edit::Delete:
            if (line->hasSelectedText())
                line->del();
            break;
        case Edit::SelectAll: line->selectAll(); break;
        }
        return;
    }
    auto textCommand = [command](auto *edit) {
        switch (command) {
        case Edit::Redo: edit->redo(); break;
        case Edit::Undo: edit->undo(); break;
        case Edit::Cut: edit->cut(); break;
        case Edit::Copy: edit->copy(); break;
        case Edit::Paste: edit->paste(); break;
        case Edit::Delete: {
            QTextCursor cursor = edit->textCursor();
            cursor.removeSelectedText();
            edit->setTextCursor(cursor);
            break;
        }
        case Edit::SelectAll: edit->selectAll(); break;
        }
    };
    if (auto *text = qobject_cast<QTextEdit *>(focus))
        return textCommand(text);
    if (auto *plain = qobject_cast<QPlainTextEdit *>(focus))
        return textCommand(plain);
    // Any other control (grids, spin boxes, ...) gets the key that means the command.
    static const QKeySequence::StandardKey keys[] = {QKeySequence::Redo, QKeySequence::Undo, QKeySequence::Cut,
                                                     QKeySequence::Copy, QKeySequence::Paste, QKeySequence::Delete,
                                                     QKeySequence::SelectAll};
    sendKey(focus, keys[int(command)]);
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
