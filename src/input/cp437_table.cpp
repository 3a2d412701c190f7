#include "input/keys.h"

#include <cstdint>

namespace pizzadrop {
namespace {

// Code page 437's upper half, byte 0x80 onwards, as Unicode code points; its
// lower half is ASCII. A page needs no more than these 128 characters, where
// a C library's iconv brings the tables of every character set it knows.
// tests/input/cp437_table_test.cpp holds this table to iconv's CP437.
constexpr std::uint16_t kUpperHalf[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 0x80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 0x88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 0x90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 0x98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // 0xA0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // 0xA8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // 0xB0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // 0xB8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // 0xC0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // 0xC8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // 0xD0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // 0xD8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // 0xE0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // 0xE8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // 0xF0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // 0xF8
};

// The code point of one UTF-8 sequence, or -1 when the sequence is not one
// that a strict decoder takes: a stray or missing continuation byte, an
// overlong form, a surrogate, or beyond U+10FFFF.
long decode(const unsigned char* s, std::size_t length) {
    const unsigned lead = s[0];
    std::size_t expected = 0;
    long value = 0;
    long least = 0;
    if (lead < 0x80) return lead;
    if (lead >= 0xC2 && lead <= 0xDF) {
        expected = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        expected = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        expected = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return -1;
    }
    if (length != expected) return -1;
    for (std::size_t i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80) return -1;
        value = value << 6 | (s[i] & 0x3F);
    }
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return -1;
    return value;
}

}  // namespace

// The table is the converter: there is nothing to open or close.
CodePage437::CodePage437() : converter_(const_cast<std::uint16_t*>(kUpperHalf)) {}

CodePage437::~CodePage437() = default;

int CodePage437::byteFor(const char* sequence, std::size_t length) const {
    const long code = decode(reinterpret_cast<const unsigned char*>(sequence), length);
    if (code < 0) return kReplacementByte;
    if (code < 0x80) return static_cast<int>(code);
    for (int i = 0; i < 128; ++i)
        if (kUpperHalf[i] == code) return 0x80 + i;
    return kReplacementByte;
}

}  // namespace pizzadrop
