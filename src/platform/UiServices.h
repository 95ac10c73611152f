#pragma once

#include <QString>
#include <memory>
#include <optional>

// What a long command drives while it works: one of the three wait windows.
// Level 0 is the first progress bar and text line (Gauge, Label_mess / Panel_mess),
// level 1 the second pair (Gauge1, Label_mess1), hidden until showSecondLevel().
class WaitWindow {
public:
    virtual ~WaitWindow() = default;
    virtual void setText(int level, const QString &text) = 0;
    virtual void setRange(int level, int maximum) = 0;
    virtual void setValue(int level, int value) = 0;
    virtual int value(int level) const = 0;
    virtual void showSecondLevel() = 0;
    virtual void repaint() = 0;
};

enum class WaitKind {
    Progress,  // Tw_message: two progress bars with a text line each
    Delay,     // Tw_message_delay: one message, small animation
    Animate,   // Tw_Progress_Animate: one message, animation at the left
};

// The one way the program talks to the user outside its own windows: message boxes,
// file and printer dialogs, the shell, wait windows and the operator password prompt.
// The program installs the Qt implementation; tests install a scripted one.
class UiServices {
public:
    // Message box flags and results, as the Windows message box knows them.
    static constexpr int Warning = 48;   // exclamation icon, OK
    static constexpr int Question = 33;  // question icon, OK and Cancel
    static constexpr int Ok = 1;
    static constexpr int Cancel = 2;

    virtual ~UiServices() = default;

    virtual int showMessage(const QString &text, int flags, const QString &caption) = 0;

    // Filters are given as "description|pattern|description|pattern"; an empty result
    // means the dialog was cancelled.
    virtual QString getOpenFileName(const QString &title, const QString &startPath,
                                    const QString &filter) = 0;
    virtual QString getSaveFileName(const QString &title, const QString &startPath,
                                    const QString &filter, const QString &defaultSuffix) = 0;
    virtual bool printerSetup() = 0;

    // Hands an address or document to the desktop; false when it could not.
    virtual bool openUrl(const QString &address) = 0;
    // Starts a program detached. Returns 0 on success, otherwise the Windows-style code
    // of the failure: 2 file not found, 3 path not found, 11 bad format, 0 is never a failure.
    virtual int startProgram(const QString &commandLine) = 0;

    // Shows the operator password prompt (Tw_PasswordValid); nullopt when cancelled.
    virtual std::optional<QString> askOperatorPassword() = 0;

    // A wait window, shown until the returned object is destroyed.
    virtual std::unique_ptr<WaitWindow> openWaitWindow(WaitKind kind) = 0;

    // Lets pending window messages through while a long command runs.
    virtual void processEvents() = 0;
};

// The services in use. The program and the tests install theirs at start.
UiServices &ui();
void setUi(UiServices *services);

// Show message with the usual caption "系统提示".
int showMessage(const QString &text, int flags = UiServices::Warning,
                const QString &caption = QStringLiteral("系统提示"));
// A question with OK and Cancel; true on OK.
bool ask(const QString &text);
