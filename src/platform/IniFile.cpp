/*
 * Reads and edits INI text while keeping every untouched line of a GBK file byte for byte. IniText
 * holds the file as a vector of classified lines. Queries go through findSection's lowercase
 * index, which insertLine and eraseLines mark stale, and findKey scans a section up to sectionEnd.
 * IniFile reads the file again for each query and makes each change through update: lock, read,
 * parse, apply the callback, serialize, then write a hidden temporary and rename it over the file.
 */
#include "platform/IniFile.h"

#include "platform/Error.h"
#include "platform/FileSystem.h"
#include "platform/Gbk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <cerrno>
#include <cstring>
#include <optional>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

QString fileText(const QString &path, const QString &reason)
{
    return QDir::toNativeSeparators(path) + QStringLiteral(": ") + reason;
}

}  // namespace

QString IniText::profileValue(const QString &stored)
{
    const QString t = stored.trimmed();
    // One pair of matching quotes is stripped after trimming: '  "a b "  ' gives 'a b ' with its
    // inner spaces, while '"a' stays as it is.
    if (t.size() >= 2 && isQuote(t.front()) && t.back() == t.front())
        return t.mid(1, t.size() - 2);
    return t;
}

QString IniText::storedValue(const QString &value)
{
    const bool quoted = value.size() >= 2 && isQuote(value.front()) && value.back() == value.front();
    const bool blankEnds = !value.isEmpty() && (value.front().isSpace() || value.back().isSpace());
    // Quoting a value that already looks quoted or has blank ends lets profileValue give it back
    // unchanged: ' x' is stored as '" x"', and '"a"' as '""a""', which reads back as '"a"'.
    if (quoted || blankEnds)
        return u'"' + value + u'"';
    return value;
}

QString IniText::lineProblem(const QString &text)
{
    for (const QChar c : text) {
        // A line break or NUL in a name or value would split or cut the line when the file is read
        // again.
        if (c == u'\r' || c == u'\n')
            return QStringLiteral("含有回车或换行符");
        if (c == u'\0')
            return QStringLiteral("含有空字符");
    }
    return {};
}

IniText::Line IniText::makeLine(QString text)
{
    Line line;
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        line.kind = Kind::Blank;
    } else if (t.startsWith(u';')) {
        line.kind = Kind::Comment;
    } else if (t.startsWith(u'[')) {
        line.kind = Kind::Section;
        // The name runs to the last ']', or to the end when there is none, so '[a]b]' names
        // section 'a]b'.
        const qsizetype close = t.lastIndexOf(u']');
        line.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    } else if (const qsizetype eq = t.indexOf(u'='); eq >= 0) {
        line.kind = Kind::Key;
        line.name = t.left(eq).trimmed();
        line.value = t.mid(eq + 1).trimmed();
    }
    line.text = std::move(text);
    return line;
}

IniText IniText::parse(const QByteArray &bytes)
{
    IniText ini;
    QByteArray data = bytes;
    bool utf8 = false;
    // A UTF-8 byte-order mark selects UTF-8 and is dropped; any other file is read as GBK with its
    // invalid bytes kept.
    if (data.startsWith("\xEF\xBB\xBF")) {
        data.remove(0, 3);
        utf8 = true;
    }
    // One conversion for the whole file. A line feed is never part of a GBK character and
    // is never kept as a raw byte, so the text's lines are the bytes' lines.
    const QString text = utf8 ? QString::fromUtf8(data) : gbk::decodeKeepingBytes(data);
    qsizetype start = 0;
    qsizetype textStart = 0;
    // Bytes and text are split in step, one line of each per pass. A final line feed ends the loop
    // without adding an empty line.
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        qsizetype textEnd = text.indexOf(u'\n', textStart);
        if (textEnd < 0)
            textEnd = text.size();
        QByteArray raw = data.mid(start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        QString lineText = text.mid(textStart, textEnd - textStart);
        if (lineText.endsWith(u'\r'))
            lineText.chop(1);
        Line line = makeLine(std::move(lineText));
        // A UTF-8 file is written back in GBK, so its lines count as new.
        if (!utf8) {
            // The raw bytes let toBytes write an unchanged line back exactly, whatever its spacing
            // or undecodable bytes.
            line.raw = std::move(raw);
            line.fromFile = true;
        }
        ini.m_lines.push_back(std::move(line));
        start = end + 1;
        textStart = textEnd + 1;
    }
    return ini;
}

