/*
 * Declares the field-property dialog, which shows one dbtools::FieldEntry in public controls.
 * Callers fill it with setEntry before running it and read it back with entry() once it is
 * accepted.
 */
#pragma once

#include "dbtools/DataDictionary.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The entry dialog of the data dictionary: one column's description.
class Tw_FieldPropertiyEdit : public QDialog {
    Q_OBJECT
public:
    explicit Tw_FieldPropertiyEdit(QWidget *parent = nullptr);

    void setEntry(const dbtools::FieldEntry &entry);
    dbtools::FieldEntry entry() const;  // texts trimmed

    QLineEdit *dxEdit_TableName;
    QLineEdit *dxEdit_FieldName;
    QLineEdit *dxEdit_ChineseName;
    QComboBox *dxPickEdit_FieldType;
    QSpinBox *dxSpinEdit_FieldLength;
    QSpinBox *dxSpinEdit_FieldPrecision;
    QCheckBox *dxCheckEdit_AllowNull;
    QLineEdit *dxEdit_DefaultValue;
    QLineEdit *dxEdit_FieldRemark;
    QSpinBox *dxSpinEdit_FieldNo;
    QPushButton *BitBtn_ok;
    QPushButton *BitBtn_cancel;

protected:
    // Catches key presses on the form's controls so that Enter moves focus instead of closing the
    // dialog.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void confirm();
};
