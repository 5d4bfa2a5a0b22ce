#pragma once

#include "ChannelFile.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace orvalis {

// A progress count that other threads read, copied as a value when its reader is swapped.
struct SwappedCount : std::atomic<std::uint64_t> {
    SwappedCount() noexcept = default;
    SwappedCount(const SwappedCount& other) noexcept : std::atomic<std::uint64_t>(other.load()) {}
    SwappedCount& operator=(const SwappedCount& other) noexcept
    {
        store(other.load());
        return *this;
    }
    using std::atomic<std::uint64_t>::operator=;
};

// What SnapshotFile's swap exchanges, swapped whole: the file and what was read of it.
// What stays with its reader is declared in SnapshotFile itself.
struct SnapshotFileState {
    std::size_t chunk_ = 64;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0; // bytes usable in buffer_, SampleText::kPad more allocated
    std::unique_ptr<ChannelFile> file_;
    ChannelFile* source_ = nullptr; // file_, or for a helper the file it converts from
    std::string fileName_;
    std::uint64_t textBytes_ = 0; // up to the end of the file as opened, or a NUL
    bool firstPass_ = false;      // in Open: a NUL or a shrink ends the text
    SwappedCount opened_;
    SwappedCount size_;
    // Of a compressed file: its own bytes read, and its own size (0 for plain text).
    SwappedCount compressedRead_;
    SwappedCount compressedSize_;
};

// One channel file read as it was when opened, through a buffer of its own that is
// reused for every file: never past its size then, nor past a NUL, and a file that
// shrank since fails with EFOpenError. A helper's reads go through a file another
// reader opened, with a buffer and a text end of their own.
class SnapshotFile : private SnapshotFileState {
public:
    // A file that reports size 0 is read to its end, but no further than this.
    static constexpr std::size_t kUnsizedFileLimit = std::size_t{16} << 20;

    // chunkBytes (at least 64): the text read at a time.
    explicit SnapshotFile(std::size_t chunkBytes);
    SnapshotFile(const SnapshotFile&) = delete;
    SnapshotFile& operator=(const SnapshotFile&) = delete;

    // Opens fileName, with the buffer holding a chunk at least. Throws EFOpenError
    // (with fileName) when it is not a regular file or cannot be opened; EOutOfMemory.
    void Open(const std::string& fileName);
    // Reads from file, which another reader opened as fileName, from now on, with the
    // buffer holding a chunk at least. Throws EOutOfMemory.
    void Borrow(ChannelFile& file, const std::string& fileName);
    void Close() noexcept;

    std::size_t Chunk() const noexcept { return chunk_; }
    char* Buffer() noexcept { return buffer_.get(); }
    ChannelFile& Source() noexcept { return *source_; }
    const std::string& FileName() const noexcept { return fileName_; }
    // The size of the file this one opened, at open.
    std::uint64_t Size() const noexcept { return file_->Size(); }
    const FileIdentity& Identity() const noexcept { return file_->Identity(); }

    // The whole text into the buffer, followed by SampleText::kPad zeros; returns its
    // bytes (a NUL among them is left to the caller). Throws EFOpenError when an
    // unsized file does not end within kUnsizedFileLimit.
    std::size_t ReadWhole(bool unsized);

    // Reads up to want bytes at offset into into. While the first pass runs, a NUL
    // ends the text, as does the end of a file that shrank since it was opened;
    // after it, such an end throws EFOpenError (the lines were counted).
    std::size_t ReadChunk(std::uint64_t offset, char* into, std::size_t want);
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t bytes)
    {
        return source_->ReadAt(offset, into, bytes);
    }
    [[noreturn]] void Fail() const;

    // Up to the end of the file as opened, or a NUL; for a segment, its end.
    std::uint64_t TextEnd() const noexcept { return textBytes_; }
    void SetTextEnd(std::uint64_t bytes) noexcept { textBytes_ = bytes; }
    bool FirstPass() const noexcept { return firstPass_; }
    void SetFirstPass(bool on) noexcept { firstPass_ = on; }

    void Cancel() noexcept { cancelled_ = true; }
    void ClearCancel() noexcept { cancelled_ = false; }
    void ThrowIfCancelled() const;

    void SetPulse(std::function<bool()> pulse) { pulse_ = std::move(pulse); }
    // Records how far the first pass has read, then calls the pulse: true throws
    // ELoadCancelled.
    void Opened(std::uint64_t bytes);
    void SetOpened(std::uint64_t bytes) noexcept
    {
        opened_.store(bytes, std::memory_order_relaxed);
    }
    std::uint64_t BytesOpened() const noexcept { return opened_.load(std::memory_order_relaxed); }
    std::uint64_t SizeAtOpen() const noexcept { return size_.load(std::memory_order_relaxed); }
    // How far the first pass has come, 0 to 1: of a compressed file, by its own bytes,
    // since its text's length is not known before its end. Any thread may ask.
    double OpenedShare() const noexcept;

    // Exchanges the files and what was read of them; the cancel flag and the pulse
    // stay with their reader.
    friend void swap(SnapshotFile& a, SnapshotFile& b) noexcept;

private:
    void Reserve(std::size_t bytes);

    std::atomic<bool> cancelled_{false};
    std::function<bool()> pulse_;
};

} // namespace orvalis
