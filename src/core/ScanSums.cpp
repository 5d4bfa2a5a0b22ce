/*
 * Keeps a sum and a sum of squares per scan. Update recomputes from the lowest of firstScan,
 * covered_ and scans; Reset zeroes covered_, and Fill leaves it alone.
 */
#include "ScanSums.h"

#include <algorithm>

namespace orvalis {

ScanSum SumOfScan(const std::uint16_t* samples, std::size_t count) noexcept
{
    // A square's high and low 16 bits summed apart fit 32-bit lanes, so that the
    // compiler keeps the loop in vector registers (pmulhuw / pmullw).
    std::uint32_t sum = 0;
    // Neither half can wrap up to 65537 samples: 65535 * 65537 is 2^32 - 1.
    std::uint32_t high = 0;
    std::uint32_t low = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t v = samples[i];
        const std::uint32_t square = v * v;
        sum += v;
        high += square >> 16;
        low += square & 0xFFFFu;
    }
    // Two samples of 65535 give high 131068 and low 2, so 8589672450.
    return {sum, (std::uint64_t{high} << 16) + low};
}

void ScanSums::Reset(std::size_t scans)
{
    covered_ = 0;
    sums_.resize(scans);
    squares_.resize(scans);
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
    const std::size_t from = std::min({firstScan, covered_, scans});
    // Lowered before the resizes, which may throw, so that stale scans never count as covered.
    covered_ = from;
    sums_.resize(scans);
    squares_.resize(scans);
    for (std::size_t k = from; k < scans; ++k) {
        const std::size_t first = k * kScanLength;
        const std::size_t count =
            first < samples.size() ? std::min<std::size_t>(kScanLength, samples.size() - first) : 0;
        // A scan past the end of samples gets zero sums, without forming a pointer outside the
        // array.
        Fill(k, samples.data() + (count > 0 ? first : 0), count);
    }
    covered_ = scans;
}

} // namespace orvalis