QByteArray IniText::toBytes() const
{
    QByteArray out;
    QString section;
    for (const Line &line : m_lines) {
        // The current section is tracked only to name it in the error for a key line that GBK
        // cannot hold.
        if (line.kind == Kind::Section)
            section = line.name;
        if (line.fromFile) {
            out += line.raw;
        } else if (const std::optional<QByteArray> bytes = gbk::tryEncodeKeepingBytes(line.text)) {
            out += *bytes;
        } else {
            const QString where = line.kind == Kind::Key
                ? QStringLiteral("节“%1”的“%2”").arg(section, line.name)
                : QStringLiteral("“%1”").arg(line.text);
            throw Error(QStringLiteral("%1含有GBK字符集不能表示的字符").arg(where));
        }
        // Every line, the last one included, ends with CR LF, so a file read without a final line
        // feed gains one.
        out += "\r\n";
    }
    return out;
}

int IniText::findSection(const QString &section) const
{
    // The index is rebuilt lazily after any insert or erase. With duplicate headers only the first
    // is indexed, so lookups and edits act on it alone.
    if (!m_indexValid) {
        m_sectionIndex.clear();
        for (int i = 0; i < int(m_lines.size()); ++i) {
            if (m_lines[i].kind == Kind::Section)
            {
                const QString name = m_lines[i].name.toLower();
                if (!m_sectionIndex.contains(name))
                    m_sectionIndex.insert(name, i);
            }
        }
        m_indexValid = true;
    }
    return m_sectionIndex.value(section.trimmed().toLower(), -1);
}

int IniText::sectionEnd(int header) const
{
    int i = header + 1;
    // The section ends at the next header or at the end of the file, so comments and blank lines
    // up to there belong to it and go with eraseSection.
    while (i < int(m_lines.size()) && m_lines[i].kind != Kind::Section)
        ++i;
    return i;
}

int IniText::findKey(int header, const QString &key) const
{
    const int end = sectionEnd(header);
    // With duplicate keys in a section, the first one is read, replaced and erased.
    for (int i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key && sameName(m_lines[i].name, key))
            return i;
    }
    return -1;
}

void IniText::insertLine(int at, Line line)
{
    m_lines.insert(m_lines.begin() + at, std::move(line));
    m_indexValid = false;
}

void IniText::eraseLines(int from, int to)
{
    m_lines.erase(m_lines.begin() + from, m_lines.begin() + to);
    m_indexValid = false;
}

QString IniText::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int header = findSection(section);
    if (header < 0)
        return defaultValue;
    const int line = findKey(header, key);
    if (line < 0)
        return defaultValue;
    return profileValue(m_lines[line].value);
}

bool IniText::sectionExists(const QString &section) const
{
    return findSection(section) >= 0;
}

bool IniText::keyExists(const QString &section, const QString &key) const
{
    const int header = findSection(section);
    return header >= 0 && findKey(header, key) >= 0;
}

QStringList IniText::sections() const
{
    QStringList names;
    for (const Line &line : m_lines) {
        if (line.kind == Kind::Section)
            names << line.name;
    }
    return names;
}

QStringList IniText::keys(const QString &section) const
{
    QStringList names;
    const int header = findSection(section);
    if (header < 0)
        return names;
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        if (m_lines[i].kind == Kind::Key)
            names << m_lines[i].name;
    }
    return names;
}

