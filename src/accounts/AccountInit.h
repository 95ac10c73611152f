#pragma once

// The account initialisation: what the seven wizard pages ask for, the checks of the
// pages, the financial month periods and the one-transaction write into the account.

#include "platform/Db.h"

#include <QString>
#include <array>
#include <functional>
#include <optional>

// What the operator entered, every text already trimmed.
struct AccountInitInput {
    // page 2: the own company
    QString id = QStringLiteral("00000000");
    QString name, shortName, address, telephone, fax, postCode, bankName, bankNo;
    // page 3: the first business user
    QString userName, password, password1, fullName;
    // page 4, 5
    QString storage = QStringLiteral("整车库");
    QString area;
    // page 6: the financial month runs from firstDay to lastDay
    int firstDay = 1;
    int lastDay = 31;
    bool acrossYears = true;  // "是": month 1 begins in month 12 of the year before
};

// A refused page: the message to show and the object name of the control to focus.
struct InputProblem {
    QString message;
    QString control;
};

// The checks made when "下一步" leaves page 1..7, in their order; nullopt when the page passes.
std::optional<InputProblem> checkPage(int page, const AccountInitInput &input);

// Every page's check in page order, for an input that no window typed in (the command
// line): first the lengths the wizard's boxes allow, then the checks of the pages.
std::optional<InputProblem> checkAllPages(const AccountInitInput &input);

// One row of info_finance_section; the yw_ and cw_ columns receive the same values.
struct FinancePeriod {
    int month;
    int beginMonth;
    int beginDay;
    int endMonth;
    int endDay;
    friend bool operator==(const FinancePeriod &, const FinancePeriod &) = default;
};

// The twelve financial months for a month running from firstDay to lastDay.
std::array<FinancePeriod, 12> financePeriods(int firstDay, int lastDay, bool acrossYears);

// info_selfunit.s_beginfph: the year followed by eight zeros, as money.
db::Currency beginFph(int year);

// The year the initialisation writes into s_beginfph; tests give their own.
using YearSource = std::function<int()>;
int currentYear();

// Writes the own company, the first user, storage and sales area and the twelve
// financial months on the open connection in one transaction. On failure everything is
// rolled back and "新帐套初始化失败!" with the driver's text is shown; returns false then.
bool writeAccountInit(db::Connection &connection, const AccountInitInput &input, int year);
