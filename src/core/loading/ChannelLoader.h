#pragma once

#include "ChannelReader.h"
#include "ChannelStore.h"
#include "FileColumns.h"
#include "FollowAppend.h"
#include "RawSamples.h"
#include "SeriesNames.h"
#include "WorkerPool.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// Where a load stands, for a display of its progress.
struct LoadProgress {
    std::string_view fileName;     // the file in its turn, as the loader names it
    std::int32_t channel = 0;      // its channel number
    std::uint64_t doneBytes = 0;   // of seriesBytes: files loaded, and a share of this one
    std::uint64_t seriesBytes = 0; // every file of the series, as the load began

    // doneBytes of seriesBytes, 0 to 1.
    double Share() const noexcept
    {
        return seriesBytes == 0 ? 0.0 : double(doneBytes) / double(seriesBytes);
    }
};

// A load shorter than this shows no progress: most end sooner, and a flash of a progress
// display would only distract.
constexpr std::chrono::milliseconds kShowProgressAfter{400};

// What the loader needs of the window (or of a headless stand-in for it).
class LoaderHost {
public:
    virtual ~LoaderHost() = default;
    // Set the scan selector's maximum. Ignored below the minimum; may move the
    // position and repaint synchronously, in the middle of a load.
    virtual void SetScanMax(std::int32_t max) = 0;
    // Mark the graph area for repainting later (from the event loop).
    virtual void RequestRepaint() = 0;
    // Give the graph area a new height in pixels.
    virtual void SetGraphHeight(std::int32_t height) = 0;
    // Rows of the label band that the painter adds to every strip, so that the height
    // covers the last strip whole; 0 for a host that paints no strips.
    virtual std::int32_t LabelBandHeight() { return 0; }
    // Called on the loading thread every few milliseconds while a load runs (between
    // blocks of text, while it waits for a thread): the host may serve its paint events
    // here, but must not change the store or start another load. True asks to cancel:
    // the load then fails with ELoadCancelled at the next place where a failure may
    // stand, a line of the file in its turn or before that file's entry is touched.
    virtual bool LoadPulse(const LoadProgress& progress)
    {
        (void)progress;
        return false;
    }
    // A drop whose series has no channel 0 loads nothing and is no failure; the host may
    // say so where the user looks (MissingSeriesNote). channel0: the file looked for.
    virtual void NoChannelZero(const std::string& channel0) { (void)channel0; }
};

// What a host tells the user of a drop without channel 0: "No run0.txt: a series starts
// at channel 0", naming the file looked for without its folder.
std::string MissingSeriesNote(const std::string& channel0);

// A channel converted whole ahead of its turn, with its scans built: its turn only
// moves the arrays into the store.
struct ConvertedChannel {
    BigVector<std::uint16_t> Samples; // empty: nothing converted ahead
    BigVector<ScanRecord> Scans;
    ScanSums Sums;
    std::uint16_t Minimum = 0;
    std::uint16_t Maximum = 0;
};

// The loader of a drop: owns its readers and their buffers, reused by every drop it
// loads. Load behaves as LoadChannelSet below. Its helper threads open the next
// channels ahead of their turn, one each, converting them as they count their lines,
// and convert the segments of a long file in its turn, while this one moves each
// channel into the store in turn; what they found is taken only when that file's turn
// comes, and when it failed the file is opened again then, so that every error and
// host call keeps its place. The helpers end with each load.
class ChannelLoader {
public:
    // The readers' settings (see ChannelReader); threads: this one and its helpers
    // (0: UsableThreads()).
    explicit ChannelLoader(std::size_t chunkBytes = ChannelReader::kDefaultChunkBytes,
                           std::size_t firstSamples = ChannelReader::kDefaultFirstSamples,
                           std::size_t segmentBytes = ChannelReader::kDefaultSegmentBytes,
                           std::size_t threads = 0);
    ~ChannelLoader();
    ChannelLoader(const ChannelLoader&) = delete;
    ChannelLoader& operator=(const ChannelLoader&) = delete;

    // Starts opening the first channels of dropFile's series, for a Load of that
    // series that follows (while the caller sets up something else).
    void Prepare(const std::string& dropFile);

    void Load(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
              const std::vector<std::string>& dropFiles);
    // Load from channel firstChannel on, the range's list holding channels 0 to
    // firstChannel - 1 of the same series already (a followed series gained a channel):
    // leaves what Load leaves.
    void LoadFrom(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                  const std::vector<std::string>& dropFiles, std::int32_t firstChannel);

