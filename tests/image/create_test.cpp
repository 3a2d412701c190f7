/*
 * Checks createImage through the ScreenTest fixture. Each Image it makes has a 32-byte-aligned
 * block, type 7 and 4 bytes per pixel, with every slot, padding included, holding the fill. Sizes
 * that are empty or too large give null, and so does a call made with no Screen open. A final test
 * rewrites one header word at a time to show which layouts imageLayoutValid accepts.
 */
#include <climits>

#include "image_test_support.h"

namespace pizzadrop::testing {
namespace {

using CreateImage = ScreenTest;

TEST_F(CreateImage, SceneSizesHaveTheirPitchBlockAndFillInEverySlot) {
    struct Case {
        int width, height;
        std::optional<std::uint32_t> fill;
        int pitch;
        std::size_t blockSize;
        std::uint32_t slot;
    };
    // The block is a 32-byte header plus pitch × height: 1792 × 632 + 32 = 1,132,576. The pitch is
    // rounded up to a multiple of 16, so width 1 still gets 16 bytes. With no fill given, every
    // slot holds 0xFFFF00FF.
    for (const Case& c : {Case{447, 632, std::nullopt, 1792, 1'132'576, 0xFFFF00FFu}, Case{94, 92, 0u, 384, 35'360, 0u},
                          Case{1, 1, 0x12345678u, 16, 48, 0x12345678u}}) {
        SCOPED_TRACE(c.width);
        Image* image = make(c.width, c.height, c.fill);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(image->block) % 32, 0u);
        EXPECT_EQ(image->type(), 7u);
        EXPECT_EQ(image->bpp(), 4u);
        EXPECT_EQ(image->width(), c.width);
        EXPECT_EQ(image->height(), c.height);
        EXPECT_EQ(image->pitch(), c.pitch);
        EXPECT_EQ(image->blockSize, c.blockSize);
        EXPECT_TRUE(imageLayoutValid(*image));
        std::size_t wrong = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.pitch / 4; ++x) wrong += pixelAt(*image, x, y) != c.slot;  // padding included
        }
        EXPECT_EQ(wrong, 0u);
    }
}

TEST_F(CreateImage, RefusesEmptyAndUnrepresentableSizes) {
    EXPECT_EQ(make(0, 10), nullptr);
    EXPECT_EQ(make(10, -1), nullptr);
    EXPECT_EQ(make(-5, -5), nullptr);
    // The pitch of these does not fit the header's signed 32-bit word.
    EXPECT_EQ(make(INT_MAX, 1), nullptr);
    // 536,870,909 × 4 = 2,147,483,636, which rounds up to the next multiple of 16, 2^31, one past
    // INT_MAX.
    EXPECT_EQ(make(536'870'909, 1), nullptr);
}

TEST(CreateImageWithoutScreen, GivesNone) {
    // This plain TEST opens no Screen, so createImage must give null.
    ASSERT_EQ(openedScreen(), nullptr);
    EXPECT_EQ(createImage(447, 632), nullptr);
}

TEST_F(CreateImage, LayoutCheckRejectsEveryBrokenField) {
    // Width 10 gives pitch 48 and a 224-byte block. Pitch 49 (49 × 4 + 32 = 228) or height 5 then
    // overruns the block, while pitch 41 (196) still fits.
    Image* image = make(10, 4);
    ASSERT_NE(image, nullptr);
    const Bytes original = blockOf(*image);
    struct Case {
        const char* name;
        int offset;
        std::uint32_t value;
        bool valid;
    };
    const Case cases[] = {
        {"as made", 0, 7, true},
        {"type 6", 0, 6, false},
        {"bpp 3", 4, 3, false},
        {"width 0", 8, 0, false},
        {"width negative", 8, 0xFFFFFFFFu, false},
        {"height 0", 12, 0, false},
        {"height negative", 12, 0x80000000u, false},
        {"narrower still fits", 8, 9, true},
        {"pitch below width x 4", 16, 39, false},
        {"pitch exactly width x 4", 16, 40, true},
        {"pitch odd but fitting", 16, 41, true},
        {"rows past the block", 16, 49, false},
        {"height past the block", 12, 5, false},
        {"pitch that overflows 32 bits with the height", 16, 0x7FFFFFFFu, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The 32-byte header is restored first, so each case breaks only its own word.
        std::memcpy(image->block, original.data(), 32);
        std::memcpy(image->block + c.offset, &c.value, 4);
        EXPECT_EQ(imageLayoutValid(*image), c.valid);
    }
    Image empty;
    EXPECT_FALSE(imageLayoutValid(empty));
}

}  // namespace
}  // namespace pizzadrop::testing
