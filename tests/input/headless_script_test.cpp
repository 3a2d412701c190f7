// The headless platform's script as its reader takes it, without a window:
// every kind of line, the order of actions, and the lines it refuses, each
// named by its number.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "input/headless/script.h"

namespace pizzadrop {
namespace {

using Kind = ScriptAction::Kind;

// Comments after # and blank lines are skipped. Pointer lines are put in frame order, so the
// release at 41 lands after frame 40's three lines, which keep their written order. Key and close
// lines are ordered the same way in a list of their own.
TEST(HeadlessScript, ReadsEveryKindOfLineAndKeepsTheOrderWithinAFrame) {
    const std::string text =
        "# a comment, then a blank line\n"
        "\n"
        "41 release left   # after its press, though written first\n"
        "40 move 300 -5\n"
        "40 press left\n"
        "40 press x2\n"
        "50 leave\n"
        "60 key Escape\n"
        "55 key a\n"
        "55 close\n"
        "39-120 picture\n"
        "7 picture\n";
    Script script;
    std::string error;
    ASSERT_TRUE(parseScript(text, script, error)) << error;

    // Move, press, release and leave go to the pointer list, key and close go to keys, and picture
    // goes to pictures.
    ASSERT_EQ(script.pointer.size(), 5u);
    const std::vector<std::pair<std::uint64_t, Kind>> pointer = {
        {40, Kind::Move}, {40, Kind::Press}, {40, Kind::Press}, {41, Kind::Release}, {50, Kind::Leave}};
    for (std::size_t i = 0; i < pointer.size(); ++i) {
        EXPECT_EQ(script.pointer[i].frame, pointer[i].first) << i;
        EXPECT_EQ(script.pointer[i].kind, pointer[i].second) << i;
    }
    EXPECT_EQ(script.pointer[0].x, 300);
    EXPECT_EQ(script.pointer[0].y, -5);
    // left reads as button 1 and x2 as button 16, and a release carries its button too.
    EXPECT_EQ(script.pointer[1].button, 1);
    EXPECT_EQ(script.pointer[2].button, 16);
    EXPECT_EQ(script.pointer[3].button, 1);

    // The two frame-55 lines come before the frame-60 Escape although they are written after it,
    // and between themselves they keep their written order.
    ASSERT_EQ(script.keys.size(), 3u);
    EXPECT_EQ(script.keys[0].kind, Kind::Key);
    // A one-character key name gives Key::Other with that character. A named key gives its Key and
    // its control character, 27 for Escape.
    EXPECT_EQ(script.keys[0].key.key, Key::Other);
    EXPECT_EQ(script.keys[0].key.character, U'a');
    EXPECT_EQ(script.keys[1].kind, Kind::Close);
    EXPECT_EQ(script.keys[2].frame, 60u);
    EXPECT_EQ(script.keys[2].key.key, Key::Escape);
    EXPECT_EQ(script.keys[2].key.character, 27u);

    // Pictures are not sorted: 39-120 stays before 7, and a single frame has first equal to last.
    ASSERT_EQ(script.pictures.size(), 2u);
    EXPECT_EQ(script.pictures[0].first, 39u);
    EXPECT_EQ(script.pictures[0].last, 120u);
    EXPECT_EQ(script.pictures[1].first, 7u);
    EXPECT_EQ(script.pictures[1].last, 7u);
}

TEST(HeadlessScript, RefusesALineItCannotReadAndSaysWhichAndWhy) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"0 press left", "a frame from 1 on"},
        {"x press left", "a frame from 1 on"},
        {"20-10 picture", "a frame from 1 on"},
        {"10-20 press left", "only picture takes a range"},
        {"10 press", "press takes left"},
        {"10 release thumb", "release takes left"},
        {"10 move 3", "move takes x and y"},
        {"10 move 3 four", "move takes x and y"},
        {"10 leave now", "leave takes nothing more"},
        {"10 key Esc", "key takes a key's name"},
        {"10 key ab", "key takes a key's name"},
        {"10 picture 3", "picture takes nothing more"},
        {"10 jump", "move, leave, press"},
        {"10", "move, leave, press"},
    };
    for (const auto& c : cases) {
        Script script;
        std::string error;
        EXPECT_FALSE(parseScript(std::string("5 press left\n\n") + c.line + "\n", script, error)) << c.line;
        // rfind from position 0 returning 0 is a starts-with test.
        EXPECT_EQ(error.rfind("line 3: ", 0), 0u) << c.line << ": " << error;
        EXPECT_NE(error.find(c.why), std::string::npos) << c.line << ": " << error;
    }
}

}  // namespace
}  // namespace pizzadrop
