#include "platform/IniFile.h"

#include "platform/Error.h"
#include "platform/Gbk.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace {

enum class Kind { Blank, Comment, Section, Key, Other };

struct Parsed {
    Kind kind = Kind::Other;
    QString name;   // section or key name, trimmed
    QString value;  // key value, trimmed
};

Parsed classify(const QString &line)
{
    Parsed p;
    const QString t = line.trimmed();
    if (t.isEmpty()) {
        p.kind = Kind::Blank;
    } else if (t.startsWith(u';')) {
        p.kind = Kind::Comment;
    } else if (t.startsWith(u'[')) {
        p.kind = Kind::Section;
        const qsizetype close = t.lastIndexOf(u']');
        p.name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    } else if (const qsizetype eq = t.indexOf(u'='); eq >= 0) {
        p.kind = Kind::Key;
        p.name = t.left(eq).trimmed();
        p.value = t.mid(eq + 1).trimmed();
    }
    return p;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b.trimmed(), Qt::CaseInsensitive) == 0;
}

}  // namespace

IniText IniText::parse(const QByteArray &bytes)
{
    IniText ini;
    QByteArray data = bytes;
    bool utf8 = false;
    if (data.startsWith("\xEF\xBB\xBF")) {
        data.remove(0, 3);
        utf8 = true;
    }
    qsizetype start = 0;
    while (start < data.size()) {
        qsizetype end = data.indexOf('\n', start);
        if (end < 0)
            end = data.size();
        QByteArray raw = data.mid(start, end - start);
        if (raw.endsWith('\r'))
            raw.chop(1);
        Line line;
        line.text = utf8 ? QString::fromUtf8(raw) : gbk::decode(raw);
        // A UTF-8 file is written back in GBK, so its lines count as new.
        if (!utf8) {
            line.raw = raw;
            line.fromFile = true;
        }
        ini.m_lines.push_back(std::move(line));
        start = end + 1;
    }
    return ini;
}

QByteArray IniText::toBytes() const
{
    QByteArray out;
    for (const Line &line : m_lines) {
        out += line.fromFile ? line.raw : gbk::encode(line.text);
        out += "\r\n";
    }
    return out;
}

int IniText::findSection(const QString &section) const
{
    for (int i = 0; i < int(m_lines.size()); ++i) {
        const Parsed p = classify(m_lines[i].text);
        if (p.kind == Kind::Section && sameName(p.name, section))
            return i;
    }
    return -1;
}

int IniText::sectionEnd(int header) const
{
    int i = header + 1;
    while (i < int(m_lines.size()) && classify(m_lines[i].text).kind != Kind::Section)
        ++i;
    return i;
}

int IniText::findKey(int header, const QString &key) const
{
    const int end = sectionEnd(header);
    for (int i = header + 1; i < end; ++i) {
        const Parsed p = classify(m_lines[i].text);
        if (p.kind == Kind::Key && sameName(p.name, key))
            return i;
    }
    return -1;
}

QString IniText::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
    const int header = findSection(section);
    if (header < 0)
        return defaultValue;
    const int line = findKey(header, key);
    if (line < 0)
        return defaultValue;
    return classify(m_lines[line].text).value;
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
        const Parsed p = classify(line.text);
        if (p.kind == Kind::Section)
            names << p.name;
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
        const Parsed p = classify(m_lines[i].text);
        if (p.kind == Kind::Key)
            names << p.name;
    }
    return names;
}

void IniText::writeString(const QString &section, const QString &key, const QString &value)
{
    const int header = findSection(section);
    if (header < 0) {
        m_lines.push_back({QLatin1Char('[') + section.trimmed() + QLatin1Char(']'), {}, false});
        m_lines.push_back({key.trimmed() + QLatin1Char('=') + value, {}, false});
        return;
    }
    if (const int line = findKey(header, key); line >= 0) {
        m_lines[line] = {classify(m_lines[line].text).name + QLatin1Char('=') + value, {}, false};
        return;
    }
    // After the last entry of the section, so that blank lines before the next header stay there.
    int at = sectionEnd(header);
    while (at > header + 1 && classify(m_lines[at - 1].text).kind == Kind::Blank)
        --at;
    m_lines.insert(m_lines.begin() + at, {key.trimmed() + QLatin1Char('=') + value, {}, false});
}

bool IniText::eraseSection(const QString &section)
{
    const int header = findSection(section);
    if (header < 0)
        return false;
    m_lines.erase(m_lines.begin() + header, m_lines.begin() + sectionEnd(header));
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
    m_lines.erase(m_lines.begin() + line);
    return true;
}

IniFile::IniFile(QString path) : m_path(std::move(path)) {}

bool IniFile::exists() const
{
    return QFileInfo(m_path).isFile();
}

IniText IniFile::load() const
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return IniText::parse(file.readAll());
}

IniText IniFile::loadForUpdate() const
{
    QFile file(m_path);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly))
        throw Error(file.errorString());
    return IniText::parse(file.readAll());
}

void IniFile::save(const IniText &text)
{
    const QByteArray bytes = text.toBytes();

    // The rename below would replace a read-only file; refuse as the system would.
    QFileInfo info(m_path);
    if (info.exists()) {
        // The mode bits, not WriteUser: that one asks access(), which lets root write anything.
        const auto writeBits = QFileDevice::WriteOwner | QFileDevice::WriteGroup | QFileDevice::WriteOther;
        if (!(info.permissions() & writeBits))
            throw Error(qt_error_string(EACCES));
        QFile probe(m_path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Append))
            throw Error(probe.errorString());
    }

    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        throw Error(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw Error(reason);
    }
    if (!file.commit())
        throw Error(file.errorString());
}

QString IniFile::readString(const QString &section, const QString &key, const QString &defaultValue) const
{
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
    IniText text = loadForUpdate();
    text.writeString(section, key, value);
    save(text);
}

void IniFile::writeStrings(const QString &section, const std::vector<std::pair<QString, QString>> &values)
{
    IniText text = loadForUpdate();
    for (const auto &[key, value] : values)
        text.writeString(section, key, value);
    save(text);
}

void IniFile::eraseSection(const QString &section)
{
    IniText text = loadForUpdate();
    if (text.eraseSection(section))
        save(text);
}

void IniFile::eraseKey(const QString &section, const QString &key)
{
    IniText text = loadForUpdate();
    if (text.eraseKey(section, key))
        save(text);
}
