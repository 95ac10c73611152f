/*
 * Carries out backup and verify. backup runs through forAccounts: it tests the connection and
 * picks the file (--to, otherwise the proposed file, or with --all or --keep a dated name in the
 * proposal's folder). It then hands that path to the UI as the save dialog's answer, runs the
 * manager's backup, reads row counts from the written file and prunes older dated backups. verify
 * checks one backup file and prints its per-table row counts. With --against it also compares
 * those counts, position by position, with the named account's tables.
 */
#include "admin/BackupCommands.h"

#include "accounts/AccountBackup.h"
#include "accounts/BackupFileCheck.h"
#include "platform/Error.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>

namespace {

// The dated backups of an account in a folder: name + "-" + yyyyMMdd-HHmmss (+ "-" + n
// when a backup of the same second exists) + ".bck". Only files named so are ever pruned.
QRegularExpression datedBackupPattern(const QString &name)
{
    // The name is escaped so characters that are special in a regex match literally. Capture 1 is
    // the stamp and capture 2 the optional suffix: "NAME-<stamp>-3.bck" yields the stamp and "3".
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(name)
                              + QStringLiteral("-(\\d{8}-\\d{6})(?:-(\\d+))?\\.bck$"));
}

QString datedBackupFile(const QString &folder, const QString &name)
{
    // The stamp has one-second resolution, so two backups within the same second share a stem.
    const QString stem = folder + u'/' + name + u'-' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString file = stem + QStringLiteral(".bck");
    // The first file of a second has no suffix; later ones get -2, -3, and so on.
    for (int n = 2; QFileInfo::exists(file); ++n)
        file = stem + u'-' + QString::number(n) + QStringLiteral(".bck");
    return file;
}

// Removes the account's dated backups in the folder beyond the keep newest, the one just
// made counted first and never removed.
void pruneDatedBackups(const QString &folder, const QString &name, const QString &made, int keep)
{
    const QRegularExpression pattern = datedBackupPattern(name);
    struct Dated {
        QString file;
        QString stamp;
        int n;
    };
    QList<Dated> others;
    const QString madeName = QFileInfo(made).fileName();
    for (const QString &entry : QDir(folder).entryList(QDir::Files)) {
        const QRegularExpressionMatch m = pattern.match(entry);
        // The file just made is skipped, so it can never be among those removed.
        if (!m.hasMatch() || entry == madeName)
            continue;
        // A missing suffix counts as 1, so within one second the unsuffixed file sorts as the
        // oldest.
        others.append({entry, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    // Stamps compare as strings, which is chronological because every field is fixed-width digits.
    // The newest comes first, and the suffix number breaks ties.
    std::sort(others.begin(), others.end(), [](const Dated &a, const Dated &b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.n > b.n;
    });
    // The new file takes one of the keep places. With keep 3 and five older files, indices 2 to 4
    // are removed, leaving two older files plus the new one. Callers pass keep > 0.
    for (qsizetype i = keep - 1; i < others.size(); ++i) {
        const QString path = folder + u'/' + others.at(i).file;
        // A file that cannot be removed is only reported; the backup's result stays successful.
        if (QFile::remove(path))
            CommandLineUi::say(QStringLiteral("已删除旧备份: ") + path);
        else
            CommandLineUi::say(QStringLiteral("无法删除旧备份: ") + path);
    }
}

qint64 totalRows(const TableRowCounts &counts)
{
    qint64 total = 0;
    for (const auto &count : counts)
        total += count.second;
    return total;
}

}  // namespace

int BackupCommands::backup()
{
    const AdminRequest &request = m_session.request();
    // Only when dated is set are files named by time and old ones pruned; a single backup without
    // --keep uses the plain proposed name.
    const bool dated = request.all || request.keep > 0;
    return m_session.forAccounts([&](AdminResult &r) {
        if (!m_session.testSelected())
            return;
        AccountRecord row = m_session.table().current();
        // --to, when given, is used as it is, and the dated naming is skipped.
        QString file = AdminSession::absolute(request.to);
        if (file.isEmpty()) {
            const QString proposal = proposedBackupFile(row);
            if (!dated) {
                file = proposal;
            } else {
                const QString name = row.name.trimmed();
                // The name becomes part of a file name, so names that would point outside the
                // folder are refused. r.ok stays false and this message becomes the failure text.
                if (name.contains(u'/') || name.contains(u'\\') || name == "." || name == "..") {
                    showMessage(QStringLiteral("帐套名称不能用作备份文件名: ") + name);
                    return;
                }
                file = datedBackupFile(QFileInfo(proposal).absolutePath(), name);
            }
        }
        // This must come before backupAccount, whose save dialog takes the path from the UI.
        m_session.commandLine().answerFile(file);
        if (!m_session.manager().backupAccount(request.fromStandby))
            return;
        r.ok = true;
        r.text = QStringLiteral("帐套数据备份完成!");
        // The reported file is the one the manager recorded on the current row, which may differ
        // from the path that was offered.
        r.file = m_session.table().current().backupfilepath;
        const BackupFileCheck check = checkBackupFile(r.file);
        // If the check finds a problem, rows stays -1 and its column stays blank, but the backup
        // still counts as successful.
        if (check.problem.isEmpty())
            r.rows = totalRows(check.rows);
        if (dated && request.keep > 0)
            pruneDatedBackups(QFileInfo(r.file).absolutePath(), row.name.trimmed(), r.file, request.keep);
    });
}

int BackupCommands::verify()
{
    const AdminRequest &request = m_session.request();
    AdminResult result;
    // The name column holds --against, which is empty when it is not given.
    result.name = request.against.trimmed();
    result.file = AdminSession::absolute(request.arguments.value(0));
    return m_session.measured(result, [&](AdminResult &r) {
        const BackupFileCheck check = checkBackupFile(r.file);
        if (!check.problem.isEmpty()) {
            showMessage(QStringLiteral("备份文件校验失败!\r") + check.problem);
            return;
        }
        r.ok = true;
        r.rows = totalRows(check.rows);
        r.text = QStringLiteral("校验通过");
        QJsonObject tables;
        for (const auto &[table, count] : check.rows) {
            tables.insert(table, count);
            // In text mode the per-table lines come before the result line; in JSON mode they
            // appear only under "tables".
            if (!request.json)
                AdminSession::writeOut(table + u'\t' + QString::number(count));
        }
        r.extra.insert(QStringLiteral("tables"), tables);
        if (request.against.isEmpty())
            return;
        try {
            // ok is reset so that every early return below reports a failure.
            r.ok = false;
            if (!m_session.select(request.against))
                return;
            const TableRowCounts account = countAccountRows(m_session.table().current());
            QStringList differing;
            // Entries are paired by position, so both lists must name the same tables in the same
            // order, and check.rows must have at least as many entries.
            for (qsizetype i = 0; i < account.size(); ++i) {
                if (account.at(i).second != check.rows.at(i).second) {
                    differing.append(account.at(i).first);
                    CommandLineUi::say(QStringLiteral("表 %1: 备份 %2 行, 帐套 %3 行")
                                           .arg(account.at(i).first)
                                           .arg(check.rows.at(i).second)
                                           .arg(account.at(i).second));
                }
            }
            if (differing.isEmpty()) {
                r.ok = true;
                r.text = QStringLiteral("与帐套行数相同");
            } else {
                showMessage(QStringLiteral("备份与帐套的行数不同: ") + differing.join(QStringLiteral(", ")));
            }
        } catch (const Error &e) {
            // An Error raised while counting the account's rows becomes the failure text.
            showMessage(QStringLiteral("数据库联接失败!\r") + e.text());
        }
    });
}
