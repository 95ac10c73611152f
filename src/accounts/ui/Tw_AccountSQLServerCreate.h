#pragma once

#include "accounts/AccountWorkspace.h"
#include "accounts/ServerAccountCreation.h"

#include <QDialog>
#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QStackedWidget;

// The SQL Server account creation wizard: six pages, one panel each, and the buttons
// "<上一步", "下一步>" and "取消". The work of each page is ServerAccountCreation's.
class Tw_AccountSQLServerCreate : public QDialog {
    Q_OBJECT
public:
    explicit Tw_AccountSQLServerCreate(QWidget *owner = nullptr);
    ~Tw_AccountSQLServerCreate() override;

    int currentPage() const { return m_page; }
    // The four values the caller registers: server, database, owner login and password.
    NewServerAccount newAccount() const;

    // Esc, the window's close button and "取消": while page 5 runs they take effect when
    // it has ended.
    void reject() override;

    // page 1
    QLineEdit *dxEdit_Server_Name;
    QLineEdit *dxEdit_DBA_Name;
    QLineEdit *dxEdit_DBA_Password;
    class ServerOptionsButton *m_serverOptions = nullptr;
    // page 2
    QLineEdit *dxEdit_Database_Name;
    QLineEdit *dxButtonEdit_Data_Device_PhysName;
    QSpinBox *SpinEdit_data_device;
    QLineEdit *dxButtonEdit_Log_Device_PhysName;
    QSpinBox *SpinEdit_log_device;
    // page 3
    QLineEdit *dxEdit_Backup_Device_Name;
    QLineEdit *dxButtonEdit_Backup_device_PhysName;
    QLineEdit *dxEdit_UserName;
    QLineEdit *dxEdit_Password;
    // page 4
    QLineEdit *dxButtonEdit_Excel;
    QLabel *Label_createtable;
    QProgressBar *Gauge_CreateTable;
    QLabel *Animate1;
    // page 5
    QLineEdit *dxButtonEdit_FileName;
    QLabel *Label_data;
    QProgressBar *Gauge_Data;
    QProgressBar *Gauge2;
    QLabel *Animate2;

    QListWidget *ListBox_Table;
    QPushButton *Button_up;
    QPushButton *Button_down;
    QPushButton *Button_cancel;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void upClicked();
    void downClicked();
    void runPage();
    void showPage(int page);
    void readInput();
    void focusBox(WizardBox box);
    void chooseServerFile(QLineEdit *box, const QString &filter, const QString &extension);
    void chooseFile(QLineEdit *box, const QString &filter);

    ServerAccountCreation m_work;
    QStackedWidget *m_pages;
    int m_page = 1;
    bool m_running = false;
    bool m_cancelPending = false;
};

// Shows the wizard owned by owner (the account manager's 新建 → SQL Server); the values
// to register when it ended with OK, nullopt when it was cancelled.
std::optional<NewServerAccount> runServerAccountWizard(QWidget *owner);
