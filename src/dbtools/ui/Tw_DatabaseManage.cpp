/*
 * Provides a dialog that runs SQL scripts from a script workbook against an Access file or a SQL
 * Server database, with the work itself done by a DatabaseManager. "形成列表" lists the workbook's
 * scripts as check items and enables the select and show buttons. "联接数据库" connects and enables
 * execution only while the list holds scripts. Running passes every listed name with its tick
 * state, plus a factory for a RunGauge that shows the progress bar for as long as the gauge lives.
 * On a failed connect, focus goes to the box the manager names.
 */
#include "dbtools/ui/Tw_DatabaseManage.h"

#include "core/Program.h"
#include "core/ui/Guarded.h"
#include "dbtools/ui/Tw_ShowSQL.h"
#include "platform/ui/DialogFrame.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

namespace {

QPushButton *button(QWidget *parent, const QString &name, const QString &caption)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    // Auto-default is turned off so that Enter in an edit box does not press a button.
    b->setAutoDefault(false);
    return b;
}

QLineEdit *edit(QWidget *parent, const QString &name)
{
    auto *box = new QLineEdit(parent);
    box->setObjectName(name);
    return box;
}

// An edit box with a button at its right end (the action named <box>_Button).
QLineEdit *buttonEdit(QWidget *parent, const QString &name, std::function<void()> pressed)
{
    QLineEdit *box = edit(parent, name);
    // The trailing action shows a folder icon inside the box.
    QAction *action = box->addAction(parent->style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    action->setObjectName(name + QStringLiteral("_Button"));
    // The parent is the connection context, so the handler stops once the parent is destroyed.
    QObject::connect(action, &QAction::triggered, parent, std::move(pressed));
    return box;
}

// The run's progress bar, shown while it lives.
class RunGauge : public WaitWindow {
public:
    // Progress is visible exactly while a gauge exists: the constructor shows the bar and the
    // destructor hides it. The level argument of each call is ignored, because there is one bar,
    // and text and second-level requests do nothing.
    RunGauge(QWidget *window, QProgressBar *bar) : m_window(window), m_bar(bar) { m_bar->setVisible(true); }
    ~RunGauge() override { m_bar->setVisible(false); }
    void setText(int, const QString &) override {}
    void setRange(int, int maximum) override { m_bar->setRange(0, maximum); }
    void setValue(int, int value) override { m_bar->setValue(value); }
    int value(int) const override { return m_bar->value(); }
    void showSecondLevel() override {}
    // Repainting the whole window also redraws the bar while the run keeps the event loop busy.
    void repaint() override { m_window->repaint(); }

private:
    QWidget *m_window;
    QProgressBar *m_bar;
};

}  // namespace

