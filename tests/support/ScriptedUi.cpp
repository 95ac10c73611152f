/*
 * Implements the test UiServices: each prompt takes its answer from the front of a queue the test
 * filled, falling back to Ok, an empty file name or no password, and every call is appended to a
 * public record for assertions. Each wait window is a recorder that writes into the waitWindows
 * entry made for it. The constructor installs the object with setUi, and the destructor sets
 * nullptr.
 */
#include "ScriptedUi.h"

#include <QCoreApplication>

namespace {

class RecordingWaitWindow : public WaitWindow {
public:
    // Holds the vector and an index, not a reference to the record, because later push_backs may
    // move elements while the index stays valid.
    RecordingWaitWindow(std::vector<ScriptedUi::WaitRecord> &records, size_t index)
        : m_records(records), m_index(index) {}
    // Destroying the window marks its record closed, which is how tests see the close.
    ~RecordingWaitWindow() override { rec().open = false; }
    // level indexes two-element arrays, so it must be 0 or 1.
    void setText(int level, const QString &text) override { rec().texts[level].append(text); }
    void setRange(int level, int maximum) override { rec().maximum[level] = maximum; }
    void setValue(int level, int value) override { rec().value[level] = value; }
    int value(int level) const override { return m_records[m_index].value[level]; }
    void showSecondLevel() override { rec().secondLevel = true; }
    void repaint() override { ++rec().repaints; }

private:
    ScriptedUi::WaitRecord &rec() { return m_records[m_index]; }
    std::vector<ScriptedUi::WaitRecord> &m_records;
    size_t m_index;
};

}  // namespace

ScriptedUi::ScriptedUi()
{
    m_previous = nullptr;
    setUi(this);
}

ScriptedUi::~ScriptedUi()
{
    setUi(nullptr);
}

void ScriptedUi::answerMessages(std::initializer_list<int> buttons)
{
    // Appended after any answers still queued, and used in order.
    m_buttons.insert(m_buttons.end(), buttons);
}

void ScriptedUi::answerFile(const QString &path)
{
    m_files.push_back(path);
}

void ScriptedUi::answerPassword(std::optional<QString> password)
{
    m_passwords.push_back(std::move(password));
}

QStringList ScriptedUi::messageTexts() const
{
    QStringList texts;
    for (const auto &m : messages)
        texts << m.text;
    return texts;
}

QString ScriptedUi::lastMessage() const
{
    return messages.empty() ? QString() : messages.back().text;
}

int ScriptedUi::showMessage(const QString &text, int flags, const QString &caption)
{
    messages.push_back({text, flags, caption});
    // With the queue empty, every further message is answered Ok.
    if (m_buttons.empty())
        return Ok;
    int button = m_buttons.front();
    m_buttons.pop_front();
    return button;
}

QString ScriptedUi::getOpenFileName(const QString &title, const QString &startPath, const QString &filter)
{
    fileDialogs.push_back({false, title, startPath, filter, {}});
    if (m_files.empty())
        return {};
    QString path = m_files.front();
    m_files.pop_front();
    return path;
}

QString ScriptedUi::getSaveFileName(const QString &title, const QString &startPath, const QString &filter,
                                    const QString &defaultSuffix)
{
    fileDialogs.push_back({true, title, startPath, filter, defaultSuffix});
    if (m_files.empty())
        return {};
    QString path = m_files.front();
    m_files.pop_front();
    return path;
}

bool ScriptedUi::printerSetup()
{
    ++printerSetups;
    return true;
}

bool ScriptedUi::openUrl(const QString &address)
{
    openedUrls << address;
    return true;
}

int ScriptedUi::startProgram(const QString &commandLine)
{
    startedPrograms << commandLine;
    return m_startResult;
}

std::optional<QString> ScriptedUi::askOperatorPassword()
{
    ++passwordPrompts;
    if (m_passwords.empty())
        return std::nullopt;
    std::optional<QString> answer;
    // Both a queued nullopt and an empty queue return nullopt, but only the queued one is
    // consumed.
    answer.swap(m_passwords.front());
    m_passwords.pop_front();
    return answer;
}

std::unique_ptr<WaitWindow> ScriptedUi::openWaitWindow(WaitKind kind)
{
    WaitRecord record;
    record.kind = kind;
    waitWindows.push_back(record);
    // The new record is last, so its index is size() - 1.
    return std::make_unique<RecordingWaitWindow>(waitWindows, waitWindows.size() - 1);
}

void ScriptedUi::processEvents()
{
    if (onProcessEvents)
        onProcessEvents();
}
