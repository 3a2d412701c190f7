// The whole program on the headless platform: no display, no window
// manager. Its script clicks and types, keyed to the scene's frames, and the
// frames it writes are read back with ImageMagick, so every frame named is
// held to the exact picture: the fade from black to rest, a pizza's fall line
// by line, the shake when it leaves, a table as full as clicks can make it,
// and the end with Escape. What each frame must show is worked out here from
// ImageMagick's reading of the pictures and the drawing rules
// (pictures.h), never from the program's own reader.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "pictures.h"
#include "process.h"

namespace pizzadrop::e2e {
namespace {

namespace fs = std::filesystem;

const fs::path kData = PIZZADROP_DATA_DIR;

// Frames at 18 ms and more each: a run of a few hundred takes seconds, more
// under a sanitizer on a busy machine.
constexpr std::chrono::milliseconds kRunPatience{120000};

std::string frameName(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.ppm", frame);
    return name;
}

// A pizza by the scene's rules: its corner and speed; the frame moves it
// unless a removal ahead of it ends the move first.
struct Pizza {
    int x = 0;
    double y = 0;
    double vy = 0;
};

class HeadlessTest : public testing::Test {
protected:
    static void SetUpTestSuite() {
        background = decodePicture((kData / "background.bmp").string());
        sprite = decodePicture((kData / "pizza.bmp").string());
    }

    void SetUp() override {
        ASSERT_EQ(background.width, kClientWidth + 2 * kRestOffset) << "ImageMagick did not decode background.bmp";
        ASSERT_EQ(sprite.width, 2 * kPizzaHalfWidth) << "ImageMagick did not decode pizza.bmp";
        ASSERT_FALSE(workDir.path().empty());
        frames = fs::path(workDir.path()) / "frames";
        fs::create_directory(frames);
        std::error_code error;
        for (const char* name : {"background.bmp", "pizza.bmp"})
            ASSERT_TRUE(fs::copy_file(kData / name, fs::path(workDir.path()) / name, error)) << error.message();
    }

    // Runs the program with the script to its end; its exit code.
    std::optional<int> run(const std::string& script) {
        const fs::path file = fs::path(workDir.path()) / "script";
        std::ofstream(file) << script;
        setenv("PIZZADROP_HEADLESS_SCRIPT", file.c_str(), 1);
        setenv("PIZZADROP_HEADLESS_FRAMES", frames.c_str(), 1);
        if (!program.start(programCommand(programUnderTest()), workDir.path(), std::nullopt)) return std::nullopt;
        return program.waitExit(kRunPatience);
    }

    Picture frame(int n) { return decodePicture((frames / frameName(n)).string()); }
    // Frames first to last, by number, in one run of ImageMagick.
    std::map<int, Picture> framesFrom(int first, int last) {
        std::vector<std::string> paths;
        for (int n = first; n <= last; ++n) paths.push_back((frames / frameName(n)).string());
        std::vector<Picture> pictures = decodePictures(paths);
        std::map<int, Picture> byNumber;
        for (std::size_t i = 0; i < pictures.size(); ++i) byNumber[first + static_cast<int>(i)] = std::move(pictures[i]);
        return byNumber;
    }
    bool written(int n) { return fs::exists(frames / frameName(n)); }

