#pragma once

#include <QDialog>
#include <QPushButton>
#include <QString>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// "联接设置" of a SQL Server connection: encryption, the certificate check, the failover
// partner, backups from the standby and the connect time-out, as the settings of a SQL
// Server connection string (AccountRecord::options). A setting the dialog does not show
// (MultiSubnetFailover) is kept as it was.
class Tw_ServerConnectOptions : public QDialog {
    Q_OBJECT
public:
    explicit Tw_ServerConnectOptions(QWidget *parent = nullptr);

    void setOptions(const QString &options);
    QString options() const;

private:
    QComboBox *m_encrypt = nullptr;
    QCheckBox *m_trust = nullptr;
    QLineEdit *m_partner = nullptr;
    QCheckBox *m_readOnlyBackup = nullptr;
    QSpinBox *m_timeout = nullptr;
    QString m_kept;  // the settings the dialog does not show
};

// The button "联接设置..." beside the server's name: holds the settings and changes them
// through Tw_ServerConnectOptions.
class ServerOptionsButton : public QPushButton {
    Q_OBJECT
public:
    explicit ServerOptionsButton(QWidget *parent = nullptr);

    const QString &options() const { return m_options; }
    void setOptions(const QString &options);

private:
    void edit();
    QString m_options;
};
