#pragma once

#include "accounts/AccountConfig.h"
#include "platform/Db.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QRadioButton;
class QStackedWidget;

// The controls and the check on OK shared by the load and change dialogs: the kind of
// account with one page per kind, and a trial connection that must open before the
// dialog ends with OK.
class AccountConfigDialog : public QDialog {
    Q_OBJECT
public:
    // The entries, trimmed, of the page of the chosen kind.
    AccountConfig config() const;
    bool sqlServerChosen() const;

protected:
    AccountConfigDialog(const QString &caption, const QString &okCaption, const QString &cancelCaption,
                        QWidget *parent);
    void chooseKind(bool sqlServer);
    void fill(const AccountConfig &config);
    void setKindFixed(bool fixed);
    void done(int result) override;

private:
    void checkAndAccept();
    void choosePath();

    QRadioButton *m_access = nullptr;
    QRadioButton *m_sqlServer = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLineEdit *m_name = nullptr;
    QLineEdit *m_path = nullptr;
    QLineEdit *m_name1 = nullptr;
    QLineEdit *m_server = nullptr;
    QLineEdit *m_database = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_password = nullptr;
    class ServerOptionsButton *m_serverOptions = nullptr;
    QPushButton *m_ok = nullptr;
    QPushButton *m_cancel = nullptr;
    db::Connection m_trial;
};

// "加载帐套": registers an existing database; both kinds can be chosen, SQL Server first.
class Tw_AccountConfigAdd : public AccountConfigDialog {
    Q_OBJECT
public:
    explicit Tw_AccountConfigAdd(QWidget *parent = nullptr);
};

// "修改帐套配置": changes a registration; the kind is the account's and cannot change.
class Tw_AccountConfigEdit : public AccountConfigDialog {
    Q_OBJECT
public:
    explicit Tw_AccountConfigEdit(QWidget *parent = nullptr);
    // Chooses the kind of config and fills its page.
    void setConfig(const AccountConfig &config);
};
