/*
 * Serves UiServices on the terminal. Every message is recorded and echoed to standard error.
 * Anything that is not a question also becomes the last warning, which the session reads as the
 * failure text. A question is answered by --yes, by a y or yes typed at the terminal, or otherwise
 * refused. Each file dialog returns the path set by answerFile once, then an empty one. Wait
 * windows become a ProgressLine.
 */
#include "admin/CommandLineUi.h"

#include "platform/Terminal.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>

namespace {

// A message's lines: the system joins them with CR (and sometimes CR LF).
QString asLines(QString text)
{
    // CR LF is handled first so it becomes one line break, not two.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    return text;
}

void writeErr(const QString &text)
{
    std::fputs(text.toUtf8().constData(), stderr);
    std::fflush(stderr);
}

// A wait window as one line on standard error, rewritten in place: the text, the tables
// done, the rows copied and their rate. Nothing at all when standard error is not a
// terminal (a log reads only the result lines).
class ProgressLine : public WaitWindow {
public:
    // The clock starts when the window opens, so the rate covers its whole lifetime.
    explicit ProgressLine(bool visible) : m_visible(visible) { m_clock.start(); }
    ~ProgressLine() override
    {
        // The line is erased only if something was written, so the following output starts on a
        // clean line.
        if (m_visible && m_written)
            writeErr(QStringLiteral("\r\033[K"));
    }

    void setText(int level, const QString &text) override
    {
        m_text[index(level)] = text;
        update();
    }
    void setRange(int level, int maximum) override { m_max[index(level)] = maximum; }
    void setValue(int level, int value) override
    {
        const int i = index(level);
        // Level 1 counts the rows of one table; a new table starts it again.
        if (i == 1 && value < m_value[1])
            m_rowsBefore += m_value[1];
        m_value[i] = value;
        update();
    }
    int value(int level) const override { return m_value[index(level)]; }
    void showSecondLevel() override {}
    void repaint() override { update(true); }

private:
    // Every level other than 1 shares slot 0.
    static int index(int level) { return level == 1 ? 1 : 0; }

    void update(bool force = false)
    {
        // Writes are limited to one per 200 ms unless forced by repaint. The first call always
        // writes, since m_lastWrite is not yet valid.
        if (!m_visible || (!force && m_lastWrite.isValid() && m_lastWrite.elapsed() < 200))
            return;
        m_lastWrite.start();
        const qint64 rows = m_rowsBefore + m_value[1];
        // Using at least 1 ms keeps the division from dividing by zero.
        const double seconds = std::max<qint64>(m_clock.elapsed(), 1) / 1000.0;
        QString line = asLines(m_text[0]).simplified();
        if (m_max[0] > 0)
            line += QStringLiteral("  表 %1/%2").arg(m_value[0]).arg(m_max[0]);
        if (rows > 0)
            line += QStringLiteral("  %1 行  %2 行/秒").arg(rows).arg(qint64(rows / seconds));
        // The carriage return goes back to column 0 and ESC[K erases the rest, so a shorter line
        // leaves no stray characters.
        writeErr(QStringLiteral("\r\033[K") + line);
        m_written = true;
    }

    bool m_visible;
    bool m_written = false;
    QString m_text[2];
    int m_max[2] = {0, 0};
    int m_value[2] = {0, 0};
    qint64 m_rowsBefore = 0;
    QElapsedTimer m_clock;
    QElapsedTimer m_lastWrite;
};

}  // namespace

CommandLineUi::CommandLineUi(Options options) : m_options(options) {}

void CommandLineUi::say(const QString &text)
{
    writeErr(asLines(text) + u'\n');
}

int CommandLineUi::showMessage(const QString &text, int flags, const QString &)
{
    m_messages.append(text);
    // Any flags value other than Question is a warning and is answered with Ok.
    if (flags != Question) {
        m_lastWarning = text;
        say(text);
        return Ok;
    }
    // --yes is checked before the terminal, so it answers even when a person is present.
    if (m_options.yes) {
        say(text + QStringLiteral("\n（--yes：确定）"));
        return Ok;
    }
    if (m_options.askTerminal) {
        say(text);
        writeErr(QStringLiteral("确定吗? [y/N] "));
        const std::optional<QString> answer = terminal::readLine();
        // Only y or yes, in any case, confirms. An empty line, end of input or anything else
        // cancels.
        if (answer && (answer->trimmed().toLower() == QLatin1String("y")
                       || answer->trimmed().toLower() == QLatin1String("yes")))
            return Ok;
        say(QStringLiteral("已取消。"));
        return Cancel;
    }
    // When no terminal is available to ask and --yes is absent, every question is refused.
    say(text + QStringLiteral("\n（未给 --yes，已取消）"));
    return Cancel;
}

QString CommandLineUi::takeFile()
{
    // The answer is used once; a second dialog in the same command gets an empty path.
    QString file = m_nextFile;
    m_nextFile.clear();
    return file;
}

QString CommandLineUi::getOpenFileName(const QString &, const QString &, const QString &)
{
    return takeFile();
}

QString CommandLineUi::getSaveFileName(const QString &, const QString &, const QString &, const QString &)
{
    return takeFile();
}

std::unique_ptr<WaitWindow> CommandLineUi::openWaitWindow(WaitKind)
{
    // Whether the line is shown is fixed by the options when the window opens.
    return std::make_unique<ProgressLine>(m_options.showProgress);
}

void CommandLineUi::processEvents()
{
    QCoreApplication::processEvents();
}
