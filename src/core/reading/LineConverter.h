#pragma once

#include "ChannelFile.h"
#include "ChannelStore.h"
#include "IntegerSyntax.h"
#include "SampleText.h"
#include "SnapshotFile.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalis {

// What LineConverter's swap exchanges with its file, swapped whole: what was read of it.
struct LineConverterState {
    // The lines the first pass converted, handed out before the second pass goes on
    // after them.
    std::size_t firstLimit_ = 0;
    bool whole_ = false; // the first pass converts every line (ConvertWhole)
    BigVector<std::uint16_t> first_;
    std::size_t firstCount_ = 0;
    std::size_t firstGiven_ = 0;
    LineFault firstFault_ = LineFault::None; // the line after them is bad
    std::string firstFaultLine_;

    // The second pass: buffer[begin_, complete_) holds whole lines for the cursor,
    // buffer[complete_, length_) the start of the next.
    std::uint64_t readTo_ = 0; // the file's bytes read so far
    std::size_t begin_ = 0;
    std::size_t complete_ = 0;
    std::size_t length_ = 0;
    bool skipLf_ = false; // the last region ended with a CR: an LF next completes it
    bool ended_ = false;  // the cursor holds the last region
    SampleCursor cursor_{std::string_view()};

    // A line longer than a chunk, judged as it passes.
    bool longLine_ = false;
    bool longLineDone_ = false; // judged; its sample comes before the cursor's
    IntegerScanner scanner_;
    std::string longHead_;

    LineFault fault_ = LineFault::None;
    std::string_view faultLine_;
};

// Counts and converts the lines of a file's text, a chunk at a time, never holding a
// whole file: the first pass counts the lines, converting the first of them (up to a
// bound) as it goes; the second converts on from where the first stopped, or a
// segment of the text from one line start to another.
class LineConverter : private LineConverterState {
public:
    // chunkBytes: as SnapshotFile. firstSamples: the most lines the first pass converts.
    LineConverter(std::size_t chunkBytes, std::size_t firstSamples);
    LineConverter(const LineConverter&) = delete;
    LineConverter& operator=(const LineConverter&) = delete;

    SnapshotFile& File() noexcept { return file_; }
    const SnapshotFile& File() const noexcept { return file_; }

    // Forgets the lines and the faults of the last file.
    void Reset() noexcept;

    // A file of up to one chunk, or one that reports size 0: read once and kept.
    // Returns its lines.
    std::size_t ReadWhole(bool unsized);
    // The first pass over a larger file; returns its lines. The second pass goes on
    // where it stopped, up to TextEnd(). With a pool, the lines after those converted
    // are counted in pieces of pieceBytes on its threads.
    std::size_t ConvertFirst(WorkerPool* pool = nullptr, std::size_t pieceBytes = 0);
    // The first pass converts every line, however many (a text read only in order).
    void ConvertWhole(bool on) noexcept { whole_ = on; }

    // Converts up to room lines of the next text into the lines handed out first.
    std::size_t ConvertIntoFirst(std::size_t room);
    std::size_t GiveFirst(std::uint16_t* out, std::size_t max) noexcept;
    // The samples converted first; the array may hold room for more.
    BigVector<std::uint16_t> TakeFirst() noexcept;
    std::size_t FirstCount() const noexcept { return firstCount_; }
    std::size_t FirstGiven() const noexcept { return firstGiven_; }
    LineFault FirstFault() const noexcept { return firstFault_; }
    std::string_view FirstFaultLine() const noexcept { return firstFaultLine_; }

    // Converts up to max lines of the text from where the last conversion stopped, up
    // to a bad line, reported through Fault() and FaultLine().
    std::size_t Convert(std::uint16_t* out, std::size_t max);
    // The text to convert next is file's bytes [begin, end), which start a line.
    void StartAt(std::uint64_t begin, std::uint64_t end) noexcept;
    // Where the text converted next begins in the file.
    std::uint64_t ReadTo() const noexcept { return readTo_; }
    bool Ended() const noexcept { return ended_; }
    void SetEnded(bool ended) noexcept { ended_ = ended; }

    LineFault Fault() const noexcept { return fault_; }
    std::string_view FaultLine() const noexcept { return faultLine_; }
    void SetFault(LineFault fault, std::string_view line) noexcept
    {
        fault_ = fault;
        faultLine_ = line;
    }

    // Exchanges the files and what was read of them (see SnapshotFile's swap).
    friend void swap(LineConverter& a, LineConverter& b) noexcept;

private:
    std::size_t CountFrom(std::uint64_t offset, bool afterCr);
    std::size_t CountInPieces(std::uint64_t offset, bool afterCr, WorkerPool& pool,
                              std::size_t pieceBytes);
    void Refill();
    bool ReadMore();
    void FeedLongLine(std::string_view piece);

    SnapshotFile file_; // its own swap: its cancel flag and pulse stay
};

} // namespace orvalis
