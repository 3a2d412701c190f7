// The page's code page 437 table (cp437_table.cpp) against iconv's CP437 on
// this machine: every character and every malformed sequence that a
// keyboard's text could hold converts to the same byte through both.

#include <gtest/gtest.h>
#include <iconv.h>

#include <string>

#include "input/keys.h"

namespace pizzadrop {
namespace {

// iconv's byte for one sequence, or '?' where iconv refuses it.
class Iconv437 {
public:
    Iconv437() : cd_(iconv_open("CP437", "UTF-8")) {}
    ~Iconv437() {
        if (cd_ != reinterpret_cast<iconv_t>(-1)) iconv_close(cd_);
    }
    bool open() const { return cd_ != reinterpret_cast<iconv_t>(-1); }
    int byteFor(const std::string& sequence) const {
        char out[8];
        char* in = const_cast<char*>(sequence.data());
        char* outPtr = out;
        std::size_t inLeft = sequence.size();
        std::size_t outLeft = sizeof out;
        iconv(cd_, nullptr, nullptr, nullptr, nullptr);
        if (iconv(cd_, &in, &inLeft, &outPtr, &outLeft) != 0 || outPtr - out != 1) return '?';
        return static_cast<unsigned char>(out[0]);
    }

private:
    iconv_t cd_;
};

int tableByte(const CodePage437& codePage, const std::string& sequence) {
    std::string bytes;
    codePage.convert(sequence.c_str(), [&](int b) { bytes.push_back(static_cast<char>(b)); });
    EXPECT_EQ(bytes.size(), 1u) << "one sequence, one byte";
    return bytes.empty() ? -1 : static_cast<unsigned char>(bytes[0]);
}

// Every sequence of one to three bytes with no zero byte, whatever its lead
// (ASCII, a stray continuation, a lead of two, three or four bytes, a byte
// that UTF-8 never uses), so overlong forms, surrogates and sequences cut
// short are all in; and every four-byte sequence with a lead of 0xF0 to
// 0xF7 and continuation bytes after it: every code point above U+FFFF and
// the overlong and too large ones around them.
TEST(CodePage437Table, AgreesWithIconvOnEverySequence) {
    const Iconv437 reference;
    ASSERT_TRUE(reference.open()) << "iconv has no CP437";
    const CodePage437 codePage;
    int differences = 0;
    const auto check = [&](const std::string& sequence) {
        const int expected = reference.byteFor(sequence);
        const int got = tableByte(codePage, sequence);
        if (got != expected && ++differences <= 10) {
            std::string hex;
            for (unsigned char c : sequence) hex.append(1, ' ').append(std::to_string(c));
            ADD_FAILURE() << "bytes" << hex << ": iconv " << expected << ", table " << got;
        }
    };
    std::string sequence;
    const auto with = [&](std::size_t length, int byte) -> const std::string& {
        sequence.resize(length);
        sequence[length - 1] = static_cast<char>(byte);
        return sequence;
    };
    for (int a = 1; a < 256; ++a) {
        check(with(1, a));
        // The converter reads as many bytes as the lead announces, so a text
        // of two whose lead wants one is two conversions.
        if (a < 0xC0) continue;
        for (int b = 1; b < 256; ++b) {
            check(with(2, b));
            if (a < 0xE0) continue;
            for (int c = 1; c < 256; ++c) {
                check(with(3, c));
                if (a < 0xF0 || a >= 0xF8 || b < 0x80 || b >= 0xC0 || c < 0x80 || c >= 0xC0) continue;
                for (int d = 0x80; d < 0xC0; ++d) check(with(4, d));
            }
        }
    }
    EXPECT_EQ(differences, 0);
}

}  // namespace
}  // namespace pizzadrop
