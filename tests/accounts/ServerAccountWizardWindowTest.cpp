// The SQL Server account creation wizard's window without a server: its defaults, Enter
// moving on, and the file boxes.

#include "accounts/ui/Tw_AccountSQLServerCreate.h"
#include "core/Program.h"
#include "platform/IniFile.h"
#include "support/Modal.h"
#include "support/ScriptedUi.h"
#include "support/SilentServer.h"
#include "support/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Sends a synthetic FocusOut straight to the box, so its leave handling runs without moving real
// focus; sendEvent is synchronous, so the result can be checked on the next line.
void leave(QWidget *box)
{
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(box, &out);
}

// Each test gets a fresh TempDir as the program folder. ScriptedUi collects the messages and file
// dialogs the tests check, and supplies the answers queued with answerFile.
class ServerWizardWindow : public ::testing::Test {
protected:
    // The folder is set before any window is built, because the window reads its defaults from it,
    // for example dxButtonEdit_Excel becomes dir.path() + "/SQL.XLS".
    void SetUp() override { Program::instance().setProgramFolder(dir.path()); }
    ScriptedUi ui;
    TempDir dir;
};

TEST_F(ServerWizardWindow, StartsOnPageOneWithTheDefaults)
{
    // console.conf is written before the window exists; its ServerOwnerPassword value becomes
    // dxEdit_Password's text (secret9). Without the file, the next test gets wol582.
    IniFile(dir.file(QStringLiteral("console.conf"))).writeString(QStringLiteral("Console"), QStringLiteral("ServerOwnerPassword"),
                                                                  QStringLiteral("secret9"));
    Tw_AccountSQLServerCreate w;
    EXPECT_EQ(w.windowTitle(), QStringLiteral("SQl Server帐套数据库创建程序"));
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_TRUE(w.dxEdit_Server_Name->text().isEmpty());
    EXPECT_EQ(w.dxEdit_DBA_Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.dxEdit_Database_Name->text(), QStringLiteral("rerudodu"));
    EXPECT_EQ(w.dxButtonEdit_Data_Device_PhysName->text(), QStringLiteral("rerudodu_data.mdf"));
    EXPECT_EQ(w.dxButtonEdit_Log_Device_PhysName->text(), QStringLiteral("rerudodu_log.ldf"));
    EXPECT_EQ(w.SpinEdit_data_device->value(), 10);
    EXPECT_EQ(w.SpinEdit_data_device->minimum(), 0);
    EXPECT_EQ(w.SpinEdit_data_device->maximum(), 500);
    EXPECT_EQ(w.SpinEdit_log_device->value(), 5);
    // The log size box allows far more than the data box's maximum of 500.
    EXPECT_GT(w.SpinEdit_log_device->maximum(), 1000000);
    EXPECT_EQ(w.dxEdit_Backup_Device_Name->text(), QStringLiteral("varorudo"));
    EXPECT_EQ(w.dxButtonEdit_Backup_device_PhysName->text(), QStringLiteral("varorudo.bak"));
    EXPECT_EQ(w.dxEdit_UserName->text(), QStringLiteral("dododiroz"));
    EXPECT_EQ(w.dxEdit_Password->text(), QStringLiteral("secret9"));
    EXPECT_EQ(w.dxEdit_Password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(w.dxButtonEdit_Excel->text(), dir.path() + QStringLiteral("/SQL.XLS"));
    EXPECT_EQ(w.dxButtonEdit_FileName->maxLength(), 254);
    EXPECT_TRUE(w.Label_createtable->text().isEmpty());
    EXPECT_EQ(w.Label_data->text(), QStringLiteral("正在建立系统初始数据，请稍候..."));
    // isHidden reads the explicit hide flag, so it is meaningful even before show().
    for (QWidget *hidden : std::initializer_list<QWidget *>{w.Label_data, w.Gauge_Data, w.Gauge2, w.Gauge_CreateTable})
        EXPECT_TRUE(hidden->isHidden()) << hidden->objectName().toStdString();
    EXPECT_EQ(w.Button_up->text(), QStringLiteral("<上一步"));
    EXPECT_EQ(w.Button_down->text(), QStringLiteral("下一步>"));
    EXPECT_EQ(w.Button_cancel->text(), QStringLiteral("取消"));
    // isVisible is only true after show(), so the page visibility checks come after it.
    w.show();
    EXPECT_TRUE(w.dxEdit_Server_Name->isVisible());
    EXPECT_FALSE(w.dxEdit_Database_Name->isVisible());
    EXPECT_FALSE(w.ListBox_Table->isVisible());
    // Back on the first page does nothing; the page stays at 1.
    w.Button_up->click();
    EXPECT_EQ(w.currentPage(), 1);
}

TEST_F(ServerWizardWindow, EnterMovesOnAndTheDefaultPasswordIsASetting)
{
    Tw_AccountSQLServerCreate w;
    EXPECT_EQ(w.dxEdit_Password->text(), QStringLiteral("wol582"));
    w.show();
    // The window must be active for setFocus to take effect and for focusWidget to report it.
    QApplication::setActiveWindow(&w);
    w.dxEdit_Server_Name->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), w.dxEdit_Server_Name);
    // Return moves focus like Tab, Server_Name to DBA_Name to DBA_Password, without leaving the
    // page.
    QTest::keyClick(w.dxEdit_Server_Name, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.dxEdit_DBA_Name);
    QTest::keyClick(w.dxEdit_DBA_Name, Qt::Key_Return);
    EXPECT_EQ(QApplication::focusWidget(), w.dxEdit_DBA_Password);
    // Tab reaches 联接设置... right after the server's name.
    w.dxEdit_Server_Name->setFocus();
    // Tab from the server name follows the tab order instead, reaching the button found by its
    // object name.
    QTest::keyClick(w.dxEdit_Server_Name, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("Button_ConnectOptions"));
    EXPECT_EQ(w.currentPage(), 1);
    // No message was shown, so neither key started a connection.
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(ServerWizardWindow, FileBoxesFollowTheNamesAndGetTheirExtensions)
{
    Tw_AccountSQLServerCreate w;
    // Spaces around the name are dropped: " abc " gives abc_data.mdf and abc_log.ldf once the box
    // loses focus.
    w.dxEdit_Database_Name->setText(QStringLiteral(" abc "));
    leave(w.dxEdit_Database_Name);
    EXPECT_EQ(w.dxButtonEdit_Data_Device_PhysName->text(), QStringLiteral("abc_data.mdf"));
    EXPECT_EQ(w.dxButtonEdit_Log_Device_PhysName->text(), QStringLiteral("abc_log.ldf"));
    w.dxEdit_Backup_Device_Name->setText(QStringLiteral("nightly"));
    leave(w.dxEdit_Backup_Device_Name);
    EXPECT_EQ(w.dxButtonEdit_Backup_device_PhysName->text(), QStringLiteral("nightly.bak"));

    // For each box: its object name, the path the dialog returns, the text the box must end with,
    // and the filter the dialog must use. The extension is added only when it is missing, in any
    // case: x becomes x.mdf, while x.MDF and z.Bak stay as they are.
    struct Case {
        const char *box;
        QString chosen;
        QString expected;
        QString filter;
    } cases[] = {
        {"dxButtonEdit_Data_Device_PhysName", "D:\\data\\x", "D:\\data\\x.mdf", "Database Data File (*.mdf)|*.mdf"},
        {"dxButtonEdit_Data_Device_PhysName", "D:\\data\\x.MDF", "D:\\data\\x.MDF", "Database Data File (*.mdf)|*.mdf"},
        {"dxButtonEdit_Log_Device_PhysName", "/srv/y", "/srv/y.ldf", "Database Data File (*.ldf)|*.ldf"},
        {"dxButtonEdit_Backup_device_PhysName", "/srv/z.Bak", "/srv/z.Bak", "Database Data File (*.bak)|*.bak"},
        {"dxButtonEdit_Excel", "/srv/scripts.xls", "/srv/scripts.xls", "Excel File (*.xls)|*.xls"},
    };
    for (const Case &c : cases) {
        auto *box = find<QLineEdit>(&w, QString::fromLatin1(c.box));
        // The dialog must start from the box's current text, so that text is taken before
        // triggering.
        const QString before = box->text();
        ui.answerFile(c.chosen);
        // Each box's browse action is the QAction named after the box plus "_Button".
        find<QAction>(&w, QString::fromLatin1(c.box) + "_Button")->trigger();
        EXPECT_EQ(box->text(), c.expected) << c.box;
        EXPECT_EQ(ui.fileDialogs.back().filter, c.filter);
        EXPECT_EQ(ui.fileDialogs.back().startPath, before);
    }
    // A cancelled dialog leaves the box as it was.
    find<QAction>(&w, QStringLiteral("dxButtonEdit_Log_Device_PhysName_Button"))->trigger();
    // No answer was queued, so the dialog returns nothing and the box keeps the value set by the
    // log case of the loop.
    EXPECT_EQ(w.dxButtonEdit_Log_Device_PhysName->text(), QStringLiteral("/srv/y.ldf"));
}

}  // namespace

