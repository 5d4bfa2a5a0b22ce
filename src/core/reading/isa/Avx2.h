/*
 * Turns text into bit masks and counts, using 32-byte registers. Classify covers a 64-byte block
 * in two halves, which Bits joins into one mask per class; ConvertRest takes line ends and starts
 * as masks of the same kind. CountBreaks works apart from these, over longer runs. No state is
 * kept between calls.
 */
#pragma once

// AVX2: the block reader's byte classes and the line counter 32 bytes a step; the
// line conversion is SSE2's. Every function is compiled for AVX2 and inlined into
// callers that are, so the rest of the program runs on any x86-64 CPU.
#include "Sse2.h"

namespace orvalis::isa {

struct Avx2 {
    // The cast to 32 bits comes first because a set bit 31 makes the int negative, and widening it
    // directly would fill the upper half with ones.
    [[gnu::target("avx2")]] static std::uint64_t Bits(__m256i lanes, unsigned part) noexcept
    {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes)))
               << (32 * part);
    }

    [[gnu::target("avx2")]] static ByteClasses Classify(const char* p) noexcept
    {
        // Adding 80 with wraparound sends '0' to -128 and '9' to -119, while '/' becomes 127 and
        // ':' -118, so one signed compare against -118 finds the digits.
        const __m256i bias = _mm256_set1_epi8(static_cast<char>(128 - '0'));
        const __m256i limit = _mm256_set1_epi8(-128 + 10);
        ByteClasses c;
        for (unsigned part = 0; part < 2; ++part) {
            const __m256i bytes =
                _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
            c.digit |= Bits(_mm256_cmpgt_epi8(limit, _mm256_add_epi8(bytes, bias)), part);
            c.cr |= Bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')), part);
            c.lf |= Bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')), part);
        }
        return c;
    }

    static unsigned ConvertRest(const char* bytes, std::uint64_t ends, std::uint64_t starts,
                                unsigned limit, std::uint16_t* out) noexcept
    {
        return Sse2::ConvertRest(bytes, ends, starts, limit, out);
    }

    static constexpr std::size_t kWidth = 32;

    // As Sse2::CountBreaks, 32 bytes a step.
    [[gnu::target("avx2")]] static bool CountBreaks(const char* p, std::size_t steps,
                                                    std::size_t& breaks) noexcept
    {
        const __m256i zero = _mm256_setzero_si256();
        __m256i counts = zero;
        __m256i nul = zero;
        for (std::size_t step = 0; step < steps; ++step, p += kWidth) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
            // Loaded one byte on, so a CR in the last lane still sees an LF that opens the next
            // step.
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
            const __m256i isLf = _mm256_cmpeq_epi8(here, _mm256_set1_epi8('\n'));
            const __m256i loneCr =
                _mm256_andnot_si256(_mm256_cmpeq_epi8(next, _mm256_set1_epi8('\n')),
                                    _mm256_cmpeq_epi8(here, _mm256_set1_epi8('\r')));
            counts = _mm256_sub_epi8(counts, _mm256_or_si256(isLf, loneCr));
            nul = _mm256_or_si256(nul, _mm256_cmpeq_epi8(here, zero));
        }
        // Tested before breaks is touched, so a false return leaves the caller's count as it was.
        if (_mm256_movemask_epi8(nul) != 0)
            return false;
        const __m256i sums = _mm256_sad_epu8(counts, zero);
        breaks +=
            static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1) +
                                     _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
        return true;
    }
};

} // namespace orvalis::isa
