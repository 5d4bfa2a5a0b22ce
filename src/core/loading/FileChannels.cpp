/*
 * Loads a dropped file that holds all its channels itself. FileKindOf tells such a file from a
 * channel of a series by its first bytes, and a reader then turns the whole file into columns in
 * memory. LoadColumns has their scans built on several threads, but stores the columns one by one
 * on the calling thread, which alone touches the store and the host. A fault met while reading
 * travels with the columns read before it and is thrown once those are stored. With a valid range,
 * a failed load also brings the span, repaint and height up to date.
 */
#include "FileChannels.h"

#include "ByteStream.h"
#include "ChannelFile.h"
#include "ChannelLoader.h"
#include "ChannelScans.h"
#include "CsvTable.h"
#include "Errors.h"
#include "RangeUnits.h"
#include "RawSamples.h"
#include "SeriesNames.h"
#include "SoundFile.h"
#include "WorkerPool.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <new>
#include <system_error>
#include <thread>

namespace orvalis {

namespace {

// Enough of a file to know its kind: a sound file's header, a table's first line.
constexpr std::size_t kHeadBytes = std::size_t{64} << 10;

// A column's scan records, sums and bounds, built before its turn.
struct ColumnScans {
    BigVector<ScanRecord> records;
    ScanSums sums;
    MinMax all;
};

// Works on its own column and result only, so several threads can run it at once. An empty column
// gives no records and leaves the bounds inverted; PutColumn raises its error before it uses them.
ColumnScans ScansOf(const BigVector<std::uint16_t>& samples)
{
    ColumnScans c;
    const std::size_t count = samples.size();
    c.records.resize((count + kScanLength - 1) / kScanLength);
    c.sums.Reset(c.records.size());
    for (std::size_t k = 0; k < c.records.size(); ++k) {
        const std::size_t first = k * kScanLength;
        const MinMax bounds = FillScan(c.records[k], c.sums, k, samples.data() + first,
                                       std::min<std::size_t>(kScanLength, count - first));
        FinishScan(c.records[k]);
        c.all.min = std::min(c.all.min, bounds.min);
        c.all.max = std::max(c.all.max, bounds.max);
    }
    c.sums.Cover(c.records.size());
    return c;
}

// Every column's scans, the columns shared out among threads; what they build only
// reaches the store in each column's turn.
std::vector<ColumnScans> ScansOfAll(const std::vector<BigVector<std::uint16_t>>& columns)
{
    std::vector<ColumnScans> scans(columns.size());
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        // Each thread draws the next column number from the shared counter, so no two write the
        // same element of scans, and a long column holds up only the thread that drew it.
        for (std::size_t k = next++; k < columns.size(); k = next++)
            scans[k] = ScansOf(columns[k]);
    };
    const std::size_t cores = UsableThreads();
    // Declared after everything the helpers refer to, so it is destroyed first: if work or get
    // throws, the futures' destructors wait for the threads while scans and next still exist.
    std::vector<std::future<void>> helpers;
    // Counts from 1 because this thread works too: 8 usable threads and 3 columns start 2 helpers.
    for (std::size_t t = 1; t < std::min<std::size_t>(cores, columns.size()); ++t) {
        try {
            helpers.push_back(std::async(std::launch::async, work));
        } catch (const std::system_error&) {
            break; // fewer threads, the same scans
        }
    }
    work();
    for (auto& helper : helpers)
        helper.get();
    return scans;
}

// A channel of a file's columns into entry n, with the host calls of a text channel's
// load at the same steps.
void PutColumn(ChannelStore& store, LoaderHost& host, std::size_t rangeIndex, std::int32_t n,
               const std::string& fileName, const std::string& name,
               BigVector<std::uint16_t>&& samples, ColumnScans&& scans)
{
    TGraphList& list = store.GraphData[rangeIndex];
    // Entry n becomes the last of the list; any entries behind it go.
    list.resize(static_cast<std::size_t>(n) + 1);
    TGraphData& entry = list[static_cast<std::size_t>(n)];
    entry.FileName = name;
    // SetScanMax below may repaint at once, so the sums are uncovered and the count of samples
    // read is zeroed before the samples change.
    entry.Sums.Uncover();
    entry.SamplesRead = 0;
    // The scans the host may see next are the earlier ones: they keep their values.
    entry.Scans.KeepValues(std::move(entry.Samples));
    entry.Samples = std::move(samples);
    host.SetScanMax(ScanMaxFor(entry.Samples.size()));
    entry.Levels.Clear();
    const std::size_t count = entry.Samples.size();
    if (count == 0) {
        // As a text file without lines.
        entry.Scans.resize(0);
        entry.Scans.FollowSamples();
        entry.Sums.Reset(0);
        // The entry stays in the list without samples, and the error ends the load here; columns
        // stored earlier remain.
        ERangeError error;
        error.SetLocation(fileName, 0);
        throw error;
    }
    entry.Scans.Assign(std::move(scans.records));
    entry.Levels.RefreshFrom(entry.Scans, 0);
    entry.Sums = std::move(scans.sums);
    entry.Baseline = scans.all.min;
    entry.Span = static_cast<std::uint16_t>(scans.all.max - scans.all.min);
    // Set last, when records, levels, sums and bounds all match the new samples.
    entry.SamplesRead = count;
}

} // namespace

