/*
 * Builds the dialog that edits one data-dictionary column entry, fills it from a
 * dbtools::FieldEntry and reads it back into one. A caller loads the form with setEntry, runs the
 * dialog, and after acceptance reads the result with entry(). An event filter on every input turns
 * Enter and Return into a move to the next control, so the keyboard never presses a button by
 * accident. confirm reads the entry once and accepts only when table name, field name and type are
 * all non-empty.
 */
#include "dbtools/ui/Tw_FieldPropertiyEdit.h"

#include "platform/UiServices.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

using dbtools::FieldEntry;

Tw_FieldPropertiyEdit::Tw_FieldPropertiyEdit(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Tw_FieldPropertiyEdit"));
    setWindowTitle(QStringLiteral("字段属性编辑"));

    auto *group = new QGroupBox(QStringLiteral("字段属性:"), this);
    auto *form = new QFormLayout(group);
    // Line edits are parented to the group box, and maxLength caps what can be typed: for example,
    // 30 characters for table, field and Chinese names, and 100 for the remark.
    auto edit = [&](const char *name, int maxLength) {
        auto *e = new QLineEdit(group);
        e->setObjectName(QLatin1String(name));
        e->setMaxLength(maxLength);
        return e;
    };
    auto spin = [&](const char *name) {
        auto *s = new QSpinBox(group);
        s->setObjectName(QLatin1String(name));
        // Every spin box starts at 0, so a negative length, precision or field number cannot be
        // entered.
        s->setRange(0, 999999999);
        return s;
    };
    dxEdit_TableName = edit("dxEdit_TableName", 30);
    dxEdit_FieldName = edit("dxEdit_FieldName", 30);
    dxEdit_ChineseName = edit("dxEdit_ChineseName", 30);
    dxPickEdit_FieldType = new QComboBox(group);
    dxPickEdit_FieldType->setObjectName(QStringLiteral("dxPickEdit_FieldType"));
    // Editable, so a type not in the list can be typed. NoInsert keeps typed text out of the item
    // list, and the trailing empty item lets a blank type be picked.
    dxPickEdit_FieldType->setEditable(true);
    dxPickEdit_FieldType->setInsertPolicy(QComboBox::NoInsert);
    dxPickEdit_FieldType->addItems({QStringLiteral("VARCHAR"), QStringLiteral("INTEGER"), QStringLiteral("MONEY"),
                                    QStringLiteral("DATETIME"), QStringLiteral("IMAGE"), QStringLiteral("MEMO"), QString()});
    dxPickEdit_FieldType->lineEdit()->setMaxLength(20);
    // With no item selected and empty text, a new entry starts without a type rather than with
    // VARCHAR, the first item.
    dxPickEdit_FieldType->setCurrentIndex(-1);
    dxPickEdit_FieldType->setEditText(QString());
    dxSpinEdit_FieldLength = spin("dxSpinEdit_FieldLength");
    dxSpinEdit_FieldPrecision = spin("dxSpinEdit_FieldPrecision");
    dxCheckEdit_AllowNull = new QCheckBox(group);
    dxCheckEdit_AllowNull->setObjectName(QStringLiteral("dxCheckEdit_AllowNull"));
    dxEdit_DefaultValue = edit("dxEdit_DefaultValue", 20);
    dxEdit_FieldRemark = edit("dxEdit_FieldRemark", 100);
    dxSpinEdit_FieldNo = spin("dxSpinEdit_FieldNo");

    form->addRow(QStringLiteral("表名:"), dxEdit_TableName);
    form->addRow(QStringLiteral("字段名:"), dxEdit_FieldName);
    form->addRow(QStringLiteral("字段中文名:"), dxEdit_ChineseName);
    form->addRow(QStringLiteral("字段类型:"), dxPickEdit_FieldType);
    form->addRow(QStringLiteral("字段长度:"), dxSpinEdit_FieldLength);
    form->addRow(QStringLiteral("小数位数:"), dxSpinEdit_FieldPrecision);
    form->addRow(QStringLiteral("允许空值:"), dxCheckEdit_AllowNull);
    form->addRow(QStringLiteral("缺省值:"), dxEdit_DefaultValue);
    form->addRow(QStringLiteral("字段备注:"), dxEdit_FieldRemark);
    form->addRow(QStringLiteral("字段序号:"), dxSpinEdit_FieldNo);

    BitBtn_ok = new QPushButton(QStringLiteral("确信(&O)"), this);
    BitBtn_ok->setObjectName(QStringLiteral("BitBtn_ok"));
    BitBtn_cancel = new QPushButton(QStringLiteral("取消(&C)"), this);
    BitBtn_cancel->setObjectName(QStringLiteral("BitBtn_cancel"));
    // Auto-default is off, so neither button becomes the dialog's default and Enter does not press
    // OK. The event filter below moves focus on Enter instead.
    for (QPushButton *b : {BitBtn_ok, BitBtn_cancel})
        b->setAutoDefault(false);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BitBtn_ok);
    buttons->addWidget(BitBtn_cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(group);
    layout->addLayout(buttons);
    // SetFixedSize fixes the dialog at its layout's size hint, so it cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Enter in any control moves on to the next one.
    for (QWidget *w : std::initializer_list<QWidget *>{dxEdit_TableName, dxEdit_FieldName, dxEdit_ChineseName,
                                                        dxPickEdit_FieldType, dxSpinEdit_FieldLength,
                                                        dxSpinEdit_FieldPrecision, dxCheckEdit_AllowNull,
                                                        dxEdit_DefaultValue, dxEdit_FieldRemark, dxSpinEdit_FieldNo})
        w->installEventFilter(this);
    // The filter is also installed on the combo box's inner line edit, so Enter is caught
    // whichever of the two receives the key press.
    dxPickEdit_FieldType->lineEdit()->installEventFilter(this);

    connect(BitBtn_ok, &QPushButton::clicked, this, &Tw_FieldPropertiyEdit::confirm);
    connect(BitBtn_cancel, &QPushButton::clicked, this, &QDialog::reject);
}

