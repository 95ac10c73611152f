#include "platform/Gbk.h"

#include "platform/Error.h"

#include <cerrno>
#include <iconv.h>

namespace {

// One conversion through glibc iconv. Returns false when a character cannot be converted.
bool convert(const char *to, const char *from, const QByteArray &input, QByteArray &output,
             bool replaceInvalid)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        throw Error(QStringLiteral("无法转换字符集 %1 -> %2").arg(QLatin1String(from), QLatin1String(to)));
    output.clear();
    output.reserve(input.size() * 2 + 8);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    char buffer[4096];
    bool ok = true;
    while (inLeft > 0) {
        char *out = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(buffer, int(sizeof buffer - outLeft));
        if (r == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            if (!replaceInvalid) {
                ok = false;
                break;
            }
            // Skip one input unit and put a replacement in its place.
            if (qstrcmp(from, "UTF-8") == 0) {
                output.append('?');
                // advance over one whole UTF-8 sequence
                unsigned char c = static_cast<unsigned char>(*in);
                size_t n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
                n = std::min(n, inLeft);
                in += n;
                inLeft -= n;
            } else {
                output.append("\xEF\xBF\xBD");
                ++in;
                --inLeft;
            }
        }
    }
    iconv_close(cd);
    return ok;
}

}  // namespace

namespace gbk {

std::optional<QByteArray> tryEncode(const QString &text)
{
    QByteArray out;
    if (!convert("GBK", "UTF-8", text.toUtf8(), out, false))
        return std::nullopt;
    return out;
}

QByteArray encode(const QString &text)
{
    auto bytes = tryEncode(text);
    if (!bytes)
        throw Error(QStringLiteral("文本含有GBK字符集不能表示的字符: %1").arg(text));
    return *bytes;
}

QString decode(const QByteArray &bytes)
{
    QByteArray out;
    convert("UTF-8", "GBK", bytes, out, true);
    return QString::fromUtf8(out);
}

int byteLength(const QString &text)
{
    QByteArray out;
    convert("GBK", "UTF-8", text.toUtf8(), out, true);
    return int(out.size());
}

QString cutToBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    // Short texts (nearly all) fit whole: one conversion instead of one per character.
    if (text.size() * 2 <= maxBytes || byteLength(text) <= maxBytes)
        return text;
    int used = 0;
    int i = 0;
    while (i < text.size()) {
        int len = text.at(i).isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        int bytes = byteLength(text.mid(i, len));
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        i += len;
    }
    return text.left(i);
}

}  // namespace gbk

namespace gbk {

namespace {

bool isKeptByte(const QString &text, qsizetype i)
{
    const char16_t c = text.at(i).unicode();
    return c >= 0xDC80 && c <= 0xDCFF && (i == 0 || !text.at(i - 1).isHighSurrogate());
}

}  // namespace

QString decodeKeepingBytes(const QByteArray &bytes)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == iconv_t(-1))
        throw Error(QStringLiteral("无法转换字符集 GBK -> UTF-8"));
    QString text;
    text.reserve(bytes.size());
    QByteArray pending;  // UTF-8 converted since the last kept byte
    char *in = const_cast<char *>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        pending.append(buffer, qsizetype(sizeof buffer - outLeft));
        if (r != size_t(-1) || errno == E2BIG)
            continue;
        // An invalid or incomplete sequence: keep its first byte and go on after it.
        text += QString::fromUtf8(pending);
        pending.clear();
        text += QChar(char16_t(0xDC00 | static_cast<unsigned char>(*in)));
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    text += QString::fromUtf8(pending);
    return text;
}

bool hasKeptBytes(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i)
        if (isKeptByte(text, i))
            return true;
    return false;
}

std::optional<QByteArray> tryEncodeKeepingBytes(const QString &text)
{
    if (!hasKeptBytes(text))
        return tryEncode(text);
    QByteArray out;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !isKeptByte(text, i))
            continue;
        if (i > start) {
            const std::optional<QByteArray> run = tryEncode(text.mid(start, i - start));
            if (!run)
                return std::nullopt;
            out += *run;
        }
        if (i < text.size())
            out += char(text.at(i).unicode() & 0xFF);
        start = i + 1;
    }
    return out;
}

}  // namespace gbk