void IniText::writeString(const QString &section, const QString &key, const QString &value)
{
    // Section and key names are checked before the value, and nothing changes when any check
    // throws.
    for (const auto &[what, text] : {std::pair{QStringLiteral("节名"), section}, std::pair{QStringLiteral("键名"), key}}) {
        if (const QString problem = lineProblem(text); !problem.isEmpty())
            throw Error(QStringLiteral("%1“%2”%3!").arg(what, text.simplified(), problem));
    }
    if (const QString problem = lineProblem(value); !problem.isEmpty())
        throw Error(QStringLiteral("节“%1”的“%2”的值%3!").arg(section.trimmed(), key.trimmed(), problem));

    const QString stored = storedValue(value);
    const int header = findSection(section);
    if (header < 0) {
        const int at = int(m_lines.size());
        // A missing section is appended at the end of the file with its single key.
        insertLine(at, makeLine(QLatin1Char('[') + section.trimmed() + QLatin1Char(']')));
        insertLine(at + 1, makeLine(key.trimmed() + QLatin1Char('=') + stored));
        return;
    }
    if (const int line = findKey(header, key); line >= 0) {
        // The line is rebuilt from the name as the file spells it, so writing key 'Name' over
        // 'NAME=1' keeps 'NAME'.
        m_lines[line] = makeLine(m_lines[line].name + QLatin1Char('=') + stored);
        return;
    }
    // After the last entry of the section, so that blank lines before the next header stay there.
    int at = sectionEnd(header);
    // For [S], a=1, blank, blank, [T], sectionEnd gives 4; backing over the two blanks inserts at
    // 2, right after a=1.
    while (at > header + 1 && m_lines[at - 1].kind == Kind::Blank)
        --at;
    insertLine(at, makeLine(key.trimmed() + QLatin1Char('=') + stored));
}

bool IniText::eraseSection(const QString &section)
{
    const int header = findSection(section);
    if (header < 0)
        return false;
    eraseLines(header, sectionEnd(header));
    return true;
}

bool IniText::eraseKey(const QString &section, const QString &key)
{
    const int header = findSection(section);
    if (header < 0)
        return false;
    const int line = findKey(header, key);
    if (line < 0)
        return false;
    eraseLines(line, line + 1);
    return true;
}

IniFile::IniFile(QString path, bool shared) : m_path(std::move(path)), m_shared(shared) {}

bool IniFile::exists() const
{
    return QFileInfo(m_path).isFile();
}

IniText IniFile::load() const
{
    QFile file(m_path);
    // A missing or unreadable file reads as empty, so every query returns its default.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return IniText::parse(file.readAll());
}

