#pragma once

#include "dbtools/DatabaseManager.h"

#include <QDialog>

class QGroupBox;
class QLineEdit;
class QListWidget;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// The database manager: lists the scripts of a SQL script workbook, shows one, connects
// to an Access file or a SQL Server database and runs the ticked scripts there. The
// work is DatabaseManager's.
class Tw_DatabaseManage : public QDialog {
    Q_OBJECT
public:
    explicit Tw_DatabaseManage(QWidget *parent = nullptr);
    ~Tw_DatabaseManage() override;

    QListWidget *CheckListBox_SQLList;
    QPushButton *Button_AllChoose;
    QPushButton *Button_AllNoChoose;
    QPushButton *Button_ShowSQL;
    QPushButton *Button_ExecSQL;
    QLineEdit *dxButtonEdit_Excel;
    QPushButton *Button_Excel;
    QRadioButton *RadioButton_Access;
    QRadioButton *RadioButton_SQLServer;
    QStackedWidget *Pages;
    QLineEdit *dxButtonEdit_AccountPath;
    QLineEdit *dxEdit_AccessPassword;
    QLineEdit *dxEdit_ServerName;
    QLineEdit *dxEdit_DatabaseName;
    QLineEdit *dxEdit_UserName;
    QLineEdit *dxEdit_Password;
    QPushButton *Button_Connect;
    QProgressBar *Gauge;
    QPushButton *Button_Exit;

private:
    void formList();
    void tickAll(bool ticked);
    void showScript();
    void connectTarget();
    void runScripts();
    void focusBox(ManagerBox box);

    DatabaseManager m_manager;
};
