#include "platform/Utf8Text.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace db {

namespace {

// The check is a small automaton over the bytes (the well-formed sequences of the Unicode
// standard). Mixed Chinese and Latin texts change between one-byte and three-byte
// characters all the time, which a test for each kind of lead byte mispredicts; a table
// lookup and a shift per byte do not branch. Each state is a multiple of 6, and a byte's
// row holds, at bit s, the state that follows state s.
enum State { Invalid, Complete, OneMore, TwoMore, AfterE0, AfterED, AfterF0, AfterF1ToF3, AfterF4, StateCount };

constexpr int following(int state, int byte)
{
    const auto continues = [byte](int low, int high) { return byte >= low && byte <= high; };
    switch (state) {
    case Complete:
        if (byte < 0x80)
            return Complete;
        if (continues(0xc2, 0xdf))
            return OneMore;
        if (byte == 0xe0)
            return AfterE0;  // overlong forms below A0
        if (byte == 0xed)
            return AfterED;  // surrogates from A0
        if (continues(0xe1, 0xef))
            return TwoMore;
        if (byte == 0xf0)
            return AfterF0;  // overlong forms below 90
        if (continues(0xf1, 0xf3))
            return AfterF1ToF3;
        if (byte == 0xf4)
            return AfterF4;  // past U+10FFFF from 90
        return Invalid;
    case OneMore:
        return continues(0x80, 0xbf) ? Complete : Invalid;
    case TwoMore:
        return continues(0x80, 0xbf) ? OneMore : Invalid;
    case AfterE0:
        return continues(0xa0, 0xbf) ? OneMore : Invalid;
    case AfterED:
        return continues(0x80, 0x9f) ? OneMore : Invalid;
    case AfterF0:
        return continues(0x90, 0xbf) ? TwoMore : Invalid;
    case AfterF1ToF3:
        return continues(0x80, 0xbf) ? TwoMore : Invalid;
    case AfterF4:
        return continues(0x80, 0x8f) ? TwoMore : Invalid;
    default:
        return Invalid;
    }
}

constexpr std::array<std::uint64_t, 256> transitions()
{
    std::array<std::uint64_t, 256> rows{};
    for (int byte = 0; byte < 256; ++byte)
        for (int state = 0; state < StateCount; ++state)
            rows[size_t(byte)] |= std::uint64_t(following(state, byte) * 6) << (state * 6);
    return rows;
}

constexpr std::array<std::uint64_t, 256> kTransitions = transitions();

}  // namespace

bool isValidUtf8(const char *data, qsizetype size)
{
    const auto *bytes = reinterpret_cast<const unsigned char *>(data);
    qsizetype i = 0;
    // many texts begin with ASCII: eight bytes at a time while no high bit is set
    for (; size - i >= 8; i += 8) {
        std::uint64_t eight;
        std::memcpy(&eight, bytes + i, 8);
        if ((eight & 0x8080808080808080ULL) != 0)
            break;
    }
    std::uint64_t state = Complete * 6;
    for (; i < size; ++i)
        state = kTransitions[bytes[i]] >> (state & 63);
    return (state & 63) == Complete * 6;
}

}  // namespace db
