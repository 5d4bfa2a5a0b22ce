#pragma once

#include <QSaveFile>

#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis {

// Why a file could not be written: what() is the reason alone ("Permission denied"),
// for the caller to put after the file's name.
class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A QSaveFile (readers see the old file or the whole new one; a symbolic link's target is
// replaced and an existing file's permissions carry over; without Commit nothing is left
// behind) with what the picture and CSV writers need and QSaveFile lacks: the system's
// reason for a path that names a folder or an existing file that is not writable, where
// QSaveFile has its own sentences; a write buffer, since QSaveFile writes unbuffered and
// libpng hands over a few bytes at a time; disk space taken ahead of the writes and their
// writeback begun as the file grows, since one thread writing a long CSV is what bounds
// its export; and errors thrown at the failing step.
class ReplacedFile {
public:
    // Opens at once, so that a folder that is missing or not writable, or a path that
    // names a folder, fails here before any work is done. Throws FileWriteError.
    explicit ReplacedFile(const std::string& path);
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Appends bytes (buffered; a piece the size of the buffer or more goes out at once).
    // Throws FileWriteError; the file is then unusable.
    void Write(const void* data, std::size_t size);
    // Bytes written so far.
    std::size_t Size() const { return size_; }
    // Replaces `size` bytes at `offset`, which must lie within what was written.
    void Overwrite(std::size_t offset, const void* data, std::size_t size);
    // Empties the file, to start its content again. Throws FileWriteError.
    void Restart();
    // Writes out the buffer, syncs the data to disk and puts the file in place of the final
    // path. Throws FileWriteError and leaves the final path as it was when any step fails.
    void Commit();

private:
    void WriteOut(const char* bytes, std::size_t size);
    void Flush();
    void StartWriteback();
    void ReserveThrough(std::size_t end);
    [[noreturn]] void Fail();

    QSaveFile file_;
    std::vector<char> buffer_;
    std::size_t used_ = 0;
    std::size_t size_ = 0;
    std::size_t handedToDisk_ = 0; // bytes whose writeback has begun
    std::size_t reserved_ = 0;     // bytes of disk space taken
    bool reserving_ = false;
};

} // namespace orvalis
