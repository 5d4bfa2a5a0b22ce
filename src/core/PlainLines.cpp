#include "PlainLines.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) && defined(__SSE2__)
#include <immintrin.h>
#define ORVALIS_PLAIN_LINES 1
#endif

namespace orvalis {

#if defined(ORVALIS_PLAIN_LINES)

namespace {

// One bit per byte of a 64-byte window.
struct ByteClasses {
    std::uint64_t digit = 0;
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
};

inline std::uint64_t Bits(__m128i lanes, unsigned part) noexcept
{
    return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(lanes))) << (16 * part);
}

inline ByteClasses ClassifySse2(const char* p) noexcept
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

[[gnu::target("avx2")]] inline std::uint64_t Bits(__m256i lanes, unsigned part) noexcept
{
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(lanes))) << (32 * part);
}

[[gnu::target("avx2")]] inline ByteClasses ClassifyAvx2(const char* p) noexcept
{
    const __m256i bias = _mm256_set1_epi8(static_cast<char>(128 - '0'));
    const __m256i limit = _mm256_set1_epi8(-128 + 10);
    ByteClasses c;
    for (unsigned part = 0; part < 2; ++part) {
        const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * part));
        c.digit |= Bits(_mm256_cmpgt_epi8(limit, _mm256_add_epi8(bytes, bias)), part);
        c.cr |= Bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\r')), part);
        c.lf |= Bits(_mm256_cmpeq_epi8(bytes, _mm256_set1_epi8('\n')), part);
    }
    return c;
}

// Ends of the leading lines of the window that are 1 to 8 digits and a complete break;
// starts gets every line start, the window's first byte included.
inline std::uint64_t PlainLineEnds(const ByteClasses& c, std::uint64_t& starts,
                                   std::uint64_t& crLf) noexcept
{
    crLf = c.cr & (c.lf >> 1);
    const std::uint64_t ends = c.cr | (c.lf & ~(c.cr << 1));
    starts = (crLf << 2) | ((ends & ~crLf) << 1) | 1;
    const std::uint64_t breaks = c.cr | c.lf;
    // Bits at the ninth digit of a run.
    std::uint64_t longRuns = c.digit & (c.digit << 1);
    longRuns &= longRuns << 2;
    longRuns &= longRuns << 4;
    longRuns &= c.digit << 8;
    // The last byte stops the window: a CR there may be the first half of a CR LF.
    const std::uint64_t stop = ~(c.digit | breaks) | (starts & breaks) | longRuns
                             | (std::uint64_t{1} << 63);
    return ends & ((std::uint64_t{1} << std::countr_zero(stop)) - 1);
}

// The next line of the window as a word whose top bytes hold its digits, the last
// digit in byte 7, zeros below. Past the last line the word is of no use but harmless.
inline std::uint64_t NextLine(const char* window, std::uint64_t& ends, std::uint64_t& starts) noexcept
{
    const auto end = static_cast<unsigned>(std::countr_zero(ends));
    const auto start = static_cast<unsigned>(std::countr_zero(starts));
    ends &= ends - 1;
    starts &= starts - 1;
    std::uint64_t word;
    std::memcpy(&word, window + start, 8);
    return word << ((8 * (8 - (end - start))) & 63);
}

inline __m128i NextTwoLines(const char* window, std::uint64_t& ends, std::uint64_t& starts) noexcept
{
    const std::uint64_t first = NextLine(window, ends, starts);
    const std::uint64_t second = NextLine(window, ends, starts);
    return _mm_unpacklo_epi64(_mm_cvtsi64_si128(static_cast<long long>(first)),
                              _mm_cvtsi64_si128(static_cast<long long>(second)));
}

// Values of four lines given as words of NextLine, as 32-bit lanes: digit pairs,
// then groups of four, then the whole.
inline __m128i ConvertFour(__m128i lines01, __m128i lines23) noexcept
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

inline unsigned AboveSixteenBits(__m128i values) noexcept
{
    return static_cast<unsigned>(
        _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpgt_epi32(values, _mm_set1_epi32(65535)))));
}

