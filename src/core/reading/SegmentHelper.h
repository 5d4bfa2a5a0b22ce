#pragma once

#include "ChannelFile.h"
#include "LineConverter.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orvalis {

// Converts one segment of a file's second pass as a job of a WorkerPool, into lines
// that the reader hands out when that segment's turn comes (without a pool, or when no
// thread took it, it is converted then). Idle between files.
class SegmentHelper {
public:
    SegmentHelper() = default;
    ~SegmentHelper() { Stop(); }
    SegmentHelper(const SegmentHelper&) = delete;
    SegmentHelper& operator=(const SegmentHelper&) = delete;

    // Starts converting file's bytes [begin, end), which start a line, with a buffer
    // of chunkBytes; fileName names the file in errors.
    void Start(WorkerPool* pool, std::size_t chunkBytes, ChannelFile& file,
               const std::string& fileName, std::uint64_t begin, std::uint64_t end);
    bool Running() const noexcept { return job_.Valid(); }
    // Waits for the segment; rethrows what stopped its conversion.
    void Wait() { job_.Wait(); }
    // Makes a running conversion give up soon, and waits for it.
    void Stop() noexcept;

    // Where the segment ends.
    std::uint64_t End() const noexcept { return end_; }
    // Its lines, with the bad line that stops them.
    LineConverter& Lines() noexcept { return *converter_; }

private:
    static void ConvertSegment(LineConverter& converter, ChannelFile& file,
                               const std::string& fileName, std::uint64_t begin, std::uint64_t end);

    std::unique_ptr<LineConverter> converter_;
    WorkerPool::Job job_;
    std::uint64_t end_ = 0;
};

} // namespace orvalis
