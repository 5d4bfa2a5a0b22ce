#pragma once

// SSE2, which every x86-64 CPU has: the byte-class primitives of the block reader and
// the line counter, 16 bytes a step. The algorithms that use them are in PlainBlocks.h.
#include "ByteClasses.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace orvalis::isa {

struct Sse2 {
    static std::uint64_t Bits(__m128i lanes, unsigned part) noexcept
    {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lanes)))
               << (16 * part);
    }

    // Digits, CR and LF of the 64 bytes at p.
    static ByteClasses Classify(const char* p) noexcept
    {
        // A digit, moved to the bottom of the signed range, is below -118.
        const __m128i bias = _mm_set1_epi8(static_cast<char>(128 - '0'));
        const __m128i limit = _mm_set1_epi8(-128 + 10);
        ByteClasses c;
        for (unsigned part = 0; part < 4; ++part) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            c.digit |= Bits(_mm_cmplt_epi8(_mm_add_epi8(bytes, bias), limit), part);
            c.cr |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')), part);
            c.lf |= Bits(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')), part);
        }
        return c;
    }

    // The next line of the block as a word whose top bytes hold its digits, the last
    // digit in byte 7, zeros below. Past the last line the word is of no use but harmless.
    static std::uint64_t NextLine(const char* window, std::uint64_t& ends,
                                  std::uint64_t& starts) noexcept
    {
        const auto end = static_cast<unsigned>(std::countr_zero(ends));
        const auto start = static_cast<unsigned>(std::countr_zero(starts));
        ends &= ends - 1;
        starts &= starts - 1;
        std::uint64_t word;
        std::memcpy(&word, window + start, 8);
        return word << ((8 * (8 - (end - start))) & 63);
    }

    static __m128i NextTwoLines(const char* window, std::uint64_t& ends,
                                std::uint64_t& starts) noexcept
    {
        const std::uint64_t first = NextLine(window, ends, starts);
        const std::uint64_t second = NextLine(window, ends, starts);
        return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(first)),
                                  _mm_cvtsi64_si128(static_cast<long long>(second)));
    }

    // Values of four lines given as words of NextLine, as 32-bit lanes: digit pairs,
    // then groups of four, then the whole.
    static __m128i ConvertFour(__m128i lines01, __m128i lines23) noexcept
    {
        const __m128i zero = _mm_setzero_si128();
        const __m128i ten = _mm_set1_epi32(0x0001000A);
        const __m128i hundred = _mm_set1_epi32(0x00010064);
        const __m128i tenThousand = _mm_set1_epi32(0x00012710);
        const __m128i d01 = _mm_subs_epu8(lines01, _mm_set1_epi8('0'));
        const __m128i d23 = _mm_subs_epu8(lines23, _mm_set1_epi8('0'));
        const __m128i p0 = _mm_madd_epi16(_mm_unpacklo_epi8(d01, zero), ten);
        const __m128i p1 = _mm_madd_epi16(_mm_unpackhi_epi8(d01, zero), ten);
        const __m128i p2 = _mm_madd_epi16(_mm_unpacklo_epi8(d23, zero), ten);
        const __m128i p3 = _mm_madd_epi16(_mm_unpackhi_epi8(d23, zero), ten);
        const __m128i q01 = _mm_madd_epi16(_mm_packs_epi32(p0, p1), hundred);
        const __m128i q23 = _mm_madd_epi16(_mm_packs_epi32(p2, p3), hundred);
        return _mm_madd_epi16(_mm_packs_epi32(q01, q23), tenThousand);
    }

    static unsigned AboveSixteenBits(__m128i values) noexcept
    {
        return static_cast<unsigned>(
            _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(values, _mm_set1_epi32(65535)))));
    }

    // Eight lanes of 0..65535 to 16 bits, through the signed saturating pack.
    static __m128i Narrow(__m128i low, __m128i high) noexcept
    {
        const __m128i half = _mm_set1_epi32(32768);
        const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half));
        return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
    }

    // The lines of a block after its first, from their ends and starts, into out[1..limit)
    // up to the first above 65535; returns the lines in out, the first included.
    static unsigned ConvertRest(const char* bytes, std::uint64_t ends, std::uint64_t starts,
                                unsigned limit, std::uint16_t* out) noexcept
    {
        // At most 32 lines: the first, then one per 2 bytes or more after its end.
        alignas(16) std::uint16_t values[40];
        std::uint64_t tooLarge = std::uint64_t{1} << limit;
        for (unsigned i = 1; i < limit; i += 4) {
            const __m128i w0 = NextTwoLines(bytes, ends, starts);
            const __m128i w1 = NextTwoLines(bytes, ends, starts);
            const __m128i four = ConvertFour(w0, w1);
            tooLarge |= std::uint64_t{AboveSixteenBits(four)} << i;
            _mm_storel_epi64(reinterpret_cast<__m128i*>(values + i), Narrow(four, four));
        }
        const auto take = static_cast<unsigned>(std::countr_zero(tooLarge));
        if (take > 1)
            std::memcpy(out + 1, values + 1, (take - 1) * sizeof(std::uint16_t));
        return take;
    }

    // The line counter: bytes a step.
    static constexpr std::size_t kWidth = 16;

    // Adds to breaks the line ends (an LF, or a CR not followed by an LF) among the
    // kWidth * steps bytes at p, reading one byte past them; steps at most 255, so that
    // no byte counter wraps. False, adding nothing, when a NUL is among them.
    static bool CountBreaks(const char* p, std::size_t steps, std::size_t& breaks) noexcept
    {
        const __m128i zero = _mm_setzero_si128();
        __m128i counts = zero;
        __m128i nul = zero;
        for (std::size_t step = 0; step < steps; ++step, p += kWidth) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 1));
            const __m128i isLf = _mm_cmpeq_epi8(here, _mm_set1_epi8('\n'));
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, _mm_set1_epi8('\n')),
                                                    _mm_cmpeq_epi8(here, _mm_set1_epi8('\r')));
            // A true compare is -1: subtracting it counts one.
            counts = _mm_sub_epi8(counts, _mm_or_si128(isLf, loneCr));
            nul = _mm_or_si128(nul, _mm_cmpeq_epi8(here, zero));
        }
        if (_mm_movemask_epi8(nul) != 0)
            return false;
        // The byte counters summed by the sum of absolute differences against zero.
        const __m128i sums = _mm_sad_epu8(counts, zero);
        breaks += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                  static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
        return true;
    }
};

} // namespace orvalis::isa
