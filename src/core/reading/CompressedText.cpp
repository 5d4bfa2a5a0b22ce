/*
 * Turns a gzip or zstd file into text that can be read at an offset, though it decompresses
 * forwards only. ChannelFile::DecompressText recognises the format and hands over a callback for
 * the file's own bytes; from then on ChannelFile::ReadAt goes through CompressedText::ReadAt. That
 * call holds the mutex, moves the current Stream to the offset and lets Produce decompress, which
 * calls Refill when input runs out. Reading in ascending order is cheap, while an offset behind
 * the position starts again from the first byte.
 */
#include "CompressedText.h"

#include "ChannelFile.h"

#include "Errors.h"
#include "SeriesNames.h"

#include <zlib.h>
#include <zstd.h>
#include <zstd_errors.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace orvalis {

namespace {

constexpr std::size_t kInputBytes = std::size_t{256} << 10;

// The size is tested first, so a head of 0 or 1 bytes is never indexed.
bool IsGzipHead(const unsigned char* data, std::size_t size) noexcept
{
    return size >= 2 && data[0] == 0x1f && data[1] == 0x8b;
}

} // namespace

// One pass of decompression from the file's first byte.
struct CompressedText::Stream {
    explicit Stream(Kind of) : kind(of), input(kInputBytes)
    {
        if (kind == Kind::Gzip) {
            // 15 + 32: a gzip (or zlib) header, told apart by its first bytes.
            if (inflateInit2(&z, 15 + 32) != Z_OK)
                throw EOutOfMemory();
        } else {
            zstd = ZSTD_createDStream();
            if (!zstd)
                throw EOutOfMemory();
        }
    }
    ~Stream()
    {
        if (kind == Kind::Gzip)
            inflateEnd(&z);
        else
            ZSTD_freeDStream(zstd);
    }
    // Not copyable: the destructor frees the decompressor's state, which a copy would free a
    // second time.
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    Kind kind;
    z_stream z{};
    ZSTD_DStream* zstd = nullptr;
    std::vector<char> input;
    std::size_t inputAt = 0;   // the next byte of input to decompress
    std::size_t inputEnd = 0;  // the bytes of input held
    std::uint64_t rawRead = 0; // of the file, into input
    bool rawEnded = false;
    bool frameOpen = false; // a zstd frame or a gzip member begun and not yet ended
    int members = 0;        // begun so far
    bool ended = false;     // the text is all produced
};

// Leaves kind untouched when it returns false, so a caller may use it only after true.
bool CompressedText::KindOf(std::string_view head, Kind& kind) noexcept
{
    const auto* data = reinterpret_cast<const unsigned char*>(head.data());
    if (IsGzipHead(data, head.size())) {
        kind = Kind::Gzip;
        return true;
    }
    if (head.size() >= 4 && data[0] == 0x28 && data[1] == 0xb5 && data[2] == 0x2f &&
        data[3] == 0xfd) {
        kind = Kind::Zstd;
        return true;
    }
    return false;
}

CompressedText::CompressedText(Kind kind, RawRead raw, std::string fileName,
                               std::uint64_t textLimit)
    : kind_(kind)
    , raw_(std::move(raw))
    , fileName_(std::move(fileName))
    , textLimit_(textLimit)
{
}

CompressedText::~CompressedText() = default;

// The limit is physical memory, lowered to what is left of the address space when that is capped:
// a cap of 8 GiB with 3 GiB mapped leaves at most 5 GiB. If the system does not tell its memory,
// half the 64-bit range stands in for it.
std::uint64_t CompressedText::StoreLimit() noexcept
{
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageBytes = ::sysconf(_SC_PAGESIZE);
    std::uint64_t limit = pages > 0 && pageBytes > 0
                              ? std::uint64_t(pages) * std::uint64_t(pageBytes)
                              : std::numeric_limits<std::uint64_t>::max() / 2;
    rlimit space{};
    if (::getrlimit(RLIMIT_AS, &space) == 0 && space.rlim_cur != RLIM_INFINITY) {
        std::uint64_t used = 0;
        // The first number in statm is the process's total mapped size in pages; if it cannot be
        // read, used stays 0 and the whole cap counts as free.
        std::ifstream("/proc/self/statm") >> used;
        used *= std::uint64_t(pageBytes > 0 ? pageBytes : 4096);
        limit = std::min<std::uint64_t>(limit, space.rlim_cur > used ? space.rlim_cur - used : 0);
    }
    return limit;
}

