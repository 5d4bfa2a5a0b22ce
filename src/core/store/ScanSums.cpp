/*
 * Computes the bounds, sum and sum of squares of a scan in one pass, and keeps the sums of a
 * channel's scans in two parallel arrays. Writing an entry does not make it valid for readers:
 * covered_ does, and it is raised only once the entries below it are written. A full rebuild calls
 * Reset, then Fill or Set for the scans, then Cover; Update does the whole job from a given scan
 * on.
 */
#include "ScanSums.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalis {

// Samples are taken as w = v - 32768, signed: their order is kept, so SSE2's signed
// minimum and maximum serve, and one multiply-add squares two of them into a 32-bit
// lane; then (w + 32768)^2 = w^2 + 65536 w + 2^30.
ScanMeasure MeasureScan(const std::uint16_t* samples, std::size_t count) noexcept
{
    std::int64_t sumW = 0;
    std::uint64_t squaresW = 0;
    std::int32_t minW = 32767;
    std::int32_t maxW = -32768;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Shorter runs go straight to the scalar loop below, which also takes the samples left over
    // after the last full eight.
    if (count >= 8) {
        const __m128i flip = _mm_set1_epi16(static_cast<short>(0x8000));
        const __m128i ones = _mm_set1_epi16(1);
        const __m128i zero = _mm_setzero_si128();
        __m128i sums = zero;    // four signed 32-bit lanes
        __m128i squares = zero; // two 64-bit lanes
        __m128i low = _mm_set1_epi16(32767);
        __m128i high = _mm_set1_epi16(-32768);
        for (; i + 8 <= count; i += 8) {
            const __m128i w =
                _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples + i)), flip);
            low = _mm_min_epi16(low, w);
            high = _mm_max_epi16(high, w);
            // Multiplying by ones adds neighbouring pairs into 32-bit lanes. A scan of 256 samples
            // adds 32 pairs of magnitude at most 65536 to each lane, or 2^21, far from overflow.
            sums = _mm_add_epi32(sums, _mm_madd_epi16(w, ones));
            // Two squares of at most 2^30 each: an unsigned 32-bit lane.
            const __m128i pairs = _mm_madd_epi16(w, w);
            // Interleaving with zero widens the lanes as unsigned. Two samples of w = -32768 give
            // 2^31, which a signed widening would make negative.
            squares = _mm_add_epi64(squares, _mm_unpacklo_epi32(pairs, zero));
            squares = _mm_add_epi64(squares, _mm_unpackhi_epi32(pairs, zero));
        }
        alignas(16) std::int32_t lanes[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(lanes), sums);
        sumW = std::int64_t{lanes[0]} + lanes[1] + lanes[2] + lanes[3];
        alignas(16) std::uint64_t wide[2];
        _mm_store_si128(reinterpret_cast<__m128i*>(wide), squares);
        squaresW = wide[0] + wide[1];
        alignas(16) std::int16_t lows[8];
        alignas(16) std::int16_t highs[8];
        _mm_store_si128(reinterpret_cast<__m128i*>(lows), low);
        _mm_store_si128(reinterpret_cast<__m128i*>(highs), high);
        for (int j = 0; j < 8; ++j) {
            minW = std::min<std::int32_t>(minW, lows[j]);
            maxW = std::max<std::int32_t>(maxW, highs[j]);
        }
    }
#endif
    for (; i < count; ++i) {
        const std::int32_t w = std::int32_t{samples[i]} - 32768;
        minW = std::min(minW, w);
        maxW = std::max(maxW, w);
        sumW += w;
        squaresW += static_cast<std::uint64_t>(std::int64_t{w} * w);
    }
    const auto n = static_cast<std::int64_t>(count);
    ScanMeasure m;
    if (count > 0) {
        m.min = static_cast<std::uint16_t>(minW + 32768);
        m.max = static_cast<std::uint16_t>(maxW + 32768);
    }
    // Undoes the shift by 32768. For one sample of 32770, w is 2 and the square comes to 4 +
    // 131072 + 2^30 = 1073872900, which is 32770^2. The arithmetic is signed because sumW can be
    // negative.
    m.sum = {
        static_cast<std::uint32_t>(sumW + 32768 * n),
        static_cast<std::uint64_t>(static_cast<std::int64_t>(squaresW) + 65536 * sumW + (n << 30))};
    return m;
}

ScanSum SumOfScan(const std::uint16_t* samples, std::size_t count) noexcept
{
    return MeasureScan(samples, count).sum;
}

namespace {

// Nothing reads a scan's sums before they are written: the room is not zeroed.
template <class T>
void SizeForScans(BigVector<T>& v, std::size_t scans)
{
    if (scans > v.capacity())
        v.reserve(scans);
    if (scans > v.size())
        GrowUnwritten(v, scans);
    else
        v.resize(scans);
}

} // namespace

void ScanSums::Reset(std::size_t scans)
{
    // Cleared before the arrays are sized, so that a failed allocation leaves nothing covered.
    covered_ = 0;
    SizeForScans(sums_, scans);
    SizeForScans(squares_, scans);
}

void ScanSums::Fill(std::size_t k, const std::uint16_t* samples, std::size_t count) noexcept
{
    const ScanSum s = SumOfScan(samples, count);
    sums_[k] = s.sum;
    squares_[k] = s.squares;
}

void ScanSums::Update(const BigVector<std::uint16_t>& samples, std::size_t scans,
                      std::size_t firstScan)
{
    // Starts at the first scan that is changed or not yet covered: with firstScan 10 and 6
    // covered, scans 6 to 9 are made too.
    const std::size_t from = std::min({firstScan, covered_, scans});
    // Lowered before the resizes, which can throw; only the unchanged leading scans then count as
    // covered.
    covered_ = from;
    sums_.resize(scans);
    squares_.resize(scans);
    for (std::size_t k = from; k < scans; ++k) {
        const std::size_t first = k * kScanLength;
        // A scan that starts past the samples gets count 0 and sums of 0, and the pointer below
        // then stays at the start of the array.
        const std::size_t count =
            first < samples.size() ? std::min<std::size_t>(kScanLength, samples.size() - first) : 0;
        Fill(k, samples.data() + (count > 0 ? first : 0), count);
    }
    covered_ = scans;
}

} // namespace orvalis
