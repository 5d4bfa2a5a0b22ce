#include "ReplacedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace orvalis {

namespace {

constexpr std::size_t kBufferBytes = std::size_t(1) << 18;
// Written bytes handed to the disk at a time while the file is still being written.
constexpr std::size_t kWritebackBytes = std::size_t(8) << 20;
// Disk space taken ahead of the writes, at most.
constexpr std::size_t kReserveBytes = std::size_t(64) << 20;

[[noreturn]] void FailWith(int error)
{
    throw FileWriteError(std::generic_category().message(error));
}

// The system's reason why the file that a write to `path` replaces cannot be replaced, for
// the two cases where QSaveFile has its own sentence; 0 otherwise.
int ReasonBeforeOpen(const std::string& path)
{
    struct stat existing {};
    if (::stat(path.c_str(), &existing) != 0)
        return 0; // missing, or a missing folder: QSaveFile says so in the system's words
    if (S_ISDIR(existing.st_mode))
        return EISDIR;
    if (::access(path.c_str(), W_OK) != 0)
        return errno;
    return 0;
}

} // namespace

ReplacedFile::ReplacedFile(const std::string& path) : file_(QFile::decodeName(path.c_str()))
{
    if (const int error = ReasonBeforeOpen(path))
        FailWith(error);
    if (!file_.open(QIODevice::WriteOnly))
        Fail();
    buffer_.resize(kBufferBytes);
    // On a tmpfs, space taken ahead is memory filled ahead, which only adds to the writes.
    struct statfs system {};
    reserving_ = ::fstatfs(file_.handle(), &system) == 0 && system.f_type != TMPFS_MAGIC;
}

void ReplacedFile::Fail()
{
    const std::string reason = file_.errorString().toStdString();
    file_.cancelWriting();
    throw FileWriteError(reason);
}

void ReplacedFile::Write(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    // A piece as large as the buffer goes out as it is: copied through the buffer, it would
    // cost the thread that writes as much time again as the write itself.
    if (size >= buffer_.size()) {
        Flush();
        ReserveThrough(size_ + size);
        WriteOut(bytes, size);
        size_ += size;
        StartWriteback();
        return;
    }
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
        FailWith(EINVAL);
    Flush();
    if (!file_.seek(qint64(offset)))
        Fail();
    WriteOut(static_cast<const char*>(data), size);
    if (!file_.seek(qint64(size_)))
        Fail();
}

void ReplacedFile::Restart()
{
    if (!file_.isOpen())
        FailWith(EBADF);
    used_ = 0;
    size_ = 0;
    handedToDisk_ = 0;
    reserved_ = 0;
    if (!file_.seek(0) || !file_.resize(0))
        Fail();
}

// A short write (the file reached a size limit, the disk filled) sets no error; the write of
// the rest then fails with the system's reason.
void ReplacedFile::WriteOut(const char* bytes, std::size_t size)
{
    while (size > 0) {
        const qint64 n = file_.write(bytes, qint64(size));
        if (n <= 0)
            Fail();
        bytes += n;
        size -= std::size_t(n);
    }
}

void ReplacedFile::Flush()
{
    if (!file_.isOpen())
        FailWith(EBADF);
    ReserveThrough(size_);
    WriteOut(buffer_.data(), used_);
    used_ = 0;
    StartWriteback();
}

// A file system that allocates blocks as the data comes (ext4's delayed allocation) writes
// into blocks the file already has in less time. Only a hint: a full disk is what the
// writes report, and the reserving stops at its first failure.
void ReplacedFile::ReserveThrough(std::size_t end)
{
    if (!reserving_ || end <= reserved_)
        return;
    const std::size_t to = end + std::min(end, kReserveBytes); // a small file takes little
    if (::fallocate(file_.handle(), FALLOC_FL_KEEP_SIZE, off_t(reserved_), off_t(to - reserved_)) !=
        0)
        reserving_ = false;
    reserved_ = to;
}

// Commit syncs the whole file to disk; begun as the file grows, most of that sync runs
// while the rest is still being written instead of after it. Only a hint: the sync
// at Commit is what waits, so a failure here changes nothing.
void ReplacedFile::StartWriteback()
{
    const std::size_t written = size_ - used_;
    if (written < handedToDisk_ + kWritebackBytes)
        return;
    ::sync_file_range(file_.handle(), off_t(handedToDisk_), off_t(written - handedToDisk_),
                      SYNC_FILE_RANGE_WRITE);
    handedToDisk_ = written;
}

void ReplacedFile::Commit()
{
    Flush();
    // The space taken past the end is given back (a truncation to the same size frees it).
    if (reserved_ > size_ && !file_.resize(qint64(size_)))
        Fail();
    if (!file_.commit())
        throw FileWriteError(file_.errorString().toStdString());
}

} // namespace orvalis
