/*
 * Turns console-admin's command line into an AdminRequest, or into a ParseResult holding only text
 * and an exit status. The specs table lists each command with its synopsis, description, own
 * options and allowed argument count; it feeds both the overview help and the parsing, while
 * option builds the QCommandLineOption for each option name. parseAdminCommandLine picks the spec
 * named by the first argument and lets QCommandLineParser read the rest with the shared options
 * plus the command's own. It then copies the values into the request and checks the rules between
 * options. Usage errors return status 2 with the overview or the command's synopsis; help returns
 * status 0 with no request.
 */
#include "admin/AdminRequest.h"

#include "platform/ConnectionString.h"
#include "platform/Error.h"

#include <QCommandLineParser>

namespace {

struct CommandSpec {
    const char *name;
    const char *synopsis;
    const char *description;
    QStringList options;  // beside --operator, --yes, --json, --help
    // These bounds hold for commands without the "all" option; commands with it need instead one
    // name or --all with none.
    int minArguments;
    int maxArguments;
};

const QList<CommandSpec> &specs()
{
    // This order is the order of the overview and of commands().
    static const QList<CommandSpec> list = {
        {"list", "list", "列出设置文件中的每个帐套：类型、数据库、最后备份时间与文件。", {}, 0, 0},
        {"test", "test NAME | --all", "测试帐套：能否联接，是否已初始化。", {"all"}, 0, 1},
        {"backup", "backup NAME | --all [--to FILE] [--keep N] [--from-standby]",
         "备份帐套，校验后记入设置文件。--all 时每个帐套备份到备份目录中带日期时间的文件，"
         "--keep N 只保留该帐套最新的 N 个带日期的备份；--from-standby 时 SQL Server 帐套从备用服务器读取"
         "（没有备用服务器时从主服务器）。",
         {"all", "to", "keep", "from-standby"}, 0, 1},
        {"verify", "verify FILE [--against NAME]",
         "用 Access 数据库口令打开备份文件，检查完整性并列出各表行数；--against 与帐套各表行数比较。",
         {"against"}, 1, 1},
        {"new-server", "new-server NAME --server HOST[,PORT] --admin LOGIN --database DB --owner LOGIN "
                       "[--device NAME --device-file FILE] [--connection SETTINGS]",
         "按 SQL Server 帐套创建向导的步骤新建帐套并登记。管理员口令与所有者口令为标准输入的第二、三行。"
         "--connection 给出联接设置（如 \"Encrypt=yes;Failover Partner=db2,5432\"），记入帐套设置。",
         {"server", "admin", "database", "owner", "device", "device-file", "connection"}, 1, 1},
        {"init", "init NAME --from FILE", "按帐套初始化向导，用 JSON 文件中的内容初始化帐套。", {"from"}, 1, 1},
        {"import", "import NAME --from FILE", "用另一个帐套文件或备份文件的数据覆盖帐套数据（引入）。", {"from"}, 1, 1},
        {"clear", "clear NAME", "清理帐套的业务数据（业务数据初始化）。", {}, 1, 1},
        {"compact", "compact NAME", "压缩 Microsoft Access 帐套文件。", {}, 1, 1},
        {"new-access", "new-access NAME FILE", "从模板数据库新建 Microsoft Access 帐套 FILE 并登记。", {}, 2, 2},
        {"sheets", "sheets FILE", "列出 SQL 语法工作簿中的脚本（形成列表）。", {}, 1, 1},
        {"run-workbook", "run-workbook NAME FILE [--sheet S]...",
         "在帐套 NAME 上执行工作簿 FILE 中的脚本；未给 --sheet 时执行全部。", {"sheet"}, 2, 2},
        {"upgrade", "upgrade NAME --from FILE", "用 5.0 版帐套文件 FILE 的数据升级帐套 NAME。", {"from"}, 1, 1},
        {"add-operator", "add-operator CODE --name NAME",
         "新增控制台操作员（编号 CODE，名称 NAME）。新操作员的口令为标准输入的下一行（终端上输入两次）。"
         "控制台数据库中还没有操作员时不给 --operator，口令为第一行，建立第一个操作员。",
         {"name"}, 1, 1},
    };
    return list;
}

// Each option name used in the specs needs a branch here to get its description and value name;
// any other name becomes a flag whose description is its own name.
QCommandLineOption option(const QString &name)
{
    // Options built without a value name, such as all and from-standby, are flags that take no
    // value.
    if (name == "all")
        return QCommandLineOption(name, QStringLiteral("设置文件中的每个帐套。"));
    if (name == "to")
        return QCommandLineOption(name, QStringLiteral("备份到该文件。"), QStringLiteral("FILE"));
    if (name == "keep")
        return QCommandLineOption(name, QStringLiteral("只保留每个帐套最新的 N 个带日期的备份。"), QStringLiteral("N"));
    if (name == "against")
        return QCommandLineOption(name, QStringLiteral("与该帐套的各表行数比较。"), QStringLiteral("NAME"));
    if (name == "from")
        return QCommandLineOption(name, QStringLiteral("来源文件。"), QStringLiteral("FILE"));
    if (name == "server")
        return QCommandLineOption(name, QStringLiteral("数据库服务器名 (HOST 或 HOST,PORT)。"), QStringLiteral("HOST[,PORT]"));
    if (name == "admin")
        return QCommandLineOption(name, QStringLiteral("数据库管理员注册名。"), QStringLiteral("LOGIN"));
    if (name == "database")
        return QCommandLineOption(name, QStringLiteral("数据库名。"), QStringLiteral("DB"));
    if (name == "owner")
        return QCommandLineOption(name, QStringLiteral("数据库注册用户（所有者）。"), QStringLiteral("LOGIN"));
    if (name == "device")
        return QCommandLineOption(name, QStringLiteral("数据库备份设备逻辑名。"), QStringLiteral("NAME"));
    if (name == "device-file")
        return QCommandLineOption(name, QStringLiteral("数据库备份设备物理文件。"), QStringLiteral("FILE"));
    if (name == "from-standby")
        return QCommandLineOption(name, QStringLiteral("从备用服务器读取 SQL Server 帐套的数据。"));
    if (name == "connection")
        return QCommandLineOption(name,
                                  QStringLiteral("联接设置：Encrypt、TrustServerCertificate、Failover Partner、"
                                                 "MultiSubnetFailover、ApplicationIntent、Connect Timeout。"),
                                  QStringLiteral("SETTINGS"));
    if (name == "name")
        return QCommandLineOption(name, QStringLiteral("操作员名称。"), QStringLiteral("NAME"));
    if (name == "sheet")
        return QCommandLineOption(name, QStringLiteral("要执行的脚本（可多次给出）。"), QStringLiteral("S"));
    return QCommandLineOption(name, name);
}

QString overview()
{
    QString text = QStringLiteral("用法: console-admin COMMAND [--site DIR] [选项]\n"
                                  "不开窗口完成帐套管理的工作。每个命令都需要 --operator CODE（建立第一个操作员的 add-operator 除外）；操作员口令从标准输入的第一行读取"
                                  "（标准输入为终端时不回显地提示输入）。\n\n命令:\n");
    for (const CommandSpec &spec : specs())
        text += QStringLiteral("  %1\n      %2\n").arg(QString::fromUtf8(spec.synopsis), QString::fromUtf8(spec.description));
    text += QStringLiteral("\n每个命令的选项: console-admin COMMAND --help\n"
                           "退出状态: 0 成功, 1 命令失败, 2 用法错误, 3 认证失败, 4 无法读取安装（设置文件、控制台数据库）。\n");
    return text;
}

// Always exit status 2; when no help is given, a pointer to console-admin --help follows. For
// example, unknown command "foo" gives "未知命令: foo" then the overview.
ParseResult usageError(const QString &text, const QString &help = QString())
{
    return {std::nullopt, text + u'\n' + (help.isEmpty() ? QStringLiteral("console-admin --help 列出命令。\n") : help), 2};
}

}  // namespace

