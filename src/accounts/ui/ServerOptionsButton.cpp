/*
 * Edits the SQL Server connection settings, which are held as one connection string.
 * ServerOptionsButton keeps that string and shows it as its tooltip. When clicked, it opens
 * Tw_ServerConnectOptions on the string. setOptions fills the five controls from the string and
 * keeps the whole string. options() starts again from the kept string and sets only the five shown
 * keys from the controls, so the result includes what the string held before. The button takes the
 * new string only when the dialog ends with OK.
 */
#include "accounts/ui/ServerOptionsButton.h"

#include "core/ui/DialogButtons.h"
#include "platform/ConnectionString.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Key names inside the connection string. setOptions reads each key by the same name that
// options() writes it under.
const QString Encrypt = QStringLiteral("Encrypt");
const QString Trust = QStringLiteral("TrustServerCertificate");
const QString Partner = QStringLiteral("Failover Partner");
const QString Intent = QStringLiteral("ApplicationIntent");
const QString Timeout = QStringLiteral("Connect Timeout");

// Compares without regard to case, so "Yes" and "TRUE" count as yes. Any other value, empty
// included, counts as no.
bool isYes(const QString &value)
{
    return value.compare(QLatin1String("yes"), Qt::CaseInsensitive) == 0
        || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
}

}  // namespace

Tw_ServerConnectOptions::Tw_ServerConnectOptions(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tw_ServerConnectOptions"));
    setWindowTitle(QStringLiteral("联接设置"));

    m_encrypt = new QComboBox(this);
    m_encrypt->setObjectName(QStringLiteral("ComboBox_Encrypt"));
    // The item data is the value written for Encrypt. The first item's empty data is what
    // options() passes when that choice is made.
    m_encrypt->addItem(QStringLiteral("其他计算机加密并验证，本机可不加密"), QString());
    m_encrypt->addItem(QStringLiteral("加密 (yes)"), QStringLiteral("yes"));
    m_encrypt->addItem(QStringLiteral("严格加密，总是验证证书 (strict)"), QStringLiteral("strict"));
    m_encrypt->addItem(QStringLiteral("不加密 (no)"), QStringLiteral("no"));
    m_trust = new QCheckBox(QStringLiteral("信任服务器证书，不验证 (TrustServerCertificate)"), this);
    m_trust->setObjectName(QStringLiteral("CheckBox_TrustServerCertificate"));
    m_partner = new QLineEdit(this);
    m_partner->setObjectName(QStringLiteral("dxEdit_FailoverPartner"));
    m_partner->setPlaceholderText(QStringLiteral("服务器名[,端口]"));
    m_readOnlyBackup = new QCheckBox(QStringLiteral("备份时从备用服务器读取 (ApplicationIntent=ReadOnly)"), this);
    m_readOnlyBackup->setObjectName(QStringLiteral("CheckBox_ReadOnlyBackup"));
    m_timeout = new QSpinBox(this);
    m_timeout->setObjectName(QStringLiteral("SpinEdit_ConnectTimeout"));
    // 0 shows the special default text and is written as an empty value. A stored time-out above
    // 3600 is clamped to 3600 by the spin box.
    m_timeout->setRange(0, 3600);
    m_timeout->setSpecialValueText(QStringLiteral("默认 (15)"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("加密:"), m_encrypt);
    form->addRow(QString(), m_trust);
    form->addRow(QStringLiteral("备用服务器:"), m_partner);
    form->addRow(QString(), m_readOnlyBackup);
    form->addRow(QStringLiteral("联接超时(秒):"), m_timeout);

    const OkCancelRow buttons = okCancelRow(this, QStringLiteral("确信(&O)"), QStringLiteral("取消(&C)"));
    connect(buttons.ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons.layout);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void Tw_ServerConnectOptions::setOptions(const QString &options)
{
    // The string is parsed, its server options are taken out, and those are parsed again into the
    // key/value settings that the controls read.
    const connstr::Settings s = connstr::parse(connstr::serverOptionsOf(connstr::parse(options)));
    // A value matching an item's data picks that item, e.g. "Strict" lowers to "strict", index 2.
    // Otherwise "true" or "mandatory" picks 1 (yes), an empty value picks 0, and anything else,
    // e.g. "false", picks 3 (no).
    const int encrypt = m_encrypt->findData(s.value(Encrypt).toLower());
    m_encrypt->setCurrentIndex(encrypt >= 0 ? encrypt
                               : s.value(Encrypt).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0
                                       || s.value(Encrypt).compare(QLatin1String("mandatory"), Qt::CaseInsensitive) == 0
                                   ? 1
                               : s.value(Encrypt).isEmpty() ? 0
                                                            : 3);
    m_trust->setChecked(isYes(s.value(Trust)));
    m_partner->setText(s.value(Partner));
    m_readOnlyBackup->setChecked(s.value(Intent).compare(QLatin1String("ReadOnly"), Qt::CaseInsensitive) == 0);
    // An absent or non-numeric time-out gives toInt() 0, which shows the default text.
    m_timeout->setValue(s.value(Timeout).toInt());
    // Keeps the whole string, not just the five settings, as the base that options() rewrites.
    m_kept = options;
}

QString Tw_ServerConnectOptions::options() const
{
    QString o = m_kept;
    // Each call sets one key on the string built so far. An empty value is passed where the
    // control shows the default choice.
    o = connstr::withServerOption(o, Encrypt, m_encrypt->currentData().toString());
    o = connstr::withServerOption(o, Trust, m_trust->isChecked() ? QStringLiteral("yes") : QString());
    o = connstr::withServerOption(o, Partner, m_partner->text().trimmed());
    o = connstr::withServerOption(o, Intent, m_readOnlyBackup->isChecked() ? QStringLiteral("ReadOnly") : QString());
    o = connstr::withServerOption(o, Timeout, m_timeout->value() > 0 ? QString::number(m_timeout->value()) : QString());
    return o;
}

ServerOptionsButton::ServerOptionsButton(QWidget *parent) : QPushButton(QStringLiteral("联接设置..."), parent)
{
    setObjectName(QStringLiteral("Button_ConnectOptions"));
    // The button never becomes the dialog's default when it has the focus, so Enter pressed
    // elsewhere in the account dialog does not open the settings.
    setAutoDefault(false);
    connect(this, &QPushButton::clicked, this, &ServerOptionsButton::edit);
}

void ServerOptionsButton::setOptions(const QString &options)
{
    m_options = options;
    setToolTip(options);
}

void ServerOptionsButton::edit()
{
    // Modal on the button's window. Cancel leaves the held settings and the tooltip as they were.
    Tw_ServerConnectOptions dialog(window());
    dialog.setOptions(m_options);
    if (dialog.exec() == QDialog::Accepted)
        setOptions(dialog.options());
}
