/*
 * Reads the table's indexes from the main file's schema, keeps those whose statement does not
 * begin with CREATE UNIQUE, drops each of them, and returns their saved statements in the order
 * they were read, so the caller can run them again once the table is filled.
 */
#include "platform/SqliteIndexes.h"

#include <QRegularExpression>
#include <memory>
#include <utility>
#include <vector>

namespace db::sqlite {

QStringList dropPlainIndexes(Connection &connection, const QString &table)
{
    Params params;
    params.set(QStringLiteral("table"), table);
    // Names and statements are collected first and the drops run after the block, so the cursor
    // over sqlite_master is released before the schema it reads is changed.
    std::vector<std::pair<QString, QString>> indexes;  // name, statement
    {
        // indexes made by a constraint have no statement of their own
        std::unique_ptr<Cursor> cursor = connection.query(
            QStringLiteral("select name, sql from main.sqlite_master where type = 'index' "
                           "and lower(tbl_name) = lower(:table) and sql is not null"),
            params);
        // Only the start of the statement is matched, so "create unique index ..." is kept
        // whatever follows, while an index merely named like "unique_x" is still dropped.
        static const QRegularExpression unique(QStringLiteral("^\\s*create\\s+unique\\s"),
                                               QRegularExpression::CaseInsensitiveOption);
        while (cursor->next()) {
            const QString sql = cursor->value(1).toString();
            if (!unique.match(sql).hasMatch())
                indexes.emplace_back(cursor->value(0).toString(), sql);
        }
    }
    QStringList statements;
    for (const auto &[name, sql] : indexes) {
        connection.execute(QStringLiteral("drop index main.") + connection.quoteIdentifier(name));
        statements.append(sql);
    }
    return statements;
}

}  // namespace db::sqlite
