#pragma once

#include "ChannelFile.h"
#include "ChannelStore.h"
#include "IntegerSyntax.h"
#include "SampleText.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>

namespace orvalis {

// Reads one channel file at a time through buffers of its own that are reused for
// every file, never holding a whole file. Open counts the lines, converting the first
// of them (up to a bound) as it goes, so that most files are read once and their
// conversion can run on whichever thread opens them; ReadSamples hands those out and
// converts the rest in a second pass. A file of up to one chunk is read once and
// kept. The file is read as it was at open: never past its size then, nor past a NUL.
class ChannelReader {
public:
    static constexpr std::size_t kDefaultChunkBytes = std::size_t{256} << 10;
    // 8 MB of samples: files of up to about 28 MB of text are read once.
    static constexpr std::size_t kDefaultFirstSamples = std::size_t{4} << 20;
    // The second pass goes in segments of this much text, every other one converted
    // on a helper thread; 0: in one piece, here.
    static constexpr std::size_t kDefaultSegmentBytes = std::size_t{4} << 20;
    // A file that reports size 0 is read to its end, but no further than this.
    static constexpr std::size_t kUnsizedFileLimit = std::size_t{16} << 20;

    // chunkBytes (at least 64): the text read at a time; a longer line is judged in
    // pieces without being held. firstSamples: the most lines that Open converts.
    // segmentBytes: the text of a segment of the second pass (0: no segments).
    explicit ChannelReader(std::size_t chunkBytes = kDefaultChunkBytes,
                           std::size_t firstSamples = kDefaultFirstSamples,
                           std::size_t segmentBytes = kDefaultSegmentBytes);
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
        return firstFault_ == LineFault::None && firstGiven_ == 0 && firstCount_ > 0 &&
               firstCount_ == linesLeft_;
    }
    std::size_t ConvertedCount() const noexcept { return firstCount_; }
    // The samples of a file ConvertedAll; the array may hold room for more.
    BigVector<std::uint16_t> TakeSamples() noexcept;

    LineFault Fault() const noexcept { return fault_; }
    std::string_view FaultLine() const noexcept { return faultLine_; }

    // Closes the file, once any helper thread has stopped; the buffers stay for the next.
    void Close() noexcept;

    // Makes an Open or a segment's conversion running on another thread give up soon
    // with EFOpenError; the next Open clears it.
    void Cancel() noexcept { cancelled_ = true; }

    // Called on the thread that opens, between chunks while Open reads the file (every
    // 256 KiB at most): true ends the Open with ELoadCancelled. Stays with this reader.
    void SetPulse(std::function<bool()> pulse) { pulse_ = std::move(pulse); }
    // How far Open has read the file: bytes, of SizeAtOpen(). Any thread may ask.
    std::uint64_t BytesOpened() const noexcept { return opened_.load(std::memory_order_relaxed); }
    std::uint64_t SizeAtOpen() const noexcept { return size_.load(std::memory_order_relaxed); }

    // Exchanges the files and what was read of them; each keeps its helpers, which are
    // idle between files.
    friend void swap(ChannelReader& a, ChannelReader& b) noexcept;

private:
    void Reserve(std::size_t bytes);
    std::size_t ReadWhole(bool unsized);
    std::size_t ConvertFirst();
    std::size_t ConvertIntoFirst(std::size_t room);
    std::size_t GiveFirst(std::uint16_t* out, std::size_t max) noexcept;
    std::size_t CountFrom(std::uint64_t offset, bool afterCr);
    std::size_t Convert(std::uint16_t* out, std::size_t max);
    void Refill();

    struct Helper {
        std::unique_ptr<ChannelReader> reader; // converts one segment into its first_
        std::future<void> job;
        std::uint64_t end = 0; // where its segment ends
    };
    std::size_t SecondPass(std::uint16_t* out, std::size_t max);
    void StartSegments();
    void NextSegments();
    std::uint64_t NextSegmentEnd();
    std::uint64_t LineStartFrom(std::uint64_t offset);
    void OwnSegment(std::uint64_t begin, std::uint64_t end) noexcept;
    void StartHelper(Helper& helper, std::uint64_t begin, std::uint64_t end);
    void ConvertSegment(ChannelFile& file, const std::string& fileName, std::uint64_t begin,
                        std::uint64_t end);
    void StopHelpers() noexcept;
    bool ReadMore();
    void FeedLongLine(std::string_view piece);
    void Opened(std::uint64_t bytes);

    std::size_t chunk_;
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0; // bytes usable in buffer_, SampleText::kPad more allocated
    std::unique_ptr<ChannelFile> file_;
    ChannelFile* source_ = nullptr; // file_, or for a helper the file it converts from
    std::string fileName_;

    std::uint64_t textBytes_ = 0; // up to the end of the file as opened, or a NUL
    std::size_t linesLeft_ = 0;
    bool whole_ = false;     // the text is in buffer_ whole
    bool firstPass_ = false; // in Open: a NUL or a shrink ends the text

    // The lines Open converted, handed out before the second pass goes on after them.
    std::size_t firstLimit_;
    BigVector<std::uint16_t> first_;
    std::size_t firstCount_ = 0;
    std::size_t firstGiven_ = 0;
    LineFault firstFault_ = LineFault::None; // the line after them is bad
    std::string firstFaultLine_;

    // The second pass: buffer_[begin_, complete_) holds whole lines for the cursor,
    // buffer_[complete_, length_) the start of the next.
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

    // The second pass in segments of text that begin and end at line starts: this
    // reader converts the first and every other one after it, its helpers the others,
    // which it hands out in turn.
    std::size_t segmentBytes_;
    bool segmented_ = false;
    bool segmentsStarted_ = false;
    std::uint64_t passEnd_ = 0;  // the text's end
    std::uint64_t cut_ = 0;      // the last boundary asked for, before its line start
    std::uint64_t assigned_ = 0; // where the last segment given out ends
    std::array<Helper, 2> helpers_;
    int serving_ = -1; // the helper whose samples are handed out now
    int nextHelper_ = 0;

    LineFault fault_ = LineFault::None;
    std::string_view faultLine_;
    std::atomic<bool> cancelled_{false};
    std::function<bool()> pulse_;
    std::atomic<std::uint64_t> opened_{0};
    std::atomic<std::uint64_t> size_{0};
};

} // namespace orvalis
