/*
 * Turns SQLite result codes, PostgreSQL SQLSTATEs and the caller's own connection flags into a
 * user message. Each message is a fixed explanation that withLine puts above the engine's text. A
 * code with no case here returns the engine text unchanged, and the PostgreSQL connection-loss
 * states share their wording with postgresLost.
 */
#include "platform/EngineErrors.h"

#include <sqlite3.h>

namespace engineerror {

namespace {

// With no engine text the line stands alone, with no trailing line feed.
QString withLine(const QString &line, const QString &engineText)
{
    return engineText.isEmpty() ? line : line + QLatin1Char('\n') + engineText;
}

}  // namespace

QString sqlite(int code, const QString &engineText)
{
    // Extended result codes keep their primary code in the low eight bits, so SQLITE_BUSY_SNAPSHOT
    // (517) falls into the SQLITE_BUSY case (5).
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return withLine(QStringLiteral("数据库口令不对，或者这个文件不是帐套数据库。"), engineText);
    case SQLITE_CORRUPT:
        return withLine(QStringLiteral("数据库文件已损坏。"), engineText);
    case SQLITE_FULL:
        return withLine(QStringLiteral("磁盘已满，数据不能写入。"), engineText);
    case SQLITE_BUSY:
        return withLine(QStringLiteral("数据库文件正被另一个程序使用，请稍后再试。"), engineText);
    case SQLITE_LOCKED:
        return withLine(QStringLiteral("数据库的表正在使用中，请稍后再试。"), engineText);
    case SQLITE_CANTOPEN:
        return withLine(QStringLiteral("打不开数据库文件：文件或者它的文件夹不存在，或者没有权限。"), engineText);
    default:
        return engineText;
    }
}

QString postgres(const QString &sqlState, const QString &engineText)
{
    if (sqlState == QLatin1String("28P01") || sqlState == QLatin1String("28000"))
        return withLine(QStringLiteral("数据库服务器拒绝登录：用户名或口令不对。"), engineText);
    if (sqlState == QLatin1String("3D000"))
        return withLine(QStringLiteral("数据库服务器上没有这个数据库。"), engineText);
    if (sqlState == QLatin1String("53100"))
        return withLine(QStringLiteral("数据库服务器的磁盘已满，数据不能写入。"), engineText);
    // Class 08 (connection exceptions) and the shutdown and startup states 57P01 to 57P03 all read
    // as a broken connection.
    if (sqlState.startsWith(QLatin1String("08")) || sqlState == QLatin1String("57P01")
        || sqlState == QLatin1String("57P02") || sqlState == QLatin1String("57P03"))
        return postgresLost(engineText);
    return engineText;
}

QString postgresConnect(bool usedPassword, const QString &engineText)
{
    // Only the caller's flag separates a rejected login from a server that could not be reached.
    if (usedPassword)
        return withLine(QStringLiteral("数据库服务器拒绝联接：用户名或口令不对，或者服务器上没有这个数据库。"),
                        engineText);
    return withLine(QStringLiteral("联接不上数据库服务器：服务器名或端口不对、服务器没有运行，或者服务器拒绝了联接。"),
                    engineText);
}

QString postgresEncryption(const QString &server, bool verifying, const QString &engineText)
{
    // The verifying text names the server twice, and arg fills both %1 places.
    const QString what = verifying
        ? QStringLiteral("与数据库服务器 %1 的加密联接没有建立：服务器的证书没有通过验证"
                         "（证书不是受信任的机构签发的，或者证书上没有 %1 这个名字），或者服务器不支持加密。")
              .arg(server)
        : QStringLiteral("与数据库服务器 %1 的加密联接没有建立：服务器不支持加密。").arg(server);
    const QString rule = QStringLiteral(
        "联接其他计算机上的服务器时总是加密并验证服务器的证书（帐套设置没有 Encrypt 时也是如此），"
        "联接本机的服务器时可以不加密；根证书取自系统的证书库，或者 console.conf 中 [Console] "
        "ServerRootCertificates 指定的文件。帐套设置 TrustServerCertificate=yes 只加密、不验证证书，"
        "Encrypt=no 不加密。");
    return withLine(what + QLatin1Char('\n') + rule, engineText);
}

QString postgresLost(const QString &engineText)
{
    return withLine(QStringLiteral("与数据库服务器的联接断开了。"), engineText);
}

}  // namespace engineerror
