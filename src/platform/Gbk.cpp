#include "platform/Gbk.h"

#include "platform/Error.h"

#include <array>
#include <cerrno>
#include <cstdint>
#include <iconv.h>

namespace {

// GBK to UTF-8 through glibc iconv; a byte that does not begin a GBK character becomes
// U+FFFD.
QByteArray gbkToUtf8(const QByteArray &input)
{
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == iconv_t(-1))
        throw Error(QStringLiteral("无法转换字符集 GBK -> UTF-8"));
    QByteArray output;
    output.reserve(input.size() * 2 + 8);
    char *in = const_cast<char *>(input.constData());
    size_t inLeft = size_t(input.size());
    char buffer[4096];
    while (inLeft > 0) {
        char *out = buffer;
        size_t outLeft = sizeof buffer;
        const size_t r = iconv(cd, &in, &inLeft, &out, &outLeft);
        output.append(buffer, int(sizeof buffer - outLeft));
        if (r == size_t(-1) && errno != E2BIG) {
            output.append("\xEF\xBF\xBD");
            ++in;
            --inLeft;
        }
    }
    iconv_close(cd);
    return output;
}

// The GBK form of every UTF-16 unit: the lead byte shifted over the trail byte, a
// single byte as it is, 0 for none (surrogates among them). Taken from iconv once, a
// unit at a time (a failing unit in a longer conversion costs iconv a re-conversion
// of its buffer), so that encoding is a lookup per character.
const std::array<std::uint16_t, 0x10000> &encodingTable()
{
    static const std::array<std::uint16_t, 0x10000> table = [] {
        std::array<std::uint16_t, 0x10000> t{};
        for (char16_t c = 1; c < 0x80; ++c)
            t[c] = c;
        iconv_t cd = iconv_open("GBK", "UTF-16LE");
        if (cd == iconv_t(-1))
            throw Error(QStringLiteral("无法转换字符集 UTF-16LE -> GBK"));
        for (std::uint32_t c = 0x80; c < 0x10000; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF)
                continue;
            char16_t unit = char16_t(c);
            char *in = reinterpret_cast<char *>(&unit);
            size_t inLeft = sizeof unit;
            unsigned char bytes[4];
            char *out = reinterpret_cast<char *>(bytes);
            size_t outLeft = sizeof bytes;
            if (iconv(cd, &in, &inLeft, &out, &outLeft) == size_t(-1)) {
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                continue;
            }
            const size_t length = sizeof bytes - outLeft;
            if (length == 1)
                t[c] = bytes[0];
            else if (length == 2)
                t[c] = std::uint16_t(bytes[0] << 8 | bytes[1]);
        }
        iconv_close(cd);
        return t;
    }();
    return table;
}

// Encodes through the table; a unit without a GBK form gives '?' when replace is set,
// and nullopt otherwise. A lone surrogate is '?' either way, as its UTF-8 form
// (QString::toUtf8) always was.
std::optional<QByteArray> encodeByTable(const QString &text, bool replace)
{
    const auto &table = encodingTable();
    QByteArray out(text.size() * 2, Qt::Uninitialized);  // no unit takes more
    char *put = out.data();
    const char16_t *units = reinterpret_cast<const char16_t *>(text.constData());
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = units[i];
        if (c < 0x80) {
            *put++ = char(c);
            continue;
        }
        if (const std::uint16_t g = table[c]) {
            if (g > 0xFF)
                *put++ = char(g >> 8);
            *put++ = char(g & 0xFF);
            continue;
        }
        const bool pair = QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(units[i + 1]);
        if (pair)
            ++i;
        if (pair && !replace)
            return std::nullopt;
        if (!pair && !QChar::isSurrogate(c) && !replace)
            return std::nullopt;
        *put++ = '?';
    }
    out.truncate(put - out.data());
    return out;
}

}  // namespace

namespace gbk {

std::optional<QByteArray> tryEncode(const QString &text)
{
    return encodeByTable(text, false);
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
    return QString::fromUtf8(gbkToUtf8(bytes));
}

int byteLength(const QString &text)
{
    return int(encodeByTable(text, true)->size());
}

QString cutToBytes(const QString &text, int maxBytes)
{
    if (maxBytes <= 0)
        return {};
    // No GBK character takes more than two bytes (nor more than one per UTF-16 unit
    // below 0x80): a text within that bound fits whole without converting it; short
    // texts (nearly all) fit whole after one conversion instead of one per character.
    qsizetype bound = 0;
    for (QChar c : text)
        bound += c.unicode() < 0x80 ? 1 : 2;
    if (bound <= maxBytes || byteLength(text) <= maxBytes)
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
