// console-maker: makes the files an installation is delivered with, one per call.
// scripts/make-installation lays out a whole installation with it.

#include "core/AccessPasswordSetting.h"
#include "installation/Installation.h"
#include "platform/Error.h"
#include "upgrade/Edition50File.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>
#include <cstdio>

namespace {

// Printed to stdout for -h/--help, and appended to the error text on stderr after every usage
// mistake.
const char Usage[] = R"(Usage: console-maker COMMAND FILE [options]

Commands (each makes FILE, which must not exist yet, unless said otherwise):
  console FILE           console database: operator tables, the data dictionary and,
                         with --operator, one operator
  backup-template FILE   backup template: every table of an account, empty
  account-template FILE  template of new accounts: code tables filled, not initialised
  sample FILE            demo account, initialised, with demo data
  sample50 FILE          an account of the previous edition 5.0 (a few hundred records),
                         to try the upgrade on
  workbook FILE          SQL.XLS, the SQL script workbook of new server accounts
  operator FILE          adds --operator to an existing console database, or sets its
                         password (and --operator-name when given)
  check FILE             opens an existing database with the access password
  config FILE            writes the access password setting into console.conf FILE
                         (a non-default key, readable by the owner only; the default
                         key removes the entry)

Options:
  --access-password KEY  key of the databases (also CONSOLE_ACCESS_PASSWORD);
                         default: the key of --config, else "quivermantle"
  --config FILE          console.conf whose key applies when none is given
  --operator CODE        operator code: upper case, at most 10 characters
  --password PASSWORD    the operator's password (also CONSOLE_OPERATOR_PASSWORD):
                         upper case, at most 10 characters, may be empty
  --operator-name NAME   the operator's name, at most 20 characters
                         (default 系统管理员 for a new operator)
)";

// Business records of the 5.0 sample beside the sample's own.
const int Sample50Records = 330;

