#pragma once

#include "ChannelStore.h"
#include "LineConverter.h"
#include "SampleText.h"
#include "SegmentHelper.h"
#include "SnapshotFile.h"
#include "WorkerPool.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// What ChannelReader's swap exchanges with its converter, swapped whole: what was read of
// the file.
struct ChannelReaderState {
    static constexpr std::size_t kNone = ~std::size_t{0};

    std::size_t linesLeft_ = 0;
    std::uint64_t textBytes_ = 0;

    // The second pass in segments of text that begin and end at line starts, in rounds:
    // this reader converts the first segment of a round, its helpers one each of the
    // next ones, which it hands out in turn; a helper handed out takes a segment of the
    // next round, which begins with this reader's.
    std::size_t segmentBytes_ = 0;
    bool segmented_ = false;
    bool segmentsStarted_ = false;
    std::uint64_t passEnd_ = 0;   // the text's end
    std::uint64_t cut_ = 0;       // the last boundary asked for, before its line start
    std::uint64_t assigned_ = 0;  // where the last segment given out ends
    std::size_t serving_ = kNone; // the helper whose samples are handed out now
    std::size_t inRound_ = 0;     // the helpers with a segment of this round
    std::size_t nextRound_ = 0;   // those with one of the next round
    bool ownNext_ = false;        // this reader's segment of the next round:
    std::uint64_t ownBegin_ = 0;  //   [ownBegin_, ownEnd_)
    std::uint64_t ownEnd_ = 0;
};

// Reads one channel file at a time through buffers of its own that are reused for
// every file, never holding a whole file. Open counts the lines, converting the first
// of them (up to a bound) as it goes, so that most files are read once and their
// conversion can run on whichever thread opens them; ReadSamples hands those out and
// converts the rest in a second pass. A file of up to one chunk is read once and
// kept. The file is read as it was at open: never past its size then, nor past a NUL.
// The reading is a SnapshotFile's, the counting and converting a LineConverter's, and
// the segments of the second pass not converted here SegmentHelpers', on a WorkerPool.
class ChannelReader : private ChannelReaderState {
public:
    static constexpr std::size_t kDefaultChunkBytes = std::size_t{256} << 10;
    // 8 MB of samples: files of up to about 28 MB of text are read once.
    static constexpr std::size_t kDefaultFirstSamples = std::size_t{4} << 20;
    // The second pass goes in segments of this much text, converted by turns here and
    // on each helper thread; 0: in one piece, here.
    static constexpr std::size_t kDefaultSegmentBytes = std::size_t{4} << 20;
    // A file that reports size 0 is read to its end, but no further than this.
    static constexpr std::size_t kUnsizedFileLimit = SnapshotFile::kUnsizedFileLimit;

    // chunkBytes (at least 64): the text read at a time; a longer line is judged in
    // pieces without being held. firstSamples: the most lines that Open converts.
    // segmentBytes: the text of a segment of the second pass (0: no segments).
    // pool: the threads that convert segments, one helper each (a pool without helpers:
    // no segments); without one, two helpers whose segments are converted in their turn.
    explicit ChannelReader(std::size_t chunkBytes = kDefaultChunkBytes,
                           std::size_t firstSamples = kDefaultFirstSamples,
                           std::size_t segmentBytes = kDefaultSegmentBytes,
                           WorkerPool* pool = nullptr);
    ~ChannelReader();
    ChannelReader(const ChannelReader&) = delete;
    ChannelReader& operator=(const ChannelReader&) = delete;

    // Opens fileName and returns its number of lines (CR LF, LF or CR end a line; a
    // final break adds none; a NUL ends the text). A bad line found on the way is
    // reported only when ReadSamples reaches it. Throws EFOpenError (with fileName)
    // when it is not a regular file or cannot be opened or read, or when a file that
    // reports size 0 does not end within kUnsizedFileLimit; EOutOfMemory.
    std::size_t Open(const std::string& fileName);

    // Converts up to max further lines into out[0..], as SampleCursor does: stops
    // before a line that is not an integer or lies outside 0..65535, reported through
    // Fault() and FaultLine() (its first 201 bytes at most). Throws EFOpenError when
    // the file can no longer be read, or ends before the lines counted (it shrank).
    std::size_t ReadSamples(std::uint16_t* out, std::size_t max);

    // True after Open when it converted every line of the file, none of them bad:
    // TakeSamples then hands them all out at once.
    bool ConvertedAll() const noexcept
    {
        return converter_.FirstFault() == LineFault::None && converter_.FirstGiven() == 0 &&
               converter_.FirstCount() > 0 && converter_.FirstCount() == linesLeft_;
    }
    std::size_t ConvertedCount() const noexcept { return converter_.FirstCount(); }
    // The samples of a file ConvertedAll; the array may hold room for more.
    BigVector<std::uint16_t> TakeSamples() noexcept;

    LineFault Fault() const noexcept { return converter_.Fault(); }
    std::string_view FaultLine() const noexcept { return converter_.FaultLine(); }

    // Closes the file, once any helper thread has stopped; the buffers stay for the next.
    void Close() noexcept;

    // Makes an Open or a segment's conversion running on another thread give up soon
    // with EFOpenError; the next Open clears it.
    void Cancel() noexcept { converter_.File().Cancel(); }

    // Called on the thread that opens, between chunks while Open reads the file (every
    // 256 KiB at most): true ends the Open with ELoadCancelled. Stays with this reader.
    void SetPulse(std::function<bool()> pulse) { converter_.File().SetPulse(std::move(pulse)); }
    // How far Open has read the file: bytes, of SizeAtOpen(). Any thread may ask.
    std::uint64_t BytesOpened() const noexcept { return converter_.File().BytesOpened(); }
    std::uint64_t SizeAtOpen() const noexcept { return converter_.File().SizeAtOpen(); }
    // BytesOpened() of SizeAtOpen(), or of a compressed file its own bytes read.
    double OpenedShare() const noexcept { return converter_.File().OpenedShare(); }

    // After Open, while the file is open: its bytes of text (up to its size at open, or
    // a NUL before it), which file it is, and a read of its bytes at offset.
    std::uint64_t TextBytes() const noexcept { return textBytes_; }
    const FileIdentity& Identity() const noexcept { return converter_.File().Identity(); }
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t bytes)
    {
        return converter_.File().ReadAt(offset, into, bytes);
    }

    // Exchanges the files and what was read of them; each keeps its helpers, which are
    // idle between files (both readers must have as many).
    friend void swap(ChannelReader& a, ChannelReader& b) noexcept;

private:
    std::size_t SecondPass(std::uint16_t* out, std::size_t max);
    void StartSegments();
    void NextSegments();
    std::uint64_t NextSegmentEnd();
    std::uint64_t LineStartFrom(std::uint64_t offset);
    void StartHelper(SegmentHelper& helper, std::uint64_t begin, std::uint64_t end);
    void ServeNext();
    void StopHelpers() noexcept;

    WorkerPool* pool_;                   // stays with its reader
    LineConverter converter_;            // its own swap
    std::vector<SegmentHelper> helpers_; // stay with their reader, idle between files
};

} // namespace orvalis