    static inline Picture background;
    static inline Picture sprite;
    TempDir workDir;
    fs::path frames;
    Process program;
};

Picture black() {
    return {kClientWidth, kClientHeight,
            std::vector<std::uint32_t>(static_cast<std::size_t>(kClientWidth) * kClientHeight, 0)};
}

Picture atRest(const Picture& shown, const Picture& background) {
    return blendedOver(shown, background, -kRestOffset, -kRestOffset);
}

TEST_F(HeadlessTest, FromBlackTheBackgroundIsBlendedUpFrameByFrameToItsFixedPoint) {
    ASSERT_EQ(run("1-20 picture\n40 picture\n40 key Escape\n"), 0) << program.standardError();
    std::map<int, Picture> shown = framesFrom(1, 20);
    ASSERT_EQ(shown.size(), 20u) << "frames 1 to 20 not written as pictures of one size";
    Picture expected = black();
    for (int n = 1; n <= 20; ++n) {
        expected = atRest(expected, background);
        ASSERT_EQ(difference(shown[n], expected), "") << "frame " << n;
    }
    const Picture rest = restingPicture(background);
    EXPECT_EQ(difference(expected, rest), "") << "not yet at rest after 20 frames";
    EXPECT_EQ(difference(frame(40), rest), "");
    // The last frame shown, written at the end, is the last frame drawn.
    EXPECT_EQ(difference(decodePicture((frames / "last.ppm").string()), rest), "");
}

// The pizza dropped at frame 40 is drawn in that frame, 0.2 below where it
// starts; in the k-th frame of its life it stands k(k + 1)/10 lower, rounded
// to the nearest line (the fractions are .0, .2 or .6). It leaves in the frame
// whose move takes its centre past the bottom edge, and that frame's
// background is pushed off its place at rest by the shake; the shake then
// dies down, each frame's background one whole offset within its radius.
TEST_F(HeadlessTest, AClickDropsTheExactPizzaThatFallsFrameByFrameAndShakesTheTableWhenItLeaves) {
    constexpr int kClickFrame = 40;
    constexpr int kX = 300;
    constexpr int kY = 60;
    const int left = kX - kPizzaHalfWidth;
    const int top = kY - kPizzaHalfHeight;
    int leaves = kClickFrame;
    for (int k = 1; top + (k * (k + 1)) / 10.0 + kPizzaHalfHeight <= kClientHeight; ++k) leaves = kClickFrame + k;
    const int shaken = 4;
    std::ostringstream script;
    // The pointer comes in a frame ahead: a press seen with the pointer's
    // first sighting drops nothing.
    script << kClickFrame - 1 << " move " << kX << " " << kY << "\n"
           << kClickFrame << " press left\n"
           << kClickFrame + 1 << " release left\n"
           << kClickFrame - 1 << "-" << leaves + shaken << " picture\n"
           << leaves + shaken << " key Escape\n";
    ASSERT_EQ(run(script.str()), 0) << program.standardError();
    std::map<int, Picture> shown = framesFrom(kClickFrame - 1, leaves + shaken);
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(leaves + shaken - kClickFrame + 2))
        << "the frames were not written as pictures of one size";

    Picture expected = restingPicture(background);
    ASSERT_EQ(difference(shown[kClickFrame - 1], expected), "") << "not at rest before the click";
    for (int n = kClickFrame; n < leaves; ++n) {
        const int k = n - kClickFrame + 1;
        expected = atRest(expected, background);
        drawSprite(expected, sprite, left, top + (k * (k + 1) + 5) / 10);
        ASSERT_EQ(difference(shown[n], expected), "") << "frame " << n << ", the pizza's frame " << k;
    }

