#include "PlainLines.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__) && defined(__SSE2__)
// GCC 12's AVX-512 headers fill unused lanes from a deliberately undefined value,
// which it then reports as maybe uninitialized.
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#define ORVALIS_PLAIN_LINES 1
#endif

namespace orvalis {

namespace {

// The rest of a count, a byte at a time from i, with breaks found before i; lines
// also takes an unterminated last line. False when a NUL lies in text[i..size).
inline bool CountLinesFrom(const char* text, std::size_t i, std::size_t size, std::size_t breaks,
                           std::size_t& lines) noexcept
{
    for (; i < size; ++i) {
        if (text[i] == 0)
            return false;
        breaks += text[i] == '\n' || (text[i] == '\r' && text[i + 1] != '\n');
    }
    const char last = text[size - 1];
    lines = breaks + (last != '\n' && last != '\r');
    return true;
}

} // namespace

#if defined(ORVALIS_PLAIN_LINES)

namespace {

// One bit per byte of a 64-byte block.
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

// The next line of the block as a word whose top bytes hold its digits, the last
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

// The lines of a block after its first, from their ends and starts, into out[1..limit)
// up to the first above 65535; returns the lines in out, the first included.
inline unsigned ConvertRestSse2(const char* bytes, std::uint64_t ends, std::uint64_t starts,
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

#define ORVALIS_AVX512 "avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx2,bmi,bmi2,popcnt"

[[gnu::target(ORVALIS_AVX512)]] inline ByteClasses ClassifyAvx512(const char* p) noexcept
{
    const __m512i bytes = _mm512_loadu_si512(p);
    ByteClasses c;
    c.digit = _mm512_cmplt_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')), _mm512_set1_epi8(10));
    c.cr = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\r'));
    c.lf = _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8('\n'));
    return c;
}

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

// Eight lines at a time, each gathered as the 8 bytes before its end: the line ends
// are packed into bytes, spread one per 64-bit lane and turned into byte indexes.
// The bytes before a line's start lie at or before the break that precedes it in the
// block, and are cleared; an index before the block wraps to such a byte too.
[[gnu::target(ORVALIS_AVX512)]] inline unsigned ConvertRestAvx512(const char* bytes, std::uint64_t ends,
                                                                  std::uint64_t, unsigned limit,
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
        const __m512i lane = _mm512_add_epi8(laneOfByte, _mm512_set1_epi8(static_cast<char>(i - 1)));
        const __m512i index = _mm512_add_epi8(_mm512_permutexvar_epi8(lane, endAt), byteInLane);
        const __m512i window = _mm512_permutexvar_epi8(index, block);
        __m512i before = _mm512_movm_epi8(_mm512_cmplt_epu8_mask(window, zeroChar));
        before = _mm512_or_si512(before, _mm512_srli_epi64(before, 8));
        before = _mm512_or_si512(before, _mm512_srli_epi64(before, 16));
        before = _mm512_or_si512(before, _mm512_srli_epi64(before, 32));
        const __m512i digits = _mm512_andnot_si512(before, _mm512_subs_epu8(window, zeroChar));
        const __m512i pairs = _mm512_maddubs_epi16(digits, _mm512_set1_epi16(0x010A));
        const __m512i quads = _mm512_madd_epi16(pairs, _mm512_set1_epi32(0x00010064));
        const __m512i value = _mm512_add_epi64(_mm512_mul_epu32(quads, _mm512_set1_epi64(10000)),
                                               _mm512_srli_epi64(quads, 32));
        const unsigned tooLarge = _mm512_cmpgt_epu64_mask(value, _mm512_set1_epi64(65535));
        if (tooLarge != 0 && i + static_cast<unsigned>(std::countr_zero(tooLarge)) < take) [[unlikely]]
            take = i + static_cast<unsigned>(std::countr_zero(tooLarge));
        // Written straight out, never past the lines taken: a later line may stop the load.
        const auto lanes = static_cast<__mmask8>(_bzhi_u32(0xFF, take - i));
        _mm_mask_storeu_epi16(out + i, lanes, _mm512_cvtepi64_epi16(value));
    }
    return take;
}

// Clears the lowest count bits that are set.
inline std::uint64_t DropLowest(std::uint64_t bits, unsigned count) noexcept
{
    for (; count > 0; --count)
        bits &= bits - 1;
    return bits;
}

// Inlined into each variant below, so that it is compiled for that variant's machine.
// Blocks start at fixed offsets, so a block's byte classes never wait for the lines
// of the block before; only the line that crosses into the block is read on its own.
template <ByteClasses (*Classify)(const char*),
          unsigned (*ConvertRest)(const char*, std::uint64_t, std::uint64_t, unsigned, std::uint16_t*)>
[[gnu::always_inline]] inline std::size_t ConvertPlainBlocks(const char* text, std::size_t size,
                                                             PlainBlocks& run, std::uint16_t* out,
                                                             std::size_t room) noexcept
{
    std::size_t pos = run.pos;
    std::size_t block = run.block;
    std::uint64_t crCarry = run.crCarry;
    std::size_t n = 0;
    run.ends = 0;
    while (block + 64 <= size && n < room) {
        const char* const bytes = text + block;
        const ByteClasses c = Classify(bytes);
        if (~(c.digit | c.cr | c.lf) != 0)
            break;
        // A CR LF may straddle the block's end; the byte past it is text or zero padding.
        const std::uint64_t crLf = c.cr & ((c.lf >> 1) | (std::uint64_t{bytes[64] == '\n'} << 63));
        std::uint64_t ends = c.cr | (c.lf & ~((c.cr << 1) | crCarry));
        if (ends == 0) {
            crCarry = c.cr >> 63;
            block += 64;
            continue;
        }
        const auto firstEnd = static_cast<unsigned>(std::countr_zero(ends));
        const std::int64_t first = ShortDecimal(text + pos, block + firstEnd - pos);
        if (static_cast<std::uint64_t>(first) > 65535)
            break;
        // Starts of the lines after the first; an empty line starts at its end.
        std::uint64_t starts = ((ends & ~crLf) << 1) | ((ends & crLf) << 2);
        std::uint64_t longRuns = c.digit & (c.digit << 1);
        longRuns &= longRuns << 2;
        longRuns &= longRuns << 4;
        longRuns &= c.digit << 8;
        const std::uint64_t afterFirst = ~((std::uint64_t{2} << firstEnd) - 1);
        if (((starts & ends) | (longRuns & afterFirst)) != 0)
            break;

        const auto count = static_cast<unsigned>(std::popcount(ends));
        const unsigned limit = room - n < count ? static_cast<unsigned>(room - n) : count;
        out[n] = static_cast<std::uint16_t>(first);
        const unsigned take = ConvertRest(bytes, ends & (ends - 1), starts, limit, out + n);
        n += take;
        const std::uint64_t left = take == count ? 0 : DropLowest(ends, take);
        const std::uint64_t taken = ends & ~left;
        const auto last = static_cast<unsigned>(63 - std::countl_zero(taken));
        pos = block + last + 1 + ((crLf >> last) & 1);
        crCarry = c.cr >> 63;
        block += 64;
        if (left != 0) {
            run.ends = left;
            break;
        }
    }
    run.pos = pos;
    run.block = block;
    run.crCarry = crCarry;
    return n;
}

std::size_t ReadPlainBlocksSse2(const char* text, std::size_t size, PlainBlocks& run,
                                std::uint16_t* out, std::size_t room) noexcept
{
    return ConvertPlainBlocks<ClassifySse2, ConvertRestSse2>(text, size, run, out, room);
}

// Bit counts and shifts in one instruction each, two 32-byte compares per block.
// No lzcnt: where it is missing it runs as bsr and gives other results.
[[gnu::target("avx2,bmi,bmi2,popcnt")]]
std::size_t ReadPlainBlocksAvx2(const char* text, std::size_t size, PlainBlocks& run,
                                std::uint16_t* out, std::size_t room) noexcept
{
    return ConvertPlainBlocks<ClassifyAvx2, ConvertRestSse2>(text, size, run, out, room);
}

// Eight lines per step from one 64-byte register, gathered by byte permutes.
[[gnu::target(ORVALIS_AVX512)]]
std::size_t ReadPlainBlocksAvx512(const char* text, std::size_t size, PlainBlocks& run,
                                  std::uint16_t* out, std::size_t room) noexcept
{
    return ConvertPlainBlocks<ClassifyAvx512, ConvertRestAvx512>(text, size, run, out, room);
}

// CountLines 16 bytes a step, with a byte counter per lane.
bool CountLinesSse2(const char* text, std::size_t size, std::size_t& lines) noexcept
{
    lines = 0;
    if (size == 0)
        return true;
    std::size_t breaks = 0;
    std::size_t i = 0;
    const __m128i lf = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
    // Whole blocks only; byte counters are summed before they can wrap.
    while (size - i >= 16) {
        std::size_t blocks = (size - i) / 16;
        if (blocks > 255)
            blocks = 255;
        __m128i counts = zero;
        __m128i nul = zero;
        for (std::size_t b = 0; b < blocks; ++b, i += 16) {
            const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
            const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i + 1));
            const __m128i isLf = _mm_cmpeq_epi8(here, lf);
            const __m128i loneCr = _mm_andnot_si128(_mm_cmpeq_epi8(next, lf), _mm_cmpeq_epi8(here, cr));
            counts = _mm_sub_epi8(counts, _mm_or_si128(isLf, loneCr));
            nul = _mm_or_si128(nul, _mm_cmpeq_epi8(here, zero));
        }
        if (_mm_movemask_epi8(nul) != 0)
            return false;
        const __m128i sums = _mm_sad_epu8(counts, zero);
        breaks += static_cast<std::size_t>(_mm_cvtsi128_si32(sums))
                + static_cast<std::size_t>(_mm_extract_epi16(sums, 4));
    }
    return CountLinesFrom(text, i, size, breaks, lines);
}


