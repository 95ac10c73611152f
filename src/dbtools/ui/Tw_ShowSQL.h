#pragma once

#include <QDialog>

class QPlainTextEdit;

// Shows one script of the SQL script workbook: its lines on the left, their remarks on
// the right, a splitter between them.
class Tw_ShowSQL : public QDialog {
    Q_OBJECT
public:
    explicit Tw_ShowSQL(QWidget *parent = nullptr);

    QPlainTextEdit *Memo_SQL;
    QPlainTextEdit *Memo_Remark;
};