// A server that takes the connection and never answers: while page 1 waits for it, the
// window hears 取消, gives the connection up at once and closes.
TEST_F(ServerWizardWindow, CancelWhileTheServerDoesNotAnswerEndsTheWait)
{
    SilentServer silent;
    Tw_AccountSQLServerCreate w;
    w.show();
    w.dxEdit_Server_Name->setText(silent.address());
    w.dxEdit_DBA_Name->setText(QStringLiteral("sa"));
    w.dxEdit_DBA_Password->setText(QStringLiteral("x"));
    bool nextIgnored = false;
    // Button_down's click does not return while page 1 waits for the server, so this timer, firing
    // 300 ms later inside that wait, is how the test acts during it.
    QTimer::singleShot(300, &w, [&] {
        w.Button_down->click();  // a second press while the page works starts nothing
        // The window is still visible, so the second press neither closed nor finished anything.
        nextIgnored = w.isVisible();
        w.Button_cancel->click();
    });
    QElapsedTimer timer;
    timer.start();
    w.Button_down->click();
    // The timer shows that cancelling cut the wait short.
    EXPECT_LT(timer.elapsed(), 5000);  // not the 15 seconds of the connect time-out
    EXPECT_TRUE(nextIgnored);
    // Cancelling rejects the dialog, hides it and leaves it on page 1.
    EXPECT_EQ(w.result(), QDialog::Rejected);
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.currentPage(), 1);
    EXPECT_TRUE(ui.lastMessage().contains(QStringLiteral("已取消"))) << ui.lastMessage().toStdString();
}