bool AdminRequest::isDestructive() const
{
    // These five commands need --yes when standard input is not a terminal; runAdmin applies that
    // check.
    return command == "clear" || command == "import" || command == "compact" || command == "new-server"
           || command == "upgrade";
}

const QStringList &AdminRequest::commands()
{
    // The list is built once, on the first call, from specs, so it keeps their order.
    static const QStringList names = [] {
        QStringList list;
        for (const CommandSpec &spec : specs())
            list.append(QString::fromUtf8(spec.name));
        return list;
    }();
    return names;
}

ParseResult parseAdminCommandLine(const QStringList &given)
{
    // arguments[0] is the program. --site may also come before the command.
    QStringList arguments = given;
    // Moves a leading --site and its value to the end so that index 1 is the command: [prog,
    // --site, D, backup, X] becomes [prog, backup, X, --site, D]. size > 2 makes sure the value
    // exists.
    if (arguments.size() > 2 && arguments.at(1) == QStringLiteral("--site")) {
        arguments.append(arguments.takeAt(1));
        arguments.append(arguments.takeAt(1));
    } else if (arguments.size() > 1 && arguments.at(1).startsWith(QStringLiteral("--site="))) {
        arguments.append(arguments.takeAt(1));
    }
    if (arguments.size() < 2)
        return usageError(QStringLiteral("缺少命令。"), overview());
    const QString command = arguments.at(1);
    // Help asked for at the command position returns the overview with status 0 and no request.
    if (command == "--help" || command == "-h" || command == "help")
        return {std::nullopt, overview(), 0};
    const auto spec = std::find_if(specs().begin(), specs().end(),
                                   [&](const CommandSpec &s) { return command == QString::fromUtf8(s.name); });
    if (spec == specs().end())
        return usageError(QStringLiteral("未知命令: %1").arg(command), overview());

    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(spec->description));
    // With this mode a word like -operator is read as --operator instead of as separate one-letter
    // options.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{"h", "help"}, QStringLiteral("显示本命令的帮助。"));
    const QCommandLineOption operatorOption("operator", QStringLiteral("控制台操作员代码。"), QStringLiteral("CODE"));
    const QCommandLineOption yes("yes", QStringLiteral("对每个确认问题回答“确定”（标准输入不是终端时，清理、引入、压缩、新建服务器帐套必须给出）。"));
    const QCommandLineOption json("json", QStringLiteral("每个帐套一行 JSON 结果。"));
    const QCommandLineOption site("site", QStringLiteral("站点目录（默认为安装时设定的站点）。"), QStringLiteral("DIR"));
    parser.addOption(help);
    parser.addOption(site);
    parser.addOption(operatorOption);
    parser.addOption(yes);
    parser.addOption(json);
    for (const QString &name : spec->options)
        parser.addOption(option(name));
    parser.addPositionalArgument(QStringLiteral("ARGS"), QString::fromUtf8(spec->synopsis));

    QStringList rest = arguments;
    // The command name is removed so the parser sees the program followed only by options and
    // positional arguments.
    rest.removeAt(1);
    const QString synopsis = QStringLiteral("用法: console-admin %1 --operator CODE [--yes] [--json]\n")
                                 .arg(QString::fromUtf8(spec->synopsis));
    if (!parser.parse(rest))
        return usageError(parser.errorText(), synopsis);
    if (parser.isSet(help))
        return {std::nullopt, synopsis + parser.helpText().section(u'\n', 1), 0};

    AdminRequest request;
    request.command = command;
    request.arguments = parser.positionalArguments();
    request.operatorCode = parser.value(operatorOption).trimmed();
    request.yes = parser.isSet(yes);
    request.json = parser.isSet(json);
    request.site = parser.value(site);
    // These helpers ask the parser only about options this command declared, so an option the
    // command lacks reads as unset or empty.
    auto has = [&](const char *name) { return spec->options.contains(QString::fromLatin1(name)); };
    auto value = [&](const char *name) { return has(name) ? parser.value(QString::fromLatin1(name)) : QString(); };
    request.all = has("all") && parser.isSet(QStringLiteral("all"));
    request.to = value("to");
    request.against = value("against");
    request.from = value("from");
    request.server = value("server").trimmed();
    request.admin = value("admin").trimmed();
    request.database = value("database").trimmed();
    request.owner = value("owner").trimmed();
    request.device = value("device").trimmed();
    request.deviceFile = value("device-file").trimmed();
    request.fromStandby = has("from-standby") && parser.isSet(QStringLiteral("from-standby"));
    // The settings are parsed as a connection string and the server options are kept for the
    // request. Any key that is neither a server option key nor "Connection Timeout" is rejected
    // with its name, and a parse Error also becomes a usage error.
    if (has("connection") && parser.isSet(QStringLiteral("connection"))) {
        try {
            const connstr::Settings settings = connstr::parse(parser.value(QStringLiteral("connection")));
            request.connection = connstr::serverOptionsOf(settings);
            for (const auto &item : settings.items())
                if (!connstr::serverOptionKeys().contains(item.first, Qt::CaseInsensitive)
                    && item.first.compare(QLatin1String("Connection Timeout"), Qt::CaseInsensitive) != 0)
                    return usageError(QStringLiteral("--connection 中没有“%1”这个设置。").arg(item.first), synopsis);
        } catch (const Error &e) {
            return usageError(QStringLiteral("--connection: ") + e.text(), synopsis);
        }
    }
    request.operatorName = value("name").trimmed();
    if (has("sheet"))
        request.sheets = parser.values(QStringLiteral("sheet"));
    if (has("keep") && parser.isSet(QStringLiteral("keep"))) {
        bool ok = false;
        // Both --keep 0 and --keep x fail: "x" leaves ok false, and 0 is below 1.
        request.keep = parser.value(QStringLiteral("keep")).toInt(&ok);
        if (!ok || request.keep < 1)
            return usageError(QStringLiteral("--keep 需要一个正整数。"), synopsis);
    }

    // A missing --operator is a usage error unless the command may run without a login; runAdmin
    // then checks that the console database really has no operators.
    if (request.operatorCode.isEmpty() && !request.mayRunWithoutLogin())
        return usageError(QStringLiteral("缺少 --operator CODE。"), synopsis);
    const int count = int(request.arguments.size());
    // Commands that take --all accept exactly two forms: --all with no name, or one name without
    // --all.
    if (has("all")) {
        if (!((request.all && count == 0) || (!request.all && count == 1)))
            return usageError(QStringLiteral("请给出一个帐套名称或 --all。"), synopsis);
    } else if (count < spec->minArguments || count > spec->maxArguments) {
        return usageError(QStringLiteral("参数个数不对。"), synopsis);
    }
    // --to names one file, while --all and --keep work on dated files in the backup folder, so
    // they cannot be combined.
    if (request.command == "backup" && !request.to.isEmpty() && (request.all || request.keep > 0))
        return usageError(QStringLiteral("--to 不能与 --all 或 --keep 同用。"), synopsis);
    // The name and from options have no default: a command that takes them must be given a
    // non-empty value.
    if (has("name") && request.operatorName.isEmpty())
        return usageError(QStringLiteral("缺少 --name NAME。"), synopsis);
    if (has("from") && request.from.isEmpty())
        return usageError(QStringLiteral("缺少 --from FILE。"), synopsis);
    if (request.command == "new-server") {
        if (request.server.isEmpty() || request.admin.isEmpty() || request.database.isEmpty() || request.owner.isEmpty())
            return usageError(QStringLiteral("需要 --server、--admin、--database 和 --owner。"), synopsis);
        // --device and --device-file must be given together or both left out; for example --device
        // D alone fails.
        if (request.device.isEmpty() != request.deviceFile.isEmpty())
            return usageError(QStringLiteral("--device 与 --device-file 须一起给出。"), synopsis);
    }
    return {request, QString(), 0};
}
