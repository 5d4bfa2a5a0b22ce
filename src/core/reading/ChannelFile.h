#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvalis {

class CompressedText;

// Which file a name led to when it was opened, and when that file was last written:
// a file replaced or renamed over is another file under the same name.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0; // since the epoch
    friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// A channel file open for reading. Only a regular file is opened: a FIFO or a device
// could block or never end. The platform's own code (PlatformPosix.cpp).
class ChannelFile {
public:
    // Throws EFOpenError (with fileName) when it is not a regular file or cannot be opened.
    explicit ChannelFile(const std::string& fileName);
    ~ChannelFile();
    ChannelFile(const ChannelFile&) = delete;
    ChannelFile& operator=(const ChannelFile&) = delete;

    // The size at open; 0 also for files that report none (those of /proc and /sys).
    std::uint64_t Size() const noexcept { return size_; }
    // The file opened, as it was at open.
    const FileIdentity& Identity() const noexcept { return identity_; }

    // Reads up to bytes at offset into into; returns the bytes read, 0 at the end.
    // Throws EFOpenError when the file cannot be read.
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t bytes);

    // From now on a gzip or zstd file (known by its first bytes) reads as the text it
    // holds, decompressed in order (CompressedText.h), and its Size() is the most text
    // the store may take. Throws as ReadAt does.
    void DecompressText();
    bool Compressed() const noexcept { return text_ != nullptr; }
    // Of a compressed file, its own bytes: its size at open, and how far decompression
    // has read them (0 for plain text). Any thread may ask the second.
    std::uint64_t CompressedSize() const noexcept { return compressedSize_; }
    std::uint64_t CompressedBytesRead() const noexcept;
    // The file's own bytes, compressed or not.
    std::size_t ReadRaw(std::uint64_t offset, char* into, std::size_t bytes);

private:
    std::unique_ptr<CompressedText> text_;
    std::string fileName_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
    std::uint64_t compressedSize_ = 0;
    FileIdentity identity_;
};

} // namespace orvalis
