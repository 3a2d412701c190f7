// The blend that is not repeated: a blend that changed no pixel, asked again
// with the same inputs onto the Screen it left, is skipped. Every input that
// differs, and every write in between, must make it run, and the Screen
// must come out as with the skips off.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "display/display.h"
#include "draw/blend_kernels.h"
#include "draw/draw.h"
#include "image/image.h"

namespace pizzadrop {
namespace {

constexpr int kWidth = 40;  // the Image: small, so that the fixed point comes fast
constexpr int kHeight = 30;
constexpr float kX = 100.2f;
constexpr float kY = 200.4f;
constexpr int kOpacity = 120;
constexpr int kMaxRounds = 300;  // a blend at weight 121/256 settles well within this

// The reference loops, counting how often each runs.
int blendRuns = 0;
int transparentRuns = 0;
const draw::Kernels kCounting{
    "counting",
    [](const draw::Block& b, int opacity, bool tellChanges) {
        ++blendRuns;
        return draw::kReferenceKernels.blend(b, opacity, tellChanges);
    },
    [](const draw::Block& b) {
        ++transparentRuns;
        draw::kReferenceKernels.transparent(b);
    },
    [] { return true; },
};

std::uint32_t nextValue(std::uint32_t& seed) { return seed = seed * 1664525u + 1013904223u; }

// Varied pixels, about one in six the mask colour.
void fillImage(Image* image, std::uint32_t seed) {
    for (int r = 0; r < image->height(); ++r) {
        for (int c = 0; c < image->width(); ++c) {
            std::uint32_t v = nextValue(seed);
            if (v % 6 == 0) v = 0x00FF00FFu | (v & 0xFF000000u);
            std::memcpy(image->pixels() + r * image->pitch() + c * 4, &v, 4);
        }
    }
    imageWritten(image);
}

// A raw file that carries the Image's block with other pixels, for loadImage.
std::string rawFileWithOtherPixels(const Image* image) {
    std::vector<std::uint8_t> block(image->block, image->block + image->blockSize);
    for (std::size_t i = kImageHeaderBytes; i < block.size(); i += 4) block[i] ^= 0x3C;  // blue bytes
    // Named after the test too: under node every process has the same id,
    // and tests that run side by side must not share the file.
    const std::string path = ::testing::TempDir() + "repeat_blend_" +
                             ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
                             std::to_string(::getpid()) + ".raw";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const std::uint32_t length = static_cast<std::uint32_t>(block.size());
    const std::uint8_t prologue[5] = {0xFE, static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                      static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    std::fwrite(prologue, 1, sizeof prologue, file);
    std::fwrite(block.data(), 1, block.size(), file);
    std::fclose(file);
    return path;
}

struct Session {
    Image* image = nullptr;  // the one that was blended until it changed nothing
    Image* other = nullptr;  // other pixels, same size
    std::string rawPath;
};

void writePixelDirectly(int x, int y, std::uint32_t v) {
    Screen* screen = openedScreen();
    std::memcpy(screen->pixels.data() + y * screen->pitch + x * 4, &v, 4);
}

// One row: what happens after the blend has settled, the call that follows,
// and whether its blend or transparent loop must run.
struct Case {
    const char* name;
    void (*between)(Session& s);
    bool otherImage;
    float x;
    float y;
    PutMode mode;
    int opacity;
    bool blendRuns;
    bool transparentRuns;
};

void nothing(Session&) {}
void loadOtherPixels(Session& s) { ASSERT_EQ(loadImage(s.rawPath.c_str(), s.image), LoadResult::Ok); }
void transparentDraw(Session& s) { putImage(kX + 5, kY + 3, s.other, PutMode::Transparent, -1); }
void blendOfAnother(Session& s) { putImage(kX - 7, kY, s.other, PutMode::Blend, 40); }
void markedWrite(Session&) {
    writePixelDirectly(110, 205, 0x00123456u);
    markScreenLines(205, 1);
}
void reportedWrite(Session&) {
    writePixelDirectly(110, 205, 0x00123456u);
    screenWritten();
}
void unlockMarksOnly(Session&) {
    lockScreen();
    unlockScreen(-1, -1);  // as the frame ends: marks, but writes nothing
}
void newScreen(Session&) { ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError(); }
void skipsOff(Session&) { setWorkSkips(false); }

const Case kCases[] = {
    {"the same blend again", nothing, false, kX, kY, PutMode::Blend, kOpacity, false, false},
    {"a position that rounds the same", nothing, false, kX + 0.29f, kY - 0.39f, PutMode::Blend, kOpacity, false, false},
    {"only the frame's marks between", unlockMarksOnly, false, kX, kY, PutMode::Blend, kOpacity, false, false},
    {"another Image", nothing, true, kX, kY, PutMode::Blend, kOpacity, true, false},
    {"the same Image after a load", loadOtherPixels, false, kX, kY, PutMode::Blend, kOpacity, true, false},
    {"another x", nothing, false, kX + 1, kY, PutMode::Blend, kOpacity, true, false},
    {"another y", nothing, false, kX, kY - 1, PutMode::Blend, kOpacity, true, false},
    {"another opacity", nothing, false, kX, kY, PutMode::Blend, kOpacity + 80, true, false},
    {"the other mode", nothing, false, kX, kY, PutMode::Transparent, -1, false, true},
    {"a transparent draw between", transparentDraw, false, kX, kY, PutMode::Blend, kOpacity, true, false},
    {"a blend of another Image between", blendOfAnother, false, kX, kY, PutMode::Blend, kOpacity, true, false},
    {"a direct write with a mark between", markedWrite, false, kX, kY, PutMode::Blend, kOpacity, true, false},
    {"a direct write reported between", reportedWrite, false, kX, kY, PutMode::Blend, kOpacity, true, false},
    {"a new Screen: its first frame", newScreen, false, kX, kY, PutMode::Blend, kOpacity, true, false},
    {"skips switched off", skipsOff, false, kX, kY, PutMode::Blend, kOpacity, true, false},
};

class RepeatBlend : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError(); }
    void TearDown() override {
        setWorkSkips(true);
        closeScreen();
        for (Image* image : made) destroyImage(image);
    }

