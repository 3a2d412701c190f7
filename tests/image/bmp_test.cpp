/*
 * Checks the BMP reader behind loadImage, one property per test. Each test builds a file with
 * BmpBuilder, loads it into an Image from make() that holds a known fill, and reads back pixels
 * with pixelAt, the whole block with blockOf and the shared colour table with palette(). Rejected
 * headers must leave block and palette as they were, and accepted pictures become 0xAARRGGBB
 * pixels cropped to the Image's top-left. A file that ends early keeps the rows finished before
 * the cut. Small valid pictures built near the top are bent one field at a time by the cases, and
 * the last section feeds run-length streams.
 */
#include <functional>

#include "image_test_support.h"

namespace pizzadrop::testing {
namespace {

// Its alpha 0x11 differs from every alpha the cases expect, so a pixel still equal to kFill was
// not written by the load.
constexpr std::uint32_t kFill = 0x11223344u;  // what a test's Image holds before a load

// argb(255, 255, 0, 255) gives 0xFFFF00FF; each channel must stay below 256 or it spills into the
// next byte.
constexpr std::uint32_t argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// The form a pixel takes when the picture gives no alpha: opaque(0x090807) is 0xFF090807.
constexpr std::uint32_t opaque(std::uint32_t rgb) { return 0xFF000000u | rgb; }

using BmpReader = ScreenTest;

// A valid 2 × 2 8-bit picture with a 4-entry table; each rejection below
// breaks one thing about it.
BmpBuilder indexed2x2() {
    // At 8 bits per pixel each pixel byte is an index into the four-entry table; paddedRows pads
    // each row to a multiple of four bytes, as the 6-to-8 check in RowOrderFollowsTheHeightsSign
    // shows.
    BmpBuilder b;
    b.width = 2;
    b.height = 2;
    b.bitsPerPixel = 8;
    b.table = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    b.pixels = paddedRows({{0, 1}, {2, 3}});
    return b;
}

// Takes the bytes by value and keeps the first size of them, so the caller's file is untouched and
// one picture can be cut at several points.
Bytes cut(Bytes bytes, std::size_t size) {
    bytes.resize(size);
    return bytes;
}

// Every case changes one field of indexed2x2 or truncates it; since palette() must still equal
// Palette{}, each rejection has to come before the colour table is stored, unlike depth 0 in
// DepthZeroStoresItsTableButHasNoRows.
TEST_F(BmpReader, RejectedHeadersLeaveImageAndPaletteUntouched) {
    struct Case {
        const char* name;
        std::function<Bytes()> file;
    };
    // Returns a factory rather than bytes, so each case builds a fresh indexed2x2 and no change
    // leaks into the next case.
    const auto with = [](auto change) {
        return [change] {
            BmpBuilder b = indexed2x2();
            change(b);
            return b.bytes();
        };
    };
    // Cuts count bytes from the file start: the file header is 14 bytes and the size field the
    // next 4, so 10 ends inside the former, 16 inside the latter, and 14 + 4 + 11 after the size
    // but inside a 40-byte header.
    const Case cases[] = {
        {"second byte 0x41", with([](BmpBuilder& b) { b.signature = 0x4142; })},
        {"planes 2", with([](BmpBuilder& b) { b.planes = 2; })},
        {"width 0", with([](BmpBuilder& b) { b.width = 0; })},
        {"width negative", with([](BmpBuilder& b) { b.width = -2; })},
        {"height 0", with([](BmpBuilder& b) { b.height = 0; })},
        {"compression 4", with([](BmpBuilder& b) { b.compression = 4; })},
        {"compression huge", with([](BmpBuilder& b) { b.compression = 0x80000001u; })},
        {"header size 14", with([](BmpBuilder& b) { b.headerSize = 14; })},
        {"header size 0", with([](BmpBuilder& b) { b.headerSize = 0; })},
        {"depth 33", with([](BmpBuilder& b) { b.bitsPerPixel = 33; })},
        {"top-down run-length", with([](BmpBuilder& b) { b.height = -2, b.compression = 1; })},
        {"top-down 4-bit run-length",
         with([](BmpBuilder& b) { b.height = -2, b.bitsPerPixel = 4, b.compression = 2; })},
        {"8-bit runs at depth 4", with([](BmpBuilder& b) { b.bitsPerPixel = 4, b.compression = 1; })},
        {"4-bit runs at depth 8", with([](BmpBuilder& b) { b.compression = 2; })},
        {"core header of width 0", with([](BmpBuilder& b) { b.headerSize = 12, b.width = 0; })},
        {"file header cut", [] { return cut(indexed2x2().bytes(), 10); }},
        {"header size cut", [] { return cut(indexed2x2().bytes(), 16); }},
        {"information header cut", [] { return cut(indexed2x2().bytes(), 14 + 4 + 11); }},
        {"core header cut",
         [] {
             BmpBuilder b = indexed2x2();
             b.headerSize = 12;
             // The core header is 12 bytes; keeping 14 + 4 + 7 leaves its size field and 7 of the
             // 8 bytes after it.
             return cut(b.bytes(), 14 + 4 + 7);
         }},
        {"108-byte header cut before its alpha mask",
         [] {
             BmpBuilder b = indexed2x2();
             b.headerSize = 108;
             // A 108-byte header holds its alpha mask 52 bytes in, after the 40 standard bytes and
             // three colour masks; 14 + 52 + 3 keeps three of its four bytes.
             return cut(b.bytes(), 14 + 52 + 3);
         }},
        {"56-byte header cut before its alpha mask",
         [] {
             BmpBuilder b = indexed2x2();
             b.headerSize = 56;
             // The same cut for a 56-byte header, whose alpha mask also starts 52 bytes in.
             return cut(b.bytes(), 14 + 52 + 3);
         }},
        {"masks after the table cut short",
         [] {
             BmpBuilder b = indexed2x2();
             // Compression 3 with a 40-byte header asks for 12 bytes of masks after the four-entry
             // table, but none were written and only the 8 pixel bytes follow.
             b.compression = 3;
             b.pixels = Bytes(8, 0);
             return b.bytes();
         }},
    };
    // One Image serves every case: a rejection must not write, so each case compares against the
    // same snapshot.
    Image* image = make(4, 4, kFill);
    const Bytes before = blockOf(*image);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load(c.file(), image), LoadResult::BadFile);
        EXPECT_EQ(blockOf(*image), before);
        EXPECT_EQ(palette(), Palette{});
    }
}

