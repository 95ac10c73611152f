/*
 * Holds one iconv descriptor that converts from the given code page to UTF-8, and builds QStrings
 * from its output. decode skips iconv for pure ASCII and resets the descriptor's state on each
 * call. It grows its buffer when iconv runs out of room, and writes one replacement character for
 * each byte iconv rejects.
 */
#include "platform/CodePageDecoder.h"

#include "platform/Error.h"

#include <cerrno>
#include <iconv.h>
#include <vector>

CodePageDecoder::CodePageDecoder(const QByteArray &codePage)
    : m_codePage(codePage)
{
    iconv_t cd = iconv_open("UTF-8", codePage.constData());
    if (cd == iconv_t(-1))
        throw Error(QStringLiteral("无法识别字符集 %1").arg(QLatin1String(codePage)));
    m_iconv = cd;
}

CodePageDecoder::~CodePageDecoder()
{
    iconv_close(iconv_t(m_iconv));
}

QString CodePageDecoder::decode(const char *bytes, int length) const
{
    // A zero or negative length gives an empty string.
    if (length <= 0)
        return {};
    bool ascii = true;
    for (int i = 0; i < length; ++i) {
        if (static_cast<unsigned char>(bytes[i]) >= 0x80) {
            ascii = false;
            break;
        }
    }
    if (ascii)
        return QString::fromLatin1(bytes, length);

    iconv_t cd = iconv_t(m_iconv);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state
    // Four output bytes per input byte plus 16 is the starting size: 10 input bytes give a 56-byte
    // buffer.
    std::vector<char> out(size_t(length) * 4 + 16);
    char *in = const_cast<char *>(bytes);
    size_t inLeft = size_t(length);
    char *dst = out.data();
    size_t outLeft = out.size();
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &dst, &outLeft) != size_t(-1))
            break;
        // When the output runs out, the buffer doubles and dst is rebuilt from the used count,
        // because resize may move the data.
        if (errno == E2BIG) {
            const size_t used = size_t(dst - out.data());
            out.resize(out.size() * 2);
            dst = out.data() + used;
            outLeft = out.size() - used;
            continue;
        }
        // An invalid or cut-off sequence: one replacement character, then go on.
        if (outLeft < 3) {
            const size_t used = size_t(dst - out.data());
            out.resize(out.size() + 16);
            dst = out.data() + used;
            outLeft = out.size() - used;
        }
        *dst++ = char(0xEF);
        *dst++ = char(0xBF);
        *dst++ = char(0xBD);
        outLeft -= 3;
        // Only one input byte is skipped, so iconv tries again from the very next byte.
        ++in;
        --inLeft;
    }
    return QString::fromUtf8(out.data(), qsizetype(dst - out.data()));
}