// Eight lanes of 0..65535 to 16 bits, through the signed saturating pack.
inline __m128i Narrow(__m128i low, __m128i high) noexcept
{
    const __m128i half = _mm_set1_epi32(32768);
    const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(low, half), _mm_sub_epi32(high, half));
    return _mm_xor_si128(packed, _mm_set1_epi16(static_cast<short>(0x8000)));
}

// Keeps the lowest count bits that are set.
inline std::uint64_t KeepLowest(std::uint64_t bits, unsigned count) noexcept
{
    for (unsigned n = static_cast<unsigned>(std::popcount(bits)); n > count; --n)
        bits &= ~(std::uint64_t{1} << (63 - std::countl_zero(bits)));
    return bits;
}

// Inlined into each variant below, so that it is compiled for that variant's machine.
[[gnu::always_inline]] inline std::size_t ConvertPlainLines(const ByteClasses& classes, const char* line,
                                                            std::uint16_t* out, std::size_t room,
                                                            std::size_t& bytes) noexcept
{
    bytes = 0;
    std::uint64_t starts;
    std::uint64_t crLf;
    std::uint64_t ends = PlainLineEnds(classes, starts, crLf);
    unsigned count = static_cast<unsigned>(std::popcount(ends));
    if (count > room) {
        count = static_cast<unsigned>(room);
        ends = KeepLowest(ends, count);
    }
    if (count == 0)
        return 0;

    // At most 31 lines: each takes 2 bytes or more of the first 63.
    alignas(16) std::uint16_t values[32];
    unsigned tooLarge = 0;
    std::uint64_t pending = ends;
    for (unsigned i = 0; i < count; i += 4) {
        const __m128i w0 = NextTwoLines(line, pending, starts);
        const __m128i w1 = NextTwoLines(line, pending, starts);
        const __m128i four = ConvertFour(w0, w1);
        tooLarge |= AboveSixteenBits(four) << i;
        _mm_storel_epi64(reinterpret_cast<__m128i*>(values + i), Narrow(four, four));
    }
    tooLarge &= (1u << count) - 1;
    if (tooLarge != 0) [[unlikely]] {
        count = static_cast<unsigned>(std::countr_zero(tooLarge));
        if (count == 0)
            return 0;
        ends = KeepLowest(ends, count);
    }
    std::memcpy(out, values, count * sizeof(std::uint16_t));
    const auto last = static_cast<unsigned>(63 - std::countl_zero(ends));
    bytes = last + 1 + ((crLf >> last) & 1);
    return count;
}

std::size_t ReadPlainLinesSse2(const char* line, std::uint16_t* out, std::size_t room,
                               std::size_t& bytes) noexcept
{
    return ConvertPlainLines(ClassifySse2(line), line, out, room, bytes);
}

// Bit counts and shifts in one instruction each, two 32-byte compares per window.
// No lzcnt: where it is missing it runs as bsr and gives other results.
[[gnu::target("avx2,bmi,bmi2,popcnt")]]
std::size_t ReadPlainLinesAvx2(const char* line, std::uint16_t* out, std::size_t room,
                               std::size_t& bytes) noexcept
{
    return ConvertPlainLines(ClassifyAvx2(line), line, out, room, bytes);
}

using PlainLinesReader = std::size_t (*)(const char*, std::uint16_t*, std::size_t, std::size_t&) noexcept;

PlainLinesReader ChooseReader(bool portable) noexcept
{
    if (portable)
        return ReadPlainLinesSse2;
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
                   && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    return avx2 ? ReadPlainLinesAvx2 : ReadPlainLinesSse2;
}

PlainLinesReader reader = ChooseReader(false);

} // namespace

std::size_t ReadPlainLines(const char* line, std::uint16_t* out, std::size_t room,
                           std::size_t& bytes) noexcept
{
    return reader(line, out, room, bytes);
}

void UsePortablePlainLines(bool portable) noexcept
{
    reader = ChooseReader(portable);
}

#else

std::size_t ReadPlainLines(const char*, std::uint16_t*, std::size_t, std::size_t& bytes) noexcept
{
    bytes = 0;
    return 0;
}

void UsePortablePlainLines(bool) noexcept {}

#endif

} // namespace orvalis
