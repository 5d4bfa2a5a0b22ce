#include "ChannelReader.h"

#include "Errors.h"
#include "PlainLines.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace orvalis {

namespace {

constexpr std::size_t kPad = SampleText::kPad;
// procfs refuses a single read of several MiB.
constexpr std::size_t kUnsizedRead = std::size_t{64} << 10;

bool IsBreak(char c) noexcept
{
    return c == '\n' || c == '\r';
}

} // namespace

ChannelReader::ChannelReader(std::size_t chunkBytes, std::size_t firstSamples,
                             std::size_t segmentBytes)
    : chunk_(std::max<std::size_t>(chunkBytes, 64))
    , firstLimit_(firstSamples)
    , segmentBytes_(segmentBytes)
{
}

ChannelReader::~ChannelReader()
{
    StopHelpers();
}

void ChannelReader::Close() noexcept
{
    StopHelpers();
    file_.reset();
    source_ = nullptr;
    segmented_ = segmentsStarted_ = false;
}

void ChannelReader::StopHelpers() noexcept
{
    for (Helper& helper : helpers_) {
        if (helper.job.valid()) {
            helper.reader->Cancel();
            helper.job.wait();
            helper.job = {};
        }
    }
    serving_ = -1;
}

void ChannelReader::Reserve(std::size_t bytes)
{
    if (bytes <= capacity_)
        return;
    std::unique_ptr<char[]> bigger(new (std::nothrow) char[bytes + kPad]);
    if (!bigger)
        throw EOutOfMemory();
    if (capacity_ > 0)
        std::memcpy(bigger.get(), buffer_.get(), capacity_);
    buffer_ = std::move(bigger);
    capacity_ = bytes;
}

void swap(ChannelReader& a, ChannelReader& b) noexcept
{
    using std::swap;
    swap(a.chunk_, b.chunk_);
    swap(a.buffer_, b.buffer_);
    swap(a.capacity_, b.capacity_);
    swap(a.file_, b.file_);
    swap(a.source_, b.source_);
    swap(a.segmentBytes_, b.segmentBytes_);
    swap(a.segmented_, b.segmented_);
    swap(a.segmentsStarted_, b.segmentsStarted_);
    swap(a.passEnd_, b.passEnd_);
    swap(a.cut_, b.cut_);
    swap(a.assigned_, b.assigned_);
    swap(a.serving_, b.serving_);
    swap(a.nextHelper_, b.nextHelper_);
    swap(a.fileName_, b.fileName_);
    swap(a.textBytes_, b.textBytes_);
    swap(a.linesLeft_, b.linesLeft_);
    swap(a.whole_, b.whole_);
    swap(a.firstPass_, b.firstPass_);
    swap(a.firstLimit_, b.firstLimit_);
    swap(a.first_, b.first_);
    swap(a.firstCount_, b.firstCount_);
    swap(a.firstGiven_, b.firstGiven_);
    swap(a.firstFault_, b.firstFault_);
    swap(a.firstFaultLine_, b.firstFaultLine_);
    swap(a.readTo_, b.readTo_);
    swap(a.begin_, b.begin_);
    swap(a.complete_, b.complete_);
    swap(a.length_, b.length_);
    swap(a.skipLf_, b.skipLf_);
    swap(a.ended_, b.ended_);
    swap(a.cursor_, b.cursor_);
    swap(a.longLine_, b.longLine_);
    swap(a.longLineDone_, b.longLineDone_);
    swap(a.scanner_, b.scanner_);
    swap(a.longHead_, b.longHead_);
    swap(a.fault_, b.fault_);
    swap(a.faultLine_, b.faultLine_);
    const std::uint64_t opened = a.opened_;
    a.opened_.store(b.opened_);
    b.opened_.store(opened);
    const std::uint64_t size = a.size_;
    a.size_.store(b.size_);
    b.size_.store(size);
}

