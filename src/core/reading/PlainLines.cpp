/*
 * Sends block reading and line counting through two function pointers, chosen at start-up from
 * what the CPU supports. The bodies come from the templates in PlainBlocks.h; each wrapper here
 * instantiates one under its own target. UsePlainLinesForm replaces both pointers together; they
 * are plain variables, so it must not run while another thread reads or counts. Builds without
 * x86-64 SSE2 convert no blocks, which leaves the lines to the caller's general parser, and count
 * a byte at a time.
 */
#include "PlainLines.h"

#include <initializer_list>

#if defined(__x86_64__) && defined(__SSE2__)
// GCC 12's AVX-512 headers fill unused lanes from a deliberately undefined value,
// which it then reports as maybe uninitialized.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "PlainBlocks.h"
#include "isa/Avx512.h"
#define ORVALIS_PLAIN_LINES 1
#else
#include "PlainBlocks.h"
#endif

namespace orvalis {

#if defined(ORVALIS_PLAIN_LINES)

namespace {

std::size_t ReadPlainBlocksSse2(const char* text, std::size_t size, PlainBlocks& run,
                                std::uint16_t* out, std::size_t room) noexcept
{
    return ConvertPlainBlocks<isa::Sse2>(text, size, run, out, room);
}

// Bit counts and shifts in one instruction each, two 32-byte compares per block.
// No lzcnt: where it is missing it runs as bsr and gives other results.
[[gnu::target("avx2,bmi,bmi2,popcnt")]] std::size_t
ReadPlainBlocksAvx2(const char* text, std::size_t size, PlainBlocks& run, std::uint16_t* out,
                    std::size_t room) noexcept
{
    return ConvertPlainBlocks<isa::Avx2>(text, size, run, out, room);
}

[[gnu::target(ORVALIS_AVX512)]] std::size_t
ReadPlainBlocksAvx512(const char* text, std::size_t size, PlainBlocks& run, std::uint16_t* out,
                      std::size_t room) noexcept
{
    return ConvertPlainBlocks<isa::Avx512>(text, size, run, out, room);
}

bool CountLinesSse2(const char* text, std::size_t size, std::size_t& lines) noexcept
{
    return CountLinesWith<isa::Sse2>(text, size, lines);
}

[[gnu::target("avx2")]] bool CountLinesAvx2(const char* text, std::size_t size,
                                            std::size_t& lines) noexcept
{
    return CountLinesWith<isa::Avx2>(text, size, lines);
}

using PlainBlocksReader = std::size_t (*)(const char*, std::size_t, PlainBlocks&, std::uint16_t*,
                                          std::size_t) noexcept;

bool Supports(PlainLinesForm form) noexcept
{
    __builtin_cpu_init();
    // The four features ReadPlainBlocksAvx2 is compiled for; without one of these queries, an
    // instruction the CPU lacks could run.
    const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                      __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("popcnt");
    switch (form) {
    case PlainLinesForm::Portable: return true;
    case PlainLinesForm::Avx2: return avx2;
    case PlainLinesForm::Avx512:
        // AVX2 is required as well, because this form counts lines with CountLinesAvx2.
        return avx2 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
               __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512vbmi") &&
               __builtin_cpu_supports("avx512vbmi2");
    }
    return false;
}

PlainBlocksReader ReaderFor(PlainLinesForm form) noexcept
{
    switch (form) {
    case PlainLinesForm::Avx2: return ReadPlainBlocksAvx2;
    case PlainLinesForm::Avx512: return ReadPlainBlocksAvx512;
    case PlainLinesForm::Portable: break;
    }
    return ReadPlainBlocksSse2;
}

PlainBlocksReader reader = ReaderFor(FastestPlainLinesForm());

using LineCounter = bool (*)(const char*, std::size_t, std::size_t&) noexcept;

// Tells the form from the reader's address. There is no AVX-512 counter, so both wider readers
// share the AVX2 one.
LineCounter CounterFor(PlainBlocksReader chosen) noexcept
{
    return chosen == ReadPlainBlocksSse2 ? CountLinesSse2 : CountLinesAvx2;
}

// Must stay below reader: variables of one source file are initialized in order, and this one is
// derived from it.
LineCounter counter = CounterFor(reader);

} // namespace

PlainLinesForm FastestPlainLinesForm() noexcept
{
    // Widest first, since a CPU that passes the AVX-512 test also passes the AVX2 one.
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
    // Tested before either pointer changes, so a refusal leaves reader and counter matched.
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
    // pos, block and crCarry stay as they were, so SampleCursor goes on with its general path at
    // the same block.
    run.ends = 0;
    return 0;
}

bool CountLines(const char* text, std::size_t size, std::size_t& lines) noexcept
{
    lines = 0;
    // CountLinesFrom looks at text[size - 1], so an empty text must be answered before it. For 7
    // CR LF 8, the LF counts, the CR before it does not, and the unterminated 8 makes 2 lines.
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