// Writes the text to stderr, prefixed with the program name, and returns 1. Each failure path is
// therefore a single "return fail(...)" with exit status 1.
int fail(const QString &text)
{
    QTextStream(stderr) << "console-maker: " << text << Qt::endl;
    return 1;
}

}  // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    // The value options take their value name as the third argument and carry no description,
    // since help is the Usage text. Only helpOption takes no value.
    const QCommandLineOption keyOption(QStringLiteral("access-password"), QString(), QStringLiteral("KEY"));
    const QCommandLineOption configOption(QStringLiteral("config"), QString(), QStringLiteral("FILE"));
    const QCommandLineOption operatorOption(QStringLiteral("operator"), QString(), QStringLiteral("CODE"));
    const QCommandLineOption passwordOption(QStringLiteral("password"), QString(), QStringLiteral("PASSWORD"));
    const QCommandLineOption nameOption(QStringLiteral("operator-name"), QString(), QStringLiteral("NAME"));
    const QCommandLineOption helpOption(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({keyOption, configOption, operatorOption, passwordOption, nameOption, helpOption});
    // parse() reports unknown options and missing values through errorText instead of ending the
    // program, so they also exit through fail with status 1.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(parser.errorText() + QStringLiteral("\n\n") + QString::fromUtf8(Usage));
    if (parser.isSet(helpOption)) {
        std::fputs(Usage, stdout);
        return 0;
    }
    const QStringList arguments = parser.positionalArguments();
    // Exactly one command and one file must remain once the options are taken out, wherever the
    // options stand.
    if (arguments.size() != 2)
        return fail(QStringLiteral("give one command and one file\n\n") + QString::fromUtf8(Usage));
    const QString command = arguments.at(0);
    const QString file = arguments.at(1);

    // The key: the option, the environment (kept off the command line), the key of an
    // existing console.conf, the default.
    bool keyGiven = true;
    QString key;
    // The key comes from the first of these: the option, then the environment variable, then
    // console.conf from --config, then the default. readAccessPasswordSetting itself falls back to
    // the default when the file or the entry is missing.
    if (parser.isSet(keyOption))
        key = parser.value(keyOption);
    else if (qEnvironmentVariableIsSet("CONSOLE_ACCESS_PASSWORD"))
        key = qEnvironmentVariable("CONSOLE_ACCESS_PASSWORD");
    else {
        // keyGiven is false only in this branch, where the key was not named explicitly. Only the
        // config command uses it.
        keyGiven = false;
        key = parser.isSet(configOption) ? readAccessPasswordSetting(parser.value(configOption))
                                         : DefaultAccessPassword;
    }

    // account is set only with --operator. fullName stays empty when --operator-name is absent.
    std::optional<installation::OperatorAccount> account;
    if (parser.isSet(operatorOption)) {
        installation::OperatorAccount a;
        a.code = parser.value(operatorOption);
        a.fullName = parser.value(nameOption);
        // A --password or CONSOLE_OPERATOR_PASSWORD that is set but empty counts as an empty
        // password. The command fails only when neither is set.
        if (parser.isSet(passwordOption))
            a.password = parser.value(passwordOption);
        else if (qEnvironmentVariableIsSet("CONSOLE_OPERATOR_PASSWORD"))
            a.password = qEnvironmentVariable("CONSOLE_OPERATOR_PASSWORD");
        else
            return fail(QStringLiteral("give the operator's password with --password (it may be empty)"));
        account = a;
    } else if (parser.isSet(passwordOption) || parser.isSet(nameOption)) {
        return fail(QStringLiteral("--password and --operator-name need --operator"));
    }

    // Commands are compared exactly, with case mattering. The key goes to every command except
    // workbook, and the operator goes only to console and operator.
    try {
        if (command == QLatin1String("console"))
            installation::makeConsoleDatabase(file, key, account);
        else if (command == QLatin1String("backup-template"))
            installation::makeBackupTemplate(file, key);
        else if (command == QLatin1String("account-template"))
            installation::makeAccountTemplate(file, key);
        else if (command == QLatin1String("sample"))
            installation::makeSampleAccount(file, key);
        else if (command == QLatin1String("sample50")) {
            // The 5.0 file receives the sample's own rows first, then Sample50Records generated
            // records appended after them.
            std::vector<schema::DataRow> rows = upgrade::sample50Data();
            const std::vector<schema::DataRow> generated = upgrade::generatedRecords(Sample50Records);
            rows.insert(rows.end(), generated.begin(), generated.end());
            upgrade::makeEdition50File(file, key, rows);
        } else if (command == QLatin1String("workbook"))
            installation::makeScriptWorkbook(file);
        else if (command == QLatin1String("operator")) {
            // The operator is required here rather than up front, so other commands accept
            // --operator; console passes it on, while the rest ignore it.
            if (!account)
                return fail(QStringLiteral("operator needs --operator CODE"));
            installation::setOperator(file, key, *account);
        } else if (command == QLatin1String("check"))
            installation::checkOpens(file, key);
        else if (command == QLatin1String("config")) {
            // config refuses a key taken from --config or the default. For example, "console-maker
            // config FILE" with neither the option nor the variable exits 1.
            if (!keyGiven)
                return fail(QStringLiteral("config needs the key (--access-password or CONSOLE_ACCESS_PASSWORD)"));
            writeAccessPasswordSetting(file, key);
        } else
            return fail(QStringLiteral("unknown command \"%1\"\n\n").arg(command) + QString::fromUtf8(Usage));
    } catch (const Error &e) {
        // A failure from the make functions is reported as "FILE: text" and the exit status is 1.
        return fail(QStringLiteral("%1: %2").arg(file, e.text()));
    } catch (const std::exception &e) {
        // Other standard exceptions are reported the same way, with what() decoded from the local
        // 8-bit encoding.
        return fail(QStringLiteral("%1: %2").arg(file, QString::fromLocal8Bit(e.what())));
    }
    // 0 only when the chosen command returned without throwing.
    return 0;
}