std::size_t ChannelReader::Open(const std::string& fileName)
{
    Close();
    cancelled_ = false;
    fault_ = LineFault::None;
    faultLine_ = {};
    firstFault_ = LineFault::None;
    firstCount_ = firstGiven_ = 0;
    longLine_ = longLineDone_ = false;
    fileName_ = fileName;
    opened_ = 0;
    size_ = 0;
    file_ = std::make_unique<ChannelFile>(fileName);
    source_ = file_.get();
    Reserve(chunk_);
    const std::uint64_t size = file_->Size();
    size_ = size;
    const std::size_t lines = size == 0 || size <= chunk_ ? ReadWhole(size == 0) : ConvertFirst();
    linesLeft_ = lines;
    return lines;
}

// The whole text into the buffer; the cursor then works on it in place.
std::size_t ChannelReader::ReadWhole(bool unsized)
{
    const std::size_t limit = unsized ? kUnsizedFileLimit : static_cast<std::size_t>(file_->Size());
    std::size_t used = 0;
    while (used < limit) {
        if (used == capacity_)
            Reserve(std::min(capacity_ * 2, limit));
        const std::size_t ask = std::min(capacity_, limit) - used;
        const std::size_t got = source_->ReadAt(used, buffer_.get() + used,
                                                unsized ? std::min(ask, kUnsizedRead) : ask);
        if (got == 0)
            break;
        used += got;
    }
    char probe;
    if (unsized && used == limit && source_->ReadAt(used, &probe, 1) != 0)
        throw EFOpenError(fileName_);
    char* const text = buffer_.get();
    std::memset(text + used, 0, kPad);
    std::size_t lines = 0;
    if (!CountLines(text, used, lines)) {
        used =
            static_cast<std::size_t>(static_cast<const char*>(std::memchr(text, 0, used)) - text);
        CountLines(text, used, lines);
    }
    textBytes_ = used;
    opened_ = used;
    whole_ = true;
    ended_ = true;
    cursor_ = SampleCursor(std::string_view(text, used));
    return lines;
}

// The first pass over a file larger than a chunk: converts its first lines, up to
// firstLimit_, then counts the rest from where the conversion stopped. A valid line
// takes two bytes, the last one alone excepted, which bounds the room needed.
std::size_t ChannelReader::ConvertFirst()
{
    const std::uint64_t size = file_->Size();
    const auto room = static_cast<std::size_t>(std::min<std::uint64_t>(firstLimit_, size / 2 + 1));
    whole_ = false;
    OwnSegment(0, size);
    firstPass_ = true;
    struct FirstPass {
        bool& on;
        ~FirstPass() { on = false; }
    } pass{firstPass_};
    // Without memory for them the lines not converted now are in the second pass.
    const std::size_t limit = ConvertIntoFirst(room);
    if (firstFault_ == LineFault::None && firstCount_ < limit)
        return firstCount_; // the text ended
    // A long line already judged is a line of its own; a bad line the cursor stopped on
    // is counted with the rest.
    const std::size_t judged = longLineDone_ ? 1 : 0;
    const std::size_t at = begin_ + cursor_.Position();
    const std::uint64_t from = readTo_ - length_ + at;
    const bool afterCr = skipLf_ && at == length_;
    const std::size_t rest = CountFrom(from, afterCr);
    // The second pass goes on from there.
    readTo_ = from;
    begin_ = complete_ = length_ = 0;
    skipLf_ = afterCr;
    ended_ = from >= textBytes_;
    cursor_ = SampleCursor(std::string_view());
    passEnd_ = textBytes_;
    segmented_ = segmentBytes_ > 0 && !ended_;
    return firstCount_ + judged + rest;
}

// Converts up to room lines of the next text into first_. Room for all of them is
// reserved, which touches no memory; the array is grown, and so zeroed, a step at a
// time just before the conversion writes it, while that step is in cache. Returns the
// room it had: fewer lines than that were all of the text, or up to a bad line; as
// many mean that room was reached (0: no memory for it).
std::size_t ChannelReader::ConvertIntoFirst(std::size_t room)
{
    constexpr std::size_t kStep = std::size_t{32} << 10;
    firstCount_ = 0;
    first_.clear();
    if (first_.capacity() < room) {
        first_ = BigVector<std::uint16_t>();
        try {
            first_.reserve(room);
        } catch (const std::bad_alloc&) {
            return 0;
        }
    }
    while (first_.size() < room) {
        const std::size_t step = std::min(kStep, room - first_.size());
        first_.resize(first_.size() + step); // within the capacity: nothing moves
        const std::size_t got = Convert(first_.data() + firstCount_, step);
        firstCount_ += got;
        if (got < step)
            break;
    }
    if (fault_ != LineFault::None) {
        // Kept to be reported in turn, once the lines before it are handed out; the
        // buffer it points into is about to be reused.
        firstFault_ = fault_;
        firstFaultLine_.assign(faultLine_);
        fault_ = LineFault::None;
        faultLine_ = {};
    }
    return first_.size();
}