Tw_DatabaseManage::Tw_DatabaseManage(QWidget *parent) : QDialog(parent)
{
    useDialogFrame(this);
    setObjectName(QStringLiteral("Tw_DatabaseManage"));
    setWindowTitle(QStringLiteral("数据库管理"));
    auto *outer = new QHBoxLayout(this);

    // the script list
    auto *listGroup = new QGroupBox(QStringLiteral("SQL建立语法列表："), this);
    auto *listLayout = new QVBoxLayout(listGroup);
    CheckListBox_SQLList = new QListWidget(listGroup);
    CheckListBox_SQLList->setObjectName(QStringLiteral("CheckListBox_SQLList"));
    listLayout->addWidget(CheckListBox_SQLList, 1);
    auto *listButtons = new QHBoxLayout;
    Button_AllChoose = button(listGroup, QStringLiteral("Button_AllChoose"), QStringLiteral("全选"));
    Button_AllNoChoose = button(listGroup, QStringLiteral("Button_AllNoChoose"), QStringLiteral("全撤"));
    Button_ShowSQL = button(listGroup, QStringLiteral("Button_ShowSQL"), QStringLiteral("显示语法"));
    Button_ExecSQL = button(listGroup, QStringLiteral("Button_ExecSQL"), QStringLiteral("执行语法"));
    for (QPushButton *b : {Button_AllChoose, Button_AllNoChoose, Button_ShowSQL, Button_ExecSQL}) {
        b->setEnabled(false);
        listButtons->addWidget(b);
    }
    listLayout->addLayout(listButtons);
    outer->addWidget(listGroup, 1);

    // the workbook and the target
    auto *right = new QVBoxLayout;
    right->addWidget(new QLabel(QStringLiteral("请选择SQL所在的Excel文件:"), this));
    dxButtonEdit_Excel = buttonEdit(this, QStringLiteral("dxButtonEdit_Excel"), [this] {
        const QString chosen =
            ui().getOpenFileName(QString(), dxButtonEdit_Excel->text(), QStringLiteral("Excel File (*.xls)|*.xls"));
        // Cancelling the dialog keeps the current path.
        if (chosen.isEmpty())
            return;
        dxButtonEdit_Excel->setText(chosen);
        dxButtonEdit_Excel->setFocus();
    });
    // The installation's own script workbook, the one the server account wizard runs.
    dxButtonEdit_Excel->setText(Program::instance().inProgramFilesFolder(QStringLiteral("SQL.XLS")));
    right->addWidget(dxButtonEdit_Excel);
    Button_Excel = button(this, QStringLiteral("Button_Excel"), QStringLiteral("形成列表:"));
    right->addWidget(Button_Excel);

    right->addWidget(new QLabel(QStringLiteral("请选择执行SQL语法的数据库:"), this));
    auto *kinds = new QHBoxLayout;
    RadioButton_Access = new QRadioButton(QStringLiteral("Microsoft Access"), this);
    RadioButton_Access->setObjectName(QStringLiteral("RadioButton_Access"));
    RadioButton_SQLServer = new QRadioButton(QStringLiteral("SQL Server"), this);
    RadioButton_SQLServer->setObjectName(QStringLiteral("RadioButton_SQLServer"));
    RadioButton_Access->setChecked(true);
    kinds->addWidget(RadioButton_Access);
    kinds->addWidget(RadioButton_SQLServer);
    right->addLayout(kinds);

    // Page order matters: index 0 is the Access page and index 1 the SQL Server page, as the
    // toggled handler below assumes.
    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("PageControl"));
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("Access"));
        auto *form = new QFormLayout(page);
        dxButtonEdit_AccountPath = buttonEdit(page, QStringLiteral("dxButtonEdit_AccountPath"), [this] {
            const QString chosen = ui().getOpenFileName(QString(), dxButtonEdit_AccountPath->text(),
                                                        QStringLiteral("mdb Files(*.mdb)|*.mdb"));
            if (!chosen.isEmpty())
                dxButtonEdit_AccountPath->setText(chosen);
        });
        dxEdit_AccessPassword = edit(page, QStringLiteral("dxEdit_AccessPassword"));
        dxEdit_AccessPassword->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("文件路径:"), dxButtonEdit_AccountPath);
        form->addRow(QStringLiteral("密    码:"), dxEdit_AccessPassword);
        Pages->addWidget(page);
    }
    {
        auto *page = new QWidget;
        page->setObjectName(QStringLiteral("SQLServer"));
        auto *form = new QFormLayout(page);
        dxEdit_ServerName = edit(page, QStringLiteral("dxEdit_ServerName"));
        dxEdit_DatabaseName = edit(page, QStringLiteral("dxEdit_DatabaseName"));
        dxEdit_UserName = edit(page, QStringLiteral("dxEdit_UserName"));
        dxEdit_Password = edit(page, QStringLiteral("dxEdit_Password"));
        dxEdit_Password->setEchoMode(QLineEdit::Password);
        form->addRow(QStringLiteral("服务器名:"), dxEdit_ServerName);
        form->addRow(QStringLiteral("数据库名:"), dxEdit_DatabaseName);
        form->addRow(QStringLiteral("用 户 名:"), dxEdit_UserName);
        form->addRow(QStringLiteral("用户口令:"), dxEdit_Password);
        Pages->addWidget(page);
    }
    right->addWidget(Pages);

    Button_Connect = button(this, QStringLiteral("Button_Connect"), QStringLiteral("联接数据库"));
    right->addWidget(Button_Connect);
    Gauge = new QProgressBar(this);
    Gauge->setObjectName(QStringLiteral("Gauge"));
    Gauge->setValue(0);
    Gauge->setVisible(false);
    right->addWidget(Gauge);
    right->addStretch();
    Button_Exit = button(this, QStringLiteral("Button_Exit"), QStringLiteral("退出"));
    right->addWidget(Button_Exit, 0, Qt::AlignRight);
    outer->addLayout(right, 1);

    // Only the Access button is watched. The two radio buttons are exclusive, so this signal fires
    // on every switch either way.
    connect(RadioButton_Access, &QRadioButton::toggled, this, [this](bool on) { Pages->setCurrentIndex(on ? 0 : 1); });
    connect(Button_Excel, &QPushButton::clicked, this, guardedSlot([this] { formList(); }));
    connect(Button_AllChoose, &QPushButton::clicked, this, [this] { tickAll(true); });
    connect(Button_AllNoChoose, &QPushButton::clicked, this, [this] { tickAll(false); });
    connect(Button_ShowSQL, &QPushButton::clicked, this, guardedSlot([this] { showScript(); }));
    connect(Button_Connect, &QPushButton::clicked, this, guardedSlot([this] { connectTarget(); }));
    connect(Button_ExecSQL, &QPushButton::clicked, this, guardedSlot([this] { runScripts(); }));
    connect(Button_Exit, &QPushButton::clicked, this, &QDialog::close);

    resize(640, 400);
    // The window is centered on its screen using the 640 by 400 size just set.
    if (QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
}

