#include "admin/AdminCommands.h"

#include "accounts/AccountBackup.h"
#include "accounts/AccountInit.h"
#include "accounts/BackupFileCheck.h"
#include "accounts/ServerAccountCreation.h"
#include "admin/InitInputFile.h"
#include "core/Program.h"
#include "core/Startup.h"
#include "dbtools/DatabaseManager.h"
#include "operators/ConsoleDatabase.h"
#include "operators/Login.h"
#include "platform/Error.h"
#include "platform/Terminal.h"
#include "upgrade/AccountUpgrade.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <cstdio>

namespace {

void writeOut(const QString &line)
{
    std::fputs((line + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// A text on one line of a result: the message's lines joined by blanks, no tabs.
QString oneLine(QString text)
{
    text.replace(u'\t', u' ');
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\r', u' ');
    text.replace(u'\n', u' ');
    return text.trimmed();
}

// The next secret line: from standard input when it is not a terminal (the first line is
// the operator's password, the next ones what the command asks for), otherwise typed at
// the terminal without echo.
std::optional<QString> readSecretLine(const QString &prompt)
{
    if (terminal::stdinIsTerminal())
        return terminal::readSecret(prompt);
    return terminal::readLine();
}

QString absolute(const QString &file)
{
    return file.trimmed().isEmpty() ? QString() : QFileInfo(file.trimmed()).absoluteFilePath();
}

// The dated backups of an account in a folder: name + "-" + yyyyMMdd-HHmmss (+ "-" + n
// when a backup of the same second exists) + ".bck". Only files named so are ever pruned.
QRegularExpression datedBackupPattern(const QString &name)
{
    return QRegularExpression(QStringLiteral("^") + QRegularExpression::escape(name)
                              + QStringLiteral("-(\\d{8}-\\d{6})(?:-(\\d+))?\\.bck$"));
}

QString datedBackupFile(const QString &folder, const QString &name)
{
    const QString stem = folder + u'/' + name + u'-' + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString file = stem + QStringLiteral(".bck");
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
        if (!m.hasMatch() || entry == madeName)
            continue;
        others.append({entry, m.captured(1), m.captured(2).isEmpty() ? 1 : m.captured(2).toInt()});
    }
    std::sort(others.begin(), others.end(), [](const Dated &a, const Dated &b) {
        return a.stamp != b.stamp ? a.stamp > b.stamp : a.n > b.n;
    });
    for (qsizetype i = keep - 1; i < others.size(); ++i) {
        const QString path = folder + u'/' + others.at(i).file;
        if (QFile::remove(path))
            CommandLineUi::say(QStringLiteral("已删除旧备份: ") + path);
        else
            CommandLineUi::say(QStringLiteral("无法删除旧备份: ") + path);
    }
}

// The account manager's caption of a command.
QString commandCaption(const QString &command)
{
    static const QHash<QString, QString> captions = {
        {"test", "测试"},   {"backup", "备份"},   {"init", "初始化"},          {"import", "引入"},
        {"clear", "清理"},  {"compact", "压缩"},  {"run-workbook", "执行语法"},
    };
    return captions.value(command, command);
}

qint64 totalRows(const TableRowCounts &counts)
{
    qint64 total = 0;
    for (const auto &count : counts)
        total += count.second;
    return total;
}

// The login against the console database: the operator's entry of the login list (or
// an entry no operator has) and the password of standard input's first line.
int logIn(const AdminRequest &request, CommandLineUi &ui)
{
    db::Connection &console = Program::instance().consoleConnection();
    QString entry = QStringLiteral("[%1]").arg(request.operatorCode);
    for (const QString &candidate : operators::ConsoleDatabase::operatorList(console)) {
        if (operators::Login::codeOf(candidate) == request.operatorCode) {
            entry = candidate;
            break;
        }
    }
    // The login's password field types upper case only.
    const QString password = readSecretLine(QStringLiteral("操作员口令: ")).value_or(QString()).trimmed().toUpper();
    if (!operators::Login::logIn(entry, password))
        return adminexit::Authentication;
    ui.setOperatorPassword(password);
    return adminexit::Ok;
}

}  // namespace

int runAdmin(const AdminRequest &request, CommandLineUi &ui)
{
    if (request.isDestructive() && !request.yes && !terminal::stdinIsTerminal()) {
        CommandLineUi::say(QStringLiteral("%1 会改动或删除数据：标准输入不是终端时需要 --yes。").arg(request.command));
        return adminexit::Usage;
    }

    // The installation is the one this program lies in, as for the desktop program.
    QString startFailure;
    prepareProgram(QCoreApplication::applicationFilePath(), [&](const QString &text) { startFailure = text; });
    Program &program = Program::instance();
    if (!startFailure.isEmpty()) {
        CommandLineUi::say(QStringLiteral("无法读取设置文件 %1!\n%2").arg(program.settingsPath(), startFailure));
        return adminexit::Installation;
    }
    if (!QFileInfo::exists(program.consoleDatabasePath())) {
        CommandLineUi::say(QStringLiteral("控制台数据库不存在: ") + program.consoleDatabasePath());
        return adminexit::Installation;
    }
    AdminCommands commands(request, ui);
    try {
        if (!operators::ConsoleDatabase::open())
            return adminexit::Installation;  // the open said why
        commands.load();
    } catch (const Error &e) {
        CommandLineUi::say(QStringLiteral("无法读取安装 %1!\n%2").arg(program.programFolder(), e.text()));
        return adminexit::Installation;
    }
    try {
        const int login = logIn(request, ui);
        if (login != adminexit::Ok)
            return login;
    } catch (const Error &e) {
        CommandLineUi::say(e.text());
        return adminexit::Installation;
    }
    const int status = commands.run();
    program.consoleConnection().close();
    return status;
}

AdminCommands::AdminCommands(const AdminRequest &request, CommandLineUi &ui)
    : m_request(request), m_ui(ui), m_manager(m_table, m_workspace)
{
}

void AdminCommands::load()
{
    m_manager.loadTable();
}

int AdminCommands::run()
{
    const QString &c = m_request.command;
    if (c == "list")
        return list();
    if (c == "test")
        return test();
    if (c == "backup")
        return backup();
    if (c == "verify")
        return verify();
    if (c == "new-server")
        return newServer();
    if (c == "init")
        return init();
    if (c == "import")
        return import();
    if (c == "clear")
        return clear();
    if (c == "compact")
        return compact();
    if (c == "new-access")
        return newAccess();
    if (c == "sheets")
        return sheets();
    if (c == "run-workbook")
        return runWorkbook();
    return upgradeAccount();
}

bool AdminCommands::select(const QString &name)
{
    const int row = m_table.findName(name.trimmed());
    if (row < 0) {
        showMessage(QStringLiteral("帐套不存在: ") + name.trimmed());
        return false;
    }
    m_table.setRecNo(row);
    return true;
}

bool AdminCommands::testSelected()
{
    // The window tests nothing for another type and says nothing either.
    if (accountConnectionString(m_table.current()).isEmpty()) {
        showMessage(QStringLiteral("未知的数据库类型: ") + m_table.current().type);
        return false;
    }
    m_manager.testAccount();
    return m_table.current().status == account::StatusReady;
}

QString AdminCommands::failureText() const
{
    const QString text = oneLine(m_ui.lastWarning());
    if (!text.isEmpty())
        return text;
    // Only a question that was not answered with OK stopped the command.
    if (!m_ui.messages().isEmpty())
        return QStringLiteral("未确认: ") + oneLine(m_ui.messages().last().section(u'\r', 0, 0));
    return QStringLiteral("已取消");
}

void AdminCommands::report(const Result &r)
{
    if (m_request.json) {
        QJsonObject o = r.extra;
        o.insert(QStringLiteral("name"), r.name);
        o.insert(QStringLiteral("command"), m_request.command);
        o.insert(QStringLiteral("ok"), r.ok);
        o.insert(r.ok ? QStringLiteral("status") : QStringLiteral("error"), r.text);
        if (!r.file.isEmpty())
            o.insert(QStringLiteral("file"), r.file);
        if (r.rows >= 0)
            o.insert(QStringLiteral("rows"), r.rows);
        o.insert(QStringLiteral("seconds"), qRound(r.seconds * 100) / 100.0);
        writeOut(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        return;
    }
    writeOut(QStringList{r.name, m_request.command, r.ok ? QStringLiteral("成功") : QStringLiteral("失败"),
                         oneLine(r.text), r.file, r.rows >= 0 ? QString::number(r.rows) : QString(),
                         QString::number(r.seconds, 'f', 2)}
                 .join(u'\t'));
}

int AdminCommands::forAccount(const QString &name, const std::function<void(Result &)> &body)
{
    Result r;
    r.name = name.trimmed();
    QElapsedTimer clock;
    clock.start();
    m_ui.clearMessages();
    try {
        if (select(r.name))
            body(r);
    } catch (const Error &e) {
        // The window's default error display shows the text alone; here the line says
        // which command it ended.
        showMessage(QStringLiteral("%1失败!\r%2").arg(commandCaption(m_request.command), e.text()));
        r.ok = false;
    }
    if (!r.ok)
        r.text = failureText();
    r.seconds = clock.elapsed() / 1000.0;
    report(r);
    return r.ok ? adminexit::Ok : adminexit::Failed;
}

int AdminCommands::forAccounts(const std::function<void(Result &)> &body)
{
    QStringList names;
    if (m_request.all)
        names = m_table.names();
    else
        names = QStringList{m_request.arguments.value(0)};
    int status = adminexit::Ok;
    for (const QString &name : names) {
        if (forAccount(name, body) != adminexit::Ok)
            status = adminexit::Failed;
    }
    return status;
}

int AdminCommands::list()
{
    for (int i = 0; i < m_table.recordCount(); ++i) {
        const AccountRecord row = m_table.record(i);
        const QString database = row.type == account::AccessType
                                     ? row.path.trimmed()
                                     : row.server.trimmed() + u'/' + row.database.trimmed();
        if (m_request.json) {
            QJsonObject o;
            o.insert(QStringLiteral("name"), row.name);
            o.insert(QStringLiteral("command"), QStringLiteral("list"));
            o.insert(QStringLiteral("ok"), true);
            o.insert(QStringLiteral("kind"), row.type);
            o.insert(QStringLiteral("database"), database);
            o.insert(QStringLiteral("lastBackupTime"), row.lastbackuptime);
            o.insert(QStringLiteral("file"), row.backupfilepath);
            writeOut(QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)));
        } else {
            writeOut(QStringList{row.name, row.type, database, row.lastbackuptime, row.backupfilepath}.join(u'\t'));
        }
    }
    return adminexit::Ok;
}

int AdminCommands::test()
{
    return forAccounts([this](Result &r) {
        r.ok = testSelected();
        const AccountRecord row = m_table.current();
        if (r.ok) {
            r.text = row.status + u' ' + row.init;
            r.extra.insert(QStringLiteral("init"), row.init);
        }
    });
}

int AdminCommands::backup()
{
    const bool dated = m_request.all || m_request.keep > 0;
    return forAccounts([&](Result &r) {
        if (!testSelected())
            return;
        AccountRecord row = m_table.current();
        QString file = absolute(m_request.to);
        if (file.isEmpty()) {
            const QString proposal = proposedBackupFile(row);
            if (!dated) {
                file = proposal;
            } else {
                const QString name = row.name.trimmed();
                if (name.contains(u'/') || name.contains(u'\\') || name == "." || name == "..") {
                    showMessage(QStringLiteral("帐套名称不能用作备份文件名: ") + name);
                    return;
                }
                file = datedBackupFile(QFileInfo(proposal).absolutePath(), name);
            }
        }
        m_ui.answerFile(file);
        if (!m_manager.backupAccount())
            return;
        r.ok = true;
        r.text = QStringLiteral("帐套数据备份完成!");
        r.file = m_table.current().backupfilepath;
        const BackupFileCheck check = checkBackupFile(r.file);
        if (check.problem.isEmpty())
            r.rows = totalRows(check.rows);
        if (dated && m_request.keep > 0)
            pruneDatedBackups(QFileInfo(r.file).absolutePath(), row.name.trimmed(), r.file, m_request.keep);
    });
}

int AdminCommands::verify()
{
    const QString file = absolute(m_request.arguments.value(0));
    Result r;
    r.name = m_request.against.trimmed();
    r.file = file;
    QElapsedTimer clock;
    clock.start();
    m_ui.clearMessages();
    const BackupFileCheck check = checkBackupFile(file);
    if (!check.problem.isEmpty()) {
        showMessage(QStringLiteral("备份文件校验失败!\r") + check.problem);
    } else {
        r.ok = true;
        r.rows = totalRows(check.rows);
        r.text = QStringLiteral("校验通过");
        QJsonObject tables;
        for (const auto &[table, count] : check.rows) {
            tables.insert(table, count);
            if (!m_request.json)
                writeOut(table + u'\t' + QString::number(count));
        }
        r.extra.insert(QStringLiteral("tables"), tables);
        if (!m_request.against.isEmpty()) {
            try {
                r.ok = false;
                if (select(m_request.against)) {
                    const TableRowCounts account = countAccountRows(m_table.current());
                    QStringList differing;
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
                }
            } catch (const Error &e) {
                showMessage(QStringLiteral("数据库联接失败!\r") + e.text());
            }
        }
    }
    if (!r.ok)
        r.text = failureText();
    r.seconds = clock.elapsed() / 1000.0;
    report(r);
    return r.ok ? adminexit::Ok : adminexit::Failed;
}

int AdminCommands::newServer()
{
    const std::optional<QString> adminPassword = readSecretLine(QStringLiteral("数据库管理员口令: "));
    const std::optional<QString> ownerPassword = readSecretLine(QStringLiteral("数据库注册用户口令: "));
    if (!adminPassword || !ownerPassword) {
        CommandLineUi::say(QStringLiteral("标准输入的第二、三行须是数据库管理员口令和数据库注册用户口令。"));
        return adminexit::Usage;
    }
    const QString name = m_request.arguments.value(0).trimmed();
    Result r;
    r.name = name;
    QElapsedTimer clock;
    clock.start();
    m_ui.clearMessages();

    ServerAccountCreation work;
    ServerAccountInput &in = work.input;
    in = ServerAccountInput::defaults();
    in.server = m_request.server;
    in.dbaName = m_request.admin;
    in.dbaPassword = adminPassword->trimmed();
    in.database = m_request.database;
    // as when the database name box is left: the file boxes follow the name
    in.dataFile = ServerAccountCreation::dataFileFor(in.dataFile, in.database);
    in.logFile = ServerAccountCreation::logFileFor(in.logFile, in.database);
    if (!m_request.device.isEmpty()) {
        in.backupDevice = m_request.device;
        in.backupFile = m_request.deviceFile;
    }
    in.owner = m_request.owner;
    in.ownerPassword = ownerPassword->trimmed();

    const GaugeFactory gauge = [this] { return m_ui.openWaitWindow(WaitKind::Progress); };
    // The command line's options stand for the wizard's pages.
    const AccountManager::ServerAccountSource fromOptions = [&]() -> std::optional<NewServerAccount> {
        if (!work.runAllPages(gauge, gauge))
            return std::nullopt;
        return NewServerAccount{in.server, in.database, in.owner, in.ownerPassword};
    };
    try {
        if (name.isEmpty())
            showMessage(QStringLiteral("请输入帐套名称!"));
        else
            r.ok = m_manager.newAccount(name, true, fromOptions);
    } catch (const Error &e) {
        showMessage(e.text());
        r.ok = false;
    }
    r.text = r.ok ? QStringLiteral("就绪") : failureText();
    r.seconds = clock.elapsed() / 1000.0;
    report(r);
    return r.ok ? adminexit::Ok : adminexit::Failed;
}

int AdminCommands::init()
{
    return forAccounts([this](Result &r) {
        const std::optional<AccountInitInput> input = readInitInputFile(absolute(m_request.from));
        if (!input)
            return;  // the reader said why
        if (const std::optional<InputProblem> problem = checkAllPages(*input)) {
            showMessage(problem->message);
            return;
        }
        if (!testSelected())
            return;
        const auto write = [&](db::Connection &connection) { return writeAccountInit(connection, *input, currentYear()); };
        if (m_manager.initAccount(write)) {
            r.ok = true;
            r.text = account::Initialised;
        }
    });
}

int AdminCommands::import()
{
    return forAccounts([this](Result &r) {
        if (!testSelected())
            return;
        m_ui.clearMessages();
        const QString from = absolute(m_request.from);
        if (!QFileInfo(from).isFile()) {
            showMessage(QStringLiteral("文件不存在: ") + from);
            return;
        }
        m_ui.answerFile(from);
        m_manager.importAccount();
        m_workspace.account.close();
        m_workspace.second.close();
        // The import ends with "引入完成!" alone when no table or row failed.
        r.ok = m_ui.lastWarning() == QStringLiteral("引入完成!")
               && std::none_of(m_ui.messages().begin(), m_ui.messages().end(), [](const QString &m) {
                      return m != QStringLiteral("引入完成!") && !m.startsWith(QStringLiteral("确信引入数据吗?"));
                  });
        r.file = from;
        if (r.ok)
            r.text = QStringLiteral("引入完成!");
    });
}

int AdminCommands::upgradeAccount()
{
    return forAccounts([this](Result &r) {
        if (!testSelected())
            return;
        const QString from = absolute(m_request.from);
        // The window's command with its checks; its file dialog is answered with --from.
        m_ui.answerFile(from);
        r.ok = upgrade::upgradeAccount(m_table.current(), m_workspace.account, m_workspace.second)
               == upgrade::Outcome::Done;
        m_workspace.account.close();
        m_workspace.second.close();
        r.file = from;
        if (r.ok)
            r.text = QStringLiteral("升级完成!");
    });
}

int AdminCommands::clear()
{
    return forAccounts([this](Result &r) {
        if (!testSelected())
            return;
        r.ok = m_manager.clearAccount();
        if (r.ok)
            r.text = QStringLiteral("业务数据初始化成功!");
    });
}

int AdminCommands::compact()
{
    return forAccounts([this](Result &r) {
        if (!testSelected())
            return;
        if (!commandStates(m_table.current()).zip) {
            showMessage(QStringLiteral("只有 Microsoft Access 帐套可以压缩!"));
            return;
        }
        r.ok = m_manager.compactAccount();
        if (r.ok)
            r.text = QStringLiteral("帐套压缩完成!");
    });
}

int AdminCommands::newAccess()
{
    const QString name = m_request.arguments.value(0).trimmed();
    Result r;
    r.name = name;
    r.file = absolute(m_request.arguments.value(1));
    QElapsedTimer clock;
    clock.start();
    m_ui.clearMessages();
    try {
        if (name.isEmpty()) {
            showMessage(QStringLiteral("请输入帐套名称!"));
        } else if (!m_manager.settings().exists()) {
            showMessage(QStringLiteral("设置文件不存在: ") + m_manager.settings().path());
        } else {
            m_ui.answerFile(r.file);
            r.ok = m_manager.newAccount(name, false);
            if (r.ok)
                r.file = m_table.current().path;
        }
    } catch (const Error &e) {
        showMessage(e.text());
        r.ok = false;
    }
    r.text = r.ok ? m_table.current().status + u' ' + m_table.current().init : failureText();
    r.seconds = clock.elapsed() / 1000.0;
    report(r);
    return r.ok ? adminexit::Ok : adminexit::Failed;
}

int AdminCommands::sheets()
{
    Result r;
    r.file = absolute(m_request.arguments.value(0));
    QElapsedTimer clock;
    clock.start();
    m_ui.clearMessages();
    try {
        DatabaseManager manager;
        if (const std::optional<QStringList> names = manager.listScripts(r.file)) {
            r.ok = true;
            r.rows = names->size();
            r.text = QStringLiteral("%1 个脚本").arg(names->size());
            if (!m_request.json) {
                for (const QString &name : *names)
                    writeOut(name);
            }
            r.extra.insert(QStringLiteral("sheets"), QJsonArray::fromStringList(*names));
        }
    } catch (const Error &e) {
        showMessage(e.text());
    }
    if (!r.ok)
        r.text = failureText();
    r.seconds = clock.elapsed() / 1000.0;
    report(r);
    return r.ok ? adminexit::Ok : adminexit::Failed;
}

int AdminCommands::runWorkbook()
{
    return forAccount(m_request.arguments.value(0), [this](Result &r) {
        r.file = absolute(m_request.arguments.value(1));
        DatabaseManager manager;
        const std::optional<QStringList> names = manager.listScripts(r.file);
        if (!names)
            return;
        QList<bool> ticked;
        for (qsizetype i = 0; i < names->size(); ++i)
            ticked.append(m_request.sheets.isEmpty());
        for (const QString &wanted : m_request.sheets) {
            qsizetype at = -1;
            for (qsizetype i = 0; i < names->size() && at < 0; ++i) {
                const QString &name = names->at(i);
                if (name.compare(wanted, Qt::CaseInsensitive) == 0 || name.compare(wanted + u'$', Qt::CaseInsensitive) == 0)
                    at = i;
            }
            if (at < 0) {
                showMessage(QStringLiteral("工作簿中没有该脚本: ") + wanted);
                return;
            }
            ticked[at] = true;
        }
        const AccountRecord row = m_table.current();
        const DatabaseManager::ConnectOutcome connected =
            row.type == account::AccessType
                ? manager.connectAccess(row.path.trimmed(), Program::instance().accessPassword())
                : manager.connectServer(row.server.trimmed(), row.database.trimmed(), row.username.trimmed(),
                                        row.password.trimmed());
        if (!connected.connected)
            return;
        m_ui.clearMessages();
        manager.run(*names, ticked, [this] { return m_ui.openWaitWindow(WaitKind::Progress); });
        const qsizetype failed = std::count_if(m_ui.messages().begin(), m_ui.messages().end(), [](const QString &m) {
            return m.startsWith(QStringLiteral("执行失败!"));
        });
        r.rows = std::count(ticked.begin(), ticked.end(), true);
        if (failed == 0) {
            r.ok = true;
            r.text = QStringLiteral("执行成功!");
        } else {
            showMessage(QStringLiteral("%1 个脚本执行失败!").arg(failed));
        }
    });
}
