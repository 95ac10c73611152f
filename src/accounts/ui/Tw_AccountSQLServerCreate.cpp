/*
 * Runs the six-page SQL Server account-creation wizard: connect as administrator, create the
 * database with its data and log files, create the backup device and the owner login, build the
 * tables from a workbook, fill initial data from a template, then show a final page. Each 下一步
 * click goes through downClicked, which sets m_running, keeps the window responsive through a
 * NetworkWait that pumps events, and calls runPage. runPage reads every box into m_work.input,
 * runs the step for the current page, moves on only when the step succeeds and otherwise focuses
 * the box the step names. Progress on pages 4 and 5 reaches the bars through two WaitWindow
 * adapters created for each run. When the dialog is accepted, runServerAccountWizard returns the
 * server, database, owner login and options.
 */
#include "accounts/ui/Tw_AccountSQLServerCreate.h"

#include "accounts/ui/ServerOptionsButton.h"

#include "core/ui/EnterMovesFocus.h"
#include "core/ui/Guarded.h"
#include "core/ui/UiResources.h"
#include "platform/NetworkWait.h"
#include "platform/ui/DialogFrame.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMovie>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>
#include <climits>

namespace {

// Creates a named line edit with optional starting text; the other box helpers start from this
// one.
QLineEdit *edit(QWidget *parent, const QString &name, const QString &text = QString())
{
    auto *box = new QLineEdit(text, parent);
    box->setObjectName(name);
    return box;
}

QLineEdit *passwordEdit(QWidget *parent, const QString &name, const QString &text = QString())
{
    QLineEdit *box = edit(parent, name, text);
    box->setEchoMode(QLineEdit::Password);
    return box;
}

// An edit box with a button at its right end (the action named <box>_Button).
QLineEdit *buttonEdit(QWidget *parent, const QString &name, const QString &text, std::function<void()> pressed)
{
    QLineEdit *box = edit(parent, name, text);
    // The trailing action shows the standard folder icon; its callback is connected with parent as
    // context, so it stops firing once the page is destroyed.
    QAction *button = box->addAction(parent->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    button->setObjectName(name + QStringLiteral("_Button"));
    QObject::connect(button, &QAction::triggered, parent, std::move(pressed));
    return box;
}

// The range is always 0 to maximum, so QSpinBox clamps a default value that lies outside it.
QSpinBox *spin(QWidget *parent, const QString &name, int maximum, int value)
{
    auto *box = new QSpinBox(parent);
    box->setObjectName(name);
    box->setRange(0, maximum);
    box->setValue(value);
    return box;
}

// Gauges start hidden at 0 of 100; the WaitWindow adapters below show them and set their range
// while a step runs.
QProgressBar *gauge(QWidget *parent, const QString &name)
{
    auto *bar = new QProgressBar(parent);
    bar->setObjectName(name);
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setVisible(false);
    return bar;
}

// The movie is parented to the label and freed with it; the label stays hidden until
// startAnimation.
QLabel *animation(QWidget *parent, const QString &name)
{
    ensureUiResources();
    auto *label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setMovie(new QMovie(QStringLiteral(":/ui/animations/findfile.gif"), QByteArray(), label));
    label->setVisible(false);
    return label;
}

// Shows the label and plays its movie; a label without a movie is only shown.
void startAnimation(QLabel *label)
{
    label->setVisible(true);
    if (QMovie *movie = label->movie())
        movie->start();
}

// The step label and title at the top of a page.
QVBoxLayout *pageLayout(QWidget *page, const QString &step, const QStringList &titles)
{
    // Returns the page's vertical layout with the header row already in it, so callers append
    // below; titles are joined one per line, and an empty step gives an empty bold label, as on
    // page 6.
    auto *layout = new QVBoxLayout(page);
    auto *head = new QHBoxLayout;
    auto *stepLabel = new QLabel(step, page);
    QFont bold = stepLabel->font();
    bold.setBold(true);
    stepLabel->setFont(bold);
    head->addWidget(stepLabel);
    auto *titleLabel = new QLabel(titles.join('\n'), page);
    titleLabel->setFont(bold);
    head->addWidget(titleLabel, 1);
    layout->addLayout(head);
    return layout;
}

QLabel *lines(QWidget *parent, const QStringList &texts)
{
    return new QLabel(texts.join('\n'), parent);
}

// form is an out parameter that receives the group's form layout, so a caller can reuse one
// variable for several groups and add rows to each in turn.
QGroupBox *group(QWidget *parent, const QString &title, QFormLayout *&form)
{
    auto *box = new QGroupBox(title, parent);
    form = new QFormLayout(box);
    return box;
}

// The wizard's page-4 gauge: shown while it lives.
class CreateTableGauge : public WaitWindow {
public:
    // Only level 0 reaches the bar, and text and second-level calls are dropped. The bar is
    // visible exactly while this object lives, so page 4's bar hides again when createSchema
    // releases it.
    CreateTableGauge(QWidget *window, QProgressBar *bar) : m_window(window), m_bar(bar) { m_bar->setVisible(true); }
    ~CreateTableGauge() override { m_bar->setVisible(false); }
    void setText(int, const QString &) override {}
    void setRange(int level, int maximum) override
    {
        if (level == 0)
            m_bar->setRange(0, maximum);
    }
    void setValue(int level, int value) override
    {
        if (level == 0)
            m_bar->setValue(value);
    }
    // Any level other than 0 reports 0, matching the levels this gauge ignores.
    int value(int level) const override { return level == 0 ? m_bar->value() : 0; }
    void showSecondLevel() override {}
    // Repaints the whole wizard window given at construction, not just the bar.
    void repaint() override { m_window->repaint(); }

private:
    QWidget *m_window;
    QProgressBar *m_bar;
};

// Page 5's progress: Gauge_Data counts tables, Gauge2 the rows of the current table,
// Label_data carries the running counter text. They stay visible after the run.
class InitialDataProgress : public WaitWindow {
public:
    // All three controls are shown on construction, and no destructor hides them again.
    InitialDataProgress(QWidget *window, QProgressBar *tables, QProgressBar *rows, QLabel *label)
        : m_window(window), m_bars{tables, rows}, m_label(label)
    {
        tables->setVisible(true);
        rows->setVisible(true);
        label->setVisible(true);
    }
    // Only level-1 text is shown, and it replaces the label's initial 请稍候 message.
    void setText(int level, const QString &text) override
    {
        if (level == 1)
            m_label->setText(text);
    }
    void setRange(int level, int maximum) override { bar(level)->setRange(0, maximum); }
    void setValue(int level, int value) override { bar(level)->setValue(value); }
    int value(int level) const override { return m_bars[level == 1 ? 1 : 0]->value(); }
    void showSecondLevel() override {}
    void repaint() override { m_window->repaint(); }

private:
    // Any level other than 1 counts as level 0, so an unexpected level moves the tables bar
    // instead of indexing outside m_bars.
    QProgressBar *bar(int level) { return m_bars[level == 1 ? 1 : 0]; }
    QWidget *m_window;
    QProgressBar *m_bars[2];
    QLabel *m_label;
};

}  // namespace

Tw_AccountSQLServerCreate::Tw_AccountSQLServerCreate(QWidget *owner)
    : QDialog(owner, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint)
{
    useDialogFrame(this);
    setObjectName(QStringLiteral("Tw_AccountSQLServerCreate"));
    setWindowTitle(QStringLiteral("SQl Server帐套数据库创建程序"));
    // The defaults fill the boxes on pages 2 to 4; page 5's template path is filled only once page
    // 4 succeeds.
    const ServerAccountInput defaults = ServerAccountInput::defaults();

    auto *outer = new QVBoxLayout(this);
    auto *body = new QHBoxLayout;
    outer->addLayout(body);

    ensureUiResources();
    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("Image1"));
    picture->setPixmap(QPixmap(QStringLiteral(":/ui/images/product.png")).scaled(150, 300, Qt::KeepAspectRatio,
                                                                                   Qt::SmoothTransformation));
    picture->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    picture->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    body->addWidget(picture);

