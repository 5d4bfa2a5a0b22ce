#include "ChannelReader.h"

#include "Errors.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace orvalis {

namespace {

bool IsBreak(char c) noexcept
{
    return c == '\n' || c == '\r';
}

} // namespace

ChannelReader::ChannelReader(std::size_t chunkBytes, std::size_t firstSamples,
                             std::size_t segmentBytes, WorkerPool* pool)
    : pool_(pool)
    , converter_(chunkBytes, firstSamples)
    , helpers_(pool ? pool->Helpers() : 2)
{
    segmentBytes_ = pool && pool->Helpers() == 0 ? 0 : segmentBytes;
}

ChannelReader::~ChannelReader()
{
    StopHelpers();
}

void ChannelReader::Close() noexcept
{
    StopHelpers();
    converter_.File().Close();
    segmented_ = segmentsStarted_ = false;
}

void ChannelReader::StopHelpers() noexcept
{
    for (SegmentHelper& helper : helpers_)
        helper.Stop();
    serving_ = kNone;
}

// A field whose move could throw would end the program inside the swap.
static_assert(std::is_nothrow_move_constructible_v<ChannelReaderState> &&
              std::is_nothrow_move_assignable_v<ChannelReaderState>);

void swap(ChannelReader& a, ChannelReader& b) noexcept
{
    swap(a.converter_, b.converter_);
    std::swap(static_cast<ChannelReaderState&>(a), static_cast<ChannelReaderState&>(b));
}

std::size_t ChannelReader::Open(const std::string& fileName)
{
    Close();
    textBytes_ = 0;
    SnapshotFile& file = converter_.File();
    file.ClearCancel();
    converter_.Reset();
    file.Open(fileName);
    // Compressed text is read once, in order: no second pass, no segments.
    const bool inOrder = file.Source().Compressed();
    converter_.ConvertWhole(inOrder);
    const std::uint64_t size = file.Size();
    std::size_t lines = 0;
    if (size == 0 || size <= file.Chunk()) {
        lines = converter_.ReadWhole(size == 0);
    } else {
        // Pieces are counted at offsets out of order: never in a compressed stream.
        lines = converter_.ConvertFirst(inOrder ? nullptr : pool_, segmentBytes_);
        passEnd_ = file.TextEnd();
        segmented_ = segmentBytes_ > 0 && !converter_.Ended() && !inOrder;
    }
    linesLeft_ = lines;
    textBytes_ = size == 0 || size <= file.Chunk() ? file.TextEnd() : passEnd_;
    return lines;
}

std::size_t ChannelReader::ReadSamples(std::uint16_t* out, std::size_t max)
{
    std::size_t n = converter_.GiveFirst(out, max);
    if (n < max) {
        if (converter_.FirstFault() != LineFault::None)
            converter_.SetFault(converter_.FirstFault(), converter_.FirstFaultLine());
        else
            n += SecondPass(out + n, max - n);
    }
    linesLeft_ -= std::min(n, linesLeft_);
    if (n < max && converter_.Fault() == LineFault::None && linesLeft_ > 0)
        converter_.File().Fail();
    return n;
}

std::size_t ChannelReader::SecondPass(std::uint16_t* out, std::size_t max)
{
    if (!segmented_)
        return converter_.Convert(out, max);
    if (!segmentsStarted_)
        StartSegments();
    std::size_t n = 0;
    while (n < max) {
        if (serving_ != kNone) {
            LineConverter& lines = helpers_[serving_].Lines();
            n += lines.GiveFirst(out + n, max - n);
            if (lines.FirstGiven() < lines.FirstCount())
                break;
            if (lines.FirstFault() != LineFault::None) {
                converter_.SetFault(lines.FirstFault(), lines.FirstFaultLine());
                break;
            }
            ServeNext();
            continue;
        }
        n += converter_.Convert(out + n, max - n);
        if (converter_.Fault() != LineFault::None || n == max ||
            converter_.File().TextEnd() == passEnd_)
            break;
        NextSegments();
    }
    return n;
}