// Swallows Return and Enter on each watched control and moves focus to the next child in tab
// order. Returning true keeps the control from handling the key itself. All other events go on to
// QDialog's handling.
bool Tw_FieldPropertiyEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            focusNextChild();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Copies each field of the entry into its control. Spin boxes clamp values outside 0..999999999,
// and setEditText shows a type even when it is not one of the listed items.
void Tw_FieldPropertiyEdit::setEntry(const FieldEntry &e)
{
    dxEdit_TableName->setText(e.tableName);
    dxEdit_FieldName->setText(e.fieldName);
    dxEdit_ChineseName->setText(e.chineseName);
    dxPickEdit_FieldType->setEditText(e.fieldType);
    dxSpinEdit_FieldLength->setValue(e.fieldLength);
    dxSpinEdit_FieldPrecision->setValue(e.fieldPrecision);
    dxCheckEdit_AllowNull->setChecked(e.allowNull);
    dxEdit_DefaultValue->setText(e.defaultValue);
    dxEdit_FieldRemark->setText(e.fieldRemark);
    dxSpinEdit_FieldNo->setValue(e.fieldNo);
}

FieldEntry Tw_FieldPropertiyEdit::entry() const
{
    FieldEntry e;
    e.tableName = dxEdit_TableName->text();
    e.fieldName = dxEdit_FieldName->text();
    e.chineseName = dxEdit_ChineseName->text();
    // The current text of an editable combo box is its edited text, so a typed type name is
    // returned as entered.
    e.fieldType = dxPickEdit_FieldType->currentText();
    e.fieldLength = dxSpinEdit_FieldLength->value();
    e.fieldPrecision = dxSpinEdit_FieldPrecision->value();
    e.allowNull = dxCheckEdit_AllowNull->isChecked();
    e.defaultValue = dxEdit_DefaultValue->text();
    e.fieldRemark = dxEdit_FieldRemark->text();
    e.fieldNo = dxSpinEdit_FieldNo->value();
    // Per the header's note the texts come back trimmed, so a name made only of spaces reads as
    // empty and fails confirm's checks.
    return e.trimmed();
}

// Checks table name, field name and type, in that order, against the trimmed entry. The first
// empty one gets its message and the focus, and the dialog stays open. For example, with both
// table name and type blank, only the table-name message is shown.
void Tw_FieldPropertiyEdit::confirm()
{
    const FieldEntry e = entry();
    // The pairs hold references into e, which lives until the function returns, so they stay valid
    // through the loop.
    const std::pair<const QString &, QWidget *> checks[] = {
        {e.tableName, dxEdit_TableName},
        {e.fieldName, dxEdit_FieldName},
        {e.fieldType, dxPickEdit_FieldType},
    };
    // messages[i] belongs to checks[i]; both arrays must keep the same order and hold the three
    // entries the loop counts.
    const QString messages[] = {QStringLiteral("请输入表名!"), QStringLiteral("请输入字段名!"),
                                QStringLiteral("请输入字段数据类型!")};
    for (int i = 0; i < 3; ++i) {
        if (checks[i].first.isEmpty()) {
            showMessage(messages[i]);
            checks[i].second->setFocus();
            return;
        }
    }
    accept();
}
