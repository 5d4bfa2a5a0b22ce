#pragma once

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

// A file written under a temporary name in the folder of its final path and renamed
// over that path by Commit, so that readers see the old file or the whole new one.
// Without Commit the temporary file is removed and the final path is left as it was.
class ReplacedFile {
public:
    // Creates the temporary file at once, so that a folder that is missing or not
    // writable, or a path that names a folder, fails here before any work is done.
    // A symbolic link is followed: its target is replaced, the link kept. An existing
    // file's permissions carry over. Throws FileWriteError.
    explicit ReplacedFile(const std::string& path);
    ~ReplacedFile();
    ReplacedFile(const ReplacedFile&) = delete;
    ReplacedFile& operator=(const ReplacedFile&) = delete;

    // Appends bytes (buffered). Throws FileWriteError; the file is then unusable.
    void Write(const void* data, std::size_t size);
    // Bytes written so far.
    std::size_t Size() const { return size_; }
    // Replaces `size` bytes at `offset`, which must lie within what was written.
    void Overwrite(std::size_t offset, const void* data, std::size_t size);
    // Empties the file, to start its content again. Throws FileWriteError.
    void Restart();
    // Writes out the buffer, syncs the data to disk and renames the file over the final
    // path. Throws FileWriteError and removes the temporary file when any step fails.
    void Commit();

private:
    void Flush();
    void Discard() noexcept;

    std::string finalPath_;
    std::string tempPath_;
    int fd_ = -1;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
    std::size_t size_ = 0;
};

} // namespace orvalis