// Hands out up to max of the lines converted into first_.
std::size_t ChannelReader::GiveFirst(std::uint16_t* out, std::size_t max) noexcept
{
    const std::size_t n = std::min(max, firstCount_ - firstGiven_);
    if (n > 0)
        std::memcpy(out, first_.data() + firstGiven_, n * sizeof(std::uint16_t));
    firstGiven_ += n;
    return n;
}

// Lines of the text from offset on, a chunk at a time, with a CR LF split between two
// chunks counted once; afterCr: the byte before offset is a CR.
std::size_t ChannelReader::CountFrom(std::uint64_t offset, bool afterCr)
{
    char* const text = buffer_.get();
    const std::uint64_t start = offset;
    std::size_t breaks = 0;
    char last = afterCr ? '\r' : 0;
    while (offset < textBytes_) {
        if (cancelled_)
            throw EFOpenError(fileName_);
        Opened(offset);
        std::size_t got = source_->ReadAt(
            offset, text,
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk_, textBytes_ - offset)));
        if (got == 0)
            break; // it shrank since it was opened
        text[got] = 0;
        std::size_t lines = 0;
        const bool clean = CountLines(text, got, lines);
        if (!clean) {
            // A NUL ends the text: count again up to it (it is the zero after).
            got = static_cast<std::size_t>(static_cast<const char*>(std::memchr(text, 0, got)) -
                                           text);
            CountLines(text, got, lines);
        }
        if (got > 0) {
            // Lines that end with a break; a CR LF split between two chunks is one.
            breaks += lines - !IsBreak(text[got - 1]) - (last == '\r' && text[0] == '\n');
            last = text[got - 1];
        }
        offset += got;
        if (!clean)
            break;
    }
    textBytes_ = offset;
    opened_.store(offset, std::memory_order_relaxed);
    return breaks + (offset > start && !IsBreak(last));
}

std::size_t ChannelReader::ReadSamples(std::uint16_t* out, std::size_t max)
{
    std::size_t n = GiveFirst(out, max);
    if (n < max) {
        if (firstFault_ != LineFault::None) {
            fault_ = firstFault_;
            faultLine_ = firstFaultLine_;
        } else {
            n += SecondPass(out + n, max - n);
        }
    }
    linesLeft_ -= std::min(n, linesLeft_);
    if (n < max && fault_ == LineFault::None && linesLeft_ > 0)
        throw EFOpenError(fileName_);
    return n;
}

std::size_t ChannelReader::SecondPass(std::uint16_t* out, std::size_t max)
{
    if (!segmented_)
        return Convert(out, max);
    if (!segmentsStarted_)
        StartSegments();
    std::size_t n = 0;
    while (n < max) {
        if (serving_ >= 0) {
            ChannelReader& helper = *helpers_[static_cast<std::size_t>(serving_)].reader;
            n += helper.GiveFirst(out + n, max - n);
            if (helper.firstGiven_ < helper.firstCount_)
                break;
            if (helper.firstFault_ != LineFault::None) {
                fault_ = helper.firstFault_;
                faultLine_ = helper.firstFaultLine_;
                break;
            }
            serving_ = -1;
            continue;
        }
        n += Convert(out + n, max - n);
        if (fault_ != LineFault::None || n == max || textBytes_ == passEnd_)
            break;
        NextSegments();
    }
    return n;
}

// The first segment is this reader's, from where the second pass begins; the next
// goes to a helper at once.
void ChannelReader::StartSegments()
{
    segmentsStarted_ = true;
    serving_ = -1;
    nextHelper_ = 0;
    cut_ = assigned_ = readTo_;
    textBytes_ = NextSegmentEnd();
    ended_ = readTo_ >= textBytes_;
    if (textBytes_ < passEnd_)
        StartHelper(helpers_[0], textBytes_, NextSegmentEnd());
}

