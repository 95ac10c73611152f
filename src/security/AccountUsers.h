#pragma once

#include "operators/UserEditValues.h"
#include "platform/RecordSet.h"

namespace security {

// The business users of the connected account (table sysuser of the account database),
// maintained on the security connection. Their passwords stay in the form the business
// application reads: as typed, trimmed, unencoded.
class AccountUsers {
public:
    explicit AccountUsers(db::Connection &connection);

    db::DataSet &list() { return m_list; }  // every user, ordered by code
    void open();

    // Adds a user; a code that exists is refused and the list moves to its user.
    void add(const operators::UserEditValues &values);
    // Changes the current user; a new code that another user holds is refused and the
    // list moves to that user. Nothing happens on an empty list.
    void change(const operators::UserEditValues &values);
    // Deletes the current user after the question. The user's rights stay as they are.
    void remove();

    QString currentCode() const;
    QString currentFullName() const;
    QString currentPassword() const;

private:
    bool codeExists(const QString &code);
    // Runs one write in a transaction of its own; on failure rolls back and shows
    // failureText with the engine's text. True when it was committed.
    bool write(const QString &sql, const db::Params &params, const QString &failureText);

    db::Connection &m_connection;
    db::DataSet m_list;
};

}  // namespace security