// Each case's first pixel decodes to one worked value. Channels scale by mask width: widths 1 to 3
// shift up with zeros below (1 bit of 1 gives 128), widths 4 to 6 repeat their top bits below
// (5-bit 16 gives 128 + 4 = 132, 4-bit 3 gives 0x33), and wider ones keep their top eight bits
// (10-bit 1023 gives 255).
TEST_F(BmpReader, WorkedConversions) {
    struct Case {
        const char* name;
        std::function<BmpBuilder()> file;
        std::uint32_t pixel;
    };
    // One pixel, as given, padded to a whole row.
    const auto single = [](std::uint16_t depth, Bytes pixel, auto change) {
        return [=] {
            BmpBuilder b;
            b.bitsPerPixel = depth;
            b.pixels = paddedRows({pixel});
            change(b);
            return b;
        };
    };
    const auto none = [](BmpBuilder&) {};
    // Compression 3 with masks written after the header; with a 40-byte header these give red,
    // green and blue.
    const auto masks = [](std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        return [=](BmpBuilder& f) {
            f.compression = 3;
            f.trailingMasks = std::array<std::uint32_t, 3>{r, g, b};
        };
    };
    // These masks sit inside the header in the order red, green, blue, alpha; whether the colour
    // masks are used depends on compression, as the 124-byte cases show.
    const auto alphaHeader = [](std::uint32_t size, std::uint32_t compression, std::array<std::uint32_t, 4> m) {
        return [=](BmpBuilder& f) {
            f.headerSize = size;
            f.compression = compression;
            f.headerMasks = m;
        };
    };
    // Default 16-bit masks are 5-5-5 with red highest: bytes {0x10, 0x42} form the word 0x4210,
    // holding 16 in each channel. Default 24- and 32-bit pixels store blue, green, red from the
    // first byte, and a 32-bit word's fourth byte counts only when an alpha mask names it.
    const Case cases[] = {
        {"16-bit default masks, 31 31 31", single(16, {0xFF, 0x7F}, none), argb(255, 255, 255, 255)},
        {"16-bit default masks, 31 0 31", single(16, {0x1F, 0x7C}, none), argb(255, 255, 0, 255)},
        {"16-bit default masks, 16 16 16", single(16, {0x10, 0x42}, none), argb(255, 132, 132, 132)},
        {"16-bit 565 masks, 31 0 31", single(16, {0x1F, 0xF8}, masks(0xF800, 0x07E0, 0x001F)), argb(255, 255, 0, 255)},
        {"16-bit 565 masks, word 0x07E0", single(16, {0xE0, 0x07}, masks(0xF800, 0x07E0, 0x001F)),
         argb(255, 0, 255, 0)},
        {"24-bit bytes 255 0 255", single(24, {255, 0, 255}, none), argb(255, 255, 0, 255)},
        {"24-bit with its channels swapped by masks", single(24, {1, 2, 3}, masks(0xFF, 0xFF00, 0xFF0000)),
         argb(255, 1, 2, 3)},
        {"32-bit, 40-byte header", single(32, {16, 32, 48, 64}, none), argb(255, 48, 32, 16)},
        {"32-bit, 108-byte header, alpha mask",
         single(32, {16, 32, 48, 64}, alphaHeader(108, 0, {0, 0, 0, 0xFF000000u})), argb(64, 48, 32, 16)},
        {"32-bit, 124-byte header, compression 0 keeps the default colour masks",
         single(32, {16, 32, 48, 64}, alphaHeader(124, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u})),
         argb(64, 48, 32, 16)},
        {"32-bit, 124-byte header, compression 3 takes the header's masks",
         single(32, {16, 32, 48, 64}, alphaHeader(124, 3, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u})),
         argb(64, 16, 32, 48)},
        {"32-bit, 4-bit alpha mask", single(32, {16, 32, 48, 0x80}, alphaHeader(108, 0, {0, 0, 0, 0xF0000000u})),
         argb(0x88, 48, 32, 16)},
        {"24-bit ignores an alpha mask", single(24, {16, 32, 48}, alphaHeader(108, 0, {0, 0, 0, 0xFF000000u})),
         argb(255, 48, 32, 16)},
        {"8-bit table entry 16 32 48 0",
         [] {
             // Table entries are given as 0xRRGGBB, so index 0 here is red 48, green 32, blue 16.
             BmpBuilder b;
             b.bitsPerPixel = 8;
             b.table = {0x302010};
             b.pixels = paddedRows({{0}});
             return b;
         },
         argb(255, 48, 32, 16)},
        {"channel widths 1, 2, 3 at their maximum", single(32, {0x3F, 0, 0, 0}, masks(0x1, 0x6, 0x38)),
         argb(255, 128, 192, 224)},
        {"channel width 10 at 1023", single(32, {0xFF, 0x03, 0, 0}, masks(0x3FF, 0, 0)), argb(255, 255, 0, 0)},
        {"channel width 16 takes its top byte", single(32, {0x34, 0xAB, 0, 0}, masks(0xFFFF, 0, 0)),
         argb(255, 0xAB, 0, 0)},
        {"masks that do not reach a 16-bit value", single(16, {0xFF, 0xFF}, masks(0xFF0000, 0xFF, 0)),
         argb(255, 0, 255, 0)},
        {"16-byte header, compression 0", single(24, {1, 2, 3}, [](BmpBuilder& b) { b.headerSize = 16; }),
         argb(255, 3, 2, 1)},
        {"core header, 24-bit", single(24, {1, 2, 3}, [](BmpBuilder& b) { b.headerSize = 12; }), argb(255, 3, 2, 1)},
        // Headers of 52 and 56 bytes carry the colour masks, and then the
        // alpha mask, inside; what follows them is the picture.
        {"16-bit, 52-byte header, 4-4-4 masks low to high",
         single(16, {0x3F, 0x0C}, alphaHeader(52, 3, {0x000F, 0x00F0, 0x0F00, 0})), argb(255, 0xFF, 0x33, 0xCC)},
        {"16-bit, 56-byte header, its alpha mask unused",
         single(16, {0x3F, 0x0C}, alphaHeader(56, 3, {0x000F, 0x00F0, 0x0F00, 0xF000})), argb(255, 0xFF, 0x33, 0xCC)},
        {"32-bit, 52-byte header, channels one byte up",
         single(32, {1, 2, 3, 4}, alphaHeader(52, 3, {0xFF00, 0xFF0000, 0xFF000000u, 0xFF})), argb(255, 2, 3, 4)},
        {"32-bit, 56-byte header, alpha in the low byte",
         single(32, {1, 2, 3, 4}, alphaHeader(56, 3, {0xFF00, 0xFF0000, 0xFF000000u, 0xFF})), argb(1, 2, 3, 4)},
        {"32-bit, 56-byte header, compression 0 keeps the default colour masks",
         single(32, {16, 32, 48, 64}, alphaHeader(56, 0, {0xFF, 0xFF00, 0xFF0000, 0xFF000000u})),
         argb(64, 48, 32, 16)},
        {"16-bit, 52-byte header takes its own masks, not 12 bytes after it",
         single(16, {0xE0, 0x07},
                [](BmpBuilder& b) {
                    b.headerSize = 52;
                    b.compression = 3;
                    // With a 52-byte header these 5-6-5 masks apply; the 5-5-5 masks after the
                    // header would give red 8 instead of 0.
                    b.headerMasks = {0xF800, 0x07E0, 0x001F, 0};
                    b.trailingMasks = std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F};
                }),
         argb(255, 0, 255, 0)},
        {"16-bit, 40-byte header reads the 12 bytes after it",
         single(16, {0xE0, 0x07},
                [](BmpBuilder& b) {
                    // With a 40-byte header the 5-5-5 masks after it apply: word 0x07E0 holds red
                    // 1 in bits 10 to 14, giving 8, and green 31, giving 255.
                    b.compression = 3;
                    b.trailingMasks = std::array<std::uint32_t, 3>{0x7C00, 0x03E0, 0x001F};
                }),
         argb(255, 8, 255, 0)},
        {"16-bit, 108-byte header, compression 3",
         single(16, {0x3F, 0x0C}, alphaHeader(108, 3, {0x000F, 0x00F0, 0x0F00, 0})), argb(255, 0xFF, 0x33, 0xCC)},
        {"12-bit depth reads 16-bit words", single(12, {0x1F, 0x7C}, none), argb(255, 255, 0, 255)},
        {"20-bit depth reads three bytes", single(20, {1, 2, 3}, none), argb(255, 3, 2, 1)},
    };
    // A fresh Image per case keeps earlier loads out of the check; ASSERT_EQ returns from the
    // whole test, so one failed load skips the cases after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image* image = make(2, 2, kFill);
        ASSERT_EQ(load(c.file().bytes(), image), LoadResult::Ok);
        EXPECT_EQ(pixelAt(*image, 0, 0), c.pixel);
        // Checking (1, 0) and (0, 1) shows the one-pixel picture wrote nowhere else.
        EXPECT_EQ(pixelAt(*image, 1, 0), kFill);
        EXPECT_EQ(pixelAt(*image, 0, 1), kFill);
    }
}

