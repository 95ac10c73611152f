#pragma once

#include <QString>

class QWidget;

namespace operators {

// On a console database without any operator nobody can log in: says so and lets the
// person at the machine make the first operator in the operator edit dialog, with the
// rules of 操作员管理's 新增. Returns the new operator's code; empty when the database has
// operators, the dialog was cancelled, or reading sysuser failed (its error is shown).
// The console connection must be open.
QString makeFirstOperator(QWidget *parent);

}  // namespace operators
