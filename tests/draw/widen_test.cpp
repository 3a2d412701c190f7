// The widening loops against the plain reference: every factor with a vector
// loop and one past them, every line length that leaves a different tail of
// both vector widths and the Screen's own, at every alignment of source and
// target, and not one pixel written outside the widened line.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "draw/widen.h"
#include "draw/widen_kernels.h"

namespace pizzadrop::draw {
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
std::vector<std::uint32_t> widened(WidenLineFn widen, const std::vector<std::uint32_t>& source, int sourceOffset,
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

::testing::AssertionResult sameAsReference(WidenLineFn widen) {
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

class VectorWiden : public ::testing::TestWithParam<const WidenKernels*> {
protected:
    void SetUp() override {
        if (!GetParam()->runsHere()) GTEST_SKIP() << "this processor lacks " << GetParam()->name;
    }
};

TEST_P(VectorWiden, MatchesTheReference) { EXPECT_TRUE(sameAsReference(GetParam()->widen)); }

// A build with the reference alone has no vector set to hold to it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorWiden);
INSTANTIATE_TEST_SUITE_P(Draw, VectorWiden, ::testing::ValuesIn(vectorWidenSets()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace pizzadrop::draw