void CompressedText::Corrupt(const std::string& what) const
{
    EFormatError error(std::string(ExtractFileName(fileName_)) + ": " + what);
    error.SetLocation(fileName_, 0);
    throw error;
}

void CompressedText::Restart()
{
    stream_ = std::make_unique<Stream>(kind_);
    position_ = 0;
}

// May return fewer bytes than asked for before the end, so callers have to loop. With position_ at
// 1000, offset 1500 decompresses and drops 500 bytes first, while offset 200 restarts the stream.
std::size_t CompressedText::ReadAt(std::uint64_t offset, char* into, std::size_t bytes)
{
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!stream_ || offset < position_)
        Restart();
    // Forward to offset, through text nobody asked for.
    std::vector<char> skipped;
    while (position_ < offset) {
        if (skipped.empty())
            skipped.resize(kInputBytes);
        const std::size_t want =
            static_cast<std::size_t>(std::min<std::uint64_t>(skipped.size(), offset - position_));
        // The text ends before offset, which reads as the end and not as an error.
        if (Produce(skipped.data(), want) == 0)
            return 0;
    }
    return Produce(into, bytes);
}

// The next text, up to bytes of it; 0 only at its end.
std::size_t CompressedText::Produce(char* into, std::size_t bytes)
{
    Stream& s = *stream_;
    std::size_t made = 0;
    // A step can use up input without giving any text, for instance on a header, so it repeats
    // until there is some; returning 0 then would look like the end.
    while (made == 0 && bytes > 0 && !s.ended) {
        if (s.inputAt == s.inputEnd && !s.rawEnded)
            Refill(s);
        std::size_t held = s.inputEnd - s.inputAt;
        if (!s.frameOpen) {
            if (held == 0 && s.rawEnded) {
                s.ended = true;
                break;
            }
            if (kind_ == Kind::Gzip && s.members > 0) {
                // Members may follow each other; anything else after one is not text.
                if (held < 2 && !s.rawEnded) {
                    // A single byte cannot show whether another member follows, so more is fetched
                    // behind it and the test is made again.
                    Refill(s);
                    continue;
                }
                if (!IsGzipHead(reinterpret_cast<unsigned char*>(s.input.data() + s.inputAt),
                                held)) {
                    s.ended = true;
                    break;
                }
                // inflate stays at the end of a finished member until it is reset; the input
                // position is ours and carries on.
                inflateReset(&s.z);
            }
            s.frameOpen = true;
            ++s.members;
        }
        char* const in = s.input.data() + s.inputAt;
        if (kind_ == Kind::Gzip) {
            s.z.next_in = reinterpret_cast<Bytef*>(in);
            // held is at most kInputBytes, so this clamp never cuts it and held - avail_in below
            // is exactly what was consumed. The clamp matters for bytes, which the caller chooses.
            s.z.avail_in = static_cast<uInt>(std::min<std::size_t>(held, UINT32_MAX));
            s.z.next_out = reinterpret_cast<Bytef*>(into);
            s.z.avail_out = static_cast<uInt>(std::min<std::size_t>(bytes, UINT32_MAX));
            const int result = inflate(&s.z, Z_NO_FLUSH);
            s.inputAt += held - s.z.avail_in;
            made = static_cast<std::size_t>(reinterpret_cast<char*>(s.z.next_out) - into);
            if (result == Z_STREAM_END)
                s.frameOpen = false;
            else if (result == Z_MEM_ERROR)
                throw EOutOfMemory();
            else if (result != Z_OK && result != Z_BUF_ERROR)
                Corrupt(std::string("a corrupt gzip stream (") + (s.z.msg ? s.z.msg : "bad data") +
                        ")");
        } else {
            ZSTD_inBuffer zin{in, held, 0};
            ZSTD_outBuffer zout{into, bytes, 0};
            const std::size_t result = ZSTD_decompressStream(s.zstd, &zout, &zin);
            s.inputAt += zin.pos;
            made = zout.pos;
            if (ZSTD_isError(result)) {
                if (ZSTD_getErrorCode(result) == ZSTD_error_memory_allocation)
                    throw EOutOfMemory();
                Corrupt(std::string("a corrupt zstd stream (") + ZSTD_getErrorName(result) + ")");
            }
            // zstd returns 0 once a frame is fully decoded and flushed; the next call begins the
            // following frame without a reset.
            s.frameOpen = result != 0;
        }
        held = s.inputEnd - s.inputAt;
        // Checked only when nothing was made, since the decompressor can still hold text after the
        // last input byte is taken.
        if (made == 0 && s.frameOpen && held == 0 && s.rawEnded)
            Corrupt(std::string("the ") + (kind_ == Kind::Gzip ? "gzip" : "zstd") +
                    " stream is cut short");
    }
    // With a limit of 100 and position_ at 90, 10 more bytes pass and 11 throw. The min keeps the
    // subtraction from wrapping.
    if (made > textLimit_ - std::min(position_, textLimit_))
        throw EOutOfMemory();
    position_ += made;
    return made;
}

