// The main window's menus, tool bar and status bar.

#include "shell/ui/Tw_Console_Main.h"

#include "core/Program.h"
#include "core/ui/EditActions.h"
#include "core/ui/ErrorDisplay.h"
#include "shell/ui/DesktopCommands.h"
#include "shell/ui/EditCommands.h"
#include "shell/ui/MdiKeyboard.h"
#include "shell/ui/SideStripMenu.h"

#include <QAction>
#include <QDir>
#include <QFrame>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMovie>
#include <QProgressBar>
#include <QSizePolicy>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

namespace {

// Fixed pins a field to its designed width; AtLeast only sets a floor, and updateStatus raises
// that floor at each idle pass to the larger of GrowingFieldWidth and the text's size hint, so a
// long date such as 150 px of design and 190 px of text gets 190.
enum class FieldWidth { Fixed, AtLeast };

// A status field of the designed width; one that holds texts of the machine's making (the
// long date with the time, an operator's full name) grows with its text rather than cut it.
QLabel *statusField(QWidget *parent, const QString &name, int width, FieldWidth kind = FieldWidth::Fixed)
{
    // The field is made with the status bar as parent; createStatusBar adds it to the bar itself,
    // so this helper never places it.
    auto *field = new QLabel(parent);
    field->setObjectName(name);
    field->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    // A Fixed field cuts a longer text; an AtLeast field keeps its width of 150 only as the
    // starting minimum.
    if (kind == FieldWidth::Fixed)
        field->setFixedWidth(width);
    else
        field->setMinimumWidth(width);
    return field;
}

}  // namespace

// Every action made here is owned by the main window and lives as long as it; an empty shortcut is
// left unset so the action takes no key at all.
QAction *Tw_Console_Main::action(const QString &name, const QString &text, void (Tw_Console_Main::*slot)(),
                                 const QKeySequence &shortcut)
{
    auto *act = new QAction(text, this);
    act->setObjectName(name);
    if (!shortcut.isEmpty())
        act->setShortcut(shortcut);
    // The pointer-to-member slot runs on this window, so the action can only call its private
    // commands.
    connect(act, &QAction::triggered, this, slot);
    return act;
}

// The action opens its window in layer mode; the lower-case mode is accepted because the opener
// ignores letter case. Recording the class in m_factoryActions lets updateActions disable the
// entry while no factory is registered for that name.
QAction *Tw_Console_Main::childWindowAction(const QString &name, const QString &text, const QString &className)
{
    auto *act = new QAction(text, this);
    act->setObjectName(name);
    // openWindow is called without a creator, so it brings forward an open instance of the class
    // or falls back to the registry; a missing factory makes it return nullptr and nothing opens.
    connect(act, &QAction::triggered, this, [this, className] { openWindow(className, QStringLiteral("layer")); });
    m_factoryActions.insert(act, className);
    return act;
}

// Like childWindowAction, but openModal runs the window as a modal dialog, or as an
// application-modal window deleted on close when it is no QDialog.
QAction *Tw_Console_Main::modalWindowAction(const QString &name, const QString &text, const QString &className)
{
    auto *act = new QAction(text, this);
    act->setObjectName(name);
    connect(act, &QAction::triggered, this, [this, className] { openModal(className); });
    m_factoryActions.insert(act, className);
    return act;
}

