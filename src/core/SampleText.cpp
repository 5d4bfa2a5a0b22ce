#include "SampleText.h"

#include "BigBlockAllocator.h"
#include "Errors.h"
#include "PlainLines.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <limits>
#include <new>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orvalis {

namespace {

// Zero bytes kept after the text: the line parser and the line counter read whole
// words and blocks past a line's end, and a zero there reads as the end of the text.
constexpr std::size_t kPad = 72;
static_assert(kPad >= kPlainLinesReach);

// A file that reports size 0 is read to its end, but no further than this.
constexpr std::size_t kUnsizedFileLimit = std::size_t{16} << 20;
constexpr std::size_t kUnsizedFirstRead = std::size_t{64} << 10;

bool IsHexDigit(char c, std::uint32_t& digit) noexcept
{
    if (c >= '0' && c <= '9')
        digit = static_cast<std::uint32_t>(c - '0');
    else if (c >= 'a' && c <= 'f')
        digit = static_cast<std::uint32_t>(c - 'a' + 10);
    else if (c >= 'A' && c <= 'F')
        digit = static_cast<std::uint32_t>(c - 'A' + 10);
    else
        return false;
    return true;
}

// The length of the run of c that s starts with, eight bytes a step: a line of
// megabytes of spaces or leading zeros costs about what reading it costs.
std::size_t RunLength(std::string_view s, char c) noexcept
{
    constexpr std::uint64_t kOnes = 0x0101010101010101ull;
    const std::uint64_t pattern = kOnes * static_cast<unsigned char>(c);
    std::size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        std::uint64_t word;
        std::memcpy(&word, s.data() + i, 8);
        if (word != pattern)
            break;
    }
    while (i < s.size() && s[i] == c)
        ++i;
    return i;
}

// Leading zeros of a number change nothing; the digits after them are few or too many.
std::string_view WithoutLeadingZeros(std::string_view s) noexcept
{
    const std::size_t zeros = RunLength(s, '0');
    return zeros == s.size() ? s.substr(s.size() - 1) : s.substr(zeros);
}

bool ParseHex(std::string_view s, std::int32_t& value) noexcept
{
    if (s.empty())
        return false;
    s = WithoutLeadingZeros(s);
    std::uint64_t v = 0;
    for (char c : s) {
        std::uint32_t d;
        if (!IsHexDigit(c, d))
            return false;
        v = v * 16 + d;
        if (v > 0xFFFFFFFFu)
            return false;
    }
    value = static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return true;
}

bool ParseDecimal(std::string_view s, bool negative, std::int32_t& value) noexcept
{
    if (s.empty())
        return false;
    s = WithoutLeadingZeros(s);
    const std::uint64_t limit = negative ? 0x80000000u : 0x7FFFFFFFu;
    std::uint64_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
        if (v > limit)
            return false;
    }
    value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(v))
                     : static_cast<std::int32_t>(v);
    return true;
}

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
        cr |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\r'))))) << shift;
        lf |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('\n'))))) << shift;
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

bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept
{
    const std::string_view s = text.substr(RunLength(text, ' '));
    if (s.empty())
        return false;
    if (s[0] == '$' || s[0] == 'x' || s[0] == 'X')
        return ParseHex(s.substr(1), value);
    if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
        return ParseHex(s.substr(2), value);
    if (s[0] == '+' || s[0] == '-')
        return ParseDecimal(s.substr(1), s[0] == '-', value);
    return ParseDecimal(s, false, value);
}

std::int32_t StrToInt(std::string_view text)
{
    std::int32_t value;
    if (!TryStrToInt(text, value))
        throw EConvertError(text);
    return value;
}

bool FileExists(const std::string& fileName) noexcept
{
    struct stat st;
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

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

void SampleText::Reserve(std::size_t bytes, std::size_t keep)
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
    if (keep > 0)
        std::memcpy(bigger, data_, keep);
    Free();
    data_ = bigger;
    capacity_ = BigBlockUsableBytes(bytes + kPad) - kPad;
}

void SampleText::Finish(std::size_t bytes)
{
    size_ = bytes;
    if (!data_)
        return;
    std::memset(data_ + size_, 0, kPad);
    if (CountLines(data_, size_, count_))
        return;
    // A NUL ends the text.
    size_ = static_cast<std::size_t>(static_cast<const char*>(std::memchr(data_, 0, bytes)) - data_);
    std::memset(data_ + size_, 0, kPad);
    CountLines(data_, size_, count_);
}

void SampleText::LoadFromFile(const std::string& fileName)
{
    size_ = 0;
    count_ = 0;
    // Only a regular file is opened: a FIFO or a device could block or never end.
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError(fileName);
    const int fd = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EFOpenError(fileName);
    struct FdCloser {
        int fd;
        ~FdCloser() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError(fileName);

    // A snapshot: never more than the size at open, so a file that a writer keeps
    // appending to cannot be chased without end. Files that report no size (those of
    // /proc and /sys) give their text only to a read that asks for enough; they are
    // read to their end, up to kUnsizedFileLimit.
    const auto size = static_cast<std::uint64_t>(st.st_size);
    if (size >= std::numeric_limits<std::size_t>::max() - kPad)
        throw EOutOfMemory();
    const bool unsized = size == 0;
    const std::size_t limit = unsized ? kUnsizedFileLimit : static_cast<std::size_t>(size);
    Reserve(unsized ? kUnsizedFirstRead : limit);
    std::size_t used = 0;
    while (used < limit) {
        if (used == capacity_)
            Reserve(std::min(capacity_ * 2, limit), used);
        // procfs refuses a read of several MiB at once.
        const std::size_t ask = std::min(capacity_, limit) - used;
        const ssize_t got = ::read(fd, data_ + used, unsized ? std::min(ask, kUnsizedFirstRead) : ask);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            throw EFOpenError(fileName);
        }
        if (got == 0)
            break;
        used += static_cast<std::size_t>(got);
    }
    // An unsized file that fills the limit has not shown its end.
    if (unsized && used == limit) {
        char probe;
        if (::read(fd, &probe, 1) != 0)
            throw EFOpenError(fileName);
    }
    Finish(used);
}

void SampleText::Assign(std::string_view bytes)
{
    size_ = 0;
    count_ = 0;
    Reserve(bytes.size());
    if (!bytes.empty())
        std::memcpy(data_, bytes.data(), bytes.size());
    Finish(bytes.size());
}

void SampleText::Clear(std::size_t keepBytes) noexcept
{
    size_ = 0;
    count_ = 0;
    if (capacity_ > keepBytes)
        Free();
}

SampleCursor::SampleCursor(const SampleText& text) noexcept
    : text_(text.Text().data()), size_(text.Text().size())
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
            lineEnd = size;  // the last line, without a break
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