    m_pages = new QStackedWidget(this);
    m_pages->setMinimumSize(420, 330);
    body->addWidget(m_pages, 1);

    // page 1
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Panel1"));
        QVBoxLayout *layout = pageLayout(page, QStringLiteral("第一步:"), {QStringLiteral("设置数据库连接")});
        auto *form = new QFormLayout;
        dxEdit_Server_Name = edit(page, QStringLiteral("dxEdit_Server_Name"));
        dxEdit_DBA_Name = edit(page, QStringLiteral("dxEdit_DBA_Name"));
        dxEdit_DBA_Password = passwordEdit(page, QStringLiteral("dxEdit_DBA_Password"));
        // the server's further connection settings (encryption, failover partner, ...)
        m_serverOptions = new ServerOptionsButton(page);
        auto *serverRow = new QHBoxLayout;
        serverRow->addWidget(dxEdit_Server_Name, 1);
        serverRow->addWidget(m_serverOptions);
        form->addRow(QStringLiteral("数据库服务器名:"), serverRow);
        form->addRow(QStringLiteral("数据库管理员注册名:"), dxEdit_DBA_Name);
        form->addRow(QStringLiteral("注册口令:"), dxEdit_DBA_Password);
        layout->addLayout(form);
        layout->addStretch();
        // Tab reaches 联接设置... right after the server's name; Enter there goes on to the login.
        setTabOrder(dxEdit_Server_Name, m_serverOptions);
        auto *enter = new EnterMovesFocus(this);
        enter->watch(dxEdit_Server_Name, dxEdit_DBA_Name);
        for (QLineEdit *box : {dxEdit_DBA_Name, dxEdit_DBA_Password})
            enter->watch(box);
        m_pages->addWidget(page);
    }
    // page 2
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Panel2"));
        QVBoxLayout *layout = pageLayout(page, QStringLiteral("第二步:"), {QStringLiteral("建立数据库设备及数据库")});
        layout->addWidget(lines(page, {QStringLiteral("提示："), QStringLiteral("安装程序将根据输入的文件名建立数据库设备，"),
                                       QStringLiteral("注意文件名必须是数据库服务器上的合法文件名。"),
                                       QStringLiteral("数据库名是区分字母大小写的。")}));
        QFormLayout *form = nullptr;
        layout->addWidget(group(page, QStringLiteral("数据库:"), form));
        dxEdit_Database_Name = edit(page, QStringLiteral("dxEdit_Database_Name"), defaults.database);
        form->addRow(QStringLiteral("数据库名:"), dxEdit_Database_Name);

        layout->addWidget(group(page, QStringLiteral("数据库数据文件:"), form));
        dxButtonEdit_Data_Device_PhysName =
            buttonEdit(page, QStringLiteral("dxButtonEdit_Data_Device_PhysName"), defaults.dataFile, [this] {
                // The choice goes through ServerAccountCreation::withExtension with .mdf before it
                // replaces the box's text; cancelling the file dialog leaves the box as it was.
                chooseServerFile(dxButtonEdit_Data_Device_PhysName, QStringLiteral("Database Data File (*.mdf)|*.mdf"),
                                 QStringLiteral(".mdf"));
            });
        // The data size is capped at 500 MB, while the log size below is bounded only by INT_MAX.
        SpinEdit_data_device = spin(page, QStringLiteral("SpinEdit_data_device"), 500, defaults.dataSizeMb);
        form->addRow(QStringLiteral("文 件 名:"), dxButtonEdit_Data_Device_PhysName);
        form->addRow(QStringLiteral("大小(MB):"), SpinEdit_data_device);

        layout->addWidget(group(page, QStringLiteral("数据库日志文件:"), form));
        dxButtonEdit_Log_Device_PhysName =
            buttonEdit(page, QStringLiteral("dxButtonEdit_Log_Device_PhysName"), defaults.logFile, [this] {
                chooseServerFile(dxButtonEdit_Log_Device_PhysName, QStringLiteral("Database Data File (*.ldf)|*.ldf"),
                                 QStringLiteral(".ldf"));
            });
        SpinEdit_log_device = spin(page, QStringLiteral("SpinEdit_log_device"), INT_MAX, defaults.logSizeMb);
        form->addRow(QStringLiteral("文 件 名:"), dxButtonEdit_Log_Device_PhysName);
        form->addRow(QStringLiteral("大小(MB):"), SpinEdit_log_device);
        layout->addStretch();
        // Leaving the database-name box makes eventFilter recompute both file paths from their
        // current text and the new name.
        dxEdit_Database_Name->installEventFilter(this);
        m_pages->addWidget(page);
    }
    // page 3
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Panel3"));
        QVBoxLayout *layout = pageLayout(page, QStringLiteral("第三步:"), {QStringLiteral("建立数据库备份设备")});
        layout->addWidget(lines(page, {QStringLiteral("提示："), QStringLiteral("数据库备份设备用于备份澜拓系统数据库数据。"),
                                       QStringLiteral("安装程序将根据输入的文件名建立数据库备份设备，"),
                                       QStringLiteral("注意文件名必须是数据库服务器上的合法文件名。")}));
        QFormLayout *form = nullptr;
        layout->addWidget(group(page, QStringLiteral("数据库备份设备:"), form));
        dxEdit_Backup_Device_Name = edit(page, QStringLiteral("dxEdit_Backup_Device_Name"), defaults.backupDevice);
        dxButtonEdit_Backup_device_PhysName =
            buttonEdit(page, QStringLiteral("dxButtonEdit_Backup_device_PhysName"), defaults.backupFile, [this] {
                chooseServerFile(dxButtonEdit_Backup_device_PhysName,
                                 QStringLiteral("Database Data File (*.bak)|*.bak"), QStringLiteral(".bak"));
            });
        form->addRow(QStringLiteral("逻 辑 名:"), dxEdit_Backup_Device_Name);
        form->addRow(QStringLiteral("物理文件:"), dxButtonEdit_Backup_device_PhysName);

        auto *userTitle = new QLabel(QStringLiteral("建立数据库注册用户"), page);
        QFont bold = userTitle->font();
        bold.setBold(true);
        userTitle->setFont(bold);
        layout->addWidget(userTitle);
        auto *userRow = new QHBoxLayout;
        userRow->addWidget(group(page, QStringLiteral("数据库注册用户:"), form), 1);
        dxEdit_UserName = edit(page, QStringLiteral("dxEdit_UserName"), defaults.owner);
        dxEdit_Password = passwordEdit(page, QStringLiteral("dxEdit_Password"), defaults.ownerPassword);
        form->addRow(QStringLiteral("用户注册名:"), dxEdit_UserName);
        form->addRow(QStringLiteral("用户注册口令:"), dxEdit_Password);
        userRow->addWidget(lines(page, {QStringLiteral("注：用户注册名"), QStringLiteral("与口令区分字母"), QStringLiteral("大小写")}));
        layout->addLayout(userRow);
        layout->addStretch();
        // Leaving the backup device's name does the same for the backup file path.
        dxEdit_Backup_Device_Name->installEventFilter(this);
        m_pages->addWidget(page);
    }
    // page 4
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Panel4"));
        QVBoxLayout *layout = pageLayout(page, QStringLiteral("第四步:"), {QStringLiteral("建立系统数据表")});
        layout->addWidget(new QLabel(QStringLiteral("请选择建表源文件:"), page));
        dxButtonEdit_Excel = buttonEdit(page, QStringLiteral("dxButtonEdit_Excel"), defaults.workbook, [this] {
            chooseFile(dxButtonEdit_Excel, QStringLiteral("Excel File (*.xls)|*.xls"));
        });
        layout->addWidget(dxButtonEdit_Excel);
        Animate1 = animation(page, QStringLiteral("Animate1"));
        layout->addWidget(Animate1);
        Label_createtable = new QLabel(page);
        Label_createtable->setObjectName(QStringLiteral("Label_createtable"));
        layout->addWidget(Label_createtable);
        Gauge_CreateTable = gauge(page, QStringLiteral("Gauge_CreateTable"));
        layout->addWidget(Gauge_CreateTable);
        layout->addStretch();
        m_pages->addWidget(page);
    }
    // page 5
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Panel5"));
        QVBoxLayout *layout = pageLayout(page, QStringLiteral("第五步:"), {QStringLiteral("建立系统初始数据")});
        layout->addWidget(new QLabel(QStringLiteral("系统初始数据模板文件名:"), page));
        // The box starts empty; runPage fills it from the template path setting when page 4
        // succeeds.
        dxButtonEdit_FileName = buttonEdit(page, QStringLiteral("dxButtonEdit_FileName"), QString(), [this] {
            chooseFile(dxButtonEdit_FileName, QStringLiteral("mdb Files(*.mdb)|*.mdb"));
        });
        dxButtonEdit_FileName->setMaxLength(254);
        layout->addWidget(dxButtonEdit_FileName);
        Animate2 = animation(page, QStringLiteral("Animate2"));
        layout->addWidget(Animate2);
        Label_data = new QLabel(QStringLiteral("正在建立系统初始数据，请稍候..."), page);
        Label_data->setObjectName(QStringLiteral("Label_data"));
        Label_data->setVisible(false);
        layout->addWidget(Label_data);
        Gauge_Data = gauge(page, QStringLiteral("Gauge_Data"));
        layout->addWidget(Gauge_Data);
        Gauge2 = gauge(page, QStringLiteral("Gauge2"));
        layout->addWidget(Gauge2);
        layout->addStretch();
        m_pages->addWidget(page);
    }
    // page 6
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Panel6"));
        QVBoxLayout *layout =
            pageLayout(page, QString(), {QStringLiteral("恭喜！您的SQL Server数据"), QStringLiteral("库初始化工作已顺利完成。")});
        layout->addStretch();
        m_pages->addWidget(page);
    }

    // The list stays hidden; page 4 refills it from m_work.tables() after every createSchema run,
    // whether it succeeded or not.
    ListBox_Table = new QListWidget(this);
    ListBox_Table->setObjectName(QStringLiteral("ListBox_Table"));
    ListBox_Table->setVisible(false);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    Button_up = new QPushButton(QStringLiteral("<上一步"), this);
    Button_up->setObjectName(QStringLiteral("Button_up"));
    Button_down = new QPushButton(QStringLiteral("下一步>"), this);
    Button_down->setObjectName(QStringLiteral("Button_down"));
    Button_cancel = new QPushButton(QStringLiteral("取消"), this);
    Button_cancel->setObjectName(QStringLiteral("Button_cancel"));
    for (QPushButton *button : {Button_up, Button_down, Button_cancel}) {
        button->setAutoDefault(false);  // Enter in the boxes moves the focus instead
        buttons->addWidget(button);
    }
    outer->addLayout(buttons);
    // Page 1 has nothing to go back to.
    Button_up->setEnabled(false);
    connect(Button_up, &QPushButton::clicked, this, &Tw_AccountSQLServerCreate::upClicked);
    connect(Button_down, &QPushButton::clicked, this, &Tw_AccountSQLServerCreate::downClicked);
    connect(Button_cancel, &QPushButton::clicked, this, &Tw_AccountSQLServerCreate::reject);

    outer->setSizeConstraint(QLayout::SetFixedSize);
    showPage(1);
    adjustSize();
    // Centres the dialog on the screen it belongs to, not on its owner.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