// Never throws: a file that is missing, or fails while it is examined, counts as Series, so
// LoadWholeFile returns false and leaves it alone.
FileKind FileKindOf(const std::string& fileName) noexcept
{
    try {
        if (!FileExists(fileName))
            return FileKind::Series;
        // A sound file by its own first bytes, a table by its text's first line.
        ChannelFile file(fileName);
        char raw[16];
        std::size_t rawBytes = 0;
        // A read may return less than asked for, so this goes on until 16 bytes are there or a
        // read gives none; a shorter file is judged by what it has.
        while (rawBytes < sizeof raw) {
            const std::size_t got = file.ReadRaw(rawBytes, raw + rawBytes, sizeof raw - rawBytes);
            if (got == 0)
                break;
            rawBytes += got;
        }
        if (LooksLikeSoundFile(std::string_view(raw, rawBytes)))
            return FileKind::Sound;
        std::unique_ptr<ByteStream> stream = OpenByteStream(fileName);
        std::string head(kHeadBytes, '\0');
        std::size_t used = 0;
        while (used < head.size()) {
            const std::size_t got = stream->Read(head.data() + used, head.size() - used);
            if (got == 0)
                break;
            used += got;
        }
        // Cuts off the unused zeros, so that only text from the file is searched for a delimiter.
        head.resize(used);
        if (TableDelimiter(fileName, head) != 0)
            return FileKind::Table;
    } catch (...) {
    }
    return FileKind::Series;
}

FileColumns ReadFileColumns(const std::string& fileName, FileKind kind, const ReadPulse& pulse)
{
    if (kind == FileKind::Sound)
        return ReadSoundFile(fileName, pulse);
    std::unique_ptr<ByteStream> stream = OpenByteStream(fileName);
    std::string head(kHeadBytes, '\0');
    {
        // The head is read through a second stream, so that the first still stands at the start of
        // the file when the table is read.
        std::unique_ptr<ByteStream> peek = OpenByteStream(fileName);
        head.resize(peek->Read(head.data(), head.size()));
    }
    return ReadCsvTable(*stream, fileName, TableDelimiter(fileName, head), pulse);
}

bool ChannelLoader::LoadWholeFile(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                                  const std::string& fileName)
{
    const FileKind kind = FileKindOf(fileName);
    if (kind == FileKind::Series)
        return false;
    LoadColumns(store, host, rangeIndex, fileName,
                [&](const ReadPulse& pulse) { return ReadFileColumns(fileName, kind, pulse); });
    return true;
}

void ChannelLoader::LoadRaw(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                            const std::string& fileName, const RawFormat& format)
{
    marks_.clear();
    StopAll();
    // Without a host set, Pulse returns false at once: the read would show no progress and could
    // not be cancelled.
    const Hosted hosted(*this, host);
    LoadColumns(store, host, rangeIndex, fileName,
                [&](const ReadPulse& pulse) { return ReadRawSamples(fileName, format, pulse); });
}

void ChannelLoader::LoadColumns(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                                const std::string& fileName,
                                const std::function<FileColumns(const ReadPulse&)>& read)
{
    const bool validRange = rangeIndex >= 0 && rangeIndex < kRangeCount;
    const auto range = static_cast<std::size_t>(rangeIndex);
    turnName_ = fileName;
    progress_ = LoadProgress();
    // The file is the whole series, so both totals are its size.
    progress_.seriesBytes = turnBytes_ = FileSize(fileName);
    loadedBytes_ = 0;
    try {
        if (!validRange)
            throw ERangeError();
        // Reading counts as the first half of the progress: halfway through a file of 100 MB,
        // Pulse gets 0.25 and reports 25 MB.
        FileColumns file = read([this](double share) { return Pulse(share / 2); });
        // With no column to keep, the fault is thrown before StartRangeSeries, so the range keeps
        // the entries it had.
        if (file.columns.empty() && file.fault)
            std::rethrow_exception(file.fault);
        std::vector<ColumnScans> scans = ScansOfAll(file.columns);
        for (std::size_t k = 0; k < file.columns.size(); ++k) {
            // Stops before an empty column is stored, so that the reader's fault is thrown below.
            // Without a fault, PutColumn raises the range error of an empty channel.
            if (file.columns[k].empty() && file.fault)
                break; // the fault names its place
            if (k == 0) {
                // The file is the whole series: its rate, if it gives one, goes with it.
                StartRangeSeries(store, rangeIndex, fileName);
                // A file without a rate clears the field, so no rate of an earlier file stays with
                // the new channels.
                store.Units[range].fileRate =
                    file.sampleRate > 0 ? std::optional<double>(file.sampleRate) : std::nullopt;
            }
            PutColumn(store, host, range, static_cast<std::int32_t>(k), fileName, file.names[k],
                      std::move(file.columns[k]), std::move(scans[k]));
        }
        // Thrown only now, with the complete columns already in the store.
        if (file.fault)
            std::rethrow_exception(file.fault);
    } catch (const std::bad_alloc&) {
        // For a bad range index nothing was changed, so the host is not called either.
        if (validRange)
            FinishAfterFault(store, host);
        throw EOutOfMemory();
    } catch (...) {
        if (validRange)
            FinishAfterFault(store, host);
        throw;
    }
    // Outside the try, so that a height overflow raised here reaches the caller without FinishDrop
    // being run a second time.
    FinishDrop(store, host);
}

void ChannelLoader::FinishAfterFault(ChannelStore& store, LoaderHost& host) noexcept
{
    // Runs while another error is on its way to the caller: a second one, such as a height
    // overflow, is dropped so that the first is the one reported.
    try {
        FinishDrop(store, host);
    } catch (...) {
    }
}

} // namespace orvalis
