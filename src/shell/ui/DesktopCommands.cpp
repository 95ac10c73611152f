#include "shell/ui/DesktopCommands.h"

#include "core/Program.h"
#include "platform/UiServices.h"

#include <QFileInfo>

namespace desktop {

namespace {

QString setting(const char *key, const QString &defaultValue)
{
    return Program::instance().config(QString::fromLatin1(key), defaultValue);
}

void start(const QString &commandLine)
{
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

void openHelp()
{
    const QString path = helpFilePath();
    if (QFileInfo::exists(path))
        ui().openUrl(QStringLiteral("file://") + path);
}

void openHomePage()
{
    ui().openUrl(homePage());
}

void openSupport()
{
    // The address is stored without a scheme; the mail scheme makes the desktop open
    // the mail program, as the About box's mail link does.
    const QString address = supportMail();
    ui().openUrl(address.contains(QLatin1Char(':')) ? address : QStringLiteral("mailto:") + address);
}

}  // namespace desktop
