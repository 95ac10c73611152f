#include "core/RunningNumber.h"

#include "core/ConsoleTransactions.h"
#include "platform/Error.h"
#include "platform/UiServices.h"

#include <optional>

namespace {

constexpr int attempts = 5;

struct Counter {
    bool exists = false;
    bool isNull = false;
    int number = 0;
};

Counter readCounter(db::Connection &console, const QString &counter)
{
    db::Params params;
    params.set(QStringLiteral("as_name"), counter);
    auto cursor = console.query(QStringLiteral("select m_no from sysmaxid where m_name=:as_name"), params);
    Counter result;
    if (cursor->next()) {
        result.exists = true;
        result.isNull = !cursor->value(0).isValid();
        result.number = cursor->value(0).toInt();
    }
    return result;
}

// Writes old + 1 when the counter still holds old; the number of rows written.
int advance(db::Connection &console, const QString &counter, const Counter &old)
{
    db::Params params;
    params.set(QStringLiteral("as_name"), counter);
    params.set(QStringLiteral("ai_no"), old.number + 1);
    if (old.exists) {
        params.set(QStringLiteral("ai_no1"), old.number);
        return console.execute(
            old.isNull ? QStringLiteral("update sysmaxid set m_no=:ai_no where m_name=:as_name and m_no is null")
                       : QStringLiteral("update sysmaxid set m_no=:ai_no where m_name=:as_name and m_no=:ai_no1"),
            params);
    }
    // Inserted only when no other writer inserted the counter in the meantime.
    return console.execute(QStringLiteral("insert into sysmaxid (m_name, m_no) select :as_name, cast(:ai_no as integer) "
                                          "where not exists (select 1 from sysmaxid where m_name=:as_name)"),
                           params);
}

int failed(const QString &reason)
{
    showMessage(QStringLiteral("内码操作失败!") + '\r' + reason);
    return 0;
}

}  // namespace

int nextRunningNumber(db::Connection &console, const QString &counter, bool ownTransaction)
{
    for (int attempt = 0; attempt < attempts; ++attempt) {
        // With its own transaction the read happens inside it: on SQLite the transaction
        // holds the write lock from its start, so no other writer can come in between.
        // Leaving an attempt without commit rolls its transaction back.
        std::optional<ConsoleTransaction> transaction;
        if (ownTransaction)
            transaction.emplace(console);
        const Counter old = readCounter(console, counter);
        try {
            if (advance(console, counter, old) == 1) {
                if (transaction)
                    transaction->commit();
                return old.number + 1;
            }
        } catch (const Error &e) {
            transaction.reset();
            return failed(e.text());
        }
    }
    return failed(QStringLiteral("计数器“%1”被其他用户同时修改，请稍后再试。").arg(counter));
}
