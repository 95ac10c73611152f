#include "core/Startup.h"

#include "core/Program.h"
#include "core/Settings.h"
#include "platform/Error.h"
#include "platform/PgEngine.h"

#include <QDir>

void prepareProgram(const QString &executablePath, const std::function<void(const QString &)> &showError)
{
    Program &program = Program::instance();
    program.setProgramFolder(Program::programFolderOf(executablePath));
    try {
        program.reset();  // every value to its initial value; closes the console connection
        SettingsFile::prepareFor(executablePath);
        // The layout folder; an existing folder or a failure is of no concern here.
        QDir().mkdir(program.placementFolder());
        program.reportPathFile = program.inProgramFolder(QStringLiteral("ReportPath.ini"));
    } catch (const Error &e) {
        showError(e.text());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
    applyServerNetworkSettings();
}

void applyServerNetworkSettings()
{
    const Program &program = Program::instance();
    db::ServerNetwork network;
    QString roots = program.config(QStringLiteral("ServerRootCertificates"), QString()).trimmed();
    if (!roots.isEmpty() && QDir::isRelativePath(roots))
        roots = program.inProgramFolder(roots);
    network.rootCertificates = roots;
    bool ok = false;
    const int seconds = program.config(QStringLiteral("ServerNetworkTimeout"), QString()).trimmed().toInt(&ok);
    if (ok && seconds >= 0)
        network.lostNetworkSeconds = seconds;
    db::setServerNetwork(network);
}