Tw_AccountSQLServerCreate::~Tw_AccountSQLServerCreate() = default;

NewServerAccount Tw_AccountSQLServerCreate::newAccount() const
{
    // Reads the boxes again rather than m_work.input, trimming each value as readInput does; the
    // DBA login is not part of the result.
    return {dxEdit_Server_Name->text().trimmed(), dxEdit_Database_Name->text().trimmed(),
            dxEdit_UserName->text().trimmed(), dxEdit_Password->text().trimmed(), m_serverOptions->options()};
}

void Tw_AccountSQLServerCreate::showPage(int page)
{
    // m_page is one-based and the stack index zero-based, so page 1 is index 0.
    m_page = page;
    m_pages->setCurrentIndex(page - 1);
}

void Tw_AccountSQLServerCreate::reject()
{
    // While a page runs, 取消, Escape or closing only record the request; downClicked rejects once
    // the step has returned.
    if (m_running) {
        m_cancelPending = true;
        return;
    }
    QDialog::reject();
}

void Tw_AccountSQLServerCreate::upClicked()
{
    if (m_running)
        return;
    // Only page 2 can go back, to page 1; runPage disables the button on every later page.
    if (m_page == 2)
        showPage(1);
}

void Tw_AccountSQLServerCreate::downClicked()
{
    if (m_running)
        return;  // a page is still at work
    m_running = true;
    // Each run starts with no cancel pending.
    m_cancelPending = false;
    {
        // While a page waits for the server the window repaints and hears 取消: it gives up
        // a connection that is still being made; page 5 ends its run first.
        db::NetworkWait wait([this] {
            QCoreApplication::processEvents();
            // The wait goes on while this returns true. On page 5 it always does, so a cancel is
            // held until the step ends; on other pages a pending cancel returns false and gives up
            // the wait.
            return m_page == 5 || !m_cancelPending;
        });
        // The braces end the NetworkWait before m_running is cleared, so no pumping happens after
        // the step. guarded shows any error the step throws, and m_running is still reset.
        guarded([this] { runPage(); });
    }
    m_running = false;
    // A cancel pressed during the step closes the wizard now, even if the step succeeded and moved
    // to the next page.
    if (m_cancelPending)
        QDialog::reject();
}