Tw_DatabaseManage::~Tw_DatabaseManage() = default;

void Tw_DatabaseManage::formList()
{
    const std::optional<QStringList> names = m_manager.listScripts(dxButtonEdit_Excel->text().trimmed());
    // An empty optional leaves the current list and button states unchanged.
    if (!names)
        return;
    // The old items are dropped. The Exec button's state is left as it was.
    CheckListBox_SQLList->clear();
    for (const QString &name : *names) {
        auto *item = new QListWidgetItem(name, CheckListBox_SQLList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    for (QPushButton *b : {Button_AllChoose, Button_AllNoChoose, Button_ShowSQL})
        b->setEnabled(true);
}

void Tw_DatabaseManage::tickAll(bool ticked)
{
    for (int i = 0; i < CheckListBox_SQLList->count(); ++i)
        CheckListBox_SQLList->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
}

void Tw_DatabaseManage::showScript()
{
    QListWidgetItem *item = CheckListBox_SQLList->currentItem();
    // The current item alone is not enough; it must also be selected, or nothing is shown.
    if (CheckListBox_SQLList->count() == 0 || !item || !item->isSelected())
        return;
    const QList<SqlWorkbook::Line> lines = m_manager.scriptLines(item->text());
    // The QPointer becomes null if the dialog is destroyed during exec, and deleting a null
    // pointer does nothing.
    QPointer<Tw_ShowSQL> dialog = new Tw_ShowSQL(this);
    dialog->Memo_SQL->clear();
    dialog->Memo_Remark->clear();
    for (const SqlWorkbook::Line &line : lines) {
        dialog->Memo_SQL->appendPlainText(line.sql);
        dialog->Memo_Remark->appendPlainText(line.remark);
    }
    dialog->exec();
    delete dialog.data();
}

void Tw_DatabaseManage::connectTarget()
{
    DatabaseManager::ConnectOutcome outcome;
    if (RadioButton_Access->isChecked())
        outcome = m_manager.connectAccess(dxButtonEdit_AccountPath->text().trimmed(),
                                          dxEdit_AccessPassword->text().trimmed());
    else
        outcome = m_manager.connectServer(dxEdit_ServerName->text().trimmed(), dxEdit_DatabaseName->text().trimmed(),
                                          dxEdit_UserName->text().trimmed(), dxEdit_Password->text().trimmed());
    if (!outcome.connected) {
        // The manager names the box to fix, and None leaves focus where it is.
        focusBox(outcome.focus);
        return;
    }
    // Running needs both a connection and listed scripts, so execution stays disabled when the
    // list is empty.
    if (CheckListBox_SQLList->count() > 0)
        Button_ExecSQL->setEnabled(true);
}

void Tw_DatabaseManage::runScripts()
{
    // All names go to the manager with a parallel tick list, index for index, rather than the
    // ticked names only.
    QStringList names;
    QList<bool> ticked;
    for (int i = 0; i < CheckListBox_SQLList->count(); ++i) {
        names << CheckListBox_SQLList->item(i)->text();
        ticked << (CheckListBox_SQLList->item(i)->checkState() == Qt::Checked);
    }
    // The factory makes a new gauge on each call, and the bar shows only while that gauge lives.
    m_manager.run(names, ticked, [this] { return std::make_unique<RunGauge>(this, Gauge); });
}

void Tw_DatabaseManage::focusBox(ManagerBox box)
{
    switch (box) {
    case ManagerBox::None: break;
    case ManagerBox::AccessPath: dxButtonEdit_AccountPath->setFocus(); break;
    case ManagerBox::ServerName: dxEdit_ServerName->setFocus(); break;
    case ManagerBox::DatabaseName: dxEdit_DatabaseName->setFocus(); break;
    case ManagerBox::UserName: dxEdit_UserName->setFocus(); break;
    }
}
