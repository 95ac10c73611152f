/*
 * Parses the command line. When no request results, it prints the parse text (to stdout for status
 * 0, otherwise to stderr) and exits with that status. Otherwise it installs a CommandLineUi
 * configured from --yes and whether stdin and stderr are terminals, then runs the request.
 */
#include "admin/AdminCommands.h"
#include "admin/AdminRequest.h"
#include "admin/CommandLineUi.h"
#include "platform/ChineseLocale.h"
#include "platform/Terminal.h"

#include <QCoreApplication>
#include <cstdio>

// console-admin: the account manager's work without windows, for scripts and timers.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    useChineseLocale();
    QCoreApplication app(argc, argv);
    installChineseTexts();

    const ParseResult parsed = parseAdminCommandLine(QCoreApplication::arguments());
    if (!parsed.request) {
        std::fputs(parsed.text.toUtf8().constData(), parsed.exitStatus == 0 ? stdout : stderr);
        return parsed.exitStatus;
    }

    CommandLineUi ui({.yes = parsed.request->yes,
                      .askTerminal = terminal::stdinIsTerminal(),
                      .showProgress = terminal::stderrIsTerminal()});
    // The UI is unset after runAdmin, so no later message reaches the stack object ui once it is
    // gone.
    setUi(&ui);
    const int status = runAdmin(*parsed.request, ui);
    setUi(nullptr);
    return status;
}
