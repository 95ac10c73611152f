/*
 * Creates OK and Cancel as children of the dialog and puts them to the right of a stretch in a new
 * horizontal layout, which has no parent until the caller adds it; only Cancel is connected, to
 * reject().
 */
#include "core/ui/DialogButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

OkCancelRow okCancelRow(QDialog *dialog, const QString &okCaption, const QString &cancelCaption)
{
    OkCancelRow row;
    row.ok = new QPushButton(okCaption, dialog);
    row.ok->setObjectName(QStringLiteral("BitBtn_ok"));
    row.cancel = new QPushButton(cancelCaption, dialog);
    row.cancel->setObjectName(QStringLiteral("BitBtn_cancel"));
    QObject::connect(row.cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    row.layout = new QHBoxLayout;
    row.layout->addStretch();
    row.layout->addWidget(row.ok);
    row.layout->addWidget(row.cancel);
    return row;
}
