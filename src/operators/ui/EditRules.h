#pragma once

class QDialog;
class QHBoxLayout;
class QLineEdit;
class QPushButton;
class QWidget;

namespace operators {

// Letters typed or pasted into edit become upper case at once; maxLength 0 keeps Qt's
// default limit.
void makeUpperCase(QLineEdit *edit, int maxLength = 0);
// A password edit: one '*' per character, upper case.
void makePasswordEdit(QLineEdit *edit, int maxLength = 0);
// Enter or Return in field moves the focus to the next control instead of pressing the
// dialog's default button.
void enterMovesFocus(QWidget *field);
// The right-aligned "确信[&O]" / "取消[&C]" pair of the operator dialogs (BitBtn_ok,
// BitBtn_cancel); cancel rejects the dialog, OK is left to the caller.
QHBoxLayout *confirmButtons(QDialog *dialog, QPushButton **ok);

}  // namespace operators
