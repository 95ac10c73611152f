#pragma once

#include <QByteArray>
#include <QString>

// Decodes text of one code page (an iconv name: "GBK", "BIG5", "CP1252", ...) into
// QString. Opened once per file, so that decoding a row costs no set-up. Bytes that are
// not valid in the code page decode to U+FFFD; pure ASCII takes a fast path.
class CodePageDecoder {
public:
    explicit CodePageDecoder(const QByteArray &codePage);  // throws Error for an unknown name
    ~CodePageDecoder();
    CodePageDecoder(const CodePageDecoder &) = delete;
    CodePageDecoder &operator=(const CodePageDecoder &) = delete;

    const QByteArray &codePage() const { return m_codePage; }
    QString decode(const char *bytes, int length) const;
    QString decode(const QByteArray &bytes) const { return decode(bytes.constData(), int(bytes.size())); }

private:
    QByteArray m_codePage;
    void *m_iconv;  // iconv_t
};
