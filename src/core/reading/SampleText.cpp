#include "SampleText.h"

#include "BigBlockAllocator.h"
#include "Errors.h"
#include "PlainLines.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalis {

namespace {

static_assert(SampleText::kPad >= kPlainLinesReach);

constexpr std::int64_t kNotInteger = std::numeric_limits<std::int64_t>::min();

// The line's value by the full syntax, or kNotInteger. Out of line: the common
// lines never come here.
[[gnu::noinline]] std::int64_t ConvertLine(std::string_view line) noexcept
{
    std::int32_t value;
    return TryStrToInt(line, value) ? value : kNotInteger;
}

// Line ends in the 64 bytes at p, one bit per byte: a CR, or an LF that does not
// complete a CR LF. crCarry tells whether the byte before p is a CR.
inline std::uint64_t LineEnds(const char* p, std::uint64_t& crCarry) noexcept
{
    std::uint64_t cr = 0;
    std::uint64_t lf = 0;
#if defined(__SSE2__)
    for (int part = 0; part < 4; ++part) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
        const auto shift = static_cast<unsigned>(16 * part);
        cr |= static_cast<std::uint64_t>(static_cast<unsigned>(
                  _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r')))))
              << shift;
        lf |= static_cast<std::uint64_t>(static_cast<unsigned>(
                  _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n')))))
              << shift;
    }
#else
    for (unsigned i = 0; i < 64; ++i) {
        cr |= static_cast<std::uint64_t>(p[i] == '\r') << i;
        lf |= static_cast<std::uint64_t>(p[i] == '\n') << i;
    }
#endif
    const std::uint64_t ends = cr | (lf & ~((cr << 1) | crCarry));
    crCarry = cr >> 63;
    return ends;
}

} // namespace

SampleText::SampleText() = default;

SampleText::~SampleText()
{
    Free();
}

void SampleText::Free() noexcept
{
    if (data_)
        BigBlockAllocator<char>().deallocate(data_, capacity_ + kPad);
    data_ = nullptr;
    capacity_ = 0;
}

void SampleText::Reserve(std::size_t bytes)
{
    if (bytes <= capacity_)
        return;
    if (bytes > std::numeric_limits<std::size_t>::max() - kPad)
        throw EOutOfMemory();
    char* bigger;
    try {
        bigger = BigBlockAllocator<char>().allocate(bytes + kPad);
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    Free();
    data_ = bigger;
    capacity_ = BigBlockUsableBytes(bytes + kPad) - kPad;
}

void SampleText::Assign(std::string_view bytes)
{
    bytes = bytes.substr(0, bytes.find('\0'));
    size_ = 0;
    count_ = 0;
    Reserve(bytes.size());
    if (!data_)
        return;
    if (!bytes.empty())
        std::memcpy(data_, bytes.data(), bytes.size());
    size_ = bytes.size();
    std::memset(data_ + size_, 0, kPad);
    CountLines(data_, size_, count_);
}

SampleCursor::SampleCursor(const SampleText& text) noexcept : SampleCursor(text.Text()) {}

SampleCursor::SampleCursor(std::string_view text) noexcept : text_(text.data()), size_(text.size())
{
}

std::size_t SampleCursor::ReadSamples(std::uint16_t* out, std::size_t max) noexcept
{
    // Kept in locals: the compiler could not keep members in registers across the
    // stores to out.
    const char* const text = text_;
    const std::size_t size = size_;
    std::size_t pos = pos_;
    std::size_t block = block_;
    std::size_t nextBlock = nextBlock_;
    std::uint64_t ends = ends_;
    std::uint64_t crCarry = crCarry_;
    std::size_t n = 0;
    while (n < max) {
        // Between blocks of the general path, whole blocks of plain lines go at once.
        if (ends == 0 && pos < size) {
            PlainBlocks run{pos, nextBlock, crCarry, 0};
            const std::size_t got = ReadPlainBlocks(text, size, run, out + n, max - n);
            if (got != 0) {
                n += got;
                pos = run.pos;
                nextBlock = run.block;
                crCarry = run.crCarry;
                ends = run.ends;
                block = nextBlock - 64;
                continue;
            }
            // The blocks it passed over hold no line end: resume after them, or a long
            // line would be walked again from its start for every block of it.
            nextBlock = run.block;
            crCarry = run.crCarry;
        }
        std::size_t lineEnd;
        if (ends != 0) {
            lineEnd = block + static_cast<std::size_t>(std::countr_zero(ends));
        } else if (nextBlock < size) {
            block = nextBlock;
            nextBlock += 64;
            ends = LineEnds(text + block, crCarry);
            if (size - block < 64)
                ends &= (std::uint64_t{1} << (size - block)) - 1;
            continue;
        } else if (pos < size) {
            lineEnd = size; // the last line, without a break
        } else {
            break;
        }
        const char* const line = text + pos;
        const std::size_t length = lineEnd - pos;
        // Common case: 1 to 8 decimal digits.
        std::int64_t v = ShortDecimal(line, length);
        if (v < 0) [[unlikely]]
            v = ConvertLine(std::string_view(line, length));
        if (static_cast<std::uint64_t>(v) > 65535) [[unlikely]] {
            fault_ = v == kNotInteger ? LineFault::NotInteger : LineFault::OutOfRange;
            faultLine_ = std::string_view(line, length);
            break;
        }
        out[n++] = static_cast<std::uint16_t>(v);
        ends &= ends - 1;
        // text[size] is zero, so the last line without a break stops at size.
        const char stop = text[lineEnd];
        pos = lineEnd + (stop != 0) + (stop == '\r' && text[lineEnd + 1] == '\n');
    }
    pos_ = pos;
    block_ = block;
    nextBlock_ = nextBlock;
    ends_ = ends;
    crCarry_ = crCarry;
    return n;
}

} // namespace orvalis
