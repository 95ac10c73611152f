#include "platform/Utf8Text.h"

#include <cstdint>
#include <cstring>

namespace db {

bool isValidUtf8(const char *data, qsizetype size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    while (i < size) {
        // most texts are mostly ASCII: eight bytes at a time while no high bit is set
        if (size - i >= 8) {
            std::uint64_t eight;
            std::memcpy(&eight, bytes + i, 8);
            if ((eight & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char lead = bytes[i];
        if (lead < 0x80) {
            ++i;
            continue;
        }
        int follow = 0;
        unsigned int low = 0x80;  // the range of the first continuation byte
        unsigned int high = 0xbf;
        if (lead >= 0xc2 && lead <= 0xdf) {
            follow = 1;
        } else if (lead >= 0xe0 && lead <= 0xef) {
            follow = 2;
            if (lead == 0xe0)
                low = 0xa0;  // overlong
            else if (lead == 0xed)
                high = 0x9f;  // surrogates
        } else if (lead >= 0xf0 && lead <= 0xf4) {
            follow = 3;
            if (lead == 0xf0)
                low = 0x90;  // overlong
            else if (lead == 0xf4)
                high = 0x8f;  // past U+10FFFF
        } else {
            return false;
        }
        if (size - i <= follow)
            return false;
        if (bytes[i + 1] < low || bytes[i + 1] > high)
            return false;
        for (int k = 2; k <= follow; ++k)
            if ((bytes[i + k] & 0xc0) != 0x80)
                return false;
        i += follow + 1;
    }
    return true;
}

}  // namespace db
