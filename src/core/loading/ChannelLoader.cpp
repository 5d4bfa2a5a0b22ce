#include "ChannelLoader.h"

#include "ChannelRead.h"
#include "ChannelReader.h"
#include "ChannelScans.h"
#include "Checked.h"
#include "Errors.h"
#include "SeriesNames.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <memory>
#include <new>

namespace orvalis {

namespace {

// line: 0-based index of the bad line in fileName.
[[noreturn]] void RaiseLineFault(const ChannelReader& reader, const std::string& fileName,
                                 std::size_t line)
{
    const auto lineNumber = static_cast<std::int64_t>(line) + 1;
    if (reader.Fault() == LineFault::NotInteger) {
        EConvertError error(reader.FaultLine());
        error.SetLocation(fileName, lineNumber);
        throw error;
    }
    ERangeError error;
    error.SetLocation(fileName, lineNumber);
    throw error;
}

// Scans converted between two pulses of the host.
constexpr std::size_t kScansPerPulse = 64;

// The pulse of a load in its turn: the share of the file's lines converted; true
// cancels.
using ConvertPulse = std::function<bool(double share)>;

[[noreturn]] void RaiseCancelled(const std::string& fileName, std::int64_t lineNumber)
{
    ELoadCancelled error;
    error.SetLocation(fileName, lineNumber);
    throw error;
}

// Steps 3d to 3m for channel n, whose file is open in reader with count lines.
// Samples are sized by resize (see ChannelLoader::ResizeSamples).
void LoadChannel(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex, std::int32_t n,
                 const std::string& fileName, ChannelReader& reader, std::size_t count,
                 const std::function<void(BigVector<std::uint16_t>&, std::size_t)>& resize,
                 const ConvertPulse& pulse)
{
    if (rangeIndex < 0 || rangeIndex >= kRangeCount)
        throw ERangeError();
    TGraphList& list = store.GraphData[static_cast<std::size_t>(rangeIndex)];
    // n = 0 cuts the list to its first entry and reuses that entry.
    list.resize(static_cast<std::size_t>(n) + 1);

    list[n].FileName = ExtractFileName(fileName);
    list[n].Sums.Uncover();
    list[n].SamplesRead = 0;

    std::int32_t minimum = std::numeric_limits<std::int32_t>::max();
    std::int32_t maximum = 0;

    resize(list[n].Samples, count);

    // May repaint at once: the painter then sees the entry with its new FileName and
    // Samples but with Scans, Baseline and Span not rebuilt yet.
    host.SetScanMax(ScanMaxFor(count));

    TGraphData& entry = list[n];
    // The levels must never summarise records that are being rewritten.
    entry.Levels.Clear();
    entry.Scans.resize((count + kScanLength - 1) / kScanLength);
    entry.Scans.FollowSamples();
    entry.Sums.Reset(entry.Scans.size());

    // Scan by scan rather than line by line; the state at a bad line is the same:
    // earlier scans finished, the current one holding its running maximum, and a scan
    // whose first line is bad left untouched with its predecessor unfinished.
    std::uint16_t* const samples = entry.Samples.data();
    // Whatever ends the loop early, the readers beyond the painter get the scans finished
    // so far quickly (the levels), and nothing past the lines read.
    struct KeepRead {
        TGraphData& entry;
        bool done = false;
        ~KeepRead()
        {
            if (done)
                return;
            try {
                entry.Levels.Update(entry.Scans.Records(), FinishedScanCount(entry));
            } catch (const std::bad_alloc&) {
            }
        }
    } keepRead{entry};
    for (std::size_t k = 0; k < entry.Scans.size(); ++k) {
        const std::size_t first = k * kScanLength;
        // Cancelled, the load ends as a bad line here would end it.
        if (k % kScansPerPulse == kScansPerPulse - 1 &&
            pulse(static_cast<double>(first) / static_cast<double>(count)))
            RaiseCancelled(fileName, static_cast<std::int64_t>(first) + 1);
        const std::size_t wanted = std::min<std::size_t>(kScanLength, count - first);
        const std::size_t got = reader.ReadSamples(samples + first, wanted);
        if (got > 0) {
            if (k > 0) {
                FinishScan(entry.Scans.Record(k - 1));
                entry.Sums.Cover(k);
            }
            const MinMax bounds =
                FillScan(entry.Scans.Record(k), entry.Sums, k, samples + first, got);
            minimum = std::min<std::int32_t>(minimum, bounds.min);
            maximum = std::max<std::int32_t>(maximum, bounds.max);
            entry.SamplesRead = first + got;
        }
        if (got < wanted)
            RaiseLineFault(reader, fileName, first + got);
    }

    // A file without lines leaves the minimum out of the 16-bit range.
    if (minimum > 65535) {
        ERangeError error;
        error.SetLocation(fileName, 0);
        throw error;
    }
    entry.Baseline = static_cast<std::uint16_t>(minimum);
    entry.Span = static_cast<std::uint16_t>(maximum - minimum);
    FinishScan(entry.Scans.Record(entry.Scans.size() - 1));
    keepRead.done = true;
    entry.Levels.RefreshFrom(entry.Scans, 0);
    entry.Sums.Cover(entry.Scans.size());
}

// Channel n as LoadChannel leaves it, from arrays converted ahead: the host sees the
// same entry at the same call.
void MoveChannel(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex, std::int32_t n,
                 const std::string& fileName, ConvertedChannel& converted)
{
    if (rangeIndex < 0 || rangeIndex >= kRangeCount)
        throw ERangeError();
    TGraphList& list = store.GraphData[static_cast<std::size_t>(rangeIndex)];
    list.resize(static_cast<std::size_t>(n) + 1);
    TGraphData& entry = list[n];
    entry.FileName = ExtractFileName(fileName);
    entry.Sums.Uncover();
    entry.SamplesRead = 0;
    // The scans the host may see next are the earlier ones: they keep their values.
    entry.Scans.KeepValues(std::move(entry.Samples));
    entry.Samples = std::move(converted.Samples);
    host.SetScanMax(ScanMaxFor(entry.Samples.size()));
    entry.Levels.Clear();
    entry.Scans.Assign(std::move(converted.Scans));
    entry.Levels.RefreshFrom(entry.Scans, 0);
    entry.Sums = std::move(converted.Sums);
    entry.Baseline = converted.Minimum;
    entry.Span = static_cast<std::uint16_t>(converted.Maximum - converted.Minimum);
    entry.SamplesRead = entry.Samples.size();
}

// The sizes of the series' files, for the share of a load that is done.
std::vector<std::uint64_t> SeriesSizes(const SeriesName& series)
{
    std::vector<std::uint64_t> sizes;
    for (std::int32_t n = 0; n < std::numeric_limits<std::int32_t>::max(); ++n) {
        const std::string name = ChannelFileName(series, n);
        if (!FileExists(name))
            break;
        sizes.push_back(FileSize(name));
    }
    return sizes;
}

// After a failure: the strips already loaded must not overlap, so MaxSpan and the
// height follow the store as after a completed drop. The drop's own error is the one
// shown, so an overflow of that height leaves the height as it was.
void FinishFailedDrop(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex) noexcept
{
    if (rangeIndex < 0 || rangeIndex >= kRangeCount)
        return; // the store was not touched
    try {
        FinishDrop(store, host);
    } catch (...) {
    }
}

} // namespace

ChannelLoader::ChannelLoader(std::size_t chunkBytes, std::size_t firstSamples,
                             std::size_t segmentBytes, std::size_t threads)
    : pool_((threads == 0 ? UsableThreads() : threads) - 1)
    , reader_(chunkBytes, firstSamples, segmentBytes, &pool_)
{
    for (std::size_t k = 0; k < pool_.Helpers(); ++k)
        ahead_.push_back(std::make_unique<Ahead>(chunkBytes, firstSamples, segmentBytes, pool_));
}

ChannelLoader::~ChannelLoader()
{
    StopAll();
}

void ChannelLoader::Stop(Ahead& ahead) noexcept
{
    if (ahead.task.Valid() && !ahead.task.Withdraw()) {
        // An Open that begins after a cancel clears it: cancel until the job has ended.
        do
            ahead.reader.Cancel();
        while (!ahead.task.WaitFor(std::chrono::milliseconds(2)));
        ahead.task.Finish();
    }
    ahead.reader.Close();
    ahead.converted = ConvertedChannel();
}

void ChannelLoader::StopAll() noexcept
{
    for (const auto& ahead : ahead_)
        Stop(*ahead);
    reader_.Close();
    pool_.Stop();
}

// Keeps the threads on the channels from `from` on that exist, one a thread; a thread
// on any other channel is stopped. No thread to be had: those channels are opened in
// turn.
void ChannelLoader::KeepAhead(const SeriesName& series, std::int64_t from)
{
    std::vector<std::string> wanted;
    for (std::size_t k = 0; k < ahead_.size(); ++k) {
        if (from + std::int64_t(k) <= std::numeric_limits<std::int32_t>::max())
            wanted.push_back(ChannelFileName(series, static_cast<std::int32_t>(from + k)));
    }
    const auto isWanted = [&](const std::string& name) {
        return std::find(wanted.begin(), wanted.end(), name) != wanted.end();
    };
    for (const auto& ahead : ahead_) {
        if (ahead->task.Valid() && !isWanted(ahead->name))
            Stop(*ahead);
    }
    for (const std::string& name : wanted) {
        const auto busy = std::find_if(ahead_.begin(), ahead_.end(), [&](const auto& a) {
            return a->task.Valid() && a->name == name;
        });
        if (busy != ahead_.end())
            continue;
        // The first channel past the series' end ends it: none after it is opened.
        if (!FileExists(name))
            return;
        const auto idle = std::find_if(ahead_.begin(), ahead_.end(),
                                       [](const auto& a) { return !a->task.Valid(); });
        if (idle == ahead_.end())
            return;
        Ahead& ahead = **idle;
        ahead.name = name;
        try {
            ahead.task = WorkerPool::Submit(&pool_, [&ahead, name] {
                ahead.count = ahead.reader.Open(name);
                ahead.converted = ConvertAhead(ahead.reader);
            });
        } catch (const std::bad_alloc&) {
            return;
        }
    }
}

// True when a thread opened fileName without error: reader_ then holds it, and
// converted its samples and scans when it converted the file whole.
bool ChannelLoader::TakeAhead(const std::string& fileName, std::size_t& count,
                              ConvertedChannel& converted)
{
    const auto found = std::find_if(ahead_.begin(), ahead_.end(), [&](const auto& a) {
        return a->task.Valid() && a->name == fileName;
    });
    if (found == ahead_.end())
        return false;
    Ahead& ahead = **found;
    // Not begun yet: opened in turn, where the host's pulse reaches it.
    if (ahead.task.Withdraw())
        return false;
    // Meanwhile this thread counts pieces of the file with the helpers.
    for (;;) {
        const bool helped = pool_.RunUrgent();
        if (ahead.task.WaitFor(std::chrono::milliseconds(helped ? 0 : 10)))
            break;
        if (PulseOpening(ahead.reader)) {
            Stop(ahead);
            throw ELoadCancelled();
        }
    }
    try {
        ahead.task.Wait();
    } catch (const std::exception&) {
        ahead.reader.Close();
        return false; // opened again in its turn, so that its error comes in its place
    }
    count = ahead.count;
    swap(reader_, ahead.reader);
    converted = std::move(ahead.converted);
    ahead.converted = ConvertedChannel();
    return true;
}

void ChannelLoader::AddMark(std::size_t count) noexcept
{
    // Without a mark a followed file is loaded again whole: never a reason to fail.
    try {
        marks_.push_back(MarkLoaded(reader_, count));
    } catch (const std::bad_alloc&) {
        marks_.clear();
        marks_.shrink_to_fit();
    }
}

void ChannelLoader::Prepare(const std::string& dropFile)
{
    KeepAhead(SplitSeriesName(dropFile), 0);
}

void ChannelLoader::Load(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                         const std::vector<std::string>& dropFiles)
{
    LoadFrom(store, host, rangeIndex, dropFiles, 0);
}

void ChannelLoader::LoadFrom(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                             const std::vector<std::string>& dropFiles, std::int32_t firstChannel)
{
    marks_.clear();
    // Whatever ends the drop, the threads stop soon and are waited for.
    struct StopThreads {
        ChannelLoader& loader;
        ~StopThreads() { loader.StopAll(); }
    } stop{*this};
    if (dropFiles.empty())
        throw EListError(0);
    const Hosted hosted(*this, host);
    loadedBytes_ = 0;
    if (firstChannel == 0 && LoadWholeFile(store, host, rangeIndex, dropFiles[0]))
        return;
    reader_.SetPulse([this] { return PulseOpening(reader_); });
    const auto resize = [this](BigVector<std::uint16_t>& samples, std::size_t count) {
        ResizeSamples(samples, count);
    };
    const ConvertPulse pulse = [this](double share) { return Pulse(0.5 + share / 2); };
    try {
        const SeriesName series = SplitSeriesName(dropFiles[0]);
        progress_ = LoadProgress();
        seriesSizes_ = SeriesSizes(series);
        for (std::size_t n = 0; n < seriesSizes_.size(); ++n) {
            progress_.seriesBytes += seriesSizes_[n];
            if (n < std::size_t(firstChannel))
                loadedBytes_ += seriesSizes_[n];
        }
        if (firstChannel > 0)
            KeepAhead(series, firstChannel);
        for (std::int32_t n = firstChannel;; n = CheckedAdd(n, 1)) {
            const std::string fileName = ChannelFileName(series, n);
            if (!FileExists(fileName)) {
                if (n == 0)
                    host.NoChannelZero(fileName);
                break;
            }
            if (n == 0)
                StartRangeSeries(store, rangeIndex, fileName);
            turnName_ = fileName;
            // A file that came after the series was measured weighs nothing in the share.
            turnBytes_ = std::size_t(n) < seriesSizes_.size() ? seriesSizes_[std::size_t(n)] : 0;
            progress_.channel = n;
            if (cancelAsked_)
                throw ELoadCancelled();
            std::size_t count = 0;
            ConvertedChannel converted;
            const bool opened = TakeAhead(fileName, count, converted);
            KeepAhead(series, std::int64_t{n} + 1);
            if (!opened) {
                count = reader_.Open(fileName);
                converted = ConvertAhead(reader_);
            }
            if (!converted.Samples.empty())
                MoveChannel(store, host, rangeIndex, n, fileName, converted);
            else
                LoadChannel(store, host, rangeIndex, n, fileName, reader_, count, resize, pulse);
            AddMark(count);
            reader_.Close();
            loadedBytes_ += turnBytes_;
        }
        StopAll(); // a thread may be on a channel after a missing one
    } catch (ELoadCancelled& cancelled) {
        marks_.clear();
        // Cancelled while the file was read: no line of it has reached the store.
        if (cancelled.FileName().empty())
            cancelled.SetLocation(turnName_, 0);
        reader_.Close();
        FinishFailedDrop(store, host, rangeIndex);
        throw;
    } catch (const std::bad_alloc&) {
        marks_.clear();
        reader_.Close();
        FinishFailedDrop(store, host, rangeIndex);
        throw EOutOfMemory();
    } catch (...) {
        marks_.clear();
        reader_.Close();
        FinishFailedDrop(store, host, rangeIndex);
        throw;
    }
    try {
        FinishDrop(store, host);
    } catch (...) {
        marks_.clear();
        throw;
    }
}

void LoadChannelSet(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                    const std::vector<std::string>& dropFiles)
{
    // A loader of its own for each drop: one started from inside a host call cannot
    // disturb the outer one's buffer.
    ChannelLoader loader;
    loader.Load(store, host, rangeIndex, dropFiles);
}

} // namespace orvalis