    // The whole session from a fresh Screen: the blend repeated until a
    // round changes nothing, then the case. The Screen's pixels at the end.
    std::vector<std::uint8_t> run(const Case& c, bool skips) {
        EXPECT_EQ(openScreen(415, 600, 32, 0, 0, 0), 0) << screenError();
        setWorkSkips(skips);
        Session s;
        s.image = make(0x2468u);
        s.other = make(0x1357u);
        s.rawPath = rawFileWithOtherPixels(s.image);
        lockScreen();
        std::uint32_t seed = 99;
        for (int y = 190; y < 240; ++y)
            for (int x = 90; x < 150; ++x) writePixelDirectly(x, y, nextValue(seed));
        screenWritten();
        int rounds = 0;
        for (;;) {
            const std::vector<std::uint8_t> before = openedScreen()->pixels;
            EXPECT_EQ(draw::putImageWith(kCounting, kX, kY, s.image, PutMode::Blend, kOpacity), 0);
            if (openedScreen()->pixels == before) break;
            if (++rounds == kMaxRounds) {
                ADD_FAILURE() << "the blend never settled";
                break;
            }
        }
        c.between(s);
        blendRuns = 0;
        transparentRuns = 0;
        EXPECT_EQ(draw::putImageWith(kCounting, c.x, c.y, c.otherImage ? s.other : s.image, c.mode, c.opacity), 0);
        std::vector<std::uint8_t> pixels = openedScreen()->pixels;
        unlockScreen(1, 0);
        setWorkSkips(true);
        return pixels;
    }

    Image* make(std::uint32_t seed) {
        Image* image = createImage(kWidth, kHeight);
        fillImage(image, seed);
        made.push_back(image);
        return image;
    }

    std::vector<Image*> made;
};

TEST_F(RepeatBlend, RunsForEveryInputThatDiffersAndGivesTheScreenOfThePlainPath) {
    for (const Case& c : kCases) {
        const std::vector<std::uint8_t> plain = run(c, false);
        EXPECT_EQ(blendRuns, c.mode == PutMode::Blend ? 1 : 0) << c.name << ", skips off";
        const std::vector<std::uint8_t> skipping = run(c, true);
        EXPECT_EQ(blendRuns, c.blendRuns ? 1 : 0) << c.name;
        EXPECT_EQ(transparentRuns, c.transparentRuns ? 1 : 0) << c.name;
        EXPECT_TRUE(skipping == plain) << c.name << ": the Screen differs from the plain path's";
    }
}

// The cases that run must change the Screen when they run, or the table
// would prove nothing about them: each differs from the settled Screen. (With
// the skips off, the very blend that would be skipped runs and changes
// nothing.)
TEST_F(RepeatBlend, EveryCaseThatMustRunChangesTheScreen) {
    const std::vector<std::uint8_t> settled = run(kCases[0], true);
    for (const Case& c : kCases) {
        if ((!c.blendRuns && !c.transparentRuns) || c.between == skipsOff) continue;
        EXPECT_FALSE(run(c, false) == settled) << c.name;
    }
}

}  // namespace
}  // namespace pizzadrop