// The constructor must have made m_imageBar (for the banner) and m_keyboard (for the menu letters)
// before this runs, and createToolBar must run after it, because m_childActions is replaced here
// and only then extended there.
void Tw_Console_Main::createMenus()
{
    QMenuBar *bar = menuBar();
    bar->setObjectName(QStringLiteral("dxBar_MainMenu"));

    auto *system = new SideStripMenu(QStringLiteral("系统"), this);
    system->setObjectName(QStringLiteral("dxBarSubItem_System"));
    system->setBanner(m_imageBar->pixmap());
    // Close and close-all are kept in locals so they can go into m_childActions at the end of the
    // window menu.
    QAction *close = action(QStringLiteral("dxBarButton_Close"), QStringLiteral("关闭(&C)"), &Tw_Console_Main::closeActive);
    QAction *closeAll = action(QStringLiteral("dxBarButton_CloseAll"), QStringLiteral("关闭全部(&A)"), &Tw_Console_Main::closeAll);
    system->addAction(close);
    system->addAction(closeAll);
    system->addSeparator();
    system->addAction(action(QStringLiteral("dxBarButton_PrinterSetup"), QStringLiteral("打印设置(&S)"), &Tw_Console_Main::printerSetup));
    system->addAction(action(QStringLiteral("dxBarButton_Calculator"), QStringLiteral("小计算器(&J)"), &Tw_Console_Main::calculator));
    system->addAction(action(QStringLiteral("dxBarButton_SetTime"), QStringLiteral("设置系统时间(&T)"), &Tw_Console_Main::setTime));
    system->addSeparator();
    // m_logout is kept so setLogoutCaption can later rewrite its text, status tip and tool tip
    // with the operator's full name after each login.
    m_logout = action(QStringLiteral("dxBarButton_Logout"), QStringLiteral("注销(&L)"), &Tw_Console_Main::logout,
                      QKeySequence(Qt::CTRL | Qt::Key_L));
    system->addAction(m_logout);
    system->addSeparator();
    system->addAction(action(QStringLiteral("dxBarButton_Exit"), QStringLiteral("退出系统(&X)"), &Tw_Console_Main::exitProgram,
                             QKeySequence(Qt::CTRL | Qt::Key_Q)));
    bar->addMenu(system);

    auto *edit = bar->addMenu(QStringLiteral("编辑"));
    edit->setObjectName(QStringLiteral("dxBarSubItem_Edit"));
    // Each entry carries the Latin-1 object name, menu text, status-bar hint, shortcut and the
    // edit command its action sends.
    struct EditEntry {
        const char *name;
        QString text;
        QString hint;
        QKeySequence shortcut;
        EditAction command;
    };
    // The order of the table is the order of the menu: redo before undo, then the clipboard
    // commands, then select-all.
    const EditEntry entries[] = {
        {"dxBarButton_Redo", QStringLiteral("重复(&R)"), QStringLiteral("重复"), QKeySequence(Qt::CTRL | Qt::Key_Y), EditAction::Redo},
        {"dxBarButton_Undo", QStringLiteral("撤消(&U)"), QStringLiteral("撤消最后一步操作"), QKeySequence(Qt::CTRL | Qt::Key_Z), EditAction::Undo},
        {"dxBarButton_Cut", QStringLiteral("剪切(&T)"), QStringLiteral("剪切选择的内容至剪贴板"), QKeySequence(Qt::CTRL | Qt::Key_X), EditAction::Cut},
        {"dxBarButton_Copy", QStringLiteral("复制(&C)"), QStringLiteral("复制选择的内容到剪贴板"), QKeySequence(Qt::CTRL | Qt::Key_C), EditAction::Copy},
        {"dxBarButton_Paste", QStringLiteral("粘贴(&P)"), QStringLiteral("粘贴剪贴板内容"), QKeySequence(Qt::CTRL | Qt::Key_V), EditAction::Paste},
        {"dxBarButton_Delete", QStringLiteral("删除(&D)"), QStringLiteral("删除选择的内容"), QKeySequence(Qt::Key_Delete), EditAction::Delete},
        {"dxBarButton_SelectAll", QStringLiteral("全选(&A)"), QStringLiteral("选择全部内容"), QKeySequence(Qt::CTRL | Qt::Key_A), EditAction::SelectAll},
    };
    for (const EditEntry &entry : entries) {
        // A separator goes in before Cut and before SelectAll, giving three groups: redo and undo,
        // cut to delete, select-all alone.
        if (entry.command == EditAction::Cut || entry.command == EditAction::SelectAll)
            edit->addSeparator();
        auto *act = edit->addAction(entry.text);
        act->setObjectName(QString::fromLatin1(entry.name));
        act->setShortcut(entry.shortcut);
        // The status tip reaches the hint field through the StatusTip handling in event().
        act->setStatusTip(entry.hint);
        // The command is copied into a local so each lambda captures its own value rather than the
        // loop's entry.
        const EditAction command = entry.command;
        connect(act, &QAction::triggered, this, [command] { editFocusedControl(command); });
    }

    // Account, permission and operator management open as child windows; changing the password
    // opens modally.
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
    // The submenu mixes both kinds: database management is modal, the data dictionary a child
    // window.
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
    // The list is rebuilt each time it is about to show, so it always reflects the windows the
    // message hook has seen and checks the active child.
    m_windowList = window->addMenu(QStringLiteral("当前窗口列表"));
    m_windowList->setObjectName(QStringLiteral("dxBarListItem_CurrentWindow"));
    connect(m_windowList, &QMenu::aboutToShow, this, &Tw_Console_Main::fillWindowList);
    // These eight actions are enabled only while at least one child window is open and not hidden;
    // the tool bar's close button is appended to the list later.
    m_childActions = {close, closeAll, cascade, tileV, tileH, maximize, minimize, arrange};

    auto *help = bar->addMenu(QStringLiteral("帮助"));
    help->setObjectName(QStringLiteral("dxBarSubItem_Help"));
    // F1 is given here only so the menu shows it.
    QAction *helpEntry = action(QStringLiteral("dxBarButton_Help"), QStringLiteral("系统帮助"), &Tw_Console_Main::help,
                                QKeySequence(Qt::Key_F1));
    // The entry shows F1 but does not take it: the event filter opens the page of the
    // window F1 is pressed in, the contents only outside every window with a page.
    helpEntry->setShortcutContext(Qt::WidgetShortcut);
    help->addAction(helpEntry);
    help->addSeparator();
    help->addAction(action(QStringLiteral("dxBarButton_HomePage"), QStringLiteral("澜拓主页(&H)"), &Tw_Console_Main::homePage));
    help->addAction(action(QStringLiteral("dxBarButton_Support"), QStringLiteral("技术支持(&S)"), &Tw_Console_Main::support));
    help->addSeparator();
    help->addAction(action(QStringLiteral("dxBarButton_About"), QStringLiteral("关于(&A)..."), &Tw_Console_Main::about));

    // The titles show no letter, as they always have; Alt + their English initial opens them.
    m_keyboard->addMenuLetter(system, 'S');
    m_keyboard->addMenuLetter(edit, 'E');
    m_keyboard->addMenuLetter(console, 'C');
    m_keyboard->addMenuLetter(window, 'W');
    m_keyboard->addMenuLetter(help, 'H');
}