void Tw_AccountSQLServerCreate::readInput()
{
    // Every page's boxes are read on every click, so m_work always holds the whole form, including
    // pages not yet visited, still at their defaults.
    ServerAccountInput &in = m_work.input;
    in.server = dxEdit_Server_Name->text().trimmed();
    in.dbaName = dxEdit_DBA_Name->text().trimmed();
    in.dbaPassword = dxEdit_DBA_Password->text().trimmed();
    in.options = m_serverOptions->options();
    in.database = dxEdit_Database_Name->text().trimmed();
    in.dataFile = dxButtonEdit_Data_Device_PhysName->text().trimmed();
    in.dataSizeMb = SpinEdit_data_device->value();
    in.logFile = dxButtonEdit_Log_Device_PhysName->text().trimmed();
    in.logSizeMb = SpinEdit_log_device->value();
    in.backupDevice = dxEdit_Backup_Device_Name->text().trimmed();
    in.backupFile = dxButtonEdit_Backup_device_PhysName->text().trimmed();
    in.owner = dxEdit_UserName->text().trimmed();
    in.ownerPassword = dxEdit_Password->text().trimmed();
    in.workbook = dxButtonEdit_Excel->text().trimmed();
    in.templateFile = dxButtonEdit_FileName->text().trimmed();
}

