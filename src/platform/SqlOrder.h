#pragma once

// The trailing ORDER BY of a plain SELECT text, read well enough to decide whether an
// order asked for on its result is already the query's own, and to move the query's
// own order outside a wrapping query as the tie-breaker of another.

#include <QString>

#include <optional>
#include <vector>

namespace db::sqlorder {

struct Term {
    QString qualifier;   // "syslog" in "syslog.s_datetime"; empty when none
    QString name;        // unquoted
    bool descending = false;
    QString resultName;  // the select list's column this term names; empty when unsure
};

struct OwnOrder {
    QString before;  // the text in front of ORDER BY, without trailing blanks
    std::vector<Term> terms;
};

// The ORDER BY that ends sql outside any parenthesis, when it is made of names only
// ("name", "t.name", quoted or not), each with ASC or DESC at most: no expression,
// number, collation, NULLS or LIMIT, and the text has no comments, dollar quotes,
// escape strings or bracketed names. nullopt otherwise. A term's result name is found
// only in a single SELECT (no UNION, INTERSECT or EXCEPT), as a select item that is the
// term itself or has it as its alias or as the expression of an alias.
std::optional<OwnOrder> ownOrder(const QString &sql);

}  // namespace db::sqlorder
