/*
 * Gives each console test a fresh program folder holding a real console database, plus a second
 * connection the test uses to arrange and read sysuser rows. SetUp installs the scripted interface
 * and points the program at the temporary folder. makeConsoleDatabase must run before fixture(),
 * addOperator or stored, because that connection opens the file it creates. fixture() builds the
 * connection on first use and reopens it if a test has closed it. TearDown resets the program
 * before releasing that connection, then clears the folder and drops the interface.
 */
#include "ConsoleFixture.h"

#include "core/Program.h"
#include "core/SchemaInstall.h"
#include "operators/ConsoleDatabase.h"
#include "operators/PasswordVerifier.h"
#include "platform/ConnectionString.h"

#include <QRegularExpression>

void ConsoleTest::SetUp()
{
    ui = std::make_unique<ScriptedUi>();
    Program::instance().reset();
    Program::instance().setProgramFolder(dir.path());
}

void ConsoleTest::TearDown()
{
    Program::instance().reset();
    m_fixture.reset();
    Program::instance().setProgramFolder({});
    ui.reset();
}

// The file is keyed with the program's access password, the same key the fixture connection opens
// it with.
void ConsoleTest::makeConsoleDatabase(bool narrow)
{
    const QString path = Program::instance().consoleDatabasePath();
    db::sqlite::createFile(path, Program::instance().accessPassword());
    if (!narrow) {
        schema::createTables(fixture(), schema::Schema::console());
        return;
    }
    // An older installation's console database: user_password held only 10 characters.
    static const QRegularExpression passwordWidth(QStringLiteral(R"(user_password"?\s+\w+\((\d+)\))"),
                                                  QRegularExpression::CaseInsensitiveOption);
    // Runs the schema one statement at a time. Where a statement gives user_password a width, only
    // the digits change, so user_password varchar(128) becomes varchar(10).
    for (QString statement : schema::Schema::console().sqliteStatements()) {
        const QRegularExpressionMatch width = passwordWidth.match(statement);
        if (width.hasMatch())
            statement.replace(width.capturedStart(1), width.capturedLength(1), QStringLiteral("10"));
        fixture().execute(statement);
    }
}

db::Connection &ConsoleTest::fixture()
{
    if (!m_fixture)
        m_fixture = std::make_unique<db::Connection>(
            connstr::accessClosed(Program::instance().consoleDatabasePath(), Program::instance().accessPassword()));
    // A test may close the connection to see a rebuilt table; the next call opens it again.
    if (!m_fixture->isOpen())
        m_fixture->open();
    return *m_fixture;
}

void ConsoleTest::addOperator(const QString &code, const QString &name, const QString &storedValue)
{
    db::Params p;
    p.set("code", code);
    p.set("name", name);
    p.set("password", storedValue);
    fixture().execute("insert into sysuser (user_name, user_fullname, user_password) values (:code, :name, :password)",
                      p);
}

QString ConsoleTest::stored(const QString &code)
{
    db::Params p;
    p.set("code", code);
    auto row = fixture().query("select user_password from sysuser where user_name = :code", p);
    if (!row->next())
        return {};
    // A NULL column becomes an empty but non-null string, so isNull() on the result means only
    // that no row exists.
    const QString value = row->value(0).toString();
    return value.isNull() ? QString("") : value;
}

int ConsoleTest::operatorCount()
{
    auto row = fixture().query("select count(*) from sysuser");
    row->next();
    return row->value(0).toInt();
}

void ConsoleTest::openConsole()
{
    ASSERT_TRUE(operators::ConsoleDatabase::open());
}

void ConsoleTest::logInAs(const QString &code, const QString &fullName)
{
    auto &op = Program::instance().currentOperator;
    op.code = code;
    op.fullName = fullName;
    // Whatever is stored, plain text or verifier, becomes the current operator's verifier.
    op.verifier = stored(code);
}
