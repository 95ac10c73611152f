#pragma once

#include "platform/RecordSet.h"

#include <QString>
#include <array>
#include <functional>
#include <vector>

namespace security {

// One menu function of the business application with one user's two rights on it.
struct FunctionRight {
    int id = 0;
    int parentId = 0;
    QString description;
    QString itemName;
    QString itemClass;
    bool enabled = false;
    bool visible = false;
    bool changed = false;  // not stored yet
};

// The deny lists: users listed there may not use the feature.
struct DenyList {
    QString caption;  // the tab
    QString name;     // systemp.t_name
};
const std::array<DenyList, 4> &denyLists();

// The rights of the connected account's business users, on the security connection:
// the storages each user manages, the function rights and the four deny lists. The
// storages and the function rights follow the current user; the deny lists show all users.
class UserRights {
public:
    // console serves the running number that numbers deny-list rows.
    UserRights(db::Connection &account, db::Connection &console);

    db::DataSet &users() { return m_users; }
    db::DataSet &storages() { return m_storages; }
    db::DataSet &denyList(int index) { return m_deny[index]; }
    std::vector<FunctionRight> &functions() { return m_functions; }
    const QString &functionsUser() const { return m_functionsUser; }

    // Opens the user list, the storages, the deny lists and the function rights, giving
    // the first user default rights when it has none.
    void open();
    // The current user changed: stores pending right changes of the previous user, gives
    // the new one default rights when it has none, and reads its storages and rights.
    void userChanged();

    // Every function enabled and visible for a user without any right, in one
    // transaction; a failure is rolled back silently. True when rights were created.
    bool createDefaultRights(const QString &user);

    // Marks a right changed in memory; storeRights() writes it.
    void setRight(int index, bool enabled, bool visible);
    // Writes the changed rights of the shown user in one transaction. A failure is rolled
    // back and thrown with the engine's text; the changes stay pending.
    void storeRights();
    bool hasPendingRights() const;

    // Adds the chosen storage to the current user; one it has already is refused.
    void addStorage(const QString &code);
    // Removes the current storage row after the question.
    void removeStorage();
    // Adds the current user to deny list index; a user listed already is refused.
    void addToDenyList(int index);
    // Removes the current row of deny list index, without a question.
    void removeFromDenyList(int index);

    QString currentUser() const;

private:
    void readFunctions();
    // Runs statements in a transaction of their own; they return false to undo it quietly.
    // A failure is rolled back and shown as failureText with the engine's text.
    bool write(const std::function<bool()> &statements, const QString &failureText);

    db::Connection &m_account;
    db::Connection &m_console;
    db::DataSet m_users;
    db::DataSet m_storages;
    std::array<db::DataSet, 4> m_deny;
    std::vector<FunctionRight> m_functions;
    QString m_functionsUser;
};

}  // namespace security
