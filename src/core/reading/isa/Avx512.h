#pragma once

// AVX-512 with byte permutes (VBMI, VBMI2): byte classes of a block in one compare
// each, and eight lines converted per step, gathered from the block by permutes.
#include "Avx2.h"

#define ORVALIS_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt"

namespace orvalis::isa {

struct alignas(64) ByteTable {
    std::int8_t bytes[64];
};

constexpr ByteTable MakeTable(int (*byteAt)(int)) noexcept
{
    ByteTable t{};
    for (int i = 0; i < 64; ++i)
        t.bytes[i] = static_cast<std::int8_t>(byteAt(i));
    return t;
}

constexpr ByteTable kIota = MakeTable([](int i) { return i; });
constexpr ByteTable kLaneOfByte = MakeTable([](int i) { return i / 8; });
constexpr ByteTable kByteInLane = MakeTable([](int i) { return i % 8 - 8; });

struct Avx512 {
    [[gnu::target(ORVALIS_AVX512)]] static ByteClasses Classify(const char* p) noexcept
    {
        const __m512i bytes = _mm512_loadu_si512(p);
        ByteClasses c;
        c.digit = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')),
                                         _mm512_set1_epi8(10));
        c.cr = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
        c.lf = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
        return c;
    }

    // Eight lines at a time, each gathered as the 8 bytes before its end: the line ends
    // are packed into bytes, spread one per 64-bit lane and turned into byte indexes.
    // The bytes before a line's start lie at or before the break that precedes it in the
    // block, and are cleared; an index before the block wraps to such a byte too.
    [[gnu::target(ORVALIS_AVX512)]] static unsigned ConvertRest(const char* bytes,
                                                                std::uint64_t ends, std::uint64_t,
                                                                unsigned limit,
                                                                std::uint16_t* out) noexcept
    {
        const __m512i block = _mm512_loadu_si512(bytes);
        const __m512i endAt = _mm512_maskz_compress_epi8(ends, _mm512_load_si512(kIota.bytes));
        const __m512i laneOfByte = _mm512_load_si512(kLaneOfByte.bytes);
        const __m512i byteInLane = _mm512_load_si512(kByteInLane.bytes);
        const __m512i zeroChar = _mm512_set1_epi8('0');
        // The loop's end rests on limit alone, known early, unless a line is out of range.
        unsigned take = limit;
        for (unsigned i = 1; i < take; i += 8) {
            const __m512i lane =
                _mm512_add_epi8(laneOfByte, _mm512_set1_epi8(static_cast<char>(i - 1)));
            const __m512i index = _mm512_add_epi8(_mm512_permutexvar_epi8(lane, endAt), byteInLane);
            const __m512i window = _mm512_permutexvar_epi8(index, block);
            __m512i before = _mm512_movm_epi8(_mm512_cmplt_epu8_mask(window, zeroChar));
            before = _mm512_or_si512(before, _mm512_srli_epi64(before, 8));
            before = _mm512_or_si512(before, _mm512_srli_epi64(before, 16));
            before = _mm512_or_si512(before, _mm512_srli_epi64(before, 32));
            const __m512i digits = _mm512_andnot_si512(before, _mm512_subs_epu8(window, zeroChar));
            const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
            const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
            const __m512i value = _mm512_add_epi64(
                _mm512_mul_epu32(quads, _mm512_set1_epi64(10000)), _mm512_srli_epi64(quads, 32));
            const unsigned tooLarge = _mm512_cmpgt_epu64_mask(value, _mm512_set1_epi64(65535));
            if (tooLarge != 0 && i + static_cast<unsigned>(std::countr_zero(tooLarge)) < take)
                [[unlikely]]
                take = i + static_cast<unsigned>(std::countr_zero(tooLarge));
            // Written straight out, never past the lines taken: a later line may stop the load.
            const auto lanes = static_cast<__mmask8>(_bzhi_u32(0xFF, take - i));
            _mm_mask_storeu_epi16(out + i, lanes, _mm512_cvtepi64_epi16(value));
        }
        return take;
    }
};

} // namespace orvalis::isa
