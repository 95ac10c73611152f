/*
 * Runs a PostgreSQL server of a test's own: the pg-start script creates it in a temporary folder,
 * and the constructor reads its host, port, login and data folder from the env file the script
 * leaves. stopAtOnce and startAgain call pg_ctl directly on that data folder, so a test can kill
 * the server in the middle of a command and bring it back on the same port. The destructor stops
 * it with pg-stop. Check started() first: on any failure the connection fields stay empty, and
 * run() has already added a test failure.
 */
#pragma once

// A PostgreSQL server of a test's own (started with scripts/pg-start in a temporary
// folder), for tests that stop the server in the middle of a command. The shared test
// server is never stopped.

#include "support/TestEnv.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>

class PrivateServer {
public:
    PrivateServer()
    {
        // with fsync and synchronous commits: these tests check what a stopped server kept
        m_started = run({QStringLiteral("env"), QStringLiteral("PG_DURABLE=1"),
                         QStringLiteral(CONSOLE_SOURCE_DIR "/scripts/pg-start"), m_dir.path()});
        // Without the env file the server's address and login are unknown.
        QFile env(m_dir.file(QStringLiteral("env")));
        if (!m_started || !env.open(QIODevice::ReadOnly)) {
            m_started = false;
            return;
        }
        const QString text = QString::fromUtf8(env.readAll());
        // Each key comes from a line "export KEY=value", taking the run of non-space characters; a
        // missing key gives an empty string, and 0 for the port.
        const auto value = [&text](const QString &key) {
            const QRegularExpression line("export " + key + "=(\\S+)");
            return line.match(text).captured(1);
        };
        server.host = value(QStringLiteral("CONSOLE_TEST_PG_HOST"));
        server.port = value(QStringLiteral("CONSOLE_TEST_PG_PORT")).toInt();
        server.user = value(QStringLiteral("CONSOLE_TEST_PG_USER"));
        server.password = value(QStringLiteral("CONSOLE_TEST_PG_PASSWORD"));
        m_data = value(QStringLiteral("CONSOLE_TEST_PG_DATA"));
    }
    ~PrivateServer()
    {
        // Only a started server is stopped.
        if (m_started)
            run({QStringLiteral(CONSOLE_SOURCE_DIR "/scripts/pg-stop"), m_dir.path()});
    }
    PrivateServer(const PrivateServer &) = delete;
    PrivateServer &operator=(const PrivateServer &) = delete;

    bool started() const { return m_started; }

    // As a power loss would: no shutdown of the sessions.
    bool stopAtOnce() { return pgCtl(QStringLiteral("-m immediate -w stop")); }
    bool startAgain()
    {
        // Restarts on the same port and socket folder with fsync and synchronous commits on, like
        // the durable start, logging to server.log beside the data.
        return pgCtl(QStringLiteral("-w -t 60 -l %1/server.log start -o \"-p %2 -k %1 -c listen_addresses=127.0.0.1 "
                                    "-c fsync=on -c synchronous_commit=on\"")
                         .arg(m_dataFolder(), QString::number(server.port)));
    }

    PgServer server;

private:
    // The parent of the data folder, e.g. "/tmp/x/data" gives "/tmp/x".
    QString m_dataFolder() const { return m_data.section('/', 0, -2); }

    bool pgCtl(const QString &arguments)
    {
        // Picks the newest installed pg_ctl by version sort and, when run as root, runs it as the
        // postgres user; its output is discarded.
        const QString command = QStringLiteral(
            "bin=$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1); "
            "run=; [ \"$(id -u)\" -eq 0 ] && run='runuser -u postgres --'; "
            "$run \"$bin/pg_ctl\" -D '%1' %2 >/dev/null 2>&1")
                                    .arg(m_data, arguments);
        return run({QStringLiteral("bash"), QStringLiteral("-c"), command});
    }

    static bool run(QStringList arguments)
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        const QString program = arguments.takeFirst();
        process.start(program, arguments);
        // Waits up to two minutes; a timeout, crash or non-zero exit adds a failure with the
        // merged output, but the test goes on.
        if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            ADD_FAILURE() << program.toStdString() << ": " << process.readAll().toStdString();
            return false;
        }
        return true;
    }

    TempDir m_dir;
    QString m_data;
    bool m_started = false;
};
