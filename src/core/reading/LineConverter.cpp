#include "LineConverter.h"

#include "Errors.h"
#include "PlainLines.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace orvalis {

namespace {

constexpr std::size_t kPad = SampleText::kPad;

bool IsBreak(char c) noexcept
{
    return c == '\n' || c == '\r';
}

} // namespace

LineConverter::LineConverter(std::size_t chunkBytes, std::size_t firstSamples) : file_(chunkBytes)
{
    firstLimit_ = firstSamples;
}

void LineConverter::Reset() noexcept
{
    fault_ = LineFault::None;
    faultLine_ = {};
    firstFault_ = LineFault::None;
    firstCount_ = firstGiven_ = 0;
    longLine_ = longLineDone_ = false;
}

// A field whose move could throw would end the program inside the swap.
static_assert(std::is_nothrow_move_constructible_v<LineConverterState> &&
              std::is_nothrow_move_assignable_v<LineConverterState>);

void swap(LineConverter& a, LineConverter& b) noexcept
{
    swap(a.file_, b.file_);
    std::swap(static_cast<LineConverterState&>(a), static_cast<LineConverterState&>(b));
}

// The whole text into the buffer; the cursor then works on it in place.
std::size_t LineConverter::ReadWhole(bool unsized)
{
    std::size_t used = file_.ReadWhole(unsized);
    char* const text = file_.Buffer();
    std::size_t lines = 0;
    if (!CountLines(text, used, lines)) {
        used =
            static_cast<std::size_t>(static_cast<const char*>(std::memchr(text, 0, used)) - text);
        CountLines(text, used, lines);
    }
    file_.SetTextEnd(used);
    file_.SetOpened(used);
    ended_ = true;
    cursor_ = SampleCursor(std::string_view(text, used));
    return lines;
}

// The first pass over a file larger than a chunk: converts its first lines, up to
// firstLimit_, then counts the rest from where the conversion stopped. A valid line
// takes two bytes, the last one alone excepted, which bounds the room needed.
std::size_t LineConverter::ConvertFirst(WorkerPool* pool, std::size_t pieceBytes)
{
    const std::uint64_t size = file_.Size();
    const auto room = static_cast<std::size_t>(
        std::min<std::uint64_t>(whole_ ? size : firstLimit_, size / 2 + 1));
    StartAt(0, size);
    file_.SetFirstPass(true);
    struct FirstPass {
        SnapshotFile& file;
        ~FirstPass() { file.SetFirstPass(false); }
    } pass{file_};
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
    const std::size_t rest =
        pool && pool->Helpers() > 0 && pieceBytes > 0 && file_.TextEnd() - from > pieceBytes
            ? CountInPieces(from, afterCr, *pool, pieceBytes)
            : CountFrom(from, afterCr);
    // The second pass goes on from there.
    readTo_ = from;
    begin_ = complete_ = length_ = 0;
    skipLf_ = afterCr;
    ended_ = from >= file_.TextEnd();
    cursor_ = SampleCursor(std::string_view());
    return firstCount_ + judged + rest;
}

// Converts up to room lines of the next text into first_. Room for all of them is
// reserved, which touches no memory; the array is grown a step at a time, unwritten, and
// fresh pages are first touched by the conversion that fills them. Returns the
// room it had: fewer lines than that were all of the text, or up to a bad line; as
// many mean that room was reached (0: no memory for it).
std::size_t LineConverter::ConvertIntoFirst(std::size_t room)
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
        // Only the lines converted are ever read: the rest need not be zeroed.
        GrowUnwritten(first_, first_.size() + step);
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
std::size_t LineConverter::GiveFirst(std::uint16_t* out, std::size_t max) noexcept
{
    const std::size_t n = std::min(max, firstCount_ - firstGiven_);
    if (n > 0)
        std::memcpy(out, first_.data() + firstGiven_, n * sizeof(std::uint16_t));
    firstGiven_ += n;
    return n;
}

BigVector<std::uint16_t> LineConverter::TakeFirst() noexcept
{
    BigVector<std::uint16_t> samples;
    samples.swap(first_);
    samples.resize(firstCount_); // smaller: nothing moves
    firstGiven_ = firstCount_;
    return samples;
}

// Lines of the text from offset on, a chunk at a time, with a CR LF split between two
// chunks counted once; afterCr: the byte before offset is a CR.
std::size_t LineConverter::CountFrom(std::uint64_t offset, bool afterCr)
{
    char* const text = file_.Buffer();
    const std::size_t chunk = file_.Chunk();
    const std::uint64_t textBytes = file_.TextEnd();
    const std::uint64_t start = offset;
    std::size_t breaks = 0;
    char last = afterCr ? '\r' : 0;
    while (offset < textBytes) {
        file_.ThrowIfCancelled();
        file_.Opened(offset);
        std::size_t got = file_.ReadAt(
            offset, text,
            static_cast<std::size_t>(std::min<std::uint64_t>(chunk, textBytes - offset)));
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
    file_.SetTextEnd(offset);
    file_.SetOpened(offset);
    return breaks + (offset > start && !IsBreak(last));
}

void LineConverter::StartAt(std::uint64_t begin, std::uint64_t end) noexcept
{
    readTo_ = begin;
    file_.SetTextEnd(end);
    begin_ = complete_ = length_ = 0;
    skipLf_ = false;
    ended_ = begin >= end;
    cursor_ = SampleCursor(std::string_view());
    longLine_ = longLineDone_ = false;
}

std::size_t LineConverter::Convert(std::uint16_t* out, std::size_t max)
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
bool LineConverter::ReadMore()
{
    const auto want = static_cast<std::size_t>(
        std::min<std::uint64_t>(file_.Chunk() - length_, file_.TextEnd() - readTo_));
    if (want > 0) {
        const std::size_t got = file_.ReadChunk(readTo_, file_.Buffer() + length_, want);
        length_ += got;
        readTo_ += got;
        if (file_.FirstPass())
            file_.Opened(readTo_);
    }
    std::memset(file_.Buffer() + length_, 0, kPad);
    return readTo_ < file_.TextEnd();
}

void LineConverter::FeedLongLine(std::string_view piece)
{
    scanner_.Feed(piece);
    const std::size_t shown = EConvertError::kShownLineBytes + 1;
    if (longHead_.size() < shown)
        longHead_.append(piece.substr(0, shown - longHead_.size()));
}

// The next region of whole lines for the cursor: the start of a line left from the
// last region moves to the buffer's front, and the file is read on behind it.
void LineConverter::Refill()
{
    char* const text = file_.Buffer();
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
        if (length_ < file_.Chunk())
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