// CountLines 32 bytes a step.
[[gnu::target("avx2")]] bool CountLinesAvx2(const char* text, std::size_t size, std::size_t& lines) noexcept
{
    lines = 0;
    if (size == 0)
        return true;
    std::size_t breaks = 0;
    std::size_t i = 0;
    const __m256i lf = _mm256_set1_epi8('\n');
    const __m256i cr = _mm256_set1_epi8('\r');
    const __m256i zero = _mm256_setzero_si256();
    // Whole blocks only; byte counters are summed before they can wrap.
    while (size - i >= 32) {
        std::size_t blocks = (size - i) / 32;
        if (blocks > 255)
            blocks = 255;
        __m256i counts = zero;
        __m256i nul = zero;
        for (std::size_t b = 0; b < blocks; ++b, i += 32) {
            const __m256i here = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i));
            const __m256i next = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(text + i + 1));
            const __m256i isLf = _mm256_cmpeq_epi8(here, lf);
            const __m256i loneCr = _mm256_andnot_si256(_mm256_cmpeq_epi8(next, lf), _mm256_cmpeq_epi8(here, cr));
            counts = _mm256_sub_epi8(counts, _mm256_or_si256(isLf, loneCr));
            nul = _mm256_or_si256(nul, _mm256_cmpeq_epi8(here, zero));
        }
        if (_mm256_movemask_epi8(nul) != 0)
            return false;
        const __m256i sums = _mm256_sad_epu8(counts, zero);
        breaks += static_cast<std::size_t>(_mm256_extract_epi64(sums, 0) + _mm256_extract_epi64(sums, 1)
                                           + _mm256_extract_epi64(sums, 2) + _mm256_extract_epi64(sums, 3));
    }
    return CountLinesFrom(text, i, size, breaks, lines);
}