// More of the file after the input still held, which moves to the front.
void CompressedText::Refill(Stream& s)
{
    const std::size_t held = s.inputEnd - s.inputAt;
    std::copy(s.input.begin() + static_cast<std::ptrdiff_t>(s.inputAt),
              s.input.begin() + static_cast<std::ptrdiff_t>(s.inputEnd), s.input.begin());
    // Produce calls this with at most one byte held, so there is always room; a request for no
    // bytes would be mistaken for the file's end.
    const std::size_t got = raw_(s.rawRead, s.input.data() + held, s.input.size() - held);
    s.inputAt = 0;
    s.inputEnd = held + got;
    s.rawRead += got;
    // Published atomically so that progress can be read without the mutex, which is held during
    // decompression. It drops back when a restarted stream refills.
    rawRead_.store(s.rawRead, std::memory_order_relaxed);
    // Only an empty read marks the end; a short one does not.
    s.rawEnded = got == 0;
}

void ChannelFile::DecompressText()
{
    char head[4];
    std::size_t got = 0;
    // A read may return less than asked, so this goes on until four bytes are there or the file
    // ends; a shorter head is still tested.
    while (got < sizeof head) {
        const std::size_t n = ReadRaw(got, head + got, sizeof head - got);
        if (n == 0)
            break;
        got += n;
    }
    CompressedText::Kind kind;
    if (!CompressedText::KindOf(std::string_view(head, got), kind))
        return;
    // One below the maximum, so that limit + 1 cannot wrap to 0, the size that means none was
    // reported.
    const std::uint64_t limit =
        std::min(CompressedText::StoreLimit(), std::numeric_limits<std::uint64_t>::max() - 1);
    text_ = std::make_unique<CompressedText>(
        kind,
        [this](std::uint64_t offset, char* into, std::size_t bytes) {
            // Has to be ReadRaw: ReadAt would lead back into text_ and lock its mutex again. The
            // captured this stays valid because a ChannelFile can be neither copied nor moved and
            // owns text_.
            return ReadRaw(offset, into, bytes);
        },
        fileName_, limit);
    // Saved before size_ is overwritten, as the file's own size is kept nowhere else.
    compressedSize_ = size_;
    // The text's end is found by reading it: until then it may be as long as the store
    // may take, and one byte more, whose read fails.
    size_ = limit + 1;
}

std::uint64_t ChannelFile::CompressedBytesRead() const noexcept
{
    return text_ ? text_->RawBytesRead() : 0;
}

std::size_t ChannelFile::ReadAt(std::uint64_t offset, char* into, std::size_t bytes)
{
    return text_ ? text_->ReadAt(offset, into, bytes) : ReadRaw(offset, into, bytes);
}

} // namespace orvalis
