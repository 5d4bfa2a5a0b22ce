#include "FollowAppend.h"

#include "ChannelRead.h"

#include "ChannelLoader.h"
#include "ChannelReader.h"
#include "ChannelScans.h"
#include "Errors.h"
#include "PlainLines.h"
#include "PlatformMemory.h"
#include "SampleText.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string_view>

namespace orvalis {

namespace {

bool IsBreak(char c) noexcept
{
    return c == '\n' || c == '\r';
}

// How many bytes at the end of text are the break that ends its last line.
std::size_t FinalBreak(std::string_view text) noexcept
{
    if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n")
        return 2;
    return !text.empty() && IsBreak(text.back()) ? 1 : 0;
}

// Where the last line of text begins, text starting at a line start.
std::size_t LastLineIn(std::string_view text) noexcept
{
    const std::string_view lines = text.substr(0, text.size() - FinalBreak(text));
    const std::size_t at = lines.find_last_of("\r\n");
    return at == std::string_view::npos ? 0 : at + 1;
}

// Reads bytes at offset whole; false when the file ends before.
template <class File>
bool ReadWhole(File& file, std::uint64_t offset, char* into, std::size_t bytes)
{
    while (bytes > 0) {
        const std::size_t got = file.ReadAt(offset, into, bytes);
        if (got == 0)
            return false;
        offset += got;
        into += got;
        bytes -= got;
    }
    return true;
}

// Where the line ending at lineEnd (its break excluded) begins, when nothing from `to`
// to lineEnd breaks a line: read back from `to`, no further than kAppendMaxBytes before
// lineEnd; false when no line start is found that near.
bool FindLineStart(ChannelReader& reader, std::uint64_t lineEnd, std::uint64_t to,
                   std::uint64_t& start)
{
    constexpr std::size_t kStep = std::size_t{64} << 10;
    const std::uint64_t floor = lineEnd > kAppendMaxBytes ? lineEnd - kAppendMaxBytes : 0;
    std::unique_ptr<char[]> chunk(new char[kStep]);
    while (to > floor) {
        const auto bytes = static_cast<std::size_t>(std::min<std::uint64_t>(kStep, to - floor));
        const std::uint64_t from = to - bytes;
        if (!ReadWhole(reader, from, chunk.get(), bytes))
            return false;
        const std::string_view text(chunk.get(), bytes);
        const std::size_t at = text.find_last_of("\r\n");
        if (at != std::string_view::npos) {
            start = from + at + 1;
            return true;
        }
        to = from;
    }
    start = 0;
    return floor == 0;
}

ChannelAppend Reload() noexcept
{
    return ChannelAppend{};
}

// The mark after an append of `text`, the file's bytes from old.lastLineStart to its end.
ChannelReadMark MarkAfter(const ChannelReadMark& old, const FileIdentity& file,
                          std::string_view text, std::size_t samples)
{
    ChannelReadMark mark = old;
    mark.file = file;
    mark.textEnd = old.lastLineStart + text.size();
    mark.lastLineStart = old.lastLineStart + LastLineIn(text);
    mark.samples = samples;
    // The old tail's bytes before the re-read line, then the text read now.
    const std::uint64_t tailStart = old.textEnd - old.tail.size();
    std::string tail;
    if (text.size() < kAppendCheckBytes && old.lastLineStart > tailStart)
        tail = old.tail.substr(0, static_cast<std::size_t>(old.lastLineStart - tailStart));
    tail.append(text.substr(text.size() - std::min(text.size(), kAppendCheckBytes)));
    if (tail.size() > kAppendCheckBytes)
        tail.erase(0, tail.size() - kAppendCheckBytes);
    mark.tail = std::move(tail);
    return mark;
}

} // namespace

ChannelReadMark MarkLoaded(ChannelReader& reader, std::size_t samples) noexcept
{
    ChannelReadMark mark;
    try {
        const std::uint64_t end = reader.TextBytes();
        // A file without a size is read to its end, which an append cannot tell; one whose
        // text ended at a NUL shows nothing of what is appended after it.
        if (samples == 0 || end == 0 || end != reader.SizeAtOpen())
            return mark;
        const auto tailBytes =
            static_cast<std::size_t>(std::min<std::uint64_t>(end, kAppendCheckBytes));
        std::string tail(tailBytes, '\0');
        if (!ReadWhole(reader, end - tailBytes, tail.data(), tailBytes))
            return mark;
        // The last line's start is most often in the tail read already.
        const std::uint64_t tailStart = end - tailBytes;
        const std::string_view lines(tail.data(), tail.size() - FinalBreak(tail));
        const std::size_t at = lines.find_last_of("\r\n");
        if (at != std::string_view::npos)
            mark.lastLineStart = tailStart + at + 1;
        else if (!FindLineStart(reader, tailStart + lines.size(), tailStart, mark.lastLineStart))
            return mark;
        mark.file = reader.Identity();
        mark.textEnd = end;
        mark.tail = std::move(tail);
        mark.samples = samples;
        mark.followable = true;
    } catch (...) {
        mark = ChannelReadMark();
    }
    return mark;
}

char* AppendBuffer::Room(std::size_t bytes)
{
    if (capacity_ < bytes) {
        buffer_.reset();
        capacity_ = 0;
        buffer_.reset(new char[bytes + SampleText::kPad]);
        capacity_ = bytes;
    }
    std::memset(buffer_.get() + bytes, 0, SampleText::kPad);
    return buffer_.get();
}

ChannelAppend ReadAppend(const std::string& fileName, const ChannelReadMark& mark,
                         AppendBuffer& buffer) noexcept
{
    if (!mark.followable)
        return Reload();
    try {
        ChannelFile file(fileName);
        const FileIdentity& now = file.Identity();
        if (now.device != mark.file.device || now.inode != mark.file.inode)
            return Reload(); // replaced, or renamed over
        const std::uint64_t size = file.Size();
        if (size < mark.textEnd)
            return Reload();
        if (size == mark.textEnd) {
            ChannelAppend same;
            // Written without growing: rewritten in place.
            same.kind = now.modifiedNs == mark.file.modifiedNs ? ChannelAppend::Kind::Unchanged
                                                               : ChannelAppend::Kind::Reload;
            return same;
        }
        std::string before(mark.tail.size(), '\0');
        if (!ReadWhole(file, mark.textEnd - mark.tail.size(), before.data(), before.size()) ||
            before != mark.tail)
            return Reload();
        if (size - mark.textEnd > kAppendMaxBytes)
            return Reload(); // loaded as a drop is, with its progress
        const auto bytes = static_cast<std::size_t>(size - mark.lastLineStart);
        char* const text = buffer.Room(bytes);
        std::size_t lines = 0;
        if (!ReadWhole(file, mark.lastLineStart, text, bytes) || !CountLines(text, bytes, lines) ||
            lines == 0)
            return Reload(); // shrank meanwhile, or a NUL
        ChannelAppend grown;
        grown.samples.resize(lines);
        SampleCursor cursor(std::string_view(text, bytes));
        const std::size_t got = cursor.ReadSamples(grown.samples.data(), lines);
        if (got != lines || cursor.Fault() != LineFault::None || !cursor.AtEnd())
            return Reload(); // a bad line: the full load reports it in its place
        grown.mark = MarkAfter(mark, now, std::string_view(text, bytes), mark.samples - 1 + got);
        grown.kind = ChannelAppend::Kind::Grown;
        return grown;
    } catch (...) {
        return Reload();
    }
}

namespace {

// Room for twice the samples, so that a log followed for hours is copied rarely; only
// what is used is ever touched.
std::size_t GrownCapacity(std::size_t count, std::size_t total)
{
    return std::max(total, count > std::numeric_limits<std::size_t>::max() / 4 ? total : 2 * count);
}

// Channel `entry`, marked by `old`, with its last sample and everything after it
// replaced by `samples`; `mark` (the mark after them) takes the bounds kept.
void AppendTo(TGraphData& entry, const ChannelReadMark& old, ChannelAppend& append)
{
    ChannelReadMark& mark = append.mark;
    const BigVector<std::uint16_t>& samples = append.samples;
    const std::size_t count = entry.Samples.size();
    if (count == 0 || count != old.samples || ReadSampleCount(entry) != count || samples.empty())
        throw ERangeError();
    const std::size_t first = count - 1;
    const std::size_t firstScan = first / kScanLength;
    // Scans before the one holding the re-read line are complete and stay as they are.
    mark.boundedScans = old.boundedScans;
    mark.boundedMin = old.boundedMin;
    mark.boundedMax = old.boundedMax;
    if (mark.boundedScans > firstScan) {
        mark.boundedScans = 0;
        mark.boundedMin = 65535;
        mark.boundedMax = 0;
    }
    for (std::size_t k = mark.boundedScans; k < firstScan; ++k) {
        const TScanData scan = entry.Scans[k];
        mark.boundedMin = std::min(mark.boundedMin, scan.Baseline);
        mark.boundedMax = std::max<std::uint16_t>(mark.boundedMax, scan.Baseline + scan.DataSpan);
    }
    mark.boundedScans = firstScan;

    const std::size_t total = first + samples.size();
    if (!append.room.empty()) {
        if (append.room.size() != count)
            throw ERangeError();
        entry.Samples.swap(append.room);
    }
    if (total > entry.Samples.capacity())
        entry.Samples.reserve(GrownCapacity(count, total));
    entry.Samples.resize(first);
    entry.Samples.insert(entry.Samples.end(), samples.begin(), samples.end());
    entry.Scans.resize((total + kScanLength - 1) / kScanLength);

    MinMax all{mark.boundedMin, mark.boundedMax};
    for (std::size_t k = firstScan; k < entry.Scans.size(); ++k) {
        const std::size_t from = k * kScanLength;
        const std::size_t got = std::min<std::size_t>(kScanLength, total - from);
        ScanRecord& record = entry.Scans.Record(k);
        const MinMax bounds = FillScan(record, entry.Samples.data() + from, got);
        FinishScan(record);
        all.min = std::min(all.min, bounds.min);
        all.max = std::max(all.max, bounds.max);
    }
    entry.Baseline = all.min;
    entry.Span = static_cast<std::uint16_t>(all.max - all.min);
    entry.SamplesRead = total;
    ScansChangedFrom(entry, firstScan);
}

} // namespace

bool MakeRoom(const TGraphData& channel, ChannelAppend& append, std::size_t step)
{
    if (append.kind != ChannelAppend::Kind::Grown || append.samples.empty())
        return true;
    const std::size_t count = channel.Samples.size();
    if (count == 0 || count != append.mark.samples + 1 - append.samples.size())
        return true; // not the channel read for: ApplyAppends refuses it
    const std::size_t total = count - 1 + append.samples.size();
    const bool fits = total <= channel.Samples.capacity();
    try {
        if (!fits && append.room.capacity() == 0)
            append.room.reserve(GrownCapacity(count, total));
        if (!fits && append.room.size() < count) {
            const std::size_t copied = append.room.size();
            const std::size_t n = std::min(step, count - copied);
            const auto from = channel.Samples.begin() + static_cast<std::ptrdiff_t>(copied);
            append.room.insert(append.room.end(), from, from + static_cast<std::ptrdiff_t>(n));
            return false;
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // Fresh memory's first touch costs most of an append on a machine not long started.
    const BigVector<std::uint16_t>& target = fits ? channel.Samples : append.room;
    const std::size_t wanted = total - count;
    if (append.readied < wanted && target.capacity() * sizeof(std::uint16_t) >= kBigBlockBytes) {
        const std::size_t n = std::min(step, wanted - append.readied);
        PrefaultBlock(target.data() + count + append.readied, n * sizeof(std::uint16_t));
        append.readied += n;
        return append.readied == wanted;
    }
    return true;
}

void ApplyAppends(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                  std::vector<ChannelAppend>& appends, SeriesReadMarks& marks)
{
    if (rangeIndex < 0 || rangeIndex >= kRangeCount)
        throw ERangeError();
    TGraphList& list = store.GraphData[static_cast<std::size_t>(rangeIndex)];
    if (list.size() != appends.size() || list.size() != marks.size())
        throw ERangeError();
    try {
        for (std::size_t n = 0; n < list.size(); ++n) {
            ChannelAppend& append = appends[n];
            if (append.kind == ChannelAppend::Kind::Reload)
                throw ERangeError();
            if (append.kind != ChannelAppend::Kind::Grown)
                continue;
            AppendTo(list[n], marks[n], append);
            marks[n] = std::move(append.mark);
        }
    } catch (const std::bad_alloc&) {
        throw EOutOfMemory();
    }
    // A load sets the maximum from each channel in turn: the last one it does not ignore.
    std::int32_t max = -1;
    for (const TGraphData& channel : list)
        if (const std::int32_t m = ScanMaxFor(channel.Samples.size()); m >= 0)
            max = m;
    if (max >= 0)
        host.SetScanMax(max);
    FinishDrop(store, host);
}

} // namespace orvalis