using PlainBlocksReader = std::size_t (*)(const char*, std::size_t, PlainBlocks&, std::uint16_t*,
                                          std::size_t) noexcept;

bool Supports(PlainLinesForm form) noexcept
{
    __builtin_cpu_init();
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi")
                   && __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    switch (form) {
    case PlainLinesForm::Portable:
        return true;
    case PlainLinesForm::Avx2:
        return avx2;
    case PlainLinesForm::Avx512:
        return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw")
            && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi")
            && __builtin_cpu_supports("avx512vbmi2");
    }
    return false;
}

PlainBlocksReader ReaderFor(PlainLinesForm form) noexcept
{
    switch (form) {
    case PlainLinesForm::Avx2:
        return ReadPlainBlocksAvx2;
    case PlainLinesForm::Avx512:
        return ReadPlainBlocksAvx512;
    case PlainLinesForm::Portable:
        break;
    }
    return ReadPlainBlocksSse2;
}

PlainBlocksReader reader = ReaderFor(FastestPlainLinesForm());

using LineCounter = bool (*)(const char*, std::size_t, std::size_t&) noexcept;

// The AVX-512 reader has no counter of its own and shares the AVX2 one.
LineCounter CounterFor(PlainBlocksReader chosen) noexcept
{
    return chosen == ReadPlainBlocksSse2 ? CountLinesSse2 : CountLinesAvx2;
}

// Must stay below reader: initializers in one file run in order of definition, and this one reads
// that pointer.
LineCounter counter = CounterFor(reader);

} // namespace

PlainLinesForm FastestPlainLinesForm() noexcept
{
    // Fastest first, as the first supported form wins: a CPU with AVX2 and BMI2 but no VBMI fails
    // the first test and gets Avx2.
    for (PlainLinesForm form : {PlainLinesForm::Avx512, PlainLinesForm::Avx2})
        if (Supports(form))
            return form;
    return PlainLinesForm::Portable;
}

std::size_t ReadPlainBlocks(const char* text, std::size_t size, PlainBlocks& run,
                            std::uint16_t* out, std::size_t room) noexcept
{
    return reader(text, size, run, out, room);
}

bool CountLines(const char* text, std::size_t size, std::size_t& lines) noexcept
{
    return counter(text, size, lines);
}


bool UsePlainLinesForm(PlainLinesForm form) noexcept
{
    // Tested before either pointer changes, so a refusal leaves the reader and counter a matching
    // pair.
    if (!Supports(form))
        return false;
    reader = ReaderFor(form);
    counter = CounterFor(reader);
    return true;
}

#else

std::size_t ReadPlainBlocks(const char*, std::size_t, PlainBlocks& run, std::uint16_t*,
                            std::size_t) noexcept
{
    // No line ends are left pending, and pos and block stay put, so the general parser gets the
    // text from where it stood.
    run.ends = 0;
    return 0;
}

bool CountLines(const char* text, std::size_t size, std::size_t& lines) noexcept
{
    lines = 0;
    // Empty text stops here because CountLinesFrom reads text[size - 1]. For "1\r\n2" the CR is
    // passed over, the LF counts one and the unterminated "2" another, giving 2.
    return size == 0 || CountLinesFrom(text, 0, size, 0, lines);
}

PlainLinesForm FastestPlainLinesForm() noexcept
{
    return PlainLinesForm::Portable;
}

bool UsePlainLinesForm(PlainLinesForm form) noexcept
{
    return form == PlainLinesForm::Portable;
}

#endif

} // namespace orvalis