// Positive height stores the bottom line first and negative height the top; the three files carry
// the same 2 × 2 picture, so all must decode alike.
TEST_F(BmpReader, RowOrderFollowsTheHeightsSign) {
    BmpBuilder bottomUp;
    bottomUp.width = 2;
    bottomUp.height = 2;
    bottomUp.pixels = paddedRows({{1, 2, 3, 4, 5, 6}, {7, 8, 9, 10, 11, 12}});
    ASSERT_EQ(bottomUp.pixels.size(), 16u);  // rows of 6 bytes padded to 8

    BmpBuilder topDown = bottomUp;
    topDown.height = -2;
    topDown.pixels = paddedRows({{7, 8, 9, 10, 11, 12}, {1, 2, 3, 4, 5, 6}});
    BmpBuilder topDownMasked = topDown;
    topDownMasked.compression = 3;
    // These masks match the default 24-bit layout, so this file also checks that compression 3
    // follows the negative height.
    topDownMasked.trailingMasks = std::array<std::uint32_t, 3>{0xFF0000, 0xFF00, 0xFF};

    for (const BmpBuilder& file : {bottomUp, topDown, topDownMasked}) {
        Image* image = make(3, 3, kFill);
        ASSERT_EQ(load(file.bytes(), image), LoadResult::Ok);
        EXPECT_EQ(pixelAt(*image, 0, 0), opaque(0x090807));
        EXPECT_EQ(pixelAt(*image, 1, 0), opaque(0x0C0B0A));
        EXPECT_EQ(pixelAt(*image, 0, 1), opaque(0x030201));
        EXPECT_EQ(pixelAt(*image, 1, 1), opaque(0x060504));
        EXPECT_EQ(pixelAt(*image, 2, 0), kFill);
        EXPECT_EQ(pixelAt(*image, 0, 2), kFill);
    }
}

