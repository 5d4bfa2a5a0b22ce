#include "ChannelLoader.h"

#include "ChannelReader.h"
#include "Checked.h"
#include "Errors.h"
#include "SeriesNames.h"

#include <algorithm>
#include <cstring>
#include <future>
#include <limits>
#include <new>
#include <system_error>

namespace orvalis {

namespace {

// The scan selector's maximum for a channel of count samples: -1 below 256.
std::int32_t ScanMaxFor(std::size_t count) noexcept
{
    const std::size_t fullScans =
        std::min<std::size_t>(count / kScanLength, std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(fullScans) - 1;
}

struct MinMax {
    std::uint16_t min = 65535;
    std::uint16_t max = 0;
};

MinMax SampleBounds(const std::uint16_t* samples, std::size_t count) noexcept
{
    MinMax bounds;
    for (std::size_t i = 0; i < count; ++i) {
        bounds.min = std::min(bounds.min, samples[i]);
        bounds.max = std::max(bounds.max, samples[i]);
    }
    return bounds;
}

// While a scan is being filled its DataSpan holds its largest sample.
void FinishScan(TScanData& scan) noexcept
{
    scan.DataSpan = static_cast<std::uint16_t>(scan.DataSpan - scan.Baseline);
}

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

// Steps 3d to 3m for channel n, whose file is open in reader with count lines.
void LoadChannel(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex, std::int32_t n,
                 const std::string& fileName, ChannelReader& reader, std::size_t count)
{
    if (rangeIndex < 0 || rangeIndex >= kRangeCount)
        throw ERangeError();
    TGraphList& list = store.GraphData[static_cast<std::size_t>(rangeIndex)];
    // n = 0 cuts the list to its first entry and reuses that entry.
    list.resize(static_cast<std::size_t>(n) + 1);

    list[n].FileName = ExtractFileName(fileName);

    std::int32_t minimum = std::numeric_limits<std::int32_t>::max();
    std::int32_t maximum = 0;

    list[n].Samples.resize(count);

    // May repaint at once: the painter then sees the entry with its new FileName and
    // Samples but with Scans, Baseline and Span not rebuilt yet.
    host.SetScanMax(ScanMaxFor(count));

    TGraphData& entry = list[n];
    entry.Scans.resize((count + kScanLength - 1) / kScanLength);

    // Scan by scan rather than line by line; the state at a bad line is the same:
    // earlier scans finished, the current one holding its running maximum, and a scan
    // whose first line is bad left untouched with its predecessor unfinished.
    std::uint16_t* const samples = entry.Samples.data();
    for (std::size_t k = 0; k < entry.Scans.size(); ++k) {
        const std::size_t first = k * kScanLength;
        const std::size_t wanted = std::min<std::size_t>(kScanLength, count - first);
        const std::size_t got = reader.ReadSamples(samples + first, wanted);
        if (got > 0) {
            if (k > 0)
                FinishScan(entry.Scans[k - 1]);
            TScanData& scan = entry.Scans[k];
            std::memcpy(scan.Values.data(), samples + first, got * sizeof(std::uint16_t));
            const MinMax bounds = SampleBounds(samples + first, got);
            scan.Baseline = bounds.min;
            scan.DataSpan = bounds.max;
            minimum = std::min<std::int32_t>(minimum, bounds.min);
            maximum = std::max<std::int32_t>(maximum, bounds.max);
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
    FinishScan(entry.Scans.back());
}

// After the last channel: MaxSpan and the height over all three ranges.
void FinishDrop(ChannelStore& store, LoaderHost& host)
{
    std::int32_t maxCount = 0;
    store.MaxSpan = 0;
    for (const TGraphList& list : store.GraphData) {
        if (static_cast<std::int64_t>(list.size()) > maxCount)
            maxCount = static_cast<std::int32_t>(list.size());
        for (const TGraphData& channel : list)
            store.MaxSpan = std::max<std::int32_t>(store.MaxSpan, channel.Span);
    }
    host.RequestRepaint();
    // Strips advance by MaxSpan + B + 8: counting without B would cut off the last ones.
    const std::int32_t pitch = CheckedAdd(CheckedAdd(store.MaxSpan, host.LabelBandHeight()), 8);
    host.SetGraphHeight(CheckedAdd(CheckedMul(maxCount, pitch), 16));
}

} // namespace

ChannelLoader::ChannelLoader(std::size_t chunkBytes) : reader_(chunkBytes) {}

void ChannelLoader::Load(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                         const std::vector<std::string>& dropFiles)
{
    if (dropFiles.empty())
        throw EListError(0);
    std::future<std::size_t> counting;
    std::string countingName;
    // Whatever ends the drop, the counting thread stops soon and is waited for.
    struct Join {
        ChannelReader& ahead;
        std::future<std::size_t>& counting;
        ~Join()
        {
            if (counting.valid()) {
                ahead.Cancel();
                counting.wait();
            }
            ahead.Close();
        }
    } join{ahead_, counting};
    try {
        const SeriesName series = SplitSeriesName(dropFiles[0]);
        for (std::int32_t n = 0;; n = CheckedAdd(n, 1)) {
            const std::string fileName = ChannelFileName(series, n);
            if (!FileExists(fileName))
                break;
            std::size_t count = 0;
            bool counted = false;
            if (counting.valid() && countingName == fileName) {
                try {
                    count = counting.get();
                    swap(reader_, ahead_);
                    counted = true;
                } catch (const std::exception&) {
                }
            }
            if (!counted)
                count = reader_.Open(fileName);
            if (n < std::numeric_limits<std::int32_t>::max()) {
                countingName = ChannelFileName(series, n + 1);
                try {
                    if (FileExists(countingName))
                        counting = std::async(std::launch::async, [this, name = countingName] {
                            return ahead_.Open(name);
                        });
                } catch (const std::system_error&) {
                    // No thread to be had: the next channel is counted in its turn.
                }
            }
            LoadChannel(store, host, rangeIndex, n, fileName, reader_, count);
            reader_.Close();
        }
    } catch (const std::bad_alloc&) {
        reader_.Close();
        throw EOutOfMemory();
    } catch (...) {
        reader_.Close();
        throw;
    }
    FinishDrop(store, host);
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