void Tw_AccountSQLServerCreate::runPage()
{
    readInput();
    switch (m_page) {
    case 1:
        // On failure the wizard stays on page 1 and no box is focused, unlike the later steps.
        if (m_work.connectAsAdministrator()) {
            Button_down->setEnabled(true);
            Button_up->setEnabled(true);
            showPage(2);
        }
        break;
    case 2: {
        const PageOutcome outcome = m_work.createDatabase();
        if (!outcome.done) {
            focusBox(outcome.focus);
            break;
        }
        Button_down->setEnabled(true);
        // From page 3 on, Up is disabled; upClicked would ignore it anyway.
        Button_up->setEnabled(false);
        showPage(3);
        break;
    }
    case 3: {
        const PageOutcome outcome = m_work.createDeviceAndOwner();
        if (!outcome.done) {
            focusBox(outcome.focus);
            break;
        }
        Button_down->setEnabled(true);
        Button_up->setEnabled(false);
        showPage(4);
        break;
    }
    case 4: {
        // Page 4 has no PageOutcome: success moves on, failure stays on the page without focusing
        // a box, and the table list is refreshed either way.
        startAnimation(Animate1);
        const bool done = m_work.createSchema([this] {
            // The factory builds a new gauge for each call, so the bar shows only while
            // createSchema holds it.
            return std::make_unique<CreateTableGauge>(this, Gauge_CreateTable);
        });
        ListBox_Table->clear();
        ListBox_Table->addItems(m_work.tables());
        if (done) {
            showPage(5);
            // The template path is taken from the setting on reaching page 5, replacing whatever
            // the box held.
            dxButtonEdit_FileName->setText(ServerAccountCreation::templatePathSetting());
        }
        break;
    }
    case 5: {
        startAnimation(Animate2);
        const PageOutcome outcome = m_work.fillInitialData([this] {
            return std::make_unique<InitialDataProgress>(this, Gauge_Data, Gauge2, Label_data);
        });
        if (!outcome.done) {
            focusBox(outcome.focus);
            break;
        }
        Button_down->setEnabled(true);
        Button_up->setEnabled(false);
        // Next becomes 完成; on page 6 the next click accepts the dialog.
        Button_down->setText(QStringLiteral("完成"));
        showPage(6);
        break;
    }
    case 6:
        accept();
        break;
    }
}

