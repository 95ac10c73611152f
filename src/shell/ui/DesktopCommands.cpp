/*
 * The main window's desktop commands. Each reads a program, address or name from the configuration
 * through setting(), with a built-in default, and hands it to UiServices to start or open. start()
 * turns a failed start into a plain message box, with its text from startFailureText. Help tries
 * the help file under the root folder first, then the manual's page, split at '#' into file and
 * fragment, then the manual's index. helpPageOf looks a window class up in the static table that
 * helpPages returns.
 */
#include "shell/ui/DesktopCommands.h"

#include "core/Program.h"
#include "platform/UiServices.h"

#include <QFileInfo>
#include <QUrl>

namespace desktop {

namespace {

// The key constants are narrow literals, hence the Latin-1 conversion; the default goes to
// Program::config along with the key.
QString setting(const char *key, const QString &defaultValue)
{
    return Program::instance().config(QString::fromLatin1(key), defaultValue);
}

void start(const QString &commandLine)
{
    // A code that has no text, 0 included, leaves text empty, so nothing is shown.
    const QString text = startFailureText(ui().startProgram(commandLine));
    if (!text.isEmpty())
        ui().showMessage(text, 0, QStringLiteral("错误"));  // plain box, OK only
}

}  // namespace

QString companyName()
{
    return setting(CompanyNameKey, QStringLiteral("澜拓软件"));
}

QString homePage()
{
    return setting(HomePageKey, QStringLiteral("http://www.lantuo.com"));
}

QString supportMail()
{
    return setting(SupportMailKey, QStringLiteral("support@lantuo.com"));
}

// Example: code 8 (OutOfMemory), 2, 3 and 11 each have a text; 0 or 5 fall to the default and give
// an empty string, which start() takes to mean show nothing.
QString startFailureText(int code)
{
    switch (code) {
    case OutOfMemory:
        return QStringLiteral("程序超出内存");
    case 11:
        return QStringLiteral("该程序非一个合法的Win32.EXE程序).");
    case 2:
        return QStringLiteral("指定文件没找到");
    case 3:
        return QStringLiteral("指定路径没找到");
    default:
        return {};
    }
}

void startCalculator()
{
    start(setting(CalculatorKey, QStringLiteral("gnome-calculator")));
}

void startTimeSetting()
{
    start(setting(TimeSettingKey, QStringLiteral("gnome-control-center datetime")));
}

QString helpFilePath()
{
    // The root folder already ends in a separator.
    return Program::instance().rootFolder() + QStringLiteral("help/help.chm");
}

QString manualFolder()
{
    return Program::instance().programFilesRoot() + QStringLiteral("help/");
}

QList<std::pair<QString, QString>> helpPages()
{
    // A dialog without a page of its own is looked up through the window it belongs to.
    static const QList<std::pair<QString, QString>> pages = {
        {QStringLiteral("Tw_User_Login"), QStringLiteral("start.html")},
        {QStringLiteral("Tw_AccountManage"), QStringLiteral("accounts.html")},
        {QStringLiteral("Tw_AccountChooseDatabase"), QStringLiteral("accounts.html#new")},
        {QStringLiteral("Tw_AccountConfigAdd"), QStringLiteral("accounts.html#add")},
        {QStringLiteral("Tw_AccountConfigEdit"), QStringLiteral("accounts.html#edit")},
        {QStringLiteral("Tw_AccountInitWizard"), QStringLiteral("init.html")},
        {QStringLiteral("Tw_AccountSQLServerCreate"), QStringLiteral("server.html")},
        {QStringLiteral("Tw_AccountSecurity"), QStringLiteral("security.html")},
        {QStringLiteral("Tw_User_Manage1"), QStringLiteral("security.html#users")},
        {QStringLiteral("Tw_User_Security_Manage"), QStringLiteral("security.html#rights")},
        {QStringLiteral("Tw_Choose_OperationStorage"), QStringLiteral("security.html#rights")},
        {QStringLiteral("Tw_SysLog_Manage"), QStringLiteral("security.html#log")},
        {QStringLiteral("Tw_User_Manage"), QStringLiteral("operators.html")},
        {QStringLiteral("Tw_User_Edit"), QStringLiteral("operators.html")},
        {QStringLiteral("Tw_Modify_Password"), QStringLiteral("operators.html#password")},
        {QStringLiteral("Tw_DatabaseManage"), QStringLiteral("database.html")},
        {QStringLiteral("Tw_ShowSQL"), QStringLiteral("database.html")},
        {QStringLiteral("Tw_DataDictionaryManage"), QStringLiteral("dictionary.html")},
        {QStringLiteral("Tw_FieldPropertiyEdit"), QStringLiteral("dictionary.html")},
        {QStringLiteral("Tw_import_wizard"), QStringLiteral("import.html")},
        {QStringLiteral("Tw_Setup_dxMemData_Sort"), QStringLiteral("grid.html")},
        {QStringLiteral("Tw_setup_adodataset_sort"), QStringLiteral("grid.html")},
        {QStringLiteral("Tw_Set_ADODataSet_Filter"), QStringLiteral("grid.html")},
        {QStringLiteral("Tw_ExportDialog"), QStringLiteral("grid.html")},
    };
    // The list is built once, on the first call, and each call returns a copy; QList is implicitly
    // shared, so the copy is cheap.
    return pages;
}

QString helpPageOf(const QString &windowClass)
{
    // Linear scan, first match wins. For example "Tw_User_Edit" gives "operators.html"; an unknown
    // class gives an empty page, which openHelp turns into the manual's index.
    for (const auto &[name, page] : helpPages())
        if (name == windowClass)
            return page;
    return {};
}

void openHelp(const QString &page)
{
    const QString path = helpFilePath();
    // When the help file is there, it is opened and the page argument is ignored.
    if (QFileInfo::exists(path)) {
        ui().openUrl(QStringLiteral("file://") + path);
        return;
    }
    const QString manual = manualFolder();
    // A page may name the part of it that tells about a dialog ("security.html#rights").
    const QString file = page.section(QLatin1Char('#'), 0, 0);
    const QString part = page.section(QLatin1Char('#'), 1);
    // An empty page, or one whose file is not in the manual, falls back to index.html; when that
    // is missing too, nothing opens and no message is shown.
    if (!file.isEmpty() && QFileInfo::exists(manual + file)) {
        // fromLocalFile builds the file URL from the path, and the fragment is set on its own so
        // that the '#' does not become part of the file name.
        QUrl url = QUrl::fromLocalFile(manual + file);
        if (!part.isEmpty())
            url.setFragment(part);
        ui().openUrl(url.toString());
    } else if (QFileInfo::exists(manual + QStringLiteral("index.html"))) {
        ui().openUrl(QUrl::fromLocalFile(manual + QStringLiteral("index.html")).toString());
    }
}

void openHomePage()
{
    // The stored address is opened as it is, with no scheme added.
    ui().openUrl(homePage());
}

void openSupport()
{
    // The address is stored without a scheme; the mail scheme makes the desktop open
    // the mail program, as the About box's mail link does.
    const QString address = supportMail();
    // An address that already holds ':' (a full mailto: URL, say) passes unchanged; "a@b" becomes
    // "mailto:a@b".
    ui().openUrl(address.contains(QLatin1Char(':')) ? address : QStringLiteral("mailto:") + address);
}

}  // namespace desktop
