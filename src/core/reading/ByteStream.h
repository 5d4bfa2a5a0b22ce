#pragma once

#include "ChannelFile.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvalis {

// A file's bytes from its start, in order, as it was when opened: for a gzip or zstd
// file (known by its first bytes) the text it holds, decompressed as it is read.
class ByteStream {
public:
    virtual ~ByteStream() = default;
    // Up to bytes more into into; 0 at the end. Throws EFOpenError when the file cannot
    // be read, EFormatError (naming the file) when its compressed stream is corrupt or
    // cut short.
    virtual std::size_t Read(char* into, std::size_t bytes) = 0;
    // Bytes of the file read so far, of FileBytes(): for the share of a load done.
    virtual std::uint64_t FileBytesRead() const noexcept = 0;
    virtual std::uint64_t FileBytes() const noexcept = 0;
    // The file, when its bytes are the text and may be read anywhere (by other threads
    // too); nullptr for a compressed one.
    virtual ChannelFile* File() noexcept { return nullptr; }
    // Reading goes on from offset of the text; false when the stream cannot go there.
    virtual bool SeekTo(std::uint64_t offset) noexcept
    {
        (void)offset;
        return false;
    }
};

// Throws EFOpenError (with fileName) when it is not a regular file or cannot be opened.
std::unique_ptr<ByteStream> OpenByteStream(const std::string& fileName);

} // namespace orvalis