// The first round: this reader's segment from where the second pass begins, then one
// for each helper at once.
void ChannelReader::StartSegments()
{
    segmentsStarted_ = true;
    serving_ = kNone;
    inRound_ = nextRound_ = 0;
    ownNext_ = false;
    cut_ = assigned_ = converter_.ReadTo();
    const std::uint64_t end = NextSegmentEnd();
    converter_.File().SetTextEnd(end);
    converter_.SetEnded(converter_.ReadTo() >= end);
    while (inRound_ < helpers_.size() && assigned_ < passEnd_) {
        const std::uint64_t begin = assigned_;
        StartHelper(helpers_[inRound_++], begin, NextSegmentEnd());
    }
}

// This reader's segment has ended where the first helper's begins: the helpers' samples
// are handed out next (an error, if any, comes in its place). The text after the last
// helper's segment is this reader's in the next round.
void ChannelReader::NextSegments()
{
    ownNext_ = assigned_ < passEnd_;
    if (ownNext_) {
        ownBegin_ = assigned_;
        ownEnd_ = NextSegmentEnd();
    }
    nextRound_ = 0;
    serving_ = 0;
    helpers_[0].Wait();
}

// The helper served has been handed out whole: it takes a segment of the next round,
// and the next helper, or this reader's next segment, is handed out.
void ChannelReader::ServeNext()
{
    if (assigned_ < passEnd_) {
        const std::uint64_t begin = assigned_;
        StartHelper(helpers_[serving_], begin, NextSegmentEnd());
        ++nextRound_;
    }
    if (serving_ + 1 < inRound_) {
        ++serving_;
        helpers_[serving_].Wait();
        return;
    }
    serving_ = kNone;
    inRound_ = nextRound_;
    if (ownNext_)
        converter_.StartAt(ownBegin_, ownEnd_);
    else
        converter_.StartAt(passEnd_, passEnd_);
    ownNext_ = false;
}

// The end of the next segment: the first line start from the next boundary on that
// lies past the last segment given out (a long line may cross several boundaries).
std::uint64_t ChannelReader::NextSegmentEnd()
{
    while (cut_ <= assigned_ && cut_ < passEnd_)
        cut_ = passEnd_ - cut_ > segmentBytes_ ? cut_ + segmentBytes_ : passEnd_;
    assigned_ = cut_ >= passEnd_ ? passEnd_ : LineStartFrom(cut_);
    return assigned_;
}

// The first offset from offset (> 0) on that starts a line, or the text's end.
std::uint64_t ChannelReader::LineStartFrom(std::uint64_t offset)
{
    SnapshotFile& file = converter_.File();
    char peek[4096];
    std::uint64_t at = offset - 1;
    while (at < passEnd_) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof peek, passEnd_ - at));
        const std::size_t got = file.ReadAt(at, peek, want);
        if (got == 0)
            file.Fail(); // it shrank since it was counted
        const char* const brk = std::find_if(peek, peek + got, IsBreak);
        if (brk == peek + got) {
            at += got;
            continue;
        }
        const std::uint64_t after = at + static_cast<std::uint64_t>(brk - peek) + 1;
        if (*brk == '\n' || after >= passEnd_)
            return after;
        // A CR LF is one break.
        char next;
        if (brk + 1 < peek + got)
            next = brk[1];
        else if (file.ReadAt(after, &next, 1) == 0)
            file.Fail();
        return after + (next == '\n');
    }
    return passEnd_;
}

void ChannelReader::StartHelper(SegmentHelper& helper, std::uint64_t begin, std::uint64_t end)
{
    SnapshotFile& file = converter_.File();
    helper.Start(pool_, file.Chunk(), file.Source(), file.FileName(), begin, end);
}

BigVector<std::uint16_t> ChannelReader::TakeSamples() noexcept
{
    BigVector<std::uint16_t> samples = converter_.TakeFirst();
    linesLeft_ = 0;
    return samples;
}

} // namespace orvalis
