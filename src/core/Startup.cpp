/*
 * Runs the start-up steps on the single Program instance. prepareProgram first sets the program
 * folder and the program files folder, so that the reset, the check and the paths inside its try
 * block see them. It then calls applyServerNetworkSettings, which turns two console settings into
 * the database layer's network options.
 */
#include "core/Startup.h"

#include "core/Program.h"
#include "core/Settings.h"
#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/PgEngine.h"

#include <QDir>
#include <QFileInfo>

void prepareProgram(const QString &executablePath, const std::function<void(const QString &)> &showError,
                    const QString &siteFolder)
{
    Program &program = Program::instance();
    if (siteFolder.isEmpty()) {
        program.setProgramFolder(Program::programFolderOf(executablePath));
        program.setProgramFilesFolder(QString());
    } else {
        program.setProgramFolder(siteFolder + QStringLiteral("/console"));
        program.setProgramFilesFolder(Program::programFolderOf(executablePath));
        // Only a site's files are shared with its group; a laid-out installation keeps the
        // executable's folder as its program folder.
        files::shareWithGroup();
    }
    try {
        program.reset();  // every value to its initial value; closes the console connection
        // A site whose console folder is missing throws here, before its settings are prepared;
        // the message names make-site from the program files folder.
        if (!siteFolder.isEmpty() && !QFileInfo(program.programFolder()).isDir())
            throw Error(QStringLiteral("站点 %1 还没有建立（没有目录 %2）。以 root 运行 %3 %1 建立站点。")
                            .arg(siteFolder, program.programFolder(), program.inProgramFilesFolder(QStringLiteral("make-site"))));
        if (siteFolder.isEmpty())
            SettingsFile::prepareFor(executablePath);
        else
            SettingsFile(program.settingsPath()).prepare(program.rootFolder());
        // The layout folder; an existing folder or a failure is of no concern here.
        QDir().mkdir(program.placementFolder());
        program.reportPathFile = program.inProgramFolder(QStringLiteral("ReportPath.ini"));
    } catch (const Error &e) {
        showError(e.text());
    } catch (const std::exception &e) {
        showError(QString::fromLocal8Bit(e.what()));
    }
    // This runs after any error has been shown, so the network options are set however the earlier
    // steps ended.
    applyServerNetworkSettings();
}

void applyServerNetworkSettings()
{
    const Program &program = Program::instance();
    db::ServerNetwork network;
    QString roots = program.config(QStringLiteral("ServerRootCertificates"), QString()).trimmed();
    // A relative value such as certs/root.pem is taken inside the program folder; an empty value
    // stays empty.
    if (!roots.isEmpty() && QDir::isRelativePath(roots))
        roots = program.inProgramFolder(roots);
    network.rootCertificates = roots;
    bool ok = false;
    const int seconds = program.config(QStringLiteral("ServerNetworkTimeout"), QString()).trimmed().toInt(&ok);
    // A value such as 30 is used; -5 or text that is not a number leaves the field at its initial
    // value.
    if (ok && seconds >= 0)
        network.lostNetworkSeconds = seconds;
    db::setServerNetwork(network);
}
