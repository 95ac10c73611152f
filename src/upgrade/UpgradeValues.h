#pragma once

#include "platform/Db.h"

#include <QDateTime>
#include <QString>
#include <QVariant>

// How the upgrade reads a value of an edition 5.0 record and the conversions of its
// invoice columns. A value that cannot be read in the asked form throws Error.
namespace upgrade {

QString readText(const QVariant &value);           // NULL: empty text; texts unchanged
int readInteger(const QVariant &value);            // NULL: 0; fractions to the even neighbour on a half
db::Currency readCurrency(const QVariant &value);  // NULL: 0
QDateTime readDateTime(const QVariant &value);     // NULL: 1899-12-30 00:00

// The whole-number text of a currency value (pattern "0": halves away from zero).
QString numberText(db::Currency value);

// m_fph of m_mxk: -10000, -20000 and -30000 take the letter A, B or C and the next value
// of the letter counter, padded to 11 digits; anything else is its number text.
QString invoiceNumber(db::Currency fph, int &letterCounter);
// m_kpxz of m_mxk: the source's own value for an invoice number above 0, otherwise the
// invoice number divided by 10000, halves to the even neighbour.
int invoiceKind(db::Currency fph, int sourceKind);

}  // namespace upgrade
