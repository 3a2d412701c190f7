// The AVX2 pixel loops: eight pixels a step. Only these functions carry the
// AVX2 target, so the rest of the program still runs on any x86-64, and
// the set runs only where the processor reports AVX2.

#include <immintrin.h>

#include <cstdint>

#include "draw/kernel_sets.h"
#include "draw/pixel_rules.h"

#define PD_AVX2 [[gnu::target("avx2")]]

namespace pizzadrop::draw {
namespace {

constexpr std::ptrdiff_t kStep = 8;  // pixels in one 256-bit register
constexpr std::ptrdiff_t kStepBytes = kStep * kPixelBytes;
// The one weight whose k = 256 − w = w fits no signed byte (see BlendPairs).
constexpr int kHalfWeight = 128;

// Lanes 0..n−1 set, for a row shorter than one step: masked loads and
// stores touch nothing past the row's end.
alignas(32) constexpr std::int32_t kLeadingLanes[2 * kStep] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                               0,  0,  0,  0,  0,  0,  0,  0};

PD_AVX2 inline __m256i load8(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
}
PD_AVX2 inline void store8(std::uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

PD_AVX2 inline __m256i maskPixels(__m256i s) {
    const __m256i colourBits = _mm256_set1_epi32(static_cast<int>(kColourBits));
    const __m256i maskRgb = _mm256_set1_epi32(static_cast<int>(kMaskRgb));
    return _mm256_cmpeq_epi32(_mm256_and_si256(s, colourBits), maskRgb);
}

// Every step turns eight source pixels s and Screen pixels d into the new
// Screen pixels.

struct Transparent {
    PD_AVX2 __m256i operator()(__m256i s, __m256i d) const {
        const __m256i colour = _mm256_and_si256(s, _mm256_set1_epi32(static_cast<int>(kColourBits)));
        return _mm256_blendv_epi8(colour, d, maskPixels(s));
    }
};

// Blend with one multiply-add per byte pair: per byte,
// base + floor((other − base) × k / 256) with k ≤ 127, which fits a signed
// byte. Based on the Screen (other s, k = w) this is the rule itself; based
// on the source (other d, k = 256 − w) it gives the same value, since
// ⌊((256 − w)d + ws) / 256⌋ = s + ⌊(d − s)(256 − w) / 256⌋. The sums are at
// most 127 × 255 in size, so they never saturate, and the high byte of each
// is the floor of its quotient by 256, modulo 256, which is all the byte
// addition needs. Mask pixels keep d: based on the Screen, by adding
// nothing, which is cheaper than selecting d afterwards.
PD_AVX2 inline __m256i pairWeights(int k) { return _mm256_set1_epi16(static_cast<short>((k << 8) | ((-k) & 0xFF))); }

template <bool screenBased>
struct BlendPairs {
    __m256i pairWeights;  // (−k, k) for each (base, other) byte pair

    PD_AVX2 __m256i operator()(__m256i s, __m256i d) const {
        const __m256i isMask = maskPixels(s);
        const __m256i base = screenBased ? d : s;
        const __m256i other = screenBased ? s : d;
        const __m256i low = _mm256_maddubs_epi16(_mm256_unpacklo_epi8(base, other), pairWeights);
        const __m256i high = _mm256_maddubs_epi16(_mm256_unpackhi_epi8(base, other), pairWeights);
        const __m256i step = _mm256_packus_epi16(_mm256_srli_epi16(low, 8), _mm256_srli_epi16(high, 8));
        if constexpr (screenBased) {
            return _mm256_add_epi8(d, _mm256_andnot_si256(isMask, step));
        } else {
            return _mm256_blendv_epi8(_mm256_add_epi8(s, step), d, isMask);
        }
    }
};

// Weight 128, as the SSE2 step does every weight: per byte
// d + floor((s − d) × w / 256) in 16-bit lanes, where the product may need
// 17 bits but only its exact low 16 reach the result byte. Mask pixels get
// weight 0.
struct BlendHalfWeight {
    PD_AVX2 __m256i operator()(__m256i s, __m256i d) const {
        const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
        const __m256i highBytes = _mm256_set1_epi16(static_cast<short>(0xFF00));
        const __m256i w = _mm256_andnot_si256(maskPixels(s), _mm256_set1_epi16(kHalfWeight));
        const __m256i dLow = _mm256_and_si256(d, lowBytes);
        const __m256i pLow = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_and_si256(s, lowBytes), dLow), w);
        const __m256i rLow = _mm256_add_epi16(_mm256_srli_epi16(pLow, 8), dLow);
        const __m256i pHigh = _mm256_mullo_epi16(_mm256_sub_epi16(_mm256_srli_epi16(s, 8), _mm256_srli_epi16(d, 8)), w);
        const __m256i rHigh = _mm256_add_epi16(pHigh, _mm256_and_si256(d, highBytes));
        return _mm256_blendv_epi8(rLow, rHigh, highBytes);
    }
};

