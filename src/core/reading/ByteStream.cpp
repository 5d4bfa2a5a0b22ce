/*
 * Serves a file's text front to back through a ChannelFile, with read_ as the one position that
 * Read moves forward and SeekTo sets outright.
 */
#include "ByteStream.h"

#include "Errors.h"

#include <algorithm>

namespace orvalis {

namespace {

class PlainStream final : public ByteStream {
public:
    // Must come before the first read, because it changes what Size() and ReadAt() of a compressed
    // file refer to.
    explicit PlainStream(const std::string& fileName) : file_(fileName) { file_.DecompressText(); }

    std::size_t Read(char* into, std::size_t bytes) override
    {
        // Never past the size at open; a file that reports none is read to its end.
        if (file_.Size() != 0)
            bytes = static_cast<std::size_t>(std::min<std::uint64_t>(bytes, file_.Size() - read_));
        if (bytes == 0)
            return 0;
        const std::size_t got = file_.ReadAt(read_, into, bytes);
        read_ += got;
        return got;
    }
    std::uint64_t FileBytesRead() const noexcept override { return read_; }
    std::uint64_t FileBytes() const noexcept override { return file_.Size(); }
    ChannelFile* File() noexcept override { return file_.Compressed() ? nullptr : &file_; }
    bool SeekTo(std::uint64_t offset) noexcept override
    {
        // The end itself is allowed, so that the next Read returns 0; going past it would make the
        // subtraction in Read wrap around.
        if (file_.Compressed() || offset > file_.Size())
            return false;
        read_ = offset;
        return true;
    }

private:
    ChannelFile file_;
    std::uint64_t read_ = 0;
};

} // namespace

std::unique_ptr<ByteStream> OpenByteStream(const std::string& fileName)
{
    return std::make_unique<PlainStream>(fileName);
}

} // namespace orvalis
