#pragma once

class QLineEdit;

namespace operators {

// Letters typed or pasted into edit become upper case at once; maxLength 0 keeps Qt's
// default limit.
void makeUpperCase(QLineEdit *edit, int maxLength = 0);
// A password edit: one '*' per character, upper case.
void makePasswordEdit(QLineEdit *edit, int maxLength = 0);

}  // namespace operators
