#pragma once

#include "platform/UiServices.h"

#include <QStringList>
#include <functional>

class QPrinter;

// The UiServices of the program: Qt's message boxes and dialogs, the desktop's URL
// handling and detached processes. The wait windows and the operator password prompt
// belong to other parts of the program and are plugged in.
class QtUiServices : public UiServices {
public:
    using WaitWindowFactory = std::function<std::unique_ptr<WaitWindow>(WaitKind)>;
    using PasswordPrompt = std::function<std::optional<QString>()>;

    QtUiServices();

    void setWaitWindowFactory(WaitWindowFactory factory) { m_waitWindows = std::move(factory); }
    // Replaces the plain input box used until the real prompt is plugged in.
    void setPasswordPrompt(PasswordPrompt prompt) { m_password = std::move(prompt); }

    // The printer that printer setup configures and printing uses.
    static QPrinter &printer();

    // "desc|pattern|desc|pattern" (patterns separated by ";") as Qt's name filters.
    static QStringList nameFilters(const QString &filter);
    // The Windows-style failure code for starting the command line (0 = it can start).
    static int checkProgram(const QString &program);

    int showMessage(const QString &text, int flags, const QString &caption) override;
    QString getOpenFileName(const QString &title, const QString &startPath, const QString &filter) override;
    QString getSaveFileName(const QString &title, const QString &startPath, const QString &filter,
                            const QString &defaultSuffix) override;
    bool printerSetup() override;
    bool openUrl(const QString &address) override;
    int startProgram(const QString &commandLine) override;
    std::optional<QString> askOperatorPassword() override;
    std::unique_ptr<WaitWindow> openWaitWindow(WaitKind kind) override;
    void processEvents() override;

private:
    QString runFileDialog(bool save, const QString &title, const QString &startPath, const QString &filter,
                          const QString &defaultSuffix);
    WaitWindowFactory m_waitWindows;
    PasswordPrompt m_password;
};
