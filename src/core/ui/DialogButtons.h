#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

// The right-aligned OK / Cancel pair at the foot of the program's dialogs (BitBtn_ok,
// BitBtn_cancel). Cancel rejects the dialog; what OK does is the caller's.
struct OkCancelRow {
    QHBoxLayout *layout;
    QPushButton *ok;
    QPushButton *cancel;
};
OkCancelRow okCancelRow(QDialog *dialog, const QString &okCaption = QStringLiteral("确信[&O]"),
                        const QString &cancelCaption = QStringLiteral("取消[&C]"));
