#include "accounts/ui/Tw_AccountManage.h"
#include "core/Program.h"
#include "core/Site.h"
#include "core/Startup.h"
#include "core/ui/ErrorDisplay.h"
#include "core/ui/UiResources.h"
#include "core/ui/WindowRegistry.h"
#include "dbtools/ui/Tw_DataDictionaryManage.h"
#include "dbtools/ui/Tw_DatabaseManage.h"
#include "grid/ui/GridPreparation.h"
#include "operators/ui/OperatorWindows.h"
#include "operators/ui/Tw_User_Login.h"
#include "platform/ChineseLocale.h"
#include "platform/Error.h"
#include "platform/ui/QtUiServices.h"
#include "security/ui/Tw_AccountSecurity.h"
#include "shell/ui/ConsoleApplication.h"
#include "shell/ui/ConsoleStyle.h"
#include "shell/ui/Tw_Console_Main.h"
#include "shell/ui/WaitWindows.h"

#include <QFileInfo>
#include <QFont>
#include <QIcon>
#include <QScreen>

int main(int argc, char **argv)
{
    // Without TZ glibc re-reads the time zone on every local time conversion, which
    // slows every date read from a database several times over.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    useChineseLocale();
    ConsoleApplication app(argc, argv);
    // The application title. (A display name would be appended to every window's caption.)
    QApplication::setApplicationName(QStringLiteral("澜拓软件控制台"));

    // Dates in the status bar and the grids in the Chinese long and short formats, Qt's
    // own dialogs (file dialogs, printer setup) in Chinese.
    installChineseTexts();

    // The program's own picture on every window's frame, not Qt's.
    ensureUiResources();
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/ui/images/console.png")));
    // Without a desktop that names an icon theme the tool bars take their pictures from
    // Adwaita where it is installed (a printer for 打印, not the style's floppy disk).
    const QString iconTheme = QIcon::themeName();
    if (iconTheme.isEmpty() || iconTheme == QLatin1String("hicolor")) {
        for (const QString &folder : QIcon::themeSearchPaths())
            if (QFileInfo::exists(folder + QStringLiteral("/Adwaita/index.theme"))) {
                QIcon::setThemeName(QStringLiteral("Adwaita"));
                break;
            }
    }
    // Password boxes mask with "*" everywhere, as the grids and the login do.
    QApplication::setStyle(new ConsoleStyle);

    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")});
    font.setPointSize(9);
    QApplication::setFont(font);

    QtUiServices services;
    services.setWaitWindowFactory(createWaitWindow);
    setUi(&services);

    // An installed program works on its site (core/Site.h): --site DIR or the setting in /etc/opt.
    QString site;
    try {
        site = SiteLookup().folderFor(QApplication::applicationFilePath(), siteOption(QApplication::arguments()));
    } catch (const Error &e) {
        showDefaultError(e.text());
        return 4;
    }
    prepareProgram(QApplication::applicationFilePath(), showDefaultError, site);

    // The windows the main window opens register here (registerWindowClass), and the
    // grid and report preparation adds its preparer (addWindowPreparer).
    registerWindowClass(QStringLiteral("Tw_AccountManage"), [](QWidget *owner) { return new Tw_AccountManage(owner); });
    installGridPreparation();
    registerWindowClass(QStringLiteral("Tw_AccountSecurity"), [](QWidget *owner) { return new Tw_AccountSecurity(owner); });
    registerWindowClass(QStringLiteral("Tw_DatabaseManage"), [](QWidget *owner) { return new Tw_DatabaseManage(owner); });
    registerWindowClass(QStringLiteral("Tw_DataDictionaryManage"),
                        [](QWidget *owner) { return new Tw_DataDictionaryManage(owner); });

    int result = 0;
    {
        Tw_Console_Main mainWindow;
        // The console login at the first paint and after logout, the operator password
        // prompt and the operator windows of the 控制台管理 menu.
        operators::installOperatorWindows(services);
        mainWindow.setLoginFunction(&Tw_User_Login::run);
        // Fill the screen first: without a window manager (a bare X server) maximising
        // alone leaves the window at its default size.
        if (QScreen *screen = QGuiApplication::primaryScreen())
            mainWindow.setGeometry(screen->availableGeometry());
        mainWindow.showMaximized();
        result = app.exec();
    }
    Program::instance().consoleConnection().close();
    setUi(nullptr);
    return result;
}
