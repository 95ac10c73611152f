#pragma once

#include "platform/Db.h"
#include "platform/UiServices.h"

#include <QStringList>

// The three users of the table copy differ in a few points (counter text, what a
// column of another kind receives, which failures are reported, the table list).
enum class CopyMember {
    Backup,  // SQL Server account -> backup file
    Import,  // another account's file -> the selected account
    Wizard,  // Access template -> new SQL Server account (table list = worksheet names)
};

// Copies whole tables from one open connection to another: each destination table is
// emptied, then every source row is inserted, columns matched by exact name in the
// destination's order and values converted by the destination column's kind. A failed
// row or table is reported (as the member says) and skipped; the rest goes on.
//
// Progress goes to a wait window: level 0 counts tables, level 1 counts the rows of the
// current table and carries the running counter text.
class TableCopy {
public:
    TableCopy(db::Connection &source, db::Connection &destination, CopyMember member);

    void run(const QStringList &tables, WaitWindow &progress);

    // Rows handled over all tables so far (failed rows included).
    int rowCounter() const { return m_counter; }

private:
    db::Connection &m_source;
    db::Connection &m_destination;
    CopyMember m_member;
    int m_counter = 0;
};
