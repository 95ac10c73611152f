#pragma once

// The order in which users see texts sorted: ICU's for the Chinese (PRC) locale, so
// Chinese by pinyin (北京 < 上海 < 深圳); digits come first, then Chinese, then Latin
// letters (lower case before upper case at the same letter). Every in-memory
// sort of texts a user sees compares with it, and the engines' ORDER BY uses the same
// order (SQLite through the collation registered on every connection, PostgreSQL
// through an ICU collation when the server has one).

#include <QString>
#include <QStringView>

namespace textorder {

// <0, 0 or >0. Texts the locale counts as equal are told apart by their characters, so
// that only the same text compares equal.
int compare(QStringView a, QStringView b);

// The name under which the SQLite connections know this order ("collate console_text").
inline constexpr const char sqliteCollation[] = "console_text";

}  // namespace textorder