// This reader's segment has ended where the helper's begins: its samples are handed
// out next (its error, if any, comes now, in its place), while a helper converts the
// one after this reader's next.
void ChannelReader::NextSegments()
{
    Helper& helper = helpers_[static_cast<std::size_t>(nextHelper_)];
    helper.job.get();
    serving_ = nextHelper_;
    nextHelper_ ^= 1;
    if (helper.end >= passEnd_) {
        OwnSegment(passEnd_, passEnd_);
        return;
    }
    const std::uint64_t end = NextSegmentEnd();
    OwnSegment(helper.end, end);
    if (end < passEnd_)
        StartHelper(helpers_[static_cast<std::size_t>(nextHelper_)], end, NextSegmentEnd());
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
    char peek[4096];
    std::uint64_t at = offset - 1;
    while (at < passEnd_) {
        const auto want =
            static_cast<std::size_t>(std::min<std::uint64_t>(sizeof peek, passEnd_ - at));
        const std::size_t got = source_->ReadAt(at, peek, want);
        if (got == 0)
            throw EFOpenError(fileName_); // it shrank since it was counted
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
        else if (source_->ReadAt(after, &next, 1) == 0)
            throw EFOpenError(fileName_);
        return after + (next == '\n');
    }
    return passEnd_;
}

void ChannelReader::OwnSegment(std::uint64_t begin, std::uint64_t end) noexcept
{
    readTo_ = begin;
    textBytes_ = end;
    begin_ = complete_ = length_ = 0;
    skipLf_ = false;
    ended_ = begin >= end;
    cursor_ = SampleCursor(std::string_view());
    longLine_ = longLineDone_ = false;
}

void ChannelReader::StartHelper(Helper& helper, std::uint64_t begin, std::uint64_t end)
{
    if (!helper.reader)
        helper.reader = std::make_unique<ChannelReader>(chunk_, 0, 0);
    helper.end = end;
    helper.reader->cancelled_ = false;
    auto job = [reader = helper.reader.get(), file = source_, name = fileName_, begin, end] {
        reader->ConvertSegment(*file, name, begin, end);
    };
    try {
        helper.job = std::async(std::launch::async, job);
    } catch (const std::system_error&) {
        helper.job = std::async(std::launch::deferred, job); // converted when its turn comes
    }
}

// A helper's job: the lines of file's bytes [begin, end) into first_, as Open converts
// the first lines of a file, with the bad line that stops it.
void ChannelReader::ConvertSegment(ChannelFile& file, const std::string& fileName,
                                   std::uint64_t begin, std::uint64_t end)
{
    file_.reset();
    source_ = &file;
    fileName_ = fileName;
    fault_ = firstFault_ = LineFault::None;
    faultLine_ = {};
    firstCount_ = firstGiven_ = 0;
    Reserve(chunk_);
    OwnSegment(begin, end);
    const auto room = static_cast<std::size_t>((end - begin) / 2 + 1);
    const std::size_t limit = ConvertIntoFirst(room);
    if (firstFault_ == LineFault::None && firstCount_ == limit && limit < room)
        throw EOutOfMemory();
}

BigVector<std::uint16_t> ChannelReader::TakeSamples() noexcept
{
    BigVector<std::uint16_t> samples;
    samples.swap(first_);
    samples.resize(firstCount_); // smaller: nothing moves
    firstGiven_ = firstCount_;
    linesLeft_ = 0;
    return samples;
}

std::size_t ChannelReader::Convert(std::uint16_t* out, std::size_t max)
{
    std::size_t n = 0;
    while (n < max) {
        if (longLineDone_) {
            std::int32_t value = -1;
            const bool integer = scanner_.Finish(value);
            if (!integer || value < 0 || value > 65535) {
                fault_ = integer ? LineFault::OutOfRange : LineFault::NotInteger;
                faultLine_ = longHead_;
                break;
            }
            longLineDone_ = false;
            out[n++] = static_cast<std::uint16_t>(value);
            continue;
        }
        n += cursor_.ReadSamples(out + n, max - n);
        if (cursor_.Fault() != LineFault::None) {
            fault_ = cursor_.Fault();
            faultLine_ = cursor_.FaultLine().substr(0, EConvertError::kShownLineBytes + 1);
            break;
        }
        if (n == max || ended_)
            break;
        Refill();
    }
    return n;
}

