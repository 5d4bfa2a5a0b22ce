/*
 * Reads one file, its own or one lent by another reader, into a buffer that grows when needed and
 * is kept between files. Open or Borrow sets the source and must come before any read. ReadWhole
 * fills the buffer in one go, while ReadChunk takes ranges and, during the first pass, settles
 * where the text ends. The progress counts are atomics, so that other threads can ask for the
 * share done while the reader moves on.
 */
#include "SnapshotFile.h"

#include "Errors.h"
#include "SampleText.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace orvalis {

namespace {

constexpr std::size_t kPad = SampleText::kPad;
// procfs refuses a single read of several MiB.
constexpr std::size_t kUnsizedRead = std::size_t{64} << 10;

} // namespace

SnapshotFile::SnapshotFile(std::size_t chunkBytes)
{
    chunk_ = std::max<std::size_t>(chunkBytes, 64);
}

void SnapshotFile::Open(const std::string& fileName)
{
    fileName_ = fileName;
    // Cleared before the open, so a file that cannot be opened does not leave the counts of the
    // one before.
    opened_ = 0;
    size_ = 0;
    compressedRead_ = 0;
    compressedSize_ = 0;
    file_ = std::make_unique<ChannelFile>(fileName);
    file_->DecompressText();
    source_ = file_.get();
    Reserve(chunk_);
    size_ = file_->Size();
    compressedSize_ = file_->CompressedSize();
}

void SnapshotFile::Borrow(ChannelFile& file, const std::string& fileName)
{
    file_.reset();
    // The lent file is not owned: it must outlive its use here.
    source_ = &file;
    fileName_ = fileName;
    Reserve(chunk_);
}

void SnapshotFile::Close() noexcept
{
    file_.reset();
    source_ = nullptr;
}

void SnapshotFile::Reserve(std::size_t bytes)
{
    if (bytes <= capacity_)
        return;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[bytes + kPad]);
    if (!bigger)
        throw EOutOfMemory();
    // Copies the full old capacity, as the length in use is not known here.
    if (capacity_ > 0)
        std::memcpy(bigger.get(), buffer_.get(), capacity_);
    buffer_ = std::move(bigger);
    capacity_ = bytes;
}

// A field whose move could throw would end the program inside the swap.
static_assert(std::is_nothrow_move_constructible_v<SnapshotFileState> &&
              std::is_nothrow_move_assignable_v<SnapshotFileState>);

void swap(SnapshotFile& a, SnapshotFile& b) noexcept
{
    // The casts pick the base alone. A source_ that points to the reader's own file stays right,
    // since swapping unique_ptrs does not move the ChannelFile itself.
    std::swap(static_cast<SnapshotFileState&>(a), static_cast<SnapshotFileState&>(b));
}

std::size_t SnapshotFile::ReadWhole(bool unsized)
{
    const std::size_t limit = unsized ? kUnsizedFileLimit : static_cast<std::size_t>(file_->Size());
    std::size_t used = 0;
    while (used < limit) {
        // With a capacity of 64 and a limit of 150 the buffer grows to 128, then to 150.
        if (used == capacity_)
            Reserve(std::min(capacity_ * 2, limit));
        const std::size_t ask = std::min(capacity_, limit) - used;
        const std::size_t got = source_->ReadAt(used, buffer_.get() + used,
                                                unsized ? std::min(ask, kUnsizedRead) : ask);
        if (got == 0)
            break;
        used += got;
    }
    char probe;
    // An unsized file that fills the limit exactly passes only if no further byte follows.
    if (unsized && used == limit && source_->ReadAt(used, &probe, 1) != 0)
        throw EFOpenError(fileName_);
    // The buffer may still hold an earlier file's bytes there. Reserve allocated kPad beyond
    // capacity_, so this fits.
    std::memset(buffer_.get() + used, 0, kPad);
    return used;
}

std::size_t SnapshotFile::ReadChunk(std::uint64_t offset, char* into, std::size_t want)
{
    ThrowIfCancelled();
    std::size_t got = source_->ReadAt(offset, into, want);
    if (firstPass_) {
        // A NUL ends the text, as does the end of a file that shrank since it was opened.
        if (const void* nul = std::memchr(into, 0, got)) {
            // A NUL 10 bytes into a read at offset 4096 returns 10 and puts the text's end at
            // 4106.
            got = static_cast<std::size_t>(static_cast<const char*>(nul) - into);
            textBytes_ = offset + got;
        } else if (got == 0) {
            textBytes_ = offset;
        }
    } else if (got == 0) {
        throw EFOpenError(fileName_); // it shrank since it was counted
    }
    return got;
}

void SnapshotFile::Fail() const
{
    throw EFOpenError(fileName_);
}

void SnapshotFile::ThrowIfCancelled() const
{
    if (cancelled_)
        throw EFOpenError(fileName_);
}

double SnapshotFile::OpenedShare() const noexcept
{
    const std::uint64_t compressed = compressedSize_.load(std::memory_order_relaxed);
    if (compressed > 0)
        return std::min(1.0, static_cast<double>(compressedRead_.load(std::memory_order_relaxed)) /
                                 static_cast<double>(compressed));
    const std::uint64_t size = SizeAtOpen();
    return size == 0 ? 0.0 : static_cast<double>(BytesOpened()) / static_cast<double>(size);
}

// Loading and storing a count are separate steps, so one thread at a time may call this. The
// counts are stored before the pulse runs, which therefore sees the new share.
void SnapshotFile::Opened(std::uint64_t bytes)
{
    // The count after the first lines converted starts inside the text they read: the
    // progress shown never goes back.
    if (bytes > opened_.load(std::memory_order_relaxed))
        opened_.store(bytes, std::memory_order_relaxed);
    if (source_ && source_->Compressed())
        compressedRead_.store(std::max(compressedRead_.load(std::memory_order_relaxed),
                                       source_->CompressedBytesRead()),
                              std::memory_order_relaxed);
    if (pulse_ && pulse_())
        throw ELoadCancelled();
}

} // namespace orvalis