QByteArray IniFile::bytesForUpdate() const
{
    QFile file(m_path);
    // Only a missing file counts as empty. One that exists but cannot be read throws, so an update
    // never rewrites a file it could not read.
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Error(fileText(m_path, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Error(fileText(m_path, file.errorString()));
    return bytes;
}

IniText IniFile::loadForUpdate() const
{
    return IniText::parse(bytesForUpdate());
}

void IniFile::save(const IniText &text)
{
    QByteArray bytes;
    try {
        bytes = text.toBytes();
    } catch (const Error &e) {
        // save writes without the lock file and the temporary cleanup that update uses.
        throw Error(fileText(m_path, e.text()));
    }
    writeBytes(bytes);
}

namespace {

// ".NAME.XXXXXXXX.tmp": the hidden temporary of a file being replaced.
QString temporaryPattern(const QString &fileName)
{
    return QStringLiteral("^\\.%1\\.[0-9a-f]{8}\\.tmp$").arg(QRegularExpression::escape(fileName));
}

// Writes all of bytes to fd; errno is set when it returns false.
bool writeAll(int fd, const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

}  // namespace

void IniFile::writeBytes(const QByteArray &bytes)
{
    // The rename below would replace a read-only file; refuse as the system would.
    QFileInfo info(m_path);
    const bool isNew = !info.exists();
    if (!isNew) {
        // The mode bits, not WriteUser: that one asks access(), which lets root write anything.
        const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!(info.permissions() & writeBits))
            throw Error(fileText(m_path, qt_error_string(EACCES)));
        // Opening for append checks write access without truncating the file.
        QFile probe(m_path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            throw Error(fileText(m_path, probe.errorString()));
    }
    // Through a link, the file it points to is replaced.
    const QString target = isNew ? m_path : info.canonicalFilePath();
    // canonicalFilePath resolves links, so the link stays and its destination gets the new
    // content. The temporary is made beside the destination, so the rename stays within one
    // folder.
    const QFileInfo targetInfo(target);

    // A new shared file is its owner's alone; a replaced file keeps its owner and mode.
    const mode_t mode = isNew && !m_shared ? 0666 : mode_t(files::privateMode());
    QString temp;
    int fd = -1;
    // EEXIST means the random name is taken, so another is drawn; any other open failure throws.
    while (fd < 0) {
        temp = targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName()
            + QStringLiteral(".%1.tmp").arg(QRandomGenerator::global()->generate(), 8, 16, QChar('0'));
        fd = ::open(QFile::encodeName(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            throw Error(fileText(m_path, qt_error_string(errno)));
    }
    // fail removes the temporary, so no partial copy is left. fd is set to -1 after close so it is
    // not closed twice.
    const auto fail = [&](int error) {
        if (fd >= 0)
            ::close(fd);
        QFile::remove(temp);
        throw Error(fileText(m_path, qt_error_string(error)));
    };
    // fsync before the rename makes the new content reach the disk before it takes the file's
    // name.
    if (!writeAll(fd, bytes) || ::fsync(fd) != 0)
        fail(errno);
    const int closed = ::close(fd);
    fd = -1;
    if (closed != 0)
        fail(errno);
    if (!isNew)
        files::keepOwnerAndMode(target, temp);
    try {
        files::replaceFile(temp, target);
    } catch (const Error &e) {
        QFile::remove(temp);
        throw Error(fileText(m_path, e.text()));
    }
}

void IniFile::removeStaleTemporaries() const
{
    const QFileInfo info(m_path);
    // The glob lists candidates, and the regular expression then keeps only names that writeBytes
    // could have made.
    const QRegularExpression pattern(temporaryPattern(info.fileName()));
    QDir folder = info.absoluteDir();
    const QStringList names = folder.entryList({u'.' + info.fileName() + QStringLiteral(".*.tmp")},
                                               QDir::Files | QDir::Hidden | QDir::System);
    for (const QString &name : names) {
        if (pattern.match(name).hasMatch())
            folder.remove(name);
    }
}

void IniFile::update(const std::function<bool(IniText &)> &change)
{
    std::optional<files::FileLock> lock;
    if (m_shared) {
        // The lock is taken on a separate '.lock' file that is never replaced, and stale
        // temporaries are removed only while it is held.
        lock.emplace(m_path + QStringLiteral(".lock"), true);
        removeStaleTemporaries();
    }
    // existed is taken before reading, so a missing file is still created even when the new text
    // serializes to empty bytes.
    const bool existed = exists();
    const QByteArray before = bytesForUpdate();
    IniText text = IniText::parse(before);
    bool changed = false;
    try {
        changed = change(text);
    } catch (const Error &e) {
        throw Error(fileText(m_path, e.text()));
    }
    // A change that reports false, such as erasing a key that is not there, writes nothing.
    if (!changed)
        return;
    QByteArray after;
    try {
        after = text.toBytes();
    } catch (const Error &e) {
        throw Error(fileText(m_path, e.text()));
    }
    // Unchanged bytes skip the write, which leaves the file and its time stamps alone.
    if (existed && after == before)
        return;
    writeBytes(after);
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    // Each query reads and parses the file again, and no text is cached between calls.
    return load().readString(section, key, defaultValue);
}

bool IniFile::sectionExists(const QString &section) const
{
    return load().sectionExists(section);
}

bool IniFile::keyExists(const QString &section, const QString &key) const
{
    return load().keyExists(section, key);
}

QStringList IniFile::sections() const
{
    return load().sections();
}

QStringList IniFile::keys(const QString &section) const
{
    return load().keys(section);
}

void IniFile::writeString(const QString &section, const QString &key, const QString &value)
{
    update([&](IniText &text) {
        text.writeString(section, key, value);
        return true;
    });
}

void IniFile::writeStrings(const QString &section, const std::vector<std::pair<QString, QString>> &values)
{
    // All values go in one update, so the file is locked, read and written once.
    update([&](IniText &text) {
        for (const auto &[key, value] : values)
            text.writeString(section, key, value);
        return true;
    });
}

void IniFile::eraseSection(const QString &section)
{
    update([&](IniText &text) { return text.eraseSection(section); });
}

void IniFile::eraseKey(const QString &section, const QString &key)
{
    update([&](IniText &text) { return text.eraseKey(section, key); });
}
