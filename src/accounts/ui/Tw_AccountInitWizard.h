/*
 * Declares the dialog that gathers a new account's initial settings over seven stacked pages and
 * hands them out as one AccountInitInput. The make*Page helpers build the pages, goForward and
 * goBack move m_page between them through showPage, and input() reads the edit boxes, spin boxes
 * and radio buttons back into the input struct. The connection and the year source are kept for
 * the whole life of the dialog.
 */
#pragma once

#include "accounts/AccountInit.h"

#include <QDialog>

class EnterMovesFocus;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;

// The seven-page wizard that initialises a new account through the account manager's
// open connection. Accepted when page 7 committed, rejected on "取消" (nothing written).
class Tw_AccountInitWizard : public QDialog {
    Q_OBJECT
public:
    // The connection is held by reference, so it must outlive the dialog; year is stored as m_year
    // and defaults to currentYear.
    explicit Tw_AccountInitWizard(db::Connection &connection, YearSource year = currentYear,
                                  QWidget *parent = nullptr);

    // Shows the wizard modally; it frees itself when closed. True when it committed.
    static bool run(db::Connection &connection, YearSource year = currentYear, QWidget *parent = nullptr);

    // One-based, starting at 1 as m_page is initialised, so page 7 is the last.
    int currentPage() const { return m_page; }
    AccountInitInput input() const;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    QWidget *makeWelcomePage();
    QWidget *makeUnitPage();
    QWidget *makeUserPage();
    QWidget *makeStoragePage();
    QWidget *makeAreaPage();
    QWidget *makePeriodPage();
    QWidget *makeClosingPage();
    QLineEdit *makeEdit(const char *objectName, int maxLength, const QString &text = {});

    void goForward();
    void goBack();
    void focusWhole(QWidget *control);
    void showPage(int page, bool forward);

    db::Connection &m_connection;
    YearSource m_year;
    int m_page = 1;

    QStackedWidget *m_pages = nullptr;
    QPushButton *m_up = nullptr;
    QPushButton *m_down = nullptr;
    QPushButton *m_cancel = nullptr;

    QLineEdit *m_name = nullptr, *m_short = nullptr, *m_addr = nullptr, *m_tele = nullptr,
              *m_fax = nullptr, *m_post = nullptr, *m_bankName = nullptr, *m_bankNo = nullptr,
              *m_id = nullptr;
    QLineEdit *m_userName = nullptr, *m_password = nullptr, *m_password1 = nullptr, *m_fullName = nullptr;
    QLineEdit *m_storage = nullptr, *m_area = nullptr;
    QSpinBox *m_day1 = nullptr, *m_day2 = nullptr;
    QRadioButton *m_yes = nullptr, *m_no = nullptr;
    EnterMovesFocus *m_enter = nullptr;
};