    // A raw file of 16-bit samples into the range, as Load does a file that holds every
    // channel itself (ReadRawSamples).
    void LoadRaw(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                 const std::string& fileName, const RawFormat& format);

    // Where the last Load or LoadFrom that ended without error left each file it read,
    // in channel order from its first channel; empty after one that failed.
    const SeriesReadMarks& Marks() const noexcept { return marks_; }

private:
    struct Ahead {
        Ahead(std::size_t chunkBytes, std::size_t firstSamples, std::size_t segmentBytes,
              WorkerPool& pool)
            : reader(chunkBytes, firstSamples, segmentBytes, &pool)
        {
        }
        ChannelReader reader; // the task's while task is valid
        WorkerPool::Job task;
        std::string name;
        std::size_t count = 0;
        ConvertedChannel converted;
    };

    // A dropped file that holds every channel itself (FileChannels.h) into the range,
    // as a series would be, FinishDrop included: false, with nothing done, for a
    // channel of a series.
    bool LoadWholeFile(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                       const std::string& fileName);
    void LoadColumns(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                     const std::string& fileName,
                     const std::function<FileColumns(const ReadPulse&)>& read);
    static void FinishAfterFault(ChannelStore& store, LoaderHost& host) noexcept;
    void KeepAhead(const SeriesName& series, std::int64_t from);
    bool TakeAhead(const std::string& fileName, std::size_t& count, ConvertedChannel& converted);
    // The host's pulse, with fileShare (0..1) of the file in its turn done; once it has
    // asked to cancel, true from then on.
    bool Pulse(double fileShare);
    bool PulseOpening(const ChannelReader& reader);
    void ResizeSamples(BigVector<std::uint16_t>& samples, std::size_t count);
    void AddMark(std::size_t count) noexcept;
    static void Stop(Ahead& ahead) noexcept;
    void StopAll() noexcept;

    // Makes host the load's host, with no cancel asked yet, until it goes.
    class Hosted {
    public:
        Hosted(ChannelLoader& loader, LoaderHost& host) noexcept : loader_(loader)
        {
            loader_.host_ = &host;
            loader_.cancelAsked_ = false;
        }
        ~Hosted() { loader_.host_ = nullptr; }
        Hosted(const Hosted&) = delete;
        Hosted& operator=(const Hosted&) = delete;

    private:
        ChannelLoader& loader_;
    };

    WorkerPool pool_;
    ChannelReader reader_;
    std::vector<std::unique_ptr<Ahead>> ahead_; // one for each helper thread

    // The load that runs: its host, and where it stands.
    LoaderHost* host_ = nullptr;
    std::string turnName_;
    LoadProgress progress_;
    std::vector<std::uint64_t> seriesSizes_; // of its files, as the load began
    std::uint64_t loadedBytes_ = 0;          // of the files already in the store
    std::uint64_t turnBytes_ = 0;            // of the file in its turn
    bool cancelAsked_ = false;
    SeriesReadMarks marks_;
};

// The scan selector's maximum for a channel of count samples: -1 below 256.
std::int32_t ScanMaxFor(std::size_t count) noexcept;

// After a change of the store: MaxSpan over all three ranges, a repaint, and the graph
// height MaxCount x (MaxSpan + host.LabelBandHeight() + 8) + 16, as at the end of a drop.
// Raises EIntOverflow (the height then stays as it was).
void FinishDrop(ChannelStore& store, LoaderHost& host);

// Loads every channel of the series that dropFiles[0] belongs to into range
// rangeIndex of the store (channels 0, 1, 2, ... up to the first missing file),
// then recomputes MaxSpan, requests a repaint and sets the graph height:
// MaxCount x (MaxSpan + host.LabelBandHeight() + 8) + 16 pixels.
// Errors (their exact texts): "List index out of bounds (0)" for an empty list;
// "Cannot open file <name>"; "'<line>' is not a valid integer value";
// "Range check error" (value outside 0..65535, empty file, bad range index);
// "Integer overflow" (height); "Out of memory"; "Loading cancelled" when the host's
// LoadPulse asked for it. Nothing is rolled back: the range ends with the entry that
// failed; MaxSpan, the repaint and the height then follow what the store holds, as
// after a completed drop (a height that overflows stays as it was). An empty list or
// a bad range index changes nothing and calls no host.
void LoadChannelSet(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                    const std::vector<std::string>& dropFiles);

} // namespace orvalis
