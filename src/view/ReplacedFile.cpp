#include "ReplacedFile.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalis {

namespace {

// Writes all of bytes, at offset or, for a negative offset, at the file's position;
// retries an interrupted write. 0, or the errno of the failure (EIO for no progress).
int WriteAll(int fd, const unsigned char* bytes, std::size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t n = offset < 0 ? ::write(fd, bytes, size) : ::pwrite(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        bytes += n;
        size -= std::size_t(n);
        if (offset >= 0)
            offset += n;
    }
    return 0;
}

constexpr std::size_t kBufferBytes = std::size_t(1) << 18;

[[noreturn]] void Fail(int error)
{
    throw FileWriteError(std::generic_category().message(error));
}

// The file that a write to `path` replaces: the target of a symbolic link, the path itself
// otherwise.
std::string FinalPath(const std::string& path)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(path, error))
        return path;
    const std::filesystem::path target = std::filesystem::weakly_canonical(path, error);
    return error ? path : target.string();
}

// A new file beside `finalPath`, opened for writing; 0666 less the umask, as a new file
// gets from any program.
int CreateBeside(const std::string& finalPath, std::string& tempPath)
{
    std::random_device seed;
    std::minstd_rand next(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        tempPath = finalPath + '.' + std::to_string(next() % 1000000000u);
        const int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

} // namespace

ReplacedFile::ReplacedFile(const std::string& path) : finalPath_(FinalPath(path))
{
    struct stat existing {};
    const bool exists = ::stat(finalPath_.c_str(), &existing) == 0;
    if (exists && S_ISDIR(existing.st_mode))
        Fail(EISDIR);
    if (exists && ::access(finalPath_.c_str(), W_OK) != 0)
        Fail(errno);
    fd_ = CreateBeside(finalPath_, tempPath_);
    if (fd_ < 0)
        Fail(errno);
    if (exists)
        (void)::fchmod(fd_, existing.st_mode & 07777);
    buffer_.resize(kBufferBytes);
}

ReplacedFile::~ReplacedFile()
{
    Discard();
}

void ReplacedFile::Write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    size_ += size;
    while (size > 0) {
        if (used_ == buffer_.size())
            Flush();
        const std::size_t part = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, bytes, part);
        used_ += part;
        bytes += part;
        size -= part;
    }
}

void ReplacedFile::Overwrite(std::size_t offset, const void* data, std::size_t size)
{
    if (offset > size_ || size > size_ - offset)
        Fail(EINVAL);
    Flush();
    if (const int error =
            WriteAll(fd_, static_cast<const unsigned char*>(data), size, off_t(offset))) {
        Discard();
        Fail(error);
    }
}

void ReplacedFile::Restart()
{
    if (fd_ < 0)
        Fail(EBADF);
    used_ = 0;
    size_ = 0;
    if (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0) {
        const int error = errno;
        Discard();
        Fail(error);
    }
}

void ReplacedFile::Flush()
{
    if (fd_ < 0)
        Fail(EBADF);
    if (const int error = WriteAll(fd_, buffer_.data(), used_, -1)) {
        Discard();
        Fail(error);
    }
    used_ = 0;
}

void ReplacedFile::Commit()
{
    Flush();
    // A crash or power loss after the rename must not leave an empty file in its place.
    if (::fdatasync(fd_) != 0 && errno != EINVAL) {
        const int error = errno;
        Discard();
        Fail(error);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 || ::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) {
        const int error = errno;
        ::unlink(tempPath_.c_str());
        tempPath_.clear();
        Fail(error);
    }
    tempPath_.clear();
}

void ReplacedFile::Discard() noexcept
{
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    if (!tempPath_.empty())
        ::unlink(tempPath_.c_str());
    tempPath_.clear();
}

} // namespace orvalis
