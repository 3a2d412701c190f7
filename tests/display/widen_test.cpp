// The widening loops against the plain reference: every factor with a vector
// loop and one past them, every line length that leaves a different tail of
// both vector widths and the Screen's own, at every alignment of source and
// target, and not one pixel written outside the widened line. Then a line's
// blocks: factor rows, each the reference's widened line, and nothing
// written between the rows or around them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "display/widen.h"
#include "display/widen_kernels.h"

namespace pizzadrop::display {
namespace {

constexpr int kFactors[] = {1, 2, 3, 4, 5};  // 5: a factor with no vector loop
constexpr int kScreenWidth = 415;             // 51 AVX2 steps and 7 pixels over
constexpr int kMaxShortLength = 40;           // five AVX2 steps, every tail of 4 and 8
constexpr int kAlignments = 8;                // pixel offsets: every place in a 32-byte line
constexpr std::uint32_t kGuard = 0xA5A5A5A5u;

std::vector<int> lineLengths() {
    std::vector<int> lengths;
    for (int n = 0; n <= kMaxShortLength; ++n) lengths.push_back(n);
    lengths.push_back(kScreenWidth);
    return lengths;
}

// A different word at each place, so that a pixel taken from its neighbour shows.
std::vector<std::uint32_t> sourceLine(int offset, int width) {
    std::vector<std::uint32_t> line(static_cast<std::size_t>(offset + width + kAlignments), kGuard);
    for (int i = 0; i < width; ++i)
        line[static_cast<std::size_t>(offset + i)] = 0x01000193u * static_cast<std::uint32_t>(i + 1) ^ 0xFF00FF00u;
    return line;
}

// The widened line at a target offset, with guards on both sides.
using WidenLine = std::function<void(const std::uint32_t*, int, int, std::uint32_t*)>;

std::vector<std::uint32_t> widened(const WidenLine& widen, const std::vector<std::uint32_t>& source, int sourceOffset,
                                   int width, int factor, int targetOffset) {
    std::vector<std::uint32_t> target(static_cast<std::size_t>(targetOffset + width * factor + kAlignments), kGuard);
    widen(source.data() + sourceOffset, width, factor, target.data() + targetOffset);
    return target;
}

std::string hex(std::uint32_t v) {
    std::ostringstream text;
    text << "0x" << std::hex << v;
    return text.str();
}

::testing::AssertionResult sameAsReference(const WidenLine& widen) {
    for (const int factor : kFactors) {
        for (const int width : lineLengths()) {
            for (int sourceOffset = 0; sourceOffset < kAlignments; ++sourceOffset) {
                const std::vector<std::uint32_t> source = sourceLine(sourceOffset, width);
                for (int targetOffset = 0; targetOffset < kAlignments; ++targetOffset) {
                    const auto expected =
                        widened(widenLineReference, source, sourceOffset, width, factor, targetOffset);
                    const auto actual = widened(widen, source, sourceOffset, width, factor, targetOffset);
                    for (std::size_t i = 0; i < expected.size(); ++i) {
                        if (expected[i] == actual[i]) continue;
                        return ::testing::AssertionFailure()
                               << "factor " << factor << ", width " << width << ", source offset " << sourceOffset
                               << ", target offset " << targetOffset << ": word " << i << " is " << hex(actual[i])
                               << ", the reference's " << hex(expected[i]);
                    }
                }
            }
        }
    }
    return ::testing::AssertionSuccess();
}

TEST(Widen, ReferenceRepeatsEachPixelFactorTimes) {
    const std::uint32_t source[] = {0xFF000001u, 0xFF000002u, 0xFF000003u};
    std::uint32_t target[10];
    std::fill(std::begin(target), std::end(target), kGuard);
    widenLineReference(source, 3, 3, target);
    EXPECT_EQ(std::vector<std::uint32_t>(target, target + 10),
              (std::vector<std::uint32_t>{0xFF000001u, 0xFF000001u, 0xFF000001u, 0xFF000002u, 0xFF000002u,
                                          0xFF000002u, 0xFF000003u, 0xFF000003u, 0xFF000003u, kGuard}));
}

TEST(Widen, TheChosenLoopMatchesTheReference) { EXPECT_TRUE(sameAsReference(widenLine)); }

// widenBlock's rows, pitchWords apart, in a buffer with guards before the
// first row, after the last and between the rows: factor copies of the
// reference's line, and every other word a guard still.
::testing::AssertionResult blocksAsReference(int factor, int width, int sourceOffset, int targetOffset,
                                             int pitchWords) {
    const std::vector<std::uint32_t> source = sourceLine(sourceOffset, width);
    const auto line = static_cast<std::size_t>(width * factor);
    std::vector<std::uint32_t> expected(static_cast<std::size_t>(targetOffset + pitchWords * factor + kAlignments),
                                        kGuard);
    for (int row = 0; row < factor; ++row)
        widenLineReference(source.data() + sourceOffset, width, factor,
                           expected.data() + targetOffset + static_cast<std::ptrdiff_t>(row) * pitchWords);
    std::vector<std::uint32_t> actual(expected.size(), kGuard);
    widenBlock(source.data() + sourceOffset, width, factor, actual.data() + targetOffset,
               static_cast<std::ptrdiff_t>(pitchWords) * 4);
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        return ::testing::AssertionFailure() << "factor " << factor << ", width " << width << ", line of " << line
                                             << " words in rows " << pitchWords << " apart, source offset "
                                             << sourceOffset << ", target offset " << targetOffset << ": word " << i
                                             << " is " << hex(actual[i]) << ", the reference's " << hex(expected[i]);
    }
    return ::testing::AssertionSuccess();
}

// Rows exactly a line apart, as the window buffers have them, and rows with
// room between them, as a surface whose pitch is rounded up.
TEST(WidenBlock, RowsAreTheReferenceLineFactorTimes) {
    constexpr int kPadding[] = {0, 3};
    for (const int factor : kFactors)
        for (const int width : lineLengths())
            for (const int padding : kPadding)
                for (int sourceOffset = 0; sourceOffset < kAlignments; sourceOffset += 3)
                    for (int targetOffset = 0; targetOffset < kAlignments; targetOffset += 3)
                        ASSERT_TRUE(blocksAsReference(factor, width, sourceOffset, targetOffset,
                                                      width * factor + padding));
}

TEST(WidenBlock, AFactorTwoBlockOfThreePixels) {
    const std::uint32_t source[] = {0xFF000001u, 0xFF000002u, 0xFF000003u};
    std::uint32_t target[14];
    std::fill(std::begin(target), std::end(target), kGuard);
    widenBlock(source, 3, 2, target, 7 * 4);  // one guard word after each row
    const std::vector<std::uint32_t> row = {0xFF000001u, 0xFF000001u, 0xFF000002u, 0xFF000002u,
                                            0xFF000003u, 0xFF000003u, kGuard};
    std::vector<std::uint32_t> expected = row;
    expected.insert(expected.end(), row.begin(), row.end());
    EXPECT_EQ(std::vector<std::uint32_t>(target, target + 14), expected);
}

class VectorWiden : public ::testing::TestWithParam<const WidenKernels*> {
protected:
    void SetUp() override {
        if (!GetParam()->runsHere()) GTEST_SKIP() << "this processor lacks " << GetParam()->name;
    }
};

TEST_P(VectorWiden, MatchesTheReference) {
    const WidenKernels& set = *GetParam();
    EXPECT_TRUE(sameAsReference([&set](const std::uint32_t* source, int width, int factor, std::uint32_t* target) {
        widenLineWith(set, source, width, factor, target);
    }));
}

// A build with the reference alone has no vector set to hold to it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorWiden);
INSTANTIATE_TEST_SUITE_P(Display, VectorWiden, ::testing::ValuesIn(vectorWidenSets()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace pizzadrop::display
