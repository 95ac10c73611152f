#pragma once

// PostgreSQL engine (the stand-in for SQL Server) through libpq.

#include "platform/DbEngine.h"

#include <memory>

namespace db {

// How connections to a server meet the network; set once from the program's
// configuration, the same for every connection opened afterwards.
struct ServerNetwork {
    // PEM file of the root certificates that verify servers' certificates; empty for
    // the system's store.
    QString rootCertificates;
    // A connection whose network stays silent this many seconds (no answer to TCP
    // keep-alives, data sent and never acknowledged) is given up, and the statement
    // waiting on it fails. 0 leaves it to the operating system.
    int lostNetworkSeconds = 60;
};
void setServerNetwork(const ServerNetwork &network);
ServerNetwork serverNetwork();
// The system's store of root certificates (Debian's bundle).
QString systemRootCertificates();

// libpq's sslmode for a connection to host by the connection string's Encrypt and
// TrustServerCertificate values: "verify-full" when encryption is asked (Encrypt yes,
// true, mandatory or strict) and for another machine when Encrypt is not given;
// "require" when the certificate is trusted without a check (not with strict);
// "disable" for Encrypt no, false or optional; "prefer" for this machine when Encrypt
// is not given. Throws Error for a value it does not know.
QByteArray pgSslMode(const QString &encrypt, const QString &trustServerCertificate, const QString &host);
// Whether host names this machine (localhost, 127.x.x.x, ::1, a socket folder).
bool isLocalHost(const QString &host);

// What a server connection reached.
struct ServerSession {
    QString host;
    QString port;
    bool encrypted = false;
    QString protocol;  // "TLSv1.3", ...; empty when not encrypted
    bool certificateVerified = false;
    bool standby = false;
};
ServerSession serverSession(Connection &connection);

// The column kind of a PostgreSQL type OID with its type modifier (sizes, precision).
FieldKind pgKindFromType(unsigned int typeOid, int typmod, int *size = nullptr);

// Bulk load with COPY FROM STDIN: rows of values (NULL as invalid QVariant) into the
// named columns of table. Returns the number of rows loaded. PostgreSQL only.
qint64 pgCopyRows(Connection &connection, const QString &table, const QStringList &columns,
                  const std::vector<std::vector<QVariant>> &rows);

// COPY FROM STDIN that sends rows as they are added, so that the server loads them while
// the caller reads the next ones. Values as for pgCopyRows. finish() ends it and returns
// the rows loaded, or throws the server's text when it refused one (then none of this
// COPY stays, and inside a transaction the transaction is aborted as by any failed
// statement). Destroyed unfinished, the COPY is abandoned. While it is open the
// connection runs nothing else. PostgreSQL only.
class PgCopyIn {
public:
    PgCopyIn(Connection &connection, const QString &table, const QStringList &columns);
    ~PgCopyIn();
    PgCopyIn(const PgCopyIn &) = delete;
    PgCopyIn &operator=(const PgCopyIn &) = delete;

    void addRow(const std::vector<QVariant> &values);
    void addRow(const QVariant *values, size_t count);
    qint64 finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// A query read in batches from a cursor on the server (batch rows first, each next batch
// twice the last, up to 8192 rows), for a reader that takes its rows a little at a time
// over a long while: statements run on the connection in between do not read its rest
// into memory first. Outside a transaction the cursor is
// declared WITH HOLD in a transaction of its own, which the next other statement on the
// connection commits (the server then computes and keeps the remaining rows; until then
// the tables read hold the lock every reader holds). Inside the caller's transaction
// (whose rollback would drop such a cursor) it is a plain query(). PostgreSQL only.
std::unique_ptr<Cursor> pgQueryInBatches(Connection &connection, const QString &sql, const Params &params,
                                         int batch);

// A query read to its end by one reader, FETCH by FETCH (batch rows at a time, not one
// result per row): as pgQueryInBatches outside a transaction; inside the caller's
// transaction with a cursor of that transaction, so the reader must be done with it
// before the transaction ends. PostgreSQL only.
std::unique_ptr<Cursor> pgReadInBatches(Connection &connection, const QString &sql, int batch);

// The password of a login as the server stores it (SCRAM or MD5, as the server's
// password_encryption says), computed here, so that the clear password never reaches
// the server or its log. PostgreSQL only.
QString pgEncryptPassword(Connection &connection, const QString &login, const QString &password);

}  // namespace db
