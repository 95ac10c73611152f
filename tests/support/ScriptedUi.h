#pragma once

#include "platform/UiServices.h"

#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

// The UiServices of the tests: answers come from queues the test fills, and everything
// shown is recorded. A message with no queued answer is answered OK; a file dialog
// with no queued answer is cancelled (empty name).
class ScriptedUi : public UiServices {
public:
    struct Message {
        QString text;
        int flags;
        QString caption;
    };
    struct FileDialog {
        bool save;
        QString title, startPath, filter, defaultSuffix;
    };
    struct WaitRecord {
        WaitKind kind;
        QStringList texts[2];  // every text set, per level, in order
        int maximum[2] = {0, 0};
        int value[2] = {0, 0};
        bool secondLevel = false;
        int repaints = 0;
        bool open = true;
    };

    ScriptedUi();   // installs itself
    ~ScriptedUi() override;  // uninstalls itself

    // Queues.
    void answerMessages(std::initializer_list<int> buttons);
    void answerFile(const QString &path);
    void answerPassword(std::optional<QString> password);
    void setStartProgramResult(int code) { m_startResult = code; }
    // Called on each processEvents(); lets a test act while a long command runs.
    std::function<void()> onProcessEvents;

    // Records.
    std::vector<Message> messages;
    std::vector<FileDialog> fileDialogs;
    QStringList openedUrls;
    QStringList startedPrograms;
    std::vector<WaitRecord> waitWindows;
    int printerSetups = 0;
    int passwordPrompts = 0;

    QStringList messageTexts() const;
    QString lastMessage() const;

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
    UiServices *m_previous = nullptr;
    std::deque<int> m_buttons;
    std::deque<QString> m_files;
    std::deque<std::optional<QString>> m_passwords;
    int m_startResult = 0;
};