    // The shake: radius 5 in the frame the pizza leaves, 5 × 0.95 each frame
    // after; the direction follows the clock, so any whole offset within the
    // radius will do, but one of them must give the frame exactly.
    double radius = 5.0;
    for (int n = leaves; n <= leaves + shaken; ++n, radius *= 0.95) {
        const int reach = static_cast<int>(std::ceil(radius));
        std::optional<Picture> match;
        bool moved = false;
        for (int dy = -reach; dy <= reach && !match; ++dy) {
            for (int dx = -reach; dx <= reach && !match; ++dx) {
                Picture candidate = blendedOver(expected, background, dx - kRestOffset, dy - kRestOffset);
                if (candidate.pixels != shown[n].pixels) continue;
                match = std::move(candidate);
                moved = dx != 0 || dy != 0;
            }
        }
        ASSERT_TRUE(match) << "frame " << n << " is no blend of the background within " << reach
                           << " pixels of its place at rest";
        if (n == leaves) {
            EXPECT_TRUE(moved) << "the table did not shake";
        }
        expected = *match;
    }
}

// Each press needs a frame without a button before it, so clicks drop a
// pizza every other frame at most. Dropped from the top row, 128 of them in
// a row fill the table as far as the rules let them: a removal ends the
// frame's move for every pizza after it, so they fall slower as they crowd.
// At the fullest frame every live pizza shows, wherever no newer one covers
// it, exactly at the place the rules give it.
TEST_F(HeadlessTest, OneHundredAndTwentyEightPizzasDroppedAsFastAsClicksCanShowEveryOneInItsPlace) {
    constexpr int kFirstClick = 20;
    constexpr int kPizzas = 128;
    const auto pointerX = [](int i) { return (i * 53) % kClientWidth; };

    // The rules, played frame by frame, give the fullest frame and the last.
    std::vector<Pizza> live;
    std::vector<Pizza> fullest;
    int fullestFrame = 0;
    int frameNumber = kFirstClick;
    for (int created = 0; created < kPizzas || !live.empty(); ++frameNumber) {
        const bool pressed = (frameNumber - kFirstClick) % 2 == 0 && created < kPizzas;
        if (pressed) live.push_back({pointerX(created++) - kPizzaHalfWidth, -kPizzaHalfHeight, 0.0});
        for (std::size_t i = 0; i < live.size(); ++i) {
            live[i].vy += 0.2;
            live[i].y += live[i].vy;
            if (live[i].y + kPizzaHalfHeight > kClientHeight) {
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
        if (live.size() > fullest.size()) {
            fullest = live;
            fullestFrame = frameNumber;
        }
    }
    const int lastFrame = frameNumber + 120;  // and the shake long over

    std::ostringstream script;
    for (int i = 0; i < kPizzas; ++i) {
        const int at = kFirstClick + 2 * i;
        script << at - 1 << " move " << pointerX(i) << " 0\n"
               << at << " press left\n"
               << at + 1 << " release left\n";
    }
    script << fullestFrame << " picture\n" << lastFrame << " key Escape\n";
    ASSERT_EQ(run(script.str()), 0) << program.standardError();
    RecordProperty("pizzas_at_once", static_cast<int>(fullest.size()));

    // Which pizza shows at each pixel: the newest whose sprite is not
    // magenta there.
    std::vector<int> owner(static_cast<std::size_t>(kClientWidth) * kClientHeight, -1);
    for (std::size_t i = 0; i < fullest.size(); ++i) {
        const int px = fullest[i].x;
        const int py = static_cast<int>(std::lround(fullest[i].y));
        for (int y = 0; y < sprite.height; ++y) {
            for (int x = 0; x < sprite.width; ++x) {
                if (px + x < 0 || py + y < 0 || px + x >= kClientWidth || py + y >= kClientHeight) continue;
                if (sprite.at(x, y) == kMagenta) continue;
                owner[static_cast<std::size_t>(py + y) * kClientWidth + static_cast<std::size_t>(px + x)] =
                    static_cast<int>(i);
            }
        }
    }
    const Picture shown = frame(fullestFrame);
    ASSERT_FALSE(shown.empty()) << "frame " << fullestFrame << " not written";
    std::vector<long> wrong(fullest.size(), 0);
    std::vector<long> seen(fullest.size(), 0);
    for (int y = 0; y < kClientHeight; ++y) {
        for (int x = 0; x < kClientWidth; ++x) {
            const int i = owner[static_cast<std::size_t>(y) * kClientWidth + static_cast<std::size_t>(x)];
            if (i < 0) continue;
            const Pizza& p = fullest[static_cast<std::size_t>(i)];
            ++seen[static_cast<std::size_t>(i)];
            if (shown.at(x, y) != sprite.at(x - p.x, y - static_cast<int>(std::lround(p.y))))
                ++wrong[static_cast<std::size_t>(i)];
        }
    }
    for (std::size_t i = 0; i < fullest.size(); ++i)
        EXPECT_EQ(wrong[i], 0) << "pizza " << i + 1 << " of " << fullest.size() << " at (" << fullest[i].x << ", "
                               << fullest[i].y << "), " << seen[i] << " of its pixels in sight";

    // All gone and the shake over: the table is at rest again.
    EXPECT_EQ(unsettled(decodePicture((frames / "last.ppm").string()), {0, 0, kClientWidth, kClientHeight},
                        background),
              "");
}

// Escape ends the program with 0 after the frame that reads it; keys that
// wait ahead of it delay it a frame each, and the close request ends
// nothing.
TEST_F(HeadlessTest, EscapeEndsTheProgramWithZeroAfterTheFrameThatReadsIt) {
    struct Case {
        const char* keys;
        int lastFrame;
    };
    const Case cases[] = {
        {"30 key Escape\n", 30},
        {"30 key a\n30 key Escape\n", 31},
        {"30 key F1\n30 key Enter\n30 key Escape\n", 32},  // F1 posts one code, Enter one
        {"20 close\n30 key Escape\n", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        fs::remove_all(frames);
        fs::create_directory(frames);
        ASSERT_EQ(run(std::string("25-40 picture\n") + c.keys), 0) << program.standardError();
        EXPECT_TRUE(written(c.lastFrame));
        EXPECT_FALSE(written(c.lastFrame + 1));
    }
}

TEST_F(HeadlessTest, AScriptThatCannotBeReadEndsTheProgramWithOneAndSaysWhere) {
    ASSERT_EQ(run("10 press left\n11 jump\n"), 1);
    EXPECT_NE(program.standardError().find("line 2"), std::string::npos) << program.standardError();
}

}  // namespace
}  // namespace pizzadrop::e2e