// Reads on from the file into the buffer after length_; false at the text's end.
bool ChannelReader::ReadMore()
{
    const auto want =
        static_cast<std::size_t>(std::min<std::uint64_t>(chunk_ - length_, textBytes_ - readTo_));
    if (want > 0) {
        if (cancelled_)
            throw EFOpenError(fileName_);
        char* const into = buffer_.get() + length_;
        std::size_t got = source_->ReadAt(readTo_, into, want);
        if (firstPass_) {
            // A NUL ends the text, as does the end of a file that shrank since it was opened.
            if (const void* nul = std::memchr(into, 0, got)) {
                got = static_cast<std::size_t>(static_cast<const char*>(nul) - into);
                textBytes_ = readTo_ + got;
            } else if (got == 0) {
                textBytes_ = readTo_;
            }
        } else if (got == 0) {
            throw EFOpenError(fileName_); // it shrank since it was counted
        }
        length_ += got;
        readTo_ += got;
        if (firstPass_)
            Opened(readTo_);
    }
    std::memset(buffer_.get() + length_, 0, kPad);
    return readTo_ < textBytes_;
}

void ChannelReader::Opened(std::uint64_t bytes)
{
    opened_.store(bytes, std::memory_order_relaxed);
    if (pulse_ && pulse_())
        throw ELoadCancelled();
}

void ChannelReader::FeedLongLine(std::string_view piece)
{
    scanner_.Feed(piece);
    const std::size_t shown = EConvertError::kShownLineBytes + 1;
    if (longHead_.size() < shown)
        longHead_.append(piece.substr(0, shown - longHead_.size()));
}

// The next region of whole lines for the cursor: the start of a line left from the
// last region moves to the buffer's front, and the file is read on behind it.
void ChannelReader::Refill()
{
    char* const text = buffer_.get();
    std::memmove(text, text + complete_, length_ - complete_);
    length_ -= complete_;
    begin_ = 0;
    for (;;) {
        const bool more = ReadMore();
        if (skipLf_ && begin_ < length_) {
            begin_ += text[begin_] == '\n';
            skipLf_ = false;
        }
        if (longLine_) {
            const char* const end = std::find_if(text + begin_, text + length_, IsBreak);
            const auto at = static_cast<std::size_t>(end - text);
            FeedLongLine(std::string_view(text + begin_, at - begin_));
            if (at == length_ && more) {
                begin_ = length_ = 0;
                continue;
            }
            longLine_ = false;
            longLineDone_ = true;
            begin_ = at;
            if (at < length_) {
                ++begin_;
                if (text[at] == '\r' && begin_ < length_)
                    begin_ += text[begin_] == '\n';
                else if (text[at] == '\r')
                    skipLf_ = more;
            }
        }
        if (!more) {
            complete_ = length_;
            ended_ = true;
            break;
        }
        const char* last = text + length_;
        while (last != text + begin_ && !IsBreak(last[-1]))
            --last;
        if (last != text + begin_) {
            complete_ = static_cast<std::size_t>(last - text);
            skipLf_ = last[-1] == '\r' && complete_ == length_;
            break;
        }
        // The line judged above is handed out first: its scanner may be needed again.
        if (longLineDone_) {
            complete_ = begin_;
            break;
        }
        if (begin_ > 0) {
            std::memmove(text, text + begin_, length_ - begin_);
            length_ -= begin_;
            begin_ = 0;
            continue;
        }
        if (length_ < chunk_)
            continue;
        // A whole chunk without a break: one line longer than a chunk.
        longLine_ = true;
        scanner_ = IntegerScanner();
        longHead_.clear();
        FeedLongLine(std::string_view(text + begin_, length_ - begin_));
        begin_ = length_ = 0;
    }
    cursor_ = SampleCursor(std::string_view(text + begin_, complete_ - begin_));
}

} // namespace orvalis
