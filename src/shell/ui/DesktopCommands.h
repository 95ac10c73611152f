#pragma once

#include <QList>
#include <QString>

#include <utility>

// The main window's desktop conveniences. They talk to the desktop only through
// UiServices and read their programs and addresses from the program's configuration.
namespace desktop {

// Configuration keys and their defaults.
inline constexpr auto CalculatorKey = "Calculator";      // default "gnome-calculator"
inline constexpr auto TimeSettingKey = "TimeSetting";    // default "gnome-control-center datetime"
inline constexpr auto CompanyNameKey = "CompanyName";    // default "澜拓软件"
inline constexpr auto HomePageKey = "HomePage";          // default "http://www.lantuo.com"
inline constexpr auto SupportMailKey = "SupportMail";    // default "support@lantuo.com"

// UiServices::startProgram has no code for "out of memory" (0 means success there);
// this one is Windows' own number for it.
inline constexpr int OutOfMemory = 8;

QString companyName();
QString homePage();
QString supportMail();

// The text shown (caption "错误") when starting a program failed with code; empty
// when that failure shows nothing.
QString startFailureText(int code);

void startCalculator();
void startTimeSetting();
// The help: the help file beside the program's root folder when there is one, otherwise
// the HTML manual's page (index.html when empty) in the desktop's browser; nothing when
// neither is there.
void openHelp(const QString &page = {});
QString helpFilePath();
// The manual's folder: help/ beside the program's own read-only files.
QString manualFolder();
// The manual's page of a window class ("accounts.html", "security.html#rights"); empty for
// a window without one.
QString helpPageOf(const QString &windowClass);
// Every window class that has a page of its own, with its page.
QList<std::pair<QString, QString>> helpPages();
void openHomePage();
// Hands the support address to the desktop's mail program.
void openSupport();

}  // namespace desktop