void Tw_AccountSQLServerCreate::focusBox(WizardBox box)
{
    QWidget *target = nullptr;
    switch (box) {
    // None leaves the focus where it is.
    case WizardBox::None: return;
    case WizardBox::DatabaseName: target = dxEdit_Database_Name; break;
    case WizardBox::DataFile: target = dxButtonEdit_Data_Device_PhysName; break;
    case WizardBox::LogFile: target = dxButtonEdit_Log_Device_PhysName; break;
    case WizardBox::DataSize: target = SpinEdit_data_device; break;
    case WizardBox::LogSize: target = SpinEdit_log_device; break;
    case WizardBox::BackupDevice: target = dxEdit_Backup_Device_Name; break;
    case WizardBox::BackupFile: target = dxButtonEdit_Backup_device_PhysName; break;
    case WizardBox::UserName: target = dxEdit_UserName; break;
    case WizardBox::TemplateFile: target = dxButtonEdit_FileName; break;
    }
    target->setFocus();
}

bool Tw_AccountSQLServerCreate::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus leaving is acted on, and the event is then passed on to QDialog::eventFilter, so
    // the boxes keep their normal focus-out handling.
    if (event->type() == QEvent::FocusOut) {
        if (watched == dxEdit_Database_Name) {
            const QString name = dxEdit_Database_Name->text().trimmed();
            dxButtonEdit_Data_Device_PhysName->setText(
                ServerAccountCreation::dataFileFor(dxButtonEdit_Data_Device_PhysName->text().trimmed(), name));
            dxButtonEdit_Log_Device_PhysName->setText(
                ServerAccountCreation::logFileFor(dxButtonEdit_Log_Device_PhysName->text().trimmed(), name));
        } else if (watched == dxEdit_Backup_Device_Name) {
            dxButtonEdit_Backup_device_PhysName->setText(ServerAccountCreation::backupFileFor(
                dxButtonEdit_Backup_device_PhysName->text().trimmed(), dxEdit_Backup_Device_Name->text().trimmed()));
        }
    }
    return QDialog::eventFilter(watched, event);
}

void Tw_AccountSQLServerCreate::chooseServerFile(QLineEdit *box, const QString &filter, const QString &extension)
{
    // The current text is offered as the starting path; an empty result, as on cancel, leaves the
    // box unchanged.
    const QString chosen = ui().getOpenFileName(QString(), box->text(), filter);
    if (chosen.isEmpty())
        return;
    box->setText(ServerAccountCreation::withExtension(chosen, extension));
}

void Tw_AccountSQLServerCreate::chooseFile(QLineEdit *box, const QString &filter)
{
    const QString chosen = ui().getOpenFileName(QString(), box->text(), filter);
    if (chosen.isEmpty())
        return;
    // Unlike chooseServerFile, the path is kept exactly as chosen and the focus moves into the
    // box.
    box->setText(chosen);
    box->setFocus();
}

std::optional<NewServerAccount> runServerAccountWizard(QWidget *owner)
{
    // The wizard lives on the stack and is destroyed on return; newAccount is read before that,
    // while its boxes still exist.
    Tw_AccountSQLServerCreate wizard(owner);
    if (wizard.exec() != QDialog::Accepted)
        return std::nullopt;
    return wizard.newAccount();
}
