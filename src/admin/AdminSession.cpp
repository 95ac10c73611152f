/*
 * Gives the admin commands their shared steps: choosing an account by name, testing it, and
 * turning each command's outcome into one result line. forAccounts picks the names (every table
 * name with --all, otherwise the first argument) and calls forAccount for each one. forAccount
 * makes the named row current and turns a thrown Error into a message. measured clears the UI's
 * messages, times the body, and on failure takes its text from what the UI recorded; report then
 * prints a tab-separated line or a compact JSON object. The body itself sets r.ok, and failureText
 * only works because measured clears the messages before the body runs.
 */
#include "admin/AdminSession.h"

#include "platform/Error.h"
#include "platform/Terminal.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <cstdio>

namespace {

// A text on one line of a result: the message's lines joined by blanks, no tabs.
QString oneLine(QString text)
{
    // Tabs go first because report separates its columns with tabs. CR LF is replaced before lone
    // CR and LF, so "a\r\nb" becomes "a b" rather than "a  b".
    text.replace(u'\t', u' ');
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.trimmed();
}

// The account manager's caption of a command.
QString commandCaption(const QString &command)
{
    static const QHash<QString, QString> captions = {
        {"test", "测试"},   {"backup", "备份"},   {"init", "初始化"},          {"import", "引入"},
        {"clear", "清理"},  {"compact", "压缩"},  {"run-workbook", "执行语法"}, {"upgrade", "升级"},
    };
    // A command missing from the table is captioned by its own name.
    return captions.value(command, command);
}

}  // namespace

AdminSession::AdminSession(const AdminRequest &request, CommandLineUi &ui)
    : m_request(request), m_ui(ui), m_manager(m_table, m_workspace)
{
}

void AdminSession::writeOut(const QString &line)
{
    // The flush after each line lets a program reading the pipe see each result as it is written,
    // not only when the process exits.
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

std::optional<QString> AdminSession::readSecretLine(const QString &prompt)
{
    // With piped input each call takes the next line, so the order of calls decides which line
    // answers which prompt.
    if (terminal::stdinIsTerminal())
        return terminal::readSecret(prompt);
    return terminal::readLine();
}

QString AdminSession::absolute(const QString &file)
{
    // Relative paths resolve against the current directory; blank input stays empty so callers can
    // test isEmpty() for "no file given".
    return file.trimmed().isEmpty() ? QString() : QFileInfo(file.trimmed()).absoluteFilePath();
}

bool AdminSession::select(const QString &name)
{
    // A negative row means the name is absent. On success setRecNo makes the row current, which
    // testSelected and table().current() then read.
    const int row = m_table.findName(name.trimmed());
    if (row < 0) {
        showMessage(QStringLiteral("帐套不存在: ") + name.trimmed());
        return false;
    }
    m_table.setRecNo(row);
    return true;
}

void AdminSession::closeConnections()
{
    m_workspace.account.close();
    m_workspace.second.close();
}

bool AdminSession::testSelected()
{
    // The window tests nothing for another type and says nothing either.
    if (accountConnectionString(m_table.current()).isEmpty()) {
        showMessage(QStringLiteral("未知的数据库类型: ") + m_table.current().type);
        return false;
    }
    m_manager.testAccount();
    // The outcome is read from the status testAccount leaves on the current record, not from a
    // return value.
    return m_table.current().status == account::StatusReady;
}

QString AdminSession::failureText() const
{
    // A warning wins. Otherwise the last message can only be an unconfirmed question, and just its
    // first CR-separated line is kept.
    const QString text = oneLine(m_ui.lastWarning());
    if (!text.isEmpty())
        return text;
    // Only a question that was not answered with OK stopped the command.
    if (!m_ui.messages().isEmpty())
        return QStringLiteral("未确认: ") + oneLine(m_ui.messages().last().section(u'\r', 0, 0));
    // No message at all: the body returned unsuccessfully without saying why.
    return QStringLiteral("已取消");
}

void AdminSession::report(const AdminResult &r)
{
    if (m_request.json) {
        QJsonObject o = r.extra;
        o.insert(QStringLiteral("name"), r.name);
        o.insert(QStringLiteral("command"), m_request.command);
        o.insert(QStringLiteral("ok"), r.ok);
        // Success text goes under "status" and failure text under "error". These keys replace
        // same-named keys taken from extra.
        o.insert(r.ok ? QStringLiteral("status") : QStringLiteral("error"), r.text);
        if (!r.file.isEmpty())
            o.insert(QStringLiteral("file"), r.file);
        if (r.rows >= 0)
            o.insert(QStringLiteral("rows"), r.rows);
        // Rounds to two decimals: 1.23456 becomes qRound(123.456) / 100.0 = 1.23.
        o.insert(QStringLiteral("seconds"), qRound(r.seconds * 100) / 100.0);
        writeOut(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        return;
    }
    // Columns: name, command, outcome, text, file, rows (blank while -1), and seconds with two
    // decimals.
    writeOut(QStringList{r.name, m_request.command, r.ok ? QStringLiteral("成功") : QStringLiteral("失败"),
                         oneLine(r.text), r.file, r.rows >= 0 ? QString::number(r.rows) : QString(),
                         QString::number(r.seconds, 'f', 2)}
                 .join(u'\t'));
}

int AdminSession::measured(AdminResult r, const std::function<void(AdminResult &)> &body)
{
    QElapsedTimer clock;
    clock.start();
    // Clearing first means failureText sees only the messages this body produced.
    m_ui.clearMessages();
    body(r);
    // On failure any text the body set is replaced by the failure text.
    if (!r.ok)
        r.text = failureText();
    r.seconds = clock.elapsed() / 1000.0;
    report(r);
    return r.ok ? adminexit::Ok : adminexit::Failed;
}

int AdminSession::forAccount(const QString &name, const std::function<void(AdminResult &)> &body)
{
    AdminResult result;
    result.name = name.trimmed();
    // A name that select cannot find leaves r.ok false, with the not-found warning as the result
    // text.
    return measured(result, [&](AdminResult &r) {
        try {
            if (select(r.name))
                body(r);
        } catch (const Error &e) {
            // The window's default error display shows the text alone; here the line says
            // which command it ended.
            showMessage(QStringLiteral("%1失败!\r%2").arg(commandCaption(m_request.command), e.text()));
            r.ok = false;
        }
    });
}

int AdminSession::forAccounts(const std::function<void(AdminResult &)> &body)
{
    QStringList names;
    if (m_request.all)
        names = m_table.names();
    else
        names = QStringList{m_request.arguments.value(0)};
    int status = adminexit::Ok;
    // Every account is still processed after one fails; a single failure makes the exit status 1.
    for (const QString &name : names) {
        if (forAccount(name, body) != adminexit::Ok)
            status = adminexit::Failed;
    }
    return status;
}