// The tool bar is fixed in place: it cannot be moved, floated or hidden through its toggle action,
// and the window offers no context menu for the bars.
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

    // Each button takes the icon of the desktop theme when it has one and the style's standard
    // icon otherwise; the action is returned so a caller can keep it.
    auto button = [&](const char *name, const QString &text, const char *theme, QStyle::StandardPixmap fallback,
                      std::function<void()> run) {
        auto *act = tools->addAction(QIcon::fromTheme(QString::fromLatin1(theme), style()->standardIcon(fallback)), text);
        act->setObjectName(QString::fromLatin1(name));
        connect(act, &QAction::triggered, this, std::move(run));
        return act;
    };
    // The close button joins the child-window actions and is disabled with them when no child is
    // open.
    m_childActions << button("dxBarLargeButton_Close", QStringLiteral("关闭"), "window-close",
                             QStyle::SP_TitleBarCloseButton, [this] { closeActive(); });
    button("dxBarLargeButton_Calculator", QStringLiteral("计算"), "accessories-calculator", QStyle::SP_ComputerIcon,
           [this] { calculator(); });
    tools->addSeparator();
    button("dxBarLargeButton_Undo", QStringLiteral("撤消"), "edit-undo", QStyle::SP_ArrowBack, [] { editFocusedControl(EditAction::Undo); });
    tools->addSeparator();
    button("dxBarLargeButton_Cut", QStringLiteral("剪切"), "edit-cut", QStyle::SP_DialogResetButton, [] { editFocusedControl(EditAction::Cut); });
    button("dxBarLargeButton_Copy", QStringLiteral("复制"), "edit-copy", QStyle::SP_FileIcon, [] { editFocusedControl(EditAction::Copy); });
    button("dxBarLargeButton_Paste", QStringLiteral("粘贴"), "edit-paste", QStyle::SP_DialogApplyButton, [] { editFocusedControl(EditAction::Paste); });
    button("dxBarLargeButton_Delete", QStringLiteral("删除"), "edit-delete", QStyle::SP_TrashIcon, [] { editFocusedControl(EditAction::Delete); });
    tools->addSeparator();
    button("dxBarLargeButton_Help", QStringLiteral("帮助"), "help-contents", QStyle::SP_DialogHelpButton, [this] { help(); });
    tools->addSeparator();
    button("dxBarLargeButton_Logout", QStringLiteral("注销"), "system-log-out", QStyle::SP_BrowserReload, [this] { logout(); });
    button("dxBarLargeButton_Exit", QStringLiteral("退出"), "application-exit", QStyle::SP_DialogCloseButton, [this] { exitProgram(); });

    // The expanding spacer pushes the animation label to the right end of the bar.
    auto *spacer = new QWidget(tools);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    tools->addWidget(spacer);
    // m_animate must exist before loadAnimation, which gives it the movie as both display and
    // parent.
    m_animate = new QLabel(tools);
    m_animate->setObjectName(QStringLiteral("Animate"));
    m_animate->setFixedSize(96, 40);
    m_animate->setAlignment(Qt::AlignCenter);
    m_animate->setToolTip(desktop::companyName());
    tools->addWidget(m_animate);
}

