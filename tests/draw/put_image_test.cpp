// putImage on a real Screen (SDL's dummy driver, a live display thread):
// refusals, rounding, clipping, line marks and the lock level, and the worked
// values of both modes.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "display/display.h"
#include "draw/blend_kernels.h"
#include "draw/draw.h"
#include "image/image.h"

namespace pizzadrop {
namespace {

constexpr std::uint32_t kSentinel = 0x00ABCDEFu;  // Screen fill that no test draws
constexpr std::uint32_t kOpaqueBlack = 0xFF000000u;

// One level of the Screen lock for a whole test, as the frame loop holds it:
// the display thread neither clears marks nor reads pixels meanwhile.
struct HeldLock {
    // Takes one level of the Screen lock for the test's lifetime; the tests below expect lockDepth
    // to read 1 while it is held, and the destructor gives that level back.
    HeldLock() { lockScreen(); }
    ~HeldLock() { unlockScreen(1, 0); }
};

// Copies four bytes in host order through memcpy, so a pixel address that is not 4-byte aligned
// still reads as a whole word without breaking aliasing rules.
std::uint32_t readWord(const std::uint8_t* p) {
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
void writeWord(std::uint8_t* p, std::uint32_t v) { std::memcpy(p, &v, 4); }

// Direct writes say so, as anything that writes pixels outside loadImage and
// putImage does, so that no blend is taken for a repeat of the last one.
void setImagePixel(Image* image, int x, int y, std::uint32_t v) {
    // The row offset uses the Image's pitch, not width * 4, so any padding at the end of a row is
    // skipped.
    writeWord(image->pixels() + y * image->pitch() + x * 4, v);
    imageWritten(image);
}
// Overwrites a word of the Image's block at a byte offset, before its pixels; the refusal test
// uses it to spoil single header fields, at offsets 0 through 16.
void setHeaderField(Image* image, int offset, std::uint32_t v) {
    writeWord(image->block + offset, v);
    imageWritten(image);
}

class PutImage : public ::testing::Test {
protected:
    // One 415 x 600 Screen at 32 bits is opened for the whole suite, and every test draws onto it;
    // openScreen returns 0 on success.
    static void SetUpTestSuite() { ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError(); }
    static void TearDownTestSuite() { closeScreen(); }

    void SetUp() override {
        screen = openedScreen();
        ASSERT_NE(screen, nullptr);
    }
    void TearDown() override {
        // Images that makeImage handed out stay alive until the test ends, so tests that make one
        // Image per case keep each of them until here.
        for (Image* image : images) destroyImage(image);
    }

    Image* makeImage(int width, int height, std::uint32_t fill) {
        Image* image = createImage(width, height, fill);
        // A failed createImage is not recorded; the caller gets the null back.
        if (image != nullptr) images.push_back(image);
        return image;
    }
    // Pixel (c, r) holds its own coordinates, so whatever lands on the Screen
    // says which source pixel it came from; never the mask colour.
    Image* makeCoordinateImage(int width, int height) {
        Image* image = makeImage(width, height, 0);
        for (int r = 0; r < height; ++r) {
            for (int c = 0; c < width; ++c) setImagePixel(image, c, r, 0xFF000000u | coordinateValue(c, r));
        }
        return image;
    }
    static std::uint32_t coordinateValue(int c, int r) {
        // Row in bits 12 and up, column in the low 12: (c 3, r 2) gives 0x2003. The largest Image
        // here is 447 x 632, so the value stays below 0x278000, under kSentinel and never the
        // mask's low 24 bits.
        return static_cast<std::uint32_t>(r) << 12 | static_cast<std::uint32_t>(c);
    }

    std::uint32_t pixel(int x, int y) const { return readWord(screen->pixels.data() + y * screen->pitch + x * 4); }
    void setPixel(int x, int y, std::uint32_t v) {
        writeWord(screen->pixels.data() + y * screen->pitch + x * 4, v);
        // Reports the direct write, as setImagePixel does for Images, so a following blend is not
        // skipped as a repeat of an earlier one.
        screenWritten();
    }
    void fillScreen(std::uint32_t v) {
        for (int y = 0; y < screen->height; ++y) {
            for (int x = 0; x < screen->width; ++x) setPixel(x, y, v);
        }
    }
    // With the lock held the display thread clears no marks, so after this every marked line was
    // marked by the call under test.
    void clearMarks() { std::fill(screen->changedLines.begin(), screen->changedLines.end(), std::uint8_t{0}); }
    std::vector<int> markedLines() const {
        std::vector<int> lines;
        for (int y = 0; y < screen->height; ++y) {
            // One byte per Screen row; any nonzero byte counts as a mark.
            if (screen->changedLines[static_cast<std::size_t>(y)] != 0) lines.push_back(y);
        }
        return lines;
    }
    // Consecutive rows from first: lineRange(520, 80) is 520 up to 599.
    static std::vector<int> lineRange(int first, int count) {
        std::vector<int> lines;
        for (int y = first; y < first + count; ++y) lines.push_back(y);
        return lines;
    }
    // True only when no pixel differs from the fill, that is, when the call wrote nothing at all.
    bool screenIsSentinel() const {
        for (int y = 0; y < screen->height; ++y) {
            for (int x = 0; x < screen->width; ++x) {
                if (pixel(x, y) != kSentinel) return false;
            }
        }
        return true;
    }

    Screen* screen = nullptr;
    std::vector<Image*> images;
};

// ---- the per-pixel rules ----------------------------------------------------

TEST_F(PutImage, ModesGiveTheWorkedValuesWithEveryKernelSet) {
    struct Case {
        const char* name;
        PutMode mode;
        int opacity;
        std::uint32_t source, screen, expected;
    };
    // Each blend value matches the Screen byte plus the difference times 121/256, rounded down:
    // 128 over 64 is 64 + 30.25, giving 94 (0x5E); 0 over 255 is 255 - 120.5, giving 134 (0x86).
    const Case cases[] = {
        // bytes are written blue, green, red, alpha = 0xAARRGGBB
        {"0 over 255, alpha moves too", PutMode::Blend, 120, 0xFF000000u, 0x00FFFFFFu, 0x78868686u},
        {"255 over 0", PutMode::Blend, 120, 0xFFFFFFFFu, 0xFF000000u, 0xFF787878u},
        {"128 over 64", PutMode::Blend, 120, 0x80808080u, 0x40404040u, 0x5E5E5E5Eu},
        {"equal bytes stay", PutMode::Blend, 120, 0x12345678u, 0x12345678u, 0x12345678u},
        {"mask colour", PutMode::Blend, 120, 0xFFFF00FFu, 0x01020304u, 0x01020304u},
        {"mask colour, alpha 0", PutMode::Blend, 255, 0x00FF00FFu, 0x01020304u, 0x01020304u},
        {"blue 254 is no mask", PutMode::Blend, 255, 0xFFFF00FEu, 0x00000000u, 0xFFFF00FEu},
        {"opacity 0", PutMode::Blend, 0, 0xFFFFFFFFu, 0x00000000u, 0x00000000u},
        {"opacity below 0 as 0", PutMode::Blend, -7, 0xFFFFFFFFu, 0x00000000u, 0x00000000u},
        {"opacity 255 copies", PutMode::Blend, 255, 0x00000000u, 0xFFFFFFFFu, 0x00000000u},
        {"opacity above 255 as 255", PutMode::Blend, 1000, 0x00000000u, 0xFFFFFFFFu, 0x00000000u},
        {"alpha byte cleared", PutMode::Transparent, -1, 0xFF123456u, 0xFFFFFFFFu, 0x00123456u},
        {"transparent mask", PutMode::Transparent, -1, 0xFFFF00FFu, 0x01020304u, 0x01020304u},
        {"transparent mask, alpha 0", PutMode::Transparent, -1, 0x00FF00FFu, 0x01020304u, 0x01020304u},
        {"transparent blue 254", PutMode::Transparent, -1, 0xFFFF00FEu, 0x01020304u, 0x00FF00FEu},
    };
    HeldLock lock;
    // Every case is run with the reference loops and again with the vector set, so both must give
    // the same worked values.
    for (const draw::Kernels* kernels : {&draw::kReferenceKernels, &draw::vectorKernels()}) {
        for (const Case& c : cases) {
            // Each case has its own Image, and setPixel reports its write, so no case's blend is
            // taken for a repeat of the one before.
            Image* image = makeImage(1, 1, c.source);
            setPixel(10, 20, c.screen);
            EXPECT_EQ(draw::putImageWith(*kernels, 10.f, 20.f, image, c.mode, c.opacity), 0);
            EXPECT_EQ(pixel(10, 20), c.expected) << c.name << " with " << kernels->name;
        }
    }
}

TEST_F(PutImage, RepeatedBlendsOfWhiteOverBlackStopAt253) {
    // With the rule above each step adds the gap times 121/256, rounded down: 120 + 135·121/256 =
    // 183.8 gives 183. At 253 the step is 2·121/256, under 1, so the grey stays at 253 for good.
    const int expected[] = {0, 120, 183, 217, 234, 243, 248, 251, 252, 253, 253};
    HeldLock lock;
    Image* white = makeImage(1, 1, 0xFFFFFFFFu);
    setPixel(0, 0, kOpaqueBlack);
    for (const int value : expected) {
        const std::uint32_t grey = static_cast<std::uint32_t>(value);
        // Checked before each blend, so the first check sees the untouched black and the last two
        // see the settled 253.
        EXPECT_EQ(pixel(0, 0), 0xFF000000u | grey << 16 | grey << 8 | grey);
        putImage(0.f, 0.f, white, PutMode::Blend, 120);
    }
}

TEST_F(PutImage, RepeatedBlendsFromAboveReachTheSourceExactly) {
    HeldLock lock;
    Image* dark = makeImage(1, 1, 0x00102030u);
    setPixel(0, 0, 0xFFFFFFFFu);
    // Going down, rounding down carries each byte past the last fraction, so unlike the climb
    // above, every byte, alpha included, ends exactly on the source's; 40 rounds leave room to
    // spare.
    for (int i = 0; i < 40; ++i) putImage(0.f, 0.f, dark, PutMode::Blend, 120);
    EXPECT_EQ(pixel(0, 0), 0x00102030u);
}

// ---- position ------------------------------------------------------------------

TEST_F(PutImage, PositionsRoundHalvesAwayFromZero) {
    struct Case {
        float v;
        int expected;
    };
    // 0.49999997f and 1.4999999f are the floats just below 0.5 and 1.5; adding 0.5 in float
    // arithmetic would round them up to a whole number, so they pin rounding that stays below the
    // half.
    const Case cases[] = {{0.5f, 1},    {-0.5f, -1}, {2.5f, 3},         {-2.5f, -3},
                          {-16.5f, -17}, {-0.4f, 0},  {0.49999997f, 0}, {1.4999999f, 1}};
    HeldLock lock;
    Image* image = makeCoordinateImage(20, 20);
    // The first drawn pixel in reading order and the source pixel it holds
    // give the block's origin, inside the Screen or left of / above it.
    auto drawnOrigin = [&](int& x0, int& y0) {
        for (int y = 0; y < screen->height; ++y) {
            for (int x = 0; x < screen->width; ++x) {
                if (const std::uint32_t v = pixel(x, y); v != kSentinel) {
                    x0 = x - static_cast<int>(v & 0xFFF);
                    y0 = y - static_cast<int>(v >> 12);
                    return;
                }
            }
        }
    };
    for (const Case& c : cases) {
        int x0 = 999;
        int y0 = 999;
        fillScreen(kSentinel);
        // y 50 keeps all 20 rows on the Screen, so only x can move the origin.
        putImage(c.v, 50.f, image, PutMode::Transparent, -1);
        drawnOrigin(x0, y0);
        EXPECT_EQ(x0, c.expected) << "x = " << c.v;
        EXPECT_EQ(y0, 50);
        fillScreen(kSentinel);
        putImage(50.f, c.v, image, PutMode::Transparent, -1);
        drawnOrigin(x0, y0);
        EXPECT_EQ(y0, c.expected) << "y = " << c.v;
        EXPECT_EQ(x0, 50);
    }
    EXPECT_EQ(draw::roundHalfAwayFromZero(0.49999997f), 0.0);
    // Checks the rounding function itself on both signs, apart from anything drawn.
    EXPECT_EQ(draw::roundHalfAwayFromZero(-0.49999997f), 0.0);
}

// ---- clipping, marks and the lock level ---------------------------------------

TEST_F(PutImage, ClipsToTheScreenAndMarksExactlyTheDrawnLines) {
    struct Case {
        const char* name;
        int imageWidth, imageHeight;
        float x, y;
        bool visible;
        int left, top, width, height;  // the drawn Screen area
        int sx, sy;                    // source pixel that lands at (left, top)
    };
    // Worked clips: x -93.4 rounds to -93, leaving one column (94 - 93) that holds source column
    // 93; x -93.5 rounds to -94 and 414.5 to 415, both wholly outside; y 554 leaves 600 - 554 = 46
    // rows.
    const Case cases[] = {
        {"background at (-32, -32)", 447, 632, -32.f, -32.f, true, 0, 0, 415, 600, 32, 32},
        {"background at (-20, -7)", 447, 632, -20.f, -7.f, true, 0, 0, 415, 600, 20, 7},
        {"background at (0, 0)", 447, 632, 0.f, 0.f, true, 0, 0, 415, 600, 0, 0},
        {"pizza at x0 = -47", 94, 92, -47.f, 100.f, true, 0, 100, 47, 92, 47, 0},
        {"pizza at y0 = -10", 94, 92, 200.f, -10.f, true, 200, 0, 94, 82, 0, 10},
        {"pizza at y0 = 554", 94, 92, 100.f, 554.f, true, 100, 554, 94, 46, 0, 0},
        {"pizza past the right edge", 94, 92, 370.f, 300.f, true, 370, 300, 45, 92, 0, 0},
        {"pizza at x = -93.4", 94, 92, -93.4f, 0.f, true, 0, 0, 1, 92, 93, 0},
        {"pizza at x0 = 415", 94, 92, 415.f, 0.f, false, 0, 0, 0, 0, 0, 0},
        {"pizza at x = 414.5", 94, 92, 414.5f, 0.f, false, 0, 0, 0, 0, 0, 0},
        {"pizza at x0 = -94", 94, 92, -94.f, 0.f, false, 0, 0, 0, 0, 0, 0},
        {"pizza at x = -93.5", 94, 92, -93.5f, 0.f, false, 0, 0, 0, 0, 0, 0},
        {"pizza at y0 = 600", 94, 92, 0.f, 600.f, false, 0, 0, 0, 0, 0, 0},
        {"pizza at y0 = -92", 94, 92, 0.f, -92.f, false, 0, 0, 0, 0, 0, 0},
    };
    HeldLock lock;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image* image = makeCoordinateImage(c.imageWidth, c.imageHeight);
        fillScreen(kSentinel);
        clearMarks();
        EXPECT_EQ(putImage(c.x, c.y, image, PutMode::Transparent, -1), 0);
        // Whether it drew or not, the call leaves the depth at the single level the test holds.
        EXPECT_EQ(screen->lockDepth, 1);
        if (!c.visible) {
            EXPECT_TRUE(screenIsSentinel());
            EXPECT_EQ(markedLines(), std::vector<int>{});
            continue;
        }
        // Marks cover exactly the clipped rows, none above or below them.
        EXPECT_EQ(markedLines(), lineRange(c.top, c.height));
        int wrong = 0;
        for (int y = 0; y < screen->height; ++y) {
            for (int x = 0; x < screen->width; ++x) {
                const bool inside = x >= c.left && x < c.left + c.width && y >= c.top && y < c.top + c.height;
                const std::uint32_t expected =
                    inside ? coordinateValue(c.sx + x - c.left, c.sy + y - c.top) : kSentinel;
                // Every wrong pixel is counted, but only the first three in a case are reported.
                if (pixel(x, y) != expected && wrong++ < 3) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") is 0x" << std::hex << pixel(x, y)
                                  << ", expected 0x" << expected;
                }
            }
        }
    }
}

TEST_F(PutImage, MarksTheBlockEvenWhenNothingIsWritten) {
    struct Case {
        const char* name;
        std::uint32_t fill;
        PutMode mode;
        int opacity;
    };
    const Case cases[] = {
        {"blend at opacity 0", 0xFF000000u, PutMode::Blend, 0},
        {"blend of mask colour only", 0xFFFF00FFu, PutMode::Blend, 120},
        {"transparent of mask colour only", 0x00FF00FFu, PutMode::Transparent, -1},
    };
    HeldLock lock;
    for (const Case& c : cases) {
        Image* image = makeImage(94, 92, c.fill);
        fillScreen(kSentinel);
        clearMarks();
        EXPECT_EQ(putImage(300.f, 520.f, image, c.mode, c.opacity), 0) << c.name;
        EXPECT_TRUE(screenIsSentinel()) << c.name;
        // The block at y 520 is 92 rows tall but is clipped at 600, leaving 80 marked rows even
        // though no pixel changed.
        EXPECT_EQ(markedLines(), lineRange(520, 80)) << c.name;
        EXPECT_EQ(screen->lockDepth, 1) << c.name;
    }
}

// No HeldLock here: the call must return the Screen to unlocked, both when it draws and when the
// block lies wholly outside.
TEST_F(PutImage, LeavesTheLockAsItFoundIt) {
    Image* image = makeImage(94, 92, 0xFF336699u);
    for (const float x : {10.f, 415.f}) {  // drawn, and wholly outside
        EXPECT_EQ(putImage(x, 10.f, image, PutMode::Blend, 120), 0);
        EXPECT_EQ(screen->lockDepth, 0);
        EXPECT_FALSE(screen->locked);
    }
}

// ---- refusals and positions that lie nowhere -------------------------------------

TEST_F(PutImage, RefusesOrSkipsWithoutDrawingMarkingOrLocking) {
    struct Case {
        const char* name;
        int headerOffset;  // -1: header untouched
        std::uint32_t headerValue;
        bool noImage;
        PutMode mode;
        float x, y;
        int status;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Status 1 is a refusal, for a missing Image, an unknown mode or a spoiled header; 0 is an
    // empty block or a position with no place on the Screen. Neither draws, marks or moves the
    // lock. 0xFFFFFFA2 is -94 as a 32-bit int.
    const Case cases[] = {
        {"no Image", -1, 0, true, PutMode::Blend, 0.f, 0.f, 1},
        {"unknown mode", -1, 0, false, static_cast<PutMode>(3), 0.f, 0.f, 1},
        {"3 bytes a pixel", 4, 3, false, PutMode::Transparent, 0.f, 0.f, 1},
        {"not an Image block", 0, 8, false, PutMode::Transparent, 0.f, 0.f, 1},
        {"rows wider than the pitch", 8, 1000, false, PutMode::Transparent, 0.f, 0.f, 1},
        {"more rows than the block", 12, 93, false, PutMode::Transparent, 0.f, 0.f, 1},
        {"pitch too small", 16, 16, false, PutMode::Transparent, 0.f, 0.f, 1},
        {"negative width", 8, 0xFFFFFFA2u, false, PutMode::Transparent, 0.f, 0.f, 1},
        {"zero width", 8, 0, false, PutMode::Transparent, 0.f, 0.f, 0},
        {"zero height", 12, 0, false, PutMode::Blend, 0.f, 0.f, 0},
        {"x NaN", -1, 0, false, PutMode::Blend, nan, 0.f, 0},
        {"y NaN", -1, 0, false, PutMode::Transparent, 0.f, -nan, 0},
        {"x +inf", -1, 0, false, PutMode::Transparent, inf, 0.f, 0},
        {"x -inf", -1, 0, false, PutMode::Blend, -inf, 0.f, 0},
        {"y -inf", -1, 0, false, PutMode::Transparent, 0.f, -inf, 0},
        {"x largest float", -1, 0, false, PutMode::Transparent, std::numeric_limits<float>::max(), 0.f, 0},
        {"y lowest float", -1, 0, false, PutMode::Blend, 0.f, std::numeric_limits<float>::lowest(), 0},
        {"x0 + width past 2^31", -1, 0, false, PutMode::Transparent, 2147483520.f, 0.f, 0},
        {"y0 = -2^31", -1, 0, false, PutMode::Transparent, 0.f, -2147483648.f, 0},
        {"x0 = 2^40", -1, 0, false, PutMode::Blend, 1099511627776.f, 0.f, 0},
    };
    HeldLock lock;
    for (const Case& c : cases) {
        // The case with no Image has header offset -1, so setHeaderField never gets the null.
        Image* image = c.noImage ? nullptr : makeImage(94, 92, 0xFF336699u);
        if (c.headerOffset >= 0) setHeaderField(image, c.headerOffset, c.headerValue);
        fillScreen(kSentinel);
        clearMarks();
        EXPECT_EQ(putImage(c.x, c.y, image, c.mode, 120), c.status) << c.name;
        EXPECT_TRUE(screenIsSentinel()) << c.name;
        EXPECT_EQ(markedLines(), std::vector<int>{}) << c.name;
        EXPECT_EQ(screen->lockDepth, 1) << c.name;
    }
}

// Outside the fixture, so it can close the Screen and open one of another depth itself; the Image
// outlives the first Screen.
TEST(PutImageWithoutScreen, RefusesWithNoScreenOrAnotherPixelSize) {
    ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
    Image* image = createImage(94, 92, 0xFF336699u);
    ASSERT_NE(image, nullptr);
    closeScreen();
    // After closeScreen no Screen is open, and both modes refuse.
    EXPECT_EQ(putImage(0.f, 0.f, image, PutMode::Transparent, -1), 1);
    EXPECT_EQ(putImage(0.f, 0.f, image, PutMode::Blend, 120), 1);

    // An 8-bit Screen has 1 byte a pixel, the Image 4.
    if (openScreen(415, 600, 8, 0, 0, 0) == 0) {
        lockScreen();
        // Raw bytes, since each pixel of this Screen is one byte; afterwards, any byte other than
        // 0x5A would be a write.
        std::fill(openedScreen()->pixels.begin(), openedScreen()->pixels.end(), std::uint8_t{0x5A});
        std::fill(openedScreen()->changedLines.begin(), openedScreen()->changedLines.end(), std::uint8_t{0});
        EXPECT_EQ(putImage(0.f, 0.f, image, PutMode::Transparent, -1), 1);
        EXPECT_TRUE(std::all_of(openedScreen()->pixels.begin(), openedScreen()->pixels.end(),
                                [](std::uint8_t b) { return b == 0x5A; }));
        EXPECT_TRUE(std::all_of(openedScreen()->changedLines.begin(), openedScreen()->changedLines.end(),
                                [](std::uint8_t b) { return b == 0; }));
        // Releases the level this test took before closing the 8-bit Screen.
        unlockScreen(1, 0);
        closeScreen();
    }
    destroyImage(image);
}

// ---- vector sets against the reference at clipped positions ---------------------

class PutImageKernels : public PutImage, public ::testing::WithParamInterface<const draw::Kernels*> {};

TEST_P(PutImageKernels, MatchReferenceAtClippedPositions) {
    // A set the processor cannot run is skipped rather than executed.
    if (!GetParam()->runsHere()) GTEST_SKIP() << "this processor lacks " << GetParam()->name;
    struct Call {
        int image;  // 0 background, 1 pizza
        float x, y;
        PutMode mode;
        int opacity;
    };
    // Positions that clip on every edge, with halves and near-halves, and opacities 1, 120, 254
    // and 255 next to Transparent; later calls land on earlier calls' output.
    const Call calls[] = {
        {0, -16.3f, -15.6f, PutMode::Blend, 120}, {1, -47.f, -10.f, PutMode::Transparent, -1},
        {1, 370.5f, 560.2f, PutMode::Transparent, -1}, {1, -3.5f, 598.4f, PutMode::Blend, 254},
        {1, 400.f, -80.f, PutMode::Blend, 1},     {1, 321.f, 7.f, PutMode::Blend, 255},
        {0, -31.f, -2.f, PutMode::Blend, 120},    {1, 100.49999f, 300.5f, PutMode::Blend, 120},
    };
    HeldLock lock;
    // Content with every byte value, mask pixels of both alphas and near misses.
    Image* pictures[2] = {makeImage(447, 632, 0), makeImage(94, 92, 0)};
    // A fixed seed gives the same pseudo-random content on every run; the two Images are filled
    // once and shared by both runs.
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    for (Image* image : pictures) {
        for (int r = 0; r < image->height(); ++r) {
            for (int c = 0; c < image->width(); ++c) {
                std::uint32_t v = next();
                // About one pixel in five becomes the mask colour while keeping its random alpha;
                // 0xFFFF01FF differs from the mask only by green 1.
                if (v % 5 == 0) v = (v & 0xFF000000u) | 0x00FF00FFu;
                if (v % 37 == 1) v = 0xFFFF01FFu;
                setImagePixel(image, c, r, v);
            }
        }
    }
    auto run = [&](const draw::Kernels& kernels) {
        for (int y = 0; y < screen->height; ++y) {
            // Each run first refills the Screen with the same pattern of position alone, so both
            // runs start from identical pixels, and the reported writes keep the first call from
            // counting as a repeat of the other run's last.
            for (int x = 0; x < screen->width; ++x) setPixel(x, y, static_cast<std::uint32_t>(x * 2654435761u ^ y));
        }
        for (const Call& call : calls) {
            EXPECT_EQ(draw::putImageWith(kernels, call.x, call.y, pictures[call.image], call.mode, call.opacity), 0);
        }
        // Returns a copy of the pixels, so the second run cannot change what the first returned.
        return screen->pixels;
    };
    const std::vector<std::uint8_t> expected = run(draw::kReferenceKernels);
    const std::vector<std::uint8_t> actual = run(*GetParam());
    // Compares byte by byte, so a failure names the first differing Screen byte.
    const auto mismatch = std::mismatch(expected.begin(), expected.end(), actual.begin());
    EXPECT_TRUE(mismatch.first == expected.end())
        << "first difference at Screen byte " << (mismatch.first - expected.begin());
}

// A build whose list of vector sets is empty instantiates nothing, and that is allowed.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(PutImageKernels);
// One instance per vector set, named after the set.
INSTANTIATE_TEST_SUITE_P(Draw, PutImageKernels, ::testing::ValuesIn(draw::vectorKernelSets()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace pizzadrop
