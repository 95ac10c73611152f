#pragma once

#include <QByteArray>
#include <QHash>
#include <functional>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The content of one profile (INI) file held in memory between one read and one write.
// Section and key names are matched without regard to case and with surrounding blanks
// ignored; the first section or key of a name wins, as Windows reads it. Lines that are
// not touched are written back byte for byte (comments, blank lines, foreign text).
// Values are read as Windows' profile API reads them: trimmed, and one pair of quotes
// ("..." or '...') around the whole value dropped.
class IniText {
public:
    // Reads GBK text with CR LF or LF line ends; a UTF-8 byte order mark switches to UTF-8.
    // Bytes that are not GBK are kept as they are (see gbk::decodeKeepingBytes), so a
    // name or value written by another program survives a rewrite unchanged.
    static IniText parse(const QByteArray &bytes);
    // GBK, CR LF. Throws Error naming the section and key when a new or changed line has
    // a character GBK cannot hold (the value itself is never shown).
    QByteArray toBytes() const;

    // The value as the profile API gives it for the text after "=".
    static QString profileValue(const QString &stored);
    // The text to write after "=" so that profileValue gives value back: a value that
    // begins and ends with the same quote, or begins or ends with a blank, gets a pair of
    // quotes around it.
    static QString storedValue(const QString &value);
    // A section, key or value a profile file cannot hold: a line break or NUL would end
    // the line early or start a new one. Empty when text is fine, otherwise the reason.
    static QString lineProblem(const QString &text);

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool sectionExists(const QString &section) const;
    bool keyExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // An existing key keeps its place and spelling; a new key goes after the last entry of
    // its section, a new section at the end. The value is written as storedValue() says.
    // Throws Error (and changes nothing) when section, key or value hold CR, LF or NUL.
    void writeString(const QString &section, const QString &key, const QString &value);
    // Both return false when there was nothing to erase.
    bool eraseSection(const QString &section);  // the header and all its lines
    bool eraseKey(const QString &section, const QString &key);

private:
    enum class Kind { Blank, Comment, Section, Key, Other };
    struct Line {
        QString text;    // decoded, without the line end
        QByteArray raw;  // the bytes read; empty for a line made or changed here
        bool fromFile = false;
        Kind kind = Kind::Other;
        QString name;   // section or key name, trimmed
        QString value;  // the key's text after "=", trimmed
    };
    static Line makeLine(QString text);
    int findSection(const QString &section) const;  // header line, -1 when missing
    int sectionEnd(int header) const;               // first line after the section
    int findKey(int header, const QString &key) const;  // -1 when missing
    void insertLine(int at, Line line);
    void eraseLines(int from, int to);

    std::vector<Line> m_lines;
    // First header line of each section name (lower case); rebuilt after lines move.
    mutable QHash<QString, int> m_sectionIndex;
    mutable bool m_indexValid = false;
};

// A profile file with the semantics Windows gives it. Every operation opens the file,
// does its work and closes it again; nothing is kept between calls. Reading a missing or
// unreadable file gives the caller's default. A write goes to a hidden temporary file in
// the same folder (".NAME.XXXXXXXX.tmp") that is then renamed over the old one, so the
// file is never left half written; a failure throws Error with the file's path and the
// system's text and leaves the old file as it was. A change that leaves the text as it
// was writes nothing: the file keeps its identity (inode) and time.
//
// A shared file is one that other programs write too: every change (read, modify, write)
// holds an exclusive lock (flock) on the lock file path + ".lock" beside it, so that two
// writers never lose each other's changes, and a new file is made readable and writable
// by its owner only. Temporary files of the file left by a writer that was killed are
// removed under the lock (a living writer holds the lock while it has one).
class IniFile {
public:
    explicit IniFile(QString path, bool shared = false);
    const QString &path() const { return m_path; }
    bool exists() const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool sectionExists(const QString &section) const;
    bool keyExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    void writeString(const QString &section, const QString &key, const QString &value);
    // Several keys of one section in one open and close, in the given order; the result
    // is the same as writing them one after another.
    void writeStrings(const QString &section, const std::vector<std::pair<QString, QString>> &values);
    void eraseSection(const QString &section);
    void eraseKey(const QString &section, const QString &key);

    // A batch of reads and writes in one open and close: change gets the file's text and
    // returns whether to save it. A shared file is locked from the read to the write.
    void update(const std::function<bool(IniText &)> &change);

    // For a batch of reads and writes in one open and close: loadForUpdate, change, save.
    // (update() is the same with the lock of a shared file.)
    // load() gives an empty text for a missing or unreadable file; loadForUpdate() throws
    // Error when the file exists but cannot be read, so that a write never loses it.
    IniText load() const;
    IniText loadForUpdate() const;
    void save(const IniText &text);

private:
    // The file's bytes, empty for a missing file; throws Error when it cannot be read.
    QByteArray bytesForUpdate() const;
    void writeBytes(const QByteArray &bytes);
    void removeStaleTemporaries() const;

    QString m_path;
    bool m_shared = false;
};
