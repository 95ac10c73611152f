#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// The content of one profile (INI) file held in memory between one read and one write.
// Section and key names are matched without regard to case and with surrounding blanks
// ignored; the first section or key of a name wins, as Windows reads it. Lines that are
// not touched are written back byte for byte (comments, blank lines, foreign text).
class IniText {
public:
    // Reads GBK text with CR LF or LF line ends; a UTF-8 byte order mark switches to UTF-8.
    static IniText parse(const QByteArray &bytes);
    // GBK, CR LF. Throws Error when a new or changed line has a character GBK cannot hold.
    QByteArray toBytes() const;

    QString readString(const QString &section, const QString &key, const QString &defaultValue = {}) const;
    bool sectionExists(const QString &section) const;
    bool keyExists(const QString &section, const QString &key) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // An existing key keeps its place and spelling; a new key goes after the last entry of
    // its section, a new section at the end. The value is written as it stands.
    void writeString(const QString &section, const QString &key, const QString &value);
    // Both return false when there was nothing to erase.
    bool eraseSection(const QString &section);  // the header and all its lines
    bool eraseKey(const QString &section, const QString &key);

private:
    struct Line {
        QString text;    // decoded, without the line end
        QByteArray raw;  // the bytes read; empty for a line made or changed here
        bool fromFile = false;
    };
    int findSection(const QString &section) const;  // header line, -1 when missing
    int sectionEnd(int header) const;               // first line after the section
    int findKey(int header, const QString &key) const;  // -1 when missing

    std::vector<Line> m_lines;
};

// A profile file with the semantics Windows gives it. Every operation opens the file,
// does its work and closes it again; nothing is kept between calls. Reading a missing or
// unreadable file gives the caller's default. A write goes to a temporary file in the same
// folder that is then renamed over the old one, so the file is never left half written;
// a failure throws Error with the system's text and leaves the old file as it was.
class IniFile {
public:
    explicit IniFile(QString path);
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

    // For a batch of reads and writes in one open and close: loadForUpdate, change, save.
    // load() gives an empty text for a missing or unreadable file; loadForUpdate() throws
    // Error when the file exists but cannot be read, so that a write never loses it.
    IniText load() const;
    IniText loadForUpdate() const;
    void save(const IniText &text);

private:
    QString m_path;
};
