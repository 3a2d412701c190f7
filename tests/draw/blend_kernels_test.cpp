// The vector pixel loops against the scalar reference: every (source byte,
// Screen byte) pair in every byte position, at the opacities that matter, at
// every row length that leaves a different tail, with mask pixels mixed in.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "draw/blend_kernels.h"

namespace pizzadrop::draw {
namespace {

constexpr int kPairs = 256 * 256;
// 126, 127 and 128 are the weights 127, 128 and 129 on either side of the
// AVX2 loops' change of method.
constexpr int kOpacities[] = {0, 1, 120, 126, 127, 128, 254, 255};
constexpr int kMaxRowLength = 40;     // five AVX2 steps, every tail of both vector widths
constexpr std::uint8_t kGuard = 0xA5;  // the padding after each row must keep it

struct Pixels {
    std::vector<std::uint8_t> src;
    std::vector<std::uint8_t> dst;
    std::ptrdiff_t srcPitch;
    std::ptrdiff_t dstPitch;
    int width;
    int height;
};

std::uint32_t sourcePixel(const Pixels& p, int k) {
    std::uint32_t v;
    std::memcpy(&v, p.src.data() + (k / p.width) * p.srcPitch + (k % p.width) * 4, 4);
    return v;
}

// Rows of `width` pixels; pixel k carries pair k mod 65536 in its blue byte
// and the same pairs shifted along in the other bytes, so each byte position
// sees all of them. The pitches leave odd padding so that rows start at every
// alignment, down to the byte. With masks, every seventh pixel becomes the mask colour with
// varying alpha and a few more are near misses that must be drawn.
Pixels pairRows(int width, bool withMasks) {
    Pixels p{{}, {}, width * 4 + 13, width * 4 + 21, width, (kPairs + width - 1) / width};
    p.src.assign(static_cast<std::size_t>(p.srcPitch * p.height), kGuard);
    p.dst.assign(static_cast<std::size_t>(p.dstPitch * p.height), kGuard);
    for (int k = 0; k < width * p.height; ++k) {
        std::uint8_t* s = p.src.data() + (k / width) * p.srcPitch + (k % width) * 4;
        std::uint8_t* d = p.dst.data() + (k / width) * p.dstPitch + (k % width) * 4;
        for (int b = 0; b < 4; ++b) {
            const int pair = (k + b * 0x3D09) % kPairs;
            s[b] = static_cast<std::uint8_t>(pair >> 8);
            d[b] = static_cast<std::uint8_t>(pair & 0xFF);
        }
        if (!withMasks) continue;
        std::uint32_t v = 0;
        if (k % 7 == 3) v = 0x00FF00FFu | static_cast<std::uint32_t>(k & 0xFF) << 24;
        if (k % 53 == 5) v = 0xFFFF00FEu;  // blue 254: not the mask colour
        if (k % 59 == 7) v = 0x00FF01FFu;  // green 1: not the mask colour
        if (v != 0) std::memcpy(s, &v, 4);
    }
    return p;
}

Block blockOf(Pixels& p, std::vector<std::uint8_t>& dst) {
    return Block{dst.data(), p.dstPitch, p.src.data(), p.srcPitch, p.width, p.height};
}

// Where two Screen buffers first differ, with the source pixel that made it.
::testing::AssertionResult sameBytes(const Pixels& p, const std::vector<std::uint8_t>& expected,
                                     const std::vector<std::uint8_t>& actual) {
    for (std::size_t i = 0; i < expected.size(); ++i) {
        if (expected[i] == actual[i]) continue;
        const int row = static_cast<int>(static_cast<std::ptrdiff_t>(i) / p.dstPitch);
        const int column = static_cast<int>(static_cast<std::ptrdiff_t>(i) % p.dstPitch / 4);
        auto failure = ::testing::AssertionFailure()
                       << "byte " << i % 4 << " of pixel (" << column << ", " << row << "): reference "
                       << int(expected[i]) << ", vector " << int(actual[i]);
        if (column < p.width) failure << ", source pixel 0x" << std::hex << sourcePixel(p, row * p.width + column);
        return failure;
    }
    return ::testing::AssertionSuccess();
}

class VectorKernels : public ::testing::TestWithParam<const Kernels*> {
protected:
    void SetUp() override {
        if (!GetParam()->runsHere()) GTEST_SKIP() << "this processor lacks " << GetParam()->name;
    }
};

TEST_P(VectorKernels, BlendMatchesReferenceForEveryPairAndRowLength) {
    for (const bool withMasks : {false, true}) {
        for (int width = 1; width <= kMaxRowLength; ++width) {
            Pixels p = pairRows(width, withMasks);
            for (const int opacity : kOpacities) {
                std::vector<std::uint8_t> expected = p.dst;
                std::vector<std::uint8_t> actual = p.dst;
                const bool referenceChanged = kReferenceKernels.blend(blockOf(p, expected), opacity, true);
                const bool changed = GetParam()->blend(blockOf(p, actual), opacity, true);
                ASSERT_TRUE(sameBytes(p, expected, actual))
                    << "row length " << width << ", opacity " << opacity << (withMasks ? ", masks" : "");
                ASSERT_EQ(referenceChanged, expected != p.dst) << "row length " << width << ", opacity " << opacity;
                ASSERT_EQ(changed, referenceChanged) << "row length " << width << ", opacity " << opacity;
                // Not asked to tell, the same bytes, and "changed" whatever happened.
                std::vector<std::uint8_t> untold = p.dst;
                ASSERT_TRUE(GetParam()->blend(blockOf(p, untold), opacity, false));
                ASSERT_TRUE(sameBytes(p, expected, untold))
                    << "not telling, row length " << width << ", opacity " << opacity << (withMasks ? ", masks" : "");
            }
        }
    }
}

// Every weight, at one row length that leaves a tail for every step width.
TEST_P(VectorKernels, BlendMatchesReferenceAtEveryOpacity) {
    constexpr int kRowLength = 19;
    for (const bool withMasks : {false, true}) {
        Pixels p = pairRows(kRowLength, withMasks);
        for (int opacity = 0; opacity <= 255; ++opacity) {
            std::vector<std::uint8_t> expected = p.dst;
            std::vector<std::uint8_t> actual = p.dst;
            const bool referenceChanged = kReferenceKernels.blend(blockOf(p, expected), opacity, true);
            const bool changed = GetParam()->blend(blockOf(p, actual), opacity, true);
            ASSERT_TRUE(sameBytes(p, expected, actual)) << "opacity " << opacity << (withMasks ? ", masks" : "");
            ASSERT_EQ(changed, referenceChanged) << "opacity " << opacity;
            std::vector<std::uint8_t> untold = p.dst;
            ASSERT_TRUE(GetParam()->blend(blockOf(p, untold), opacity, false));
            ASSERT_TRUE(sameBytes(p, expected, untold)) << "not telling, opacity " << opacity;
        }
    }
}

// Small rows of varied pixels, every seventh source pixel the mask colour,
// with the same odd pitches as pairRows.
Pixels mixedRows(int width, int height, std::uint32_t& seed) {
    Pixels p{{}, {}, width * 4 + 13, width * 4 + 21, width, height};
    p.src.assign(static_cast<std::size_t>(p.srcPitch * p.height), kGuard);
    p.dst.assign(static_cast<std::size_t>(p.dstPitch * p.height), kGuard);
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    for (int k = 0; k < width * height; ++k) {
        const std::uint32_t s = k % 7 == 3 ? 0x00FF00FFu | (next() & 0xFF000000u) : next();
        const std::uint32_t d = next();
        std::memcpy(p.src.data() + (k / width) * p.srcPitch + (k % width) * 4, &s, 4);
        std::memcpy(p.dst.data() + (k / width) * p.dstPitch + (k % width) * 4, &d, 4);
    }
    return p;
}

// What lets a repeated blend be skipped: at its fixed point a blend reports
// no change, and one byte moved off it anywhere in the block (first step,
// overlapped tail, masked lanes of a short row, a mask pixel's place) is
// reported exactly when the reference changes a byte.
TEST_P(VectorKernels, BlendReportsAChangeExactlyWhenTheReferenceMakesOne) {
    constexpr int kRows = 3;
    std::uint32_t seed = 16;
    for (int width = 1; width <= kMaxRowLength; ++width) {
        Pixels p = mixedRows(width, kRows, seed);
        for (const int opacity : kOpacities) {
            std::vector<std::uint8_t> rest = p.dst;
            int rounds = 0;
            while (kReferenceKernels.blend(blockOf(p, rest), opacity, true)) ASSERT_LT(++rounds, 1000);
            std::vector<std::uint8_t> actual = rest;
            ASSERT_FALSE(GetParam()->blend(blockOf(p, actual), opacity, true)) << "row length " << width;
            ASSERT_TRUE(sameBytes(p, rest, actual));
            for (int k = 0; k < width * kRows; ++k) {
                for (const int byte : {0, 3}) {
                    std::vector<std::uint8_t> expected = rest;
                    expected[static_cast<std::size_t>((k / width) * p.dstPitch + (k % width) * 4 + byte)] ^= 0x5A;
                    const std::vector<std::uint8_t> before = expected;
                    actual = expected;
                    const bool referenceChanged = kReferenceKernels.blend(blockOf(p, expected), opacity, true);
                    const bool changed = GetParam()->blend(blockOf(p, actual), opacity, true);
                    ASSERT_EQ(referenceChanged, expected != before);
                    ASSERT_EQ(changed, referenceChanged)
                        << "row length " << width << ", opacity " << opacity << ", pixel " << k << ", byte " << byte;
                    ASSERT_TRUE(sameBytes(p, expected, actual));
                }
            }
        }
    }
}

TEST_P(VectorKernels, TransparentMatchesReferenceForEveryRowLength) {
    for (int width = 1; width <= kMaxRowLength; ++width) {
        Pixels p = pairRows(width, true);
        std::vector<std::uint8_t> expected = p.dst;
        std::vector<std::uint8_t> actual = p.dst;
        kReferenceKernels.transparent(blockOf(p, expected));
        GetParam()->transparent(blockOf(p, actual));
        ASSERT_TRUE(sameBytes(p, expected, actual)) << "row length " << width;
    }
}

// A build with the reference alone has no vector set to hold to it.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(VectorKernels);
INSTANTIATE_TEST_SUITE_P(Draw, VectorKernels, ::testing::ValuesIn(vectorKernelSets()),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace
}  // namespace pizzadrop::draw