// Pixels never run across bytes: each byte holds as many whole pixels as fit, from the high bits
// down, and leftover low bits are skipped, so depth 3 reads 5 and 3 from the first byte and 7 from
// the top of the second.
TEST_F(BmpReader, PackedDepthsSplitBytesHighBitsFirst) {
    struct Case {
        std::uint16_t depth;
        int width;
        Bytes row;
        std::vector<std::uint8_t> indices;
    };
    const Case cases[] = {
        {1, 10, {0b1011'0000, 0b0100'0000}, {1, 0, 1, 1, 0, 0, 0, 0, 0, 1}},
        {2, 5, {0b0001'1011, 0b1100'0000}, {0, 1, 2, 3, 3}},
        {4, 3, {0x12, 0x30}, {1, 2, 3}},
        {3, 3, {0b101'011'00, 0b111'000'00}, {5, 3, 7}},
        {5, 2, {0b10101'000, 0b00011'000}, {21, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        BmpBuilder b;
        b.width = c.width;
        b.bitsPerPixel = c.depth;
        // 2^depth entries, index i giving 0x100000 + 0x010101 × i, so every index maps to its own
        // colour.
        for (std::uint32_t i = 0; i < (1u << c.depth); ++i) b.table.push_back(0x010101 * i + 0x100000);
        b.pixels = paddedRows({c.row});
        // Every case's row fits in one 4-byte padded row.
        EXPECT_EQ(b.pixels.size(), 4u);
        // One extra column catches writes past the picture's width.
        Image* image = make(c.width + 1, 1, kFill);
        ASSERT_EQ(load(b.bytes(), image), LoadResult::Ok);
        for (int x = 0; x < c.width; ++x) EXPECT_EQ(pixelAt(*image, x, 0), opaque(b.table[c.indices[x]])) << x;
        EXPECT_EQ(pixelAt(*image, c.width, 0), kFill);
    }
}

// A 12-byte core header has 3-byte table entries: the file is 14 + 12 + 2 × 3 + 4 = 36 bytes,
// where 4-byte entries would make it 38.
TEST_F(BmpReader, CoreHeaderReadsThreeByteEntries) {
    BmpBuilder b;
    b.headerSize = 12;
    b.width = 2;
    b.bitsPerPixel = 8;
    b.table = {0x0A0B0C, 0x0D0E0F};
    b.pixels = paddedRows({{1, 0}});
    ASSERT_EQ(b.bytes().size(), 14u + 12 + 6 + 4);
    Image* image = make(2, 1);
    ASSERT_EQ(load(b.bytes(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 0, 0), opaque(0x0D0E0F));
    EXPECT_EQ(pixelAt(*image, 1, 0), opaque(0x0A0B0C));
    EXPECT_EQ(palette()[0], 0x0C0B0Au);  // kept as 0x00BBGGRR
    EXPECT_EQ(palette()[1], 0x0F0E0Du);
}

// palette() outlives a load: a table writes only its own entries, and an index beyond them reads
// whatever an earlier load left there.
TEST_F(BmpReader, PaletteCarriesEntriesPastAPicturesOwnTable) {
    BmpBuilder small;
    small.width = 2;
    small.bitsPerPixel = 8;
    for (std::uint32_t i = 0; i < 16; ++i) small.table.push_back(0x030201 * (i + 1));
    small.pixels = paddedRows({{3, 200}});
    Image* image = make(2, 1);

    ASSERT_EQ(load(small.bytes(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 0, 0), opaque(small.table[3]));
    EXPECT_EQ(pixelAt(*image, 1, 0), 0xFF000000u);  // no load has set entry 200 yet
    for (std::size_t i = 0; i < 16; ++i) {
        const std::uint32_t rgb = small.table[i];
        // Entries are stored with red and blue swapped from 0xRRGGBB: the first, 0x030201, becomes
        // 0x010203.
        EXPECT_EQ(palette()[i], (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16)) << i;
    }
    // Only 16 entries were written, so entry 16 is still zero.
    EXPECT_EQ(palette()[16], 0u);

    BmpBuilder full = small;
    full.table.assign(256, 0x000001);
    full.table[200] = 0xABCDEF;
    ASSERT_EQ(load(full.bytes(), image), LoadResult::Ok);
    // Loading the 16-entry file again leaves entry 200 as the full table set it.
    ASSERT_EQ(load(small.bytes(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 1, 0), opaque(0xABCDEF));
}

TEST_F(BmpReader, TableSizeComesFromTheDataOffset) {
    // Offset field 0 with a 40-byte header: the pixels start after a full
    // table, at 14 + 40 + 4 × 256 = 1078.
    BmpBuilder implicit;
    implicit.bitsPerPixel = 8;
    implicit.table.assign(256, 0);
    implicit.table[5] = 0x112233;
    implicit.pixels = paddedRows({{5}});
    implicit.dataOffset = 0;
    // 1078 bytes to the pixels plus one 1-byte row padded to 4.
    ASSERT_EQ(implicit.bytes().size(), 1078u + 4);
    Image* image = make(1, 1);
    ASSERT_EQ(load(implicit.bytes(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 0, 0), opaque(0x112233));

    // An offset inside the headers makes the count wrap to a huge number,
    // which the depth limits: a 4-bit picture fills 16 entries, no more.
    BmpBuilder wrapped;
    wrapped.bitsPerPixel = 4;
    for (std::uint32_t i = 0; i < 17; ++i) wrapped.table.push_back(0x0A0000 + i);
    wrapped.pixels = paddedRows({{0}});
    wrapped.dataOffset = 20;  // the row is read from the header's width field: index 0
    // Clearing the table first means any entry the load did not write reads 0.
    palette().fill(0);
    ASSERT_EQ(load(wrapped.bytes(), image), LoadResult::Ok);
    // Entry 15, 0x0A000F, is the last one written, stored red-blue swapped; entry 16 stays 0
    // though the file holds 17 entries.
    EXPECT_EQ(palette()[15], 0x0F000Au);
    EXPECT_EQ(palette()[16], 0u);
    EXPECT_EQ(pixelAt(*image, 0, 0), opaque(0x0A0000));
}

// A picture whose every pixel tells where it is.
std::uint32_t patternAt(int x, int y) {
    // Red holds x's low byte, green y's low byte, and blue the high bits of x then y, one nibble
    // each, so coordinates up to 4095 give distinct colours: (447, 632) is 0xBF7812.
    return static_cast<std::uint32_t>((x & 0xFF) << 16 | (y & 0xFF) << 8 | (x >> 8) << 4 | (y >> 8));
}

BmpBuilder patterned24(int width, int height) {
    BmpBuilder b;
    b.width = width;
    b.height = height;
    std::vector<Bytes> rows;
    // Positive height, so the bottom line is written first; each pixel goes out blue, green, red.
    for (int y = height - 1; y >= 0; --y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            const std::uint32_t c = patternAt(x, y);
            for (int shift : {0, 8, 16}) row.push_back(static_cast<std::uint8_t>(c >> shift));
        }
        rows.push_back(row);
    }
    b.pixels = paddedRows(rows);
    return b;
}

// Counts pixels of the Image that are not the pattern inside the picture's
// top-left w × h, or not the mask colour outside it.
int mismatches(const Image& image, int w, int h) {
    int wrong = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Images made without a fill are expected to hold kMaskColour wherever the picture did
            // not reach.
            const std::uint32_t want = x < w && y < h ? opaque(patternAt(x, y)) : kMaskColour;
            wrong += pixelAt(image, x, y) != want;
        }
    }
    return wrong;
}

TEST_F(BmpReader, LargerPicturesAreCroppedAndSmallerOnesLeaveTheRest) {
    Image* image = make(447, 632);
    ASSERT_EQ(load(patterned24(500, 700).bytes(), image), LoadResult::Ok);
    EXPECT_EQ(mismatches(*image, 447, 632), 0);

    Image* fresh = make(447, 632);
    ASSERT_EQ(load(patterned24(400, 600).bytes(), fresh), LoadResult::Ok);
    EXPECT_EQ(mismatches(*fresh, 400, 600), 0);
    EXPECT_EQ(fresh->width(), 447);
    EXPECT_EQ(fresh->height(), 632);
}

TEST_F(BmpReader, PermutedMasksGiveTheSameColours) {
    // The same colours as patterned24, stored as 32-bit words whose channels
    // sit in other places than usual.
    const int width = 7, height = 3;
    struct Layout {
        std::uint32_t red, green, blue;
        int redShift, greenShift, blueShift;
    };
    // The first layout puts red in the low byte, the second in the top byte, with one byte unused
    // each time; both must give patterned24's colours.
    for (const Layout& l :
         {Layout{0xFF, 0xFF00, 0xFF0000, 0, 8, 16}, Layout{0xFF000000u, 0xFF0000, 0xFF00, 24, 16, 8}}) {
        BmpBuilder b;
        b.width = width;
        b.height = height;
        b.bitsPerPixel = 32;
        b.compression = 3;
        b.trailingMasks = std::array<std::uint32_t, 3>{l.red, l.green, l.blue};
        std::vector<Bytes> rows;
        for (int y = height - 1; y >= 0; --y) {
            Bytes row;
            for (int x = 0; x < width; ++x) {
                const std::uint32_t c = patternAt(x, y);
                put32(row,
                      (c >> 16 & 0xFF) << l.redShift | (c >> 8 & 0xFF) << l.greenShift | (c & 0xFF) << l.blueShift);
            }
            rows.push_back(row);
        }
        b.pixels = paddedRows(rows);
        Image* image = make(width, height);
        ASSERT_EQ(load(b.bytes(), image), LoadResult::Ok);
        EXPECT_EQ(mismatches(*image, width, height), 0);
    }
}

TEST_F(BmpReader, RowsConvertedBeforeAShortReadStay) {
    const Bytes bottomUp = patterned24(3, 5).bytes();  // rows of 12 bytes from byte 54, line 4 first
    {
        SCOPED_TRACE("bottom-up, cut inside the third row from the end");
        Image* image = make(3, 5);
        EXPECT_EQ(load(cut(bottomUp, 54 + 2 * 12 + 5), image), LoadResult::BadFile);
        EXPECT_EQ(mismatches(*image, 3, 0), 6);  // lines 3 and 4 hold the picture, 0 to 2 the mask colour
        for (int y = 3; y < 5; ++y) EXPECT_EQ(pixelAt(*image, 1, y), opaque(patternAt(1, y)));
    }
    {
        SCOPED_TRACE("top-down, cut inside line 2");
        BmpBuilder b = patterned24(3, 5);
        std::vector<Bytes> rows;
        for (int line = 0; line < 5; ++line) {
            const auto start = b.pixels.begin() + (4 - line) * 12;
            rows.emplace_back(start, start + 12);
        }
        b.pixels = paddedRows(rows);
        b.height = -5;
        Image* image = make(3, 5);
        EXPECT_EQ(load(cut(b.bytes(), 54 + 2 * 12 + 11), image), LoadResult::BadFile);
        EXPECT_EQ(mismatches(*image, 3, 2), 0);
    }
    {
        SCOPED_TRACE("lines below a smaller Image missing");
        Image* image = make(3, 2);
        EXPECT_EQ(load(cut(bottomUp, 54 + 2 * 12 + 5), image), LoadResult::BadFile);
        EXPECT_EQ(mismatches(*image, 0, 0), 0);  // those lines come first, so nothing landed
    }
    {
        SCOPED_TRACE("8-bit rows need their padding");
        BmpBuilder b = indexed2x2();
        b.width = 1;
        b.pixels = paddedRows({{1}, {2}});
        Image* image = make(1, 2, kFill);
        EXPECT_EQ(load(cut(b.bytes(), b.bytes().size() - 3), image), LoadResult::BadFile);
        EXPECT_EQ(pixelAt(*image, 0, 1), opaque(0x405060));
        EXPECT_EQ(pixelAt(*image, 0, 0), kFill);
    }
    {
        SCOPED_TRACE("packed rows need their pixel bytes only");
        BmpBuilder b = indexed2x2();
        b.width = 10;
        b.bitsPerPixel = 1;
        b.table.resize(2);
        b.pixels = paddedRows({{0xFF, 0xC0}, {0x00, 0x40}});
        Image* image = make(10, 2, kFill);
        // Cutting 2 bytes removes only the last row's padding, which passes; a third byte takes a
        // pixel byte and fails.
        EXPECT_EQ(load(cut(b.bytes(), b.bytes().size() - 2), image), LoadResult::Ok);
        EXPECT_EQ(pixelAt(*image, 0, 0), opaque(0x102030));
        EXPECT_EQ(pixelAt(*image, 9, 0), opaque(0x405060));
        EXPECT_EQ(pixelAt(*image, 9, 1), opaque(0x405060));
        EXPECT_EQ(load(cut(b.bytes(), b.bytes().size() - 3), image), LoadResult::BadFile);
    }
}

// Depth 0 gets as far as storing the table, then fails before any row, so the block is unchanged
// while entry 0 holds 0x302010 swapped.
TEST_F(BmpReader, DepthZeroStoresItsTableButHasNoRows) {
    BmpBuilder b = indexed2x2();
    b.bitsPerPixel = 0;
    Image* image = make(2, 2, kFill);
    const Bytes before = blockOf(*image);
    EXPECT_EQ(load(b.bytes(), image), LoadResult::BadFile);
    EXPECT_EQ(blockOf(*image), before);
    EXPECT_EQ(palette()[0], 0x302010u);
    EXPECT_EQ(palette()[1], 0u);  // a depth of 0 allows a single entry
}

// Each header claims a picture far beyond the 4096 pixel bytes given; the load has to stop at the
// file's end with BadFile.
TEST_F(BmpReader, ClaimsOfHugePicturesEndAtTheFilesEnd) {
    struct Case {
        const char* name;
        std::int32_t width, height;
        std::uint16_t depth;
    };
    for (const Case& c : {Case{"tall bottom-up", 447, 0x7FFFFFFF, 8}, Case{"tall top-down", 2, -0x7FFFFFFF, 24},
                          Case{"wide and tall", 0x7FFFFFFF, 0x7FFFFFFF, 32}, Case{"wide packed", 0x7FFFFFFF, 3, 1},
                          Case{"wide and tall packed", 0x7FFFFFFF, -0x7FFFFFFF, 4}}) {
        SCOPED_TRACE(c.name);
        BmpBuilder b;
        b.width = c.width;
        b.height = c.height;
        b.bitsPerPixel = c.depth;
        b.pixels = Bytes(4096, 0x5A);
        Image* image = make(9, 4, kFill);
        const LoadResult result = load(b.bytes(), image);
        EXPECT_EQ(result, LoadResult::BadFile);
        if (c.height > 0) {
            EXPECT_EQ(pixelAt(*image, 0, 0), kFill);  // the lines below the Image come first
        }
    }
}

TEST_F(BmpReader, TwoGigabyteSparseFilesAreSkippedNotRead) {
#if defined(__EMSCRIPTEN__)
    GTEST_SKIP() << "Emscripten's file systems have no holes to skip, nor files past 2 GiB";
#endif
    constexpr std::uint64_t kRows = std::uint64_t{1} << 29;  // 4-byte rows: 2 GiB of pixel data
    BmpBuilder b;
    b.width = 1;
    b.bitsPerPixel = 8;
    b.table = {0x010203, 0x040506};
    // Only the file's last 4-byte row is index 1; every row before it reads as index 0.
    for (const std::int64_t height : {static_cast<std::int64_t>(kRows), -static_cast<std::int64_t>(kRows)}) {
        SCOPED_TRACE(height);
        BmpBuilder tall = b;
        tall.height = static_cast<std::int32_t>(height);
        const Bytes header = tall.bytes();
        const std::string path = writeSparse(scratch_ / "tall.bmp", header, header.size() + kRows * 4, {1, 0, 0, 0});
        Image* image = make(2, 3, kFill);
        EXPECT_EQ(loadImage(path.c_str(), image), LoadResult::Ok);
        EXPECT_EQ(pixelAt(*image, 0, 0), opaque(height > 0 ? 0x040506 : 0x010203));  // the last row is index 1
        EXPECT_EQ(pixelAt(*image, 0, 2), opaque(0x010203));
        EXPECT_EQ(pixelAt(*image, 1, 0), kFill);

        // One byte short of the claimed rows, so the load fails.
        const std::string shorter = writeSparse(scratch_ / "short.bmp", header, header.size() + kRows * 4 - 1, {0});
        EXPECT_EQ(loadImage(shorter.c_str(), image), LoadResult::BadFile);
    }

    // Run-length data of zeros is one end of line after another: lines that
    // land nowhere pass by the billion, and the last line comes after them.
    constexpr std::uint64_t kEmptyLines = std::uint64_t{1} << 30;
    BmpBuilder runs = b;
    runs.compression = 1;
    runs.width = 4;
    runs.height = static_cast<std::int32_t>(kEmptyLines + 1);
    const Bytes header = runs.bytes();
    // A run of 4 pixels of index 1, then the end-of-picture code 0x00 0x01.
    const Bytes lastLine = {0x04, 0x01, 0x00, 0x01};
    // Each end of line takes 2 bytes, so 2 × 2^30 bytes of zeros come before the final 4-byte
    // line.
    const std::string path = writeSparse(scratch_ / "runs.bmp", header, header.size() + 2 * kEmptyLines + 4, lastLine);
    Image* image = make(5, 1, kFill);
    EXPECT_EQ(loadImage(path.c_str(), image), LoadResult::Ok);
    EXPECT_EQ(pixelAt(*image, 3, 0), opaque(0x040506));
    EXPECT_EQ(pixelAt(*image, 4, 0), kFill);

    runs.height = 0x7FFFFFFF;
    const Bytes tallHeader = runs.bytes();
    const std::string endless =
        writeSparse(scratch_ / "endless.bmp", tallHeader, tallHeader.size() + 2 * kEmptyLines, {0});
    Image* other = make(5, 1, kFill);
    EXPECT_EQ(loadImage(endless.c_str(), other), LoadResult::BadFile);
    EXPECT_EQ(pixelAt(*other, 0, 0), kFill);
}

// ---------------------------------------------------------------------------
// Run-length data

BmpBuilder runLength(std::uint16_t depth, int width, int height, Bytes stream) {
    // Index i gets colour 0x111111 × i, so a pixel names its index; compression 1 is for 8-bit
    // runs, 2 for 4-bit.
    BmpBuilder b;
    b.width = width;
    b.height = height;
    b.bitsPerPixel = depth;
    b.compression = depth == 8 ? 1 : 2;
    for (std::uint32_t i = 0; i < 16; ++i) b.table.push_back(0x111111 * i);
    b.pixels = std::move(stream);
    return b;
}

// Expected lines as table indices; -1 for a pixel that keeps the fill.
void expectLines(const Image& image, const std::vector<std::vector<int>>& lines) {
    for (std::size_t y = 0; y < lines.size(); ++y) {
        for (std::size_t x = 0; x < lines[y].size(); ++x) {
            const int index = lines[y][x];
            const std::uint32_t want = index < 0 ? kFill : opaque(0x111111u * static_cast<std::uint32_t>(index));
            EXPECT_EQ(pixelAt(image, static_cast<int>(x), static_cast<int>(y)), want) << x << "," << y;
        }
    }
}

const Bytes kRle8Stream = {
    0x03, 0x01, 0x00, 0x03, 0x02, 0x03, 0x04, 0x00, 0x00, 0x00,  // line 2: a run, then 3 literals and a pad byte
    0x00, 0x02, 0x02, 0x00, 0x02, 0x05, 0x00, 0x00,              // line 1: move right 2, a run of 2
    0x08, 0x06, 0x00, 0x01,                                      // line 0: a run past the edge, end of picture
};

TEST_F(BmpReader, DecodesEightBitRuns) {
    Image* image = make(7, 3, kFill);
    ASSERT_EQ(load(runLength(8, 6, 3, kRle8Stream).bytes(), image), LoadResult::Ok);
    expectLines(*image, {{6, 6, 6, 6, 6, 6, -1}, {-1, -1, 5, 5, -1, -1, -1}, {1, 1, 1, 2, 3, 4, -1}});
}

TEST_F(BmpReader, RunsAreCroppedToTheImagesTopLeft) {
    Image* image = make(4, 2, kFill);
    ASSERT_EQ(load(runLength(8, 6, 3, kRle8Stream).bytes(), image), LoadResult::Ok);
    expectLines(*image, {{6, 6, 6, 6}, {-1, -1, 5, 5}});
}

TEST_F(BmpReader, DecodesFourBitRuns) {
    // A 4-bit run alternates its byte's high and low nibbles; literal bytes are padded to an even
    // count.
    const Bytes stream = {
        0x05, 0x12, 0x00, 0x00,              // line 1: alternating 1, 2
        0x00, 0x05, 0x12, 0x34, 0x50, 0x00,  // line 0: five literal nibbles in 3 bytes and a pad byte
        0x00, 0x00,                          // end of the last line ends the picture
    };
    Image* image = make(6, 2, kFill);
    ASSERT_EQ(load(runLength(4, 5, 2, stream).bytes(), image), LoadResult::Ok);
    expectLines(*image, {{1, 2, 3, 4, 5, -1}, {1, 2, 1, 2, 1, -1}});
}

TEST_F(BmpReader, MovesPastTheTopEndThePicture) {
    const Bytes stream = {0x02, 0x07, 0x00, 0x02, 0x01, 0x05, 0xEE};  // the byte after the move is never read
    Image* image = make(3, 2, kFill);
    ASSERT_EQ(load(runLength(8, 3, 2, stream).bytes(), image), LoadResult::Ok);
    expectLines(*image, {{-1, -1, -1}, {7, 7, -1}});
}

TEST_F(BmpReader, TruncatedRunsKeepWhatWasDecoded) {
    const std::vector<Bytes> cuts = {
        {0x03, 0x01, 0x00, 0x00, 0x03},                          // inside a run code
        {0x03, 0x01, 0x00, 0x00, 0x00, 0x02, 0x01},              // inside a move
        {0x03, 0x01, 0x00, 0x00, 0x00, 0x03, 0x02},              // inside literals
        {0x03, 0x01, 0x00, 0x00, 0x00, 0x03, 0x02, 0x02, 0x02},  // before the pad byte
        {0x03, 0x01, 0x00, 0x00},                                // before the remaining lines
    };
    for (const Bytes& stream : cuts) {
        SCOPED_TRACE(stream.size());
        Image* image = make(3, 2, kFill);
        EXPECT_EQ(load(runLength(8, 3, 2, stream).bytes(), image), LoadResult::BadFile);
        EXPECT_EQ(pixelAt(*image, 2, 1), opaque(0x111111));
    }
}

}  // namespace
}  // namespace pizzadrop::testing
