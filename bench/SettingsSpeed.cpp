// Times reading and writing the account registry of a large settings file: the time of
// one read or write should grow with the number of accounts, not with its square.
// Usage: bench_SettingsSpeed [accounts...]   (default 250 500 1000 2000)

#include "core/Settings.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QString::fromLocal8Bit(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {250, 500, 1000, 2000};
    for (const int accounts : sizes) {
        QTemporaryDir dir;
        SettingsFile file(dir.filePath(QStringLiteral("ltSystem.Ini")));
        QStringList names;
        for (int i = 0; i < accounts; ++i) {
            const QString name = QStringLiteral("帐套%1").arg(i);
            file.writeSqlServerRegistration(name, QStringLiteral("u%1").arg(i), QStringLiteral("pw"),
                                            QStringLiteral("db%1").arg(i), QStringLiteral("host,5432"));
            names << name;
        }
        file.writeNameList(names);
        QElapsedTimer timer;
        timer.start();
        const size_t read = file.readAccounts().size();
        const qint64 readMs = timer.restart();
        file.writeBackupKeys(names.last(), QStringLiteral("2026-01-01 00:00:00"), QStringLiteral("/b/x.bck"));
        file.writeNameList(names);
        const qint64 writeMs = timer.elapsed();
        std::printf("%6d accounts: read %zu in %5lld ms, two writes in %5lld ms\n", accounts, read,
                    (long long)readMs, (long long)writeMs);
        std::fflush(stdout);
    }
    return 0;
}
