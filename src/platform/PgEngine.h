#pragma once

// PostgreSQL engine (the stand-in for SQL Server) through libpq.

#include "platform/DbEngine.h"

namespace db {

// The column kind of a PostgreSQL type OID with its type modifier (sizes, precision).
FieldKind pgKindFromType(unsigned int typeOid, int typmod, int *size = nullptr);

// Bulk load with COPY FROM STDIN: rows of values (NULL as invalid QVariant) into the
// named columns of table. Returns the number of rows loaded. PostgreSQL only.
qint64 pgCopyRows(Connection &connection, const QString &table, const QStringList &columns,
                  const std::vector<std::vector<QVariant>> &rows);

// The password of a login as the server stores it (SCRAM or MD5, as the server's
// password_encryption says), computed here, so that the clear password never reaches
// the server or its log. PostgreSQL only.
QString pgEncryptPassword(Connection &connection, const QString &login, const QString &password);

}  // namespace db
