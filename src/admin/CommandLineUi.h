#pragma once

#include "platform/UiServices.h"

#include <QString>
#include <QStringList>

// The user interface of the command-line program: messages become lines on standard
// error, a question is answered by --yes (or by the person at the terminal; refused
// when standard input is not a terminal), a file dialog takes the path the command was
// given, the operator password prompt answers with the password given at login, and a
// wait window is a progress line on standard error when that is a terminal.
class CommandLineUi : public UiServices {
public:
    struct Options {
        bool yes = false;            // --yes: every question is answered with OK
        bool askTerminal = false;    // standard input is a terminal: questions are asked there
        bool showProgress = false;   // standard error is a terminal
    };
    explicit CommandLineUi(Options options);

    // The password the operator logged in with; the operator password confirmation checks
    // it again against the verifier kept at login.
    void setOperatorPassword(const QString &password) { m_operatorPassword = password; }
    // The answer of the next file dialog (a path from the command's arguments).
    void answerFile(const QString &path) { m_nextFile = path; }

    // The messages shown since the last clearMessages(), questions included.
    const QStringList &messages() const { return m_messages; }
    void clearMessages()
    {
        m_messages.clear();
        m_lastWarning.clear();
    }
    // The last warning (not a question) since clearMessages(); empty when none.
    QString lastWarning() const { return m_lastWarning; }

    int showMessage(const QString &text, int flags, const QString &caption) override;
    QString getOpenFileName(const QString &title, const QString &startPath, const QString &filter) override;
    QString getSaveFileName(const QString &title, const QString &startPath, const QString &filter,
                            const QString &defaultSuffix) override;
    bool printerSetup() override { return false; }
    bool openUrl(const QString &) override { return false; }
    int startProgram(const QString &) override { return 2; }
    std::optional<QString> askOperatorPassword() override { return m_operatorPassword; }
    std::unique_ptr<WaitWindow> openWaitWindow(WaitKind kind) override;
    void processEvents() override;

    // Writes a line of the program's own on standard error.
    static void say(const QString &text);

private:
    QString takeFile();

    Options m_options;
    QString m_operatorPassword;
    QString m_nextFile;
    QStringList m_messages;
    QString m_lastWarning;
};