// Fields are added left to right in the order below: home-page button, separator, hint, date and
// time, the three lock fields, operator and the progress bar.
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

    // The hint field stays 250 px wide and cuts long tips.
    m_hintField = statusField(status, QStringLiteral("StatusField_Hint"), 250);
    m_hintField->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Date and time, and the operator's name, grow with their text; both start at
    // GrowingFieldWidth, the same floor updateStatus applies.
    m_dateTimeField = statusField(status, QStringLiteral("StatusField_DateTime"), GrowingFieldWidth, FieldWidth::AtLeast);
    // Each lock field is 32 px and shows CAPS, NUM or SCRL, or nothing when the lock is off or
    // cannot be read.
    m_capsField = statusField(status, QStringLiteral("StatusField_Caps"), 32);
    m_numField = statusField(status, QStringLiteral("StatusField_Num"), 32);
    m_scrollField = statusField(status, QStringLiteral("StatusField_Scroll"), 32);
    m_operatorField = statusField(status, QStringLiteral("StatusField_Operator"), GrowingFieldWidth, FieldWidth::AtLeast);
    for (QLabel *field : {m_hintField, m_dateTimeField, m_capsField, m_numField, m_scrollField, m_operatorField})
        status->addWidget(field);
    for (QLabel *field : {m_capsField, m_numField, m_scrollField})
        field->setAlignment(Qt::AlignCenter);

    // With a stretch of 1 the progress bar takes the width the other fields leave.
    auto *progress = new QProgressBar(status);
    progress->setObjectName(QStringLiteral("StatusField_Progress"));
    progress->setTextVisible(false);
    progress->setValue(0);
    status->addWidget(progress, 1);
}

// The animation file is looked up in the program's files folder; the movie is parented to
// m_animate, so it goes with the label.
void Tw_Console_Main::loadAnimation()
{
    const QString path = Program::instance().inProgramFilesFolder(QStringLiteral("Lantuo.gif"));
    auto *movie = new QMovie(path, QByteArray(), m_animate);
    // A missing file or one QMovie cannot read gives an invalid movie: it is deleted, the error is
    // shown, and the label stays empty while the window goes on working.
    if (!movie->isValid()) {
        delete movie;
        showDefaultError(QStringLiteral("无法打开动画文件 ") + QDir::toNativeSeparators(path));
        return;
    }
    m_animate->setMovie(movie);
    // The movie only plays once it is set on the label and started; both happen only after the
    // validity check.
    movie->start();
}