// A step that also gathers the bits where its results differ from the
// Screen pixels they replace, when asked to (Tell).
template <typename Step, bool Tell>
struct ChangeTracking {
    const Step& step;
    __m256i changes;

    PD_AVX2 __m256i operator()(__m256i s, __m256i d) {
        const __m256i r = step(s, d);
        if constexpr (Tell) changes = _mm256_or_si256(changes, _mm256_xor_si256(r, d));
        return r;
    }
};

// Every row of the block through one step function. A row of eight pixels
// or more is done in whole steps: the first and the last may overlap the
// steps next to them, so the ones between can store to 32-byte-aligned
// Screen addresses and no store is split across cache lines. The first and
// last are worked out from the Screen as it was before the row and stored
// after it, so an overlapped pixel gets the same bytes twice, and no load
// waits on a store that it only partly overlaps. Shorter rows use masked
// loads and stores, which touch nothing past the row's end (the lanes they
// leave out are zero on both sides). Every step is worked out from Screen
// pixels not yet stored to, so the bits where a result differs from what it
// replaces, gathered over all steps, say whether the block changed; without
// Tell they are not gathered and the answer is true.
template <bool Tell, typename Step>
PD_AVX2 inline bool eachRow(const Block& b, const Step& step) {
    const std::ptrdiff_t n = b.width;
    const std::ptrdiff_t dstPitch = b.dstPitch;
    const std::ptrdiff_t srcPitch = b.srcPitch;
    std::uint8_t* d = b.dst;
    const std::uint8_t* s = b.src;
    ChangeTracking<Step, Tell> stepAt{step, _mm256_setzero_si256()};
    if (n < kStep) {
        const __m256i lanes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(kLeadingLanes + kStep - n));
        for (int j = b.height; j > 0; --j, d += dstPitch, s += srcPitch) {
            const __m256i sv = _mm256_maskload_epi32(reinterpret_cast<const int*>(s), lanes);
            const __m256i dv = _mm256_maskload_epi32(reinterpret_cast<const int*>(d), lanes);
            _mm256_maskstore_epi32(reinterpret_cast<int*>(d), lanes, stepAt(sv, dv));
        }
        return !Tell || !_mm256_testz_si256(stepAt.changes, lanes);
    }
    const std::ptrdiff_t last = (n - kStep) * kPixelBytes;
    for (int j = b.height; j > 0; --j, d += dstPitch, s += srcPitch) {
        const __m256i head = stepAt(load8(s), load8(d));
        const __m256i tail = stepAt(load8(s + last), load8(d + last));
        // Whole pixels up to the next 32-byte boundary (of which there is
        // none for a Screen that is not 4-byte aligned: then the stores stay
        // unaligned, but the pixels are the same).
        std::ptrdiff_t off = static_cast<std::ptrdiff_t>(-reinterpret_cast<std::uintptr_t>(d) & (kStepBytes - kPixelBytes));
        for (; off + kStepBytes < last; off += 2 * kStepBytes) {
            // The same bytes of the next row: asked for now, they are in the
            // cache when that row comes, which the blend's arithmetic alone
            // would not leave time for.
            _mm_prefetch(reinterpret_cast<const char*>(s + srcPitch + off), _MM_HINT_T0);
            _mm_prefetch(reinterpret_cast<const char*>(d + dstPitch + off), _MM_HINT_T0);
            const __m256i first = stepAt(load8(s + off), load8(d + off));
            const __m256i second = stepAt(load8(s + off + kStepBytes), load8(d + off + kStepBytes));
            store8(d + off, first);
            store8(d + off + kStepBytes, second);
        }
        if (off < last) store8(d + off, stepAt(load8(s + off), load8(d + off)));
        store8(d, head);
        store8(d + last, tail);
    }
    return !Tell || !_mm256_testz_si256(stepAt.changes, stepAt.changes);
}

template <bool Tell>
PD_AVX2 bool blendRows(const Block& b, int w) {
    if (w < kHalfWeight) return eachRow<Tell>(b, BlendPairs<true>{pairWeights(w)});
    if (w > kHalfWeight) return eachRow<Tell>(b, BlendPairs<false>{pairWeights(256 - w)});
    return eachRow<Tell>(b, BlendHalfWeight{});
}

PD_AVX2 bool blendAvx2(const Block& b, int opacity, bool tellChanges) {
    if (opacity == 0) return !tellChanges;
    return tellChanges ? blendRows<true>(b, opacity + 1) : blendRows<false>(b, opacity + 1);
}

PD_AVX2 void transparentAvx2(const Block& b) { eachRow<false>(b, Transparent{}); }

bool processorHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

}  // namespace

const Kernels kAvx2Kernels{"avx2", blendAvx2, transparentAvx2, processorHasAvx2};

}  // namespace pizzadrop::draw
