#include "core/Startup.h"

#include "core/Program.h"
#include "core/Settings.h"
#include "platform/Error.h"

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
}
