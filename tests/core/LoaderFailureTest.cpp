/*
 * Drives channel loads into failure and checks what is left behind. Each test writes files into a
 * TempDir, loads them into a ChannelStore through LoadChannelSet or a ChannelLoader, and compares
 * the error text, the entries and the calls recorded by the RecordingHost. Entries loaded before
 * the failure are expected to stay, and MaxSpan and the graph height are expected to follow from
 * them. Several tests load twice on the same store, so the order of loads and the clearing of
 * host.Calls in between matter.
 */
#include "AddressSpaceLimit.h"
#include "BigBlockAllocator.h"
#include "ChannelLoader.h"
#include "ErrorOf.h"
#include "RecordingHost.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::FileNames;
using test::Ramp;
using test::RecordingHost;
using test::TempDir;

// Planted in store.MaxSpan before a load. No test expects a span of 1234, so finding it afterwards
// means MaxSpan was not recomputed.
constexpr std::int32_t kEarlierMaxSpan = 1234; // out of date once any drop ends

// A failed drop ends as a completed one does: MaxSpan from the store, a repaint, the
// height from MaxSpan and the fullest range.
void ExpectFinishedFromTheStore(const ChannelStore& store, const RecordingHost& host,
                                std::int32_t maxSpan)
{
    EXPECT_EQ(store.MaxSpan, maxSpan);
    std::size_t maxCount = 0;
    for (const TGraphList& list : store.GraphData)
        maxCount = std::max(maxCount, list.size());
    // Guards the size() - 2 index below, which would wrap around on a shorter list. The height
    // call comes last when the height fits, so the repaint is the one before it.
    ASSERT_GE(host.Calls.size(), 2u);
    EXPECT_EQ(host.Calls[host.Calls.size() - 2], "RequestRepaint");
    // With two entries, a span of 1 and no label band this gives 2 * (1 + 0 + 8) + 16 = 34.
    EXPECT_EQ(host.Height, std::int32_t(maxCount) * (maxSpan + host.LabelBand + 8) + 16);
}

// A channel read into its array in turn gets fresh memory, which is not zeroed again, or
// a block freed by another range's channel, which is: either way a load that fails
// leaves zeros past its bad line.
TEST(LoaderFailure, AFailedLoadHoldsZerosPastItsBadLineInFreshOrReusedMemory)
{
    constexpr std::size_t kLines = 800'000;
    constexpr std::size_t kBad = 400'000;
    std::string text;
    for (std::size_t i = 0; i < kLines; ++i)
        text += i == kBad ? "x\r\n" : "5\r\n";
    for (const bool reused : {false, true}) {
        SCOPED_TRACE(reused ? "a block freed by range B" : "fresh memory");
        // Blocks kept from an earlier load or pass would otherwise be handed out again, and the
        // "fresh memory" pass would not test fresh memory.
        ReleaseKeptBigBlocks();
        TempDir dir;
        ChannelStore store;
        RecordingHost host;
        // Few lines converted at open: each channel is read into its array in turn.
        ChannelLoader loader(ChannelReader::kDefaultChunkBytes, 1024);
        if (reused) {
            // Range B's second channel, as long as the failing one, goes back to the
            // kept blocks when a one-channel series replaces the two.
            const std::vector<int> sevens(kLines, 7);
            // The old channels hold sevens, neither the 5 of the good lines nor the expected 0, so
            // stale contents of a reused block would show up in the checks below.
            loader.Load(store, host, 1, {dir.WriteSamples("old0.txt", sevens)});
            dir.WriteSamples("old1.txt", sevens);
            loader.Load(store, host, 1, {dir.Path("old0.txt")});
            loader.Load(store, host, 1, {dir.WriteSamples("one0.txt", {1, 2})});
            // Checks the setup itself: with no block kept, this pass would only repeat the fresh
            // one.
            ASSERT_GT(KeptBigBlockBytes(), 0u);
        }
        EXPECT_EQ(ErrorOf([&] { loader.Load(store, host, 0, {dir.Write("new0.txt", text)}); }),
                  "'x' is not a valid integer value");
        const BigVector<std::uint16_t>& samples = store.GraphData[0][0].Samples;
        // The array has its full length although conversion stopped halfway, so the tail can be
        // inspected.
        ASSERT_EQ(samples.size(), kLines);
        EXPECT_TRUE(std::all_of(samples.begin(), samples.begin() + kBad,
                                [](std::uint16_t v) { return v == 5; }));
        // Starts at kBad itself: the bad line's own sample is zero too, as are those of the good
        // lines after it.
        EXPECT_TRUE(std::all_of(samples.begin() + kBad, samples.end(),
                                [](std::uint16_t v) { return v == 0; }));
    }
}

// An empty list is refused before anything is touched, unlike the other failures here, which still
// end with a repaint. The earlier entry must survive and the host must hear nothing.
TEST(LoaderFailure, EmptyDropListChangesNothing)
{
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 0, {dir.WriteSamples("run0.txt", {1, 2})});
    // Drops the calls of the successful load, so that the emptiness check sees just the failing
    // one.
    host.Calls.clear();
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {}); }), "List index out of bounds (0)");
    EXPECT_TRUE(host.Calls.empty());
    EXPECT_EQ(FileNames(store.GraphData[0]), std::vector<std::string>{"run0.txt"});
}

// The range index matters only once channel 0 exists. With a channel 0 the load fails before any
// host call and leaves even the outdated MaxSpan; without one the bad index goes unnoticed and the
// drop ends normally on an empty store.
TEST(LoaderFailure, RangeIndexOutsideTheThreeRanges)
{
    TempDir dir;
    const std::string series = dir.WriteSamples("run0.txt", {1, 2});
    // There is no other0.txt beside it, so this series has nothing to start from.
    const std::string noChannelZero = dir.WriteSamples("other1.txt", {1, 2});
    for (std::int32_t range : {-1, 3, 1000}) {
        SCOPED_TRACE(range);
        ChannelStore store;
        store.MaxSpan = kEarlierMaxSpan;
        RecordingHost host;
        EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, range, {series}); }),
                  "Range check error");
        EXPECT_TRUE(host.Calls.empty());
        EXPECT_EQ(store.MaxSpan, kEarlierMaxSpan);
        for (const TGraphList& list : store.GraphData)
            EXPECT_TRUE(list.empty());

        // Runs on the same store and host, which the failed load above has just been shown to
        // leave untouched. The height of 16 is the formula with zero channels: 0 * (0 + 0 + 8) +
        // 16.
        EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, range, {noChannelZero}); }), "");
        EXPECT_EQ(host.Calls, (std::vector<std::string>{"NoChannelZero " + dir.Path("other0.txt"),
                                                        "RequestRepaint", "SetGraphHeight 16"}));
        EXPECT_EQ(store.MaxSpan, 0);
    }
}

// Named like a channel file but not a regular file: a FIFO would block a reader,
// a device like /dev/zero would never end.
void MakeSpecialFile(const TempDir& dir, const std::string& kind, const std::string& name)
{
    const std::string path = dir.Path(name);
    if (kind == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else if (kind == "device") {
        // A link gives the name a device behind it without creating a device node, which needs
        // privileges.
        std::filesystem::create_symlink("/dev/zero", path);
    } else if (kind == "socket") {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        // Zeroed first because the path is copied without its terminator; the strict size check
        // below leaves room for at least one zero byte after it.
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        ASSERT_LT(path.size(), sizeof(address.sun_path));
        std::copy(path.begin(), path.end(), address.sun_path);
        // Binding is what creates the file. Its name stays in the directory after the descriptor
        // is closed.
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    } else if (kind == "unreadable") {
        ::close(::open(path.c_str(), O_CREAT | O_WRONLY, 0));
    }
}

// Loading starts at channel 0 whichever file was dropped, and stops at the first file that cannot
// be opened. Here run2.txt is dropped, and the failing file comes before it as channel 0 or 1, so
// run2.txt must never appear in the store.
TEST(LoaderFailure, FileThatCannotBeOpenedStopsTheDrop)
{
    for (const std::string kind : {"fifo", "device", "socket", "unreadable"}) {
        if (kind == "unreadable" && ::geteuid() == 0)
            continue; // root reads it anyway
        for (int failing : {0, 1}) {
            SCOPED_TRACE(kind + " as channel " + std::to_string(failing));
            TempDir dir;
            ChannelStore store;
            RecordingHost host;
            LoadChannelSet(store, host, 1, {dir.WriteSamples("old0.txt", {3, 4})});
            // Set after the first load, which would otherwise overwrite it.
            store.MaxSpan = kEarlierMaxSpan;
            host.Calls.clear();
            if (failing == 1)
                dir.WriteSamples("run0.txt", {5, 6});
            MakeSpecialFile(dir, kind, "run" + std::to_string(failing) + ".txt");
            dir.WriteSamples("run2.txt", {7});

            const std::string name = dir.Path("run" + std::to_string(failing) + ".txt");
            EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 1, {dir.Path("run2.txt")}); }),
                      "Cannot open file " + name);
            // If channel 0 fails to open, the range still holds the earlier load's entry. If
            // channel 1 fails, run0.txt has already replaced that entry and is kept.
            EXPECT_EQ(FileNames(store.GraphData[1]),
                      std::vector<std::string>{failing == 0 ? "old0.txt" : "run0.txt"});
            // The span is 1 in both cases: {3, 4} from the old entry or {5, 6} from run0.txt.
            ExpectFinishedFromTheStore(store, host, 1);
        }
    }
}

// One bad line and its expected message. goodLines fixes where it falls among the scans of 256
// lines, and the reported line number is goodLines + 1.
struct BadLineCase {
    const char* name;
    int goodLines; // converted before the bad one
    std::string_view badLine;
    std::string_view message;
};

// Two kinds of failure: text that does not parse as a 32-bit integer is quoted in the message,
// while a parsed value outside 0 to 65535 gives the range error. So 2147483648 fails as text, but
// -2147483648 and $FFFFFFFF parse and fail on range. The counts 256 and 511 put the bad line first
// and last in the second scan.
constexpr BadLineCase kBadLines[] = {
    {"NotAnInteger", 2, "4 0", "'4 0' is not a valid integer value"},
    {"TrailingSpace", 10, "42 ", "'42 ' is not a valid integer value"},
    {"EmptyLine", 3, "", "'' is not a valid integer value"},
    {"TabBeforeDigits", 3, "\t42", "'\t42' is not a valid integer value"},
    {"LoneSign", 3, "-", "'-' is not a valid integer value"},
    {"DecimalAboveInt32", 3, "2147483648", "'2147483648' is not a valid integer value"},
    {"Above16Bits", 3, "65536", "Range check error"},
    {"Negative", 3, "-1", "Range check error"},
    {"HexNegative", 3, "$FFFFFFFF", "Range check error"},
    {"Int32Min", 3, "-2147483648", "Range check error"},
    {"FirstLine", 0, "x", "'x' is not a valid integer value"},
    {"FirstLineOfSecondScan", 256, "x", "'x' is not a valid integer value"},
    {"InsideSecondScan", 300, "70000", "Range check error"},
    {"LastLine", 511, "70000", "Range check error"},
};

// The state a line-by-line run leaves at a bad line: samples stored up to it, earlier
// scans finished, the scan being filled holding its running maximum, later ones untouched.
void ExpectPartialEntry(const TGraphData& entry, const std::vector<int>& good,
                        std::size_t lineCount)
{
    ASSERT_EQ(entry.Samples.size(), lineCount);
    // Rounded up, so a partly filled last scan counts: 513 lines need 3 scans.
    ASSERT_EQ(entry.Scans.size(), (lineCount + 255) / 256);
    for (std::size_t j = 0; j < lineCount; ++j)
        ASSERT_EQ(entry.Samples[j], j < good.size() ? good[j] : 0) << "sample " << j;
    // Counts scans that received at least one good line. With 256 good lines it is 1, although the
    // bad line would open the second scan; with 300 it is 2, and with none it is 0.
    const std::size_t started = (good.size() + 255) / 256;
    for (std::size_t k = 0; k < entry.Scans.size(); ++k) {
        const TScanData& scan = entry.Scans[k];
        if (k >= started) {
            EXPECT_EQ(scan.Baseline, 0) << "scan " << k;
            EXPECT_EQ(scan.DataSpan, 0) << "scan " << k;
            continue;
        }
        const auto first = good.begin() + static_cast<std::ptrdiff_t>(k * 256);
        // Caps the window at the last good line: for 300 good lines the second scan covers 256 to
        // 299.
        const auto last =
            good.begin() + static_cast<std::ptrdiff_t>(std::min(good.size(), k * 256 + 256));
        const auto [lo, hi] = std::minmax_element(first, last);
        EXPECT_EQ(scan.Baseline, *lo) << "scan " << k;
        // Only the last started scan still holds its maximum, even when it is full. With 300 good
        // lines of Ramp(300, 1000, 37), scan 0 holds 9435 (255 * 37), while scan 1 holds 12063,
        // its highest value, not the difference from its baseline of 10472.
        EXPECT_EQ(scan.DataSpan, k + 1 == started ? *hi : *hi - *lo) << "scan " << k;
        for (auto it = first; it != last; ++it)
            ASSERT_EQ(scan.Values[static_cast<std::size_t>(it - first)], *it);
    }
    // The channel's own figures stay zero, although the good lines before the failure have a
    // minimum and a span.
    EXPECT_EQ(entry.Baseline, 0);
    EXPECT_EQ(entry.Span, 0);
}

// Puts the bad channel between two good ones: the first must stay, the bad one must be partly
// filled, and the third must not be loaded.
TEST(LoaderFailure, BadLineLeavesTheEntryFilledUpToIt)
{
    for (const BadLineCase& c : kBadLines) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::vector<int> good = Ramp(c.goodLines, 1000, 37);
        std::string text;
        for (int v : good)
            text += std::to_string(v) + "\r\n";
        text += std::string(c.badLine) + "\r\n";
        text += "5\r\n";
        // The good lines, the bad one and the "5" after it, which is counted although it is never
        // converted.
        const std::size_t lineCount = good.size() + 2;
        dir.WriteSamples("run0.txt", {1, 2});
        dir.Write("run1.txt", text);
        dir.WriteSamples("run2.txt", {3});

        ChannelStore store;
        store.MaxSpan = kEarlierMaxSpan;
        RecordingHost host;
        // Caught by hand because the file name and line number are needed as well as the message.
        try {
            LoadChannelSet(store, host, 0, {dir.Path("run0.txt")});
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.what(), c.message);
            EXPECT_EQ(e.FileName(), dir.Path("run1.txt"));
            EXPECT_EQ(e.LineNumber(), c.goodLines + 1);
        }
        EXPECT_EQ(FileNames(store.GraphData[0]),
                  (std::vector<std::string>{"run0.txt", "run1.txt"}));
        ExpectPartialEntry(store.GraphData[0][1], good, lineCount);
        // The scan maximum is the number of whole scans less one: 2 / 256 - 1 = -1 for run0.txt,
        // then 0 for 302 lines or 1 for 513 in run1.txt.
        EXPECT_EQ(host.Calls,
                  (std::vector<std::string>{
                      "SetScanMax -1", "SetScanMax " + std::to_string(int(lineCount / 256) - 1),
                      "RequestRepaint", "SetGraphHeight 34"}));
        ExpectFinishedFromTheStore(store, host, 1);
    }
}

// A file without line breaks is one line: the message shows its start, not megabytes.
TEST(LoaderFailure, VeryLongBadLineIsCutInTheMessage)
{
    TempDir dir;
    const std::string line(EConvertError::kShownLineBytes, '7');
    // One byte over the shown length, then more than a megabyte over: both must give the same cut
    // message.
    for (const std::string& bad : {line + "x", line + std::string(1 << 20, '8') + "x"}) {
        SCOPED_TRACE(bad.size());
        dir.Write("run0.txt", bad);
        ChannelStore store;
        RecordingHost host;
        EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path("run0.txt")}); }),
                  "'" + line + "...' is not a valid integer value");
    }
    // Exactly at the shown length the line is quoted whole, without the dots.
    dir.Write("run0.txt", line);
    ChannelStore store;
    RecordingHost host;
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path("run0.txt")}); }),
              "'" + line + "' is not a valid integer value");
}

// A file that yields no samples fails with a range error, both as channel 0 over an existing entry
// and as channel 1 with a new one.
TEST(LoaderFailure, FileWithoutLinesFailsAtTheChannelBaseline)
{
    struct Case {
        const char* name;
        std::string_view bytes;
    };
    using namespace std::string_view_literals;
    // The sv suffix keeps the length, so the leading zero byte does not end the view. The literal
    // is split because "\012" would read as one octal escape. The digits after the zero byte must
    // yield no sample.
    for (const Case c : {Case{"Empty", ""sv}, Case{"NulFirst", "\0"
                                                               "12\r\n"sv}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        ChannelStore store;
        RecordingHost host;
        // Leaves an entry with Baseline 10 and Span 299, values that can be recognised after the
        // failed load.
        LoadChannelSet(store, host, 0, {dir.WriteSamples("old0.txt", Ramp(300, 10))});
        store.MaxSpan = kEarlierMaxSpan;
        host.Calls.clear();

        // Channel 0 reuses the entry of the earlier load: its Baseline and Span stay.
        dir.Write("run0.txt", c.bytes);
        EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path("run0.txt")}); }),
                  "Range check error");
        ASSERT_EQ(store.GraphData[0].size(), 1u);
        const TGraphData& reused = store.GraphData[0][0];
        EXPECT_EQ(reused.FileName, "run0.txt");
        EXPECT_TRUE(reused.Samples.empty());
        EXPECT_TRUE(reused.Scans.empty());
        EXPECT_EQ(reused.Baseline, 10);
        EXPECT_EQ(reused.Span, 299);
        // Its old span still sizes its strip, so it counts.
        ExpectFinishedFromTheStore(store, host, 299);

        // Channel 0 now loads and replaces the leftover span of 299 with 0, so the final check
        // expects a MaxSpan of 0.
        dir.WriteSamples("run0.txt", {1});
        dir.Write("run1.txt", c.bytes);
        EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path("run0.txt")}); }),
                  "Range check error");
        ASSERT_EQ(store.GraphData[0].size(), 2u);
        const TGraphData& fresh = store.GraphData[0][1];
        EXPECT_EQ(fresh.FileName, "run1.txt");
        EXPECT_TRUE(fresh.Samples.empty());
        EXPECT_TRUE(fresh.Scans.empty());
        EXPECT_EQ(fresh.Span, 0);
        ExpectFinishedFromTheStore(store, host, 0);
    }
}

// A bad line at line 300 of the third channel: the two channels before it (span 5,110)
// set the pitch of every strip, the partial third one adds a strip of its own, and
// what a failure leaves (message, partial entry, slider) stays as it was.
TEST(LoaderFailure, FailedDropSizesTheGraphForWhatItLoaded)
{
    TempDir dir;
    dir.WriteSamples("run0.txt", Ramp(600, 100, 7)); // span 4,193
    dir.WriteSamples("run1.txt", Ramp(512, 90, 10)); // span 5,110
    std::vector<int> third = Ramp(299, 3);
    std::string text;
    for (int v : third)
        text += std::to_string(v) + "\n";
    dir.Write("run2.txt", text + "12a4\n7\n");

    ChannelStore store;
    RecordingHost host;
    // A nonzero band makes its share of the height visible.
    host.LabelBand = 13;
    const std::string error =
        ErrorOf([&] { LoadChannelSet(store, host, 1, {dir.Path("run0.txt")}); });
    EXPECT_EQ(error, "'12a4' is not a valid integer value");
    ASSERT_EQ(store.GraphData[1].size(), 3u);
    const std::int32_t span = std::max(store.GraphData[1][0].Span, store.GraphData[1][1].Span);
    EXPECT_EQ(span, 5110);
    EXPECT_EQ(store.GraphData[1][2].Span, 0);
    // 299 good lines, the bad one and the "7" after it.
    EXPECT_EQ(store.GraphData[1][2].Samples.size(), 301u);
    // The slider follows the last channel begun: 301 / 256 - 1 = 0, where the two full channels
    // would each give 1.
    EXPECT_EQ(host.Selector.Max(), 0);
    EXPECT_EQ(host.Height, 3 * (5110 + 13 + 8) + 16);
    ExpectFinishedFromTheStore(store, host, 5110);
}

// A height that no longer fits after a failure: the drop's own error is the one raised.
TEST(LoaderFailure, FailedDropKeepsItsErrorWhenTheHeightOverflows)
{
    constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
    TempDir dir;
    dir.Write("one0.txt", "1");
    ChannelStore store;
    RecordingHost host;
    // Chosen so that one channel of span 0 fits exactly: 1 * (0 + band + 8) + 16 is the largest
    // 32-bit value.
    host.LabelBand = kLargest - 16 - 8;
    LoadChannelSet(store, host, 0, {dir.Path("one0.txt")});
    EXPECT_EQ(host.Height, kLargest);

    dir.Write("one1.txt", "x");

    // The second range now has two entries, so the height would need two strips and overflow. The
    // conversion error must win, with no height call after the repaint.
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 1, {dir.Path("one0.txt")}); }),
              "'x' is not a valid integer value");
    EXPECT_EQ(store.GraphData[1].size(), 2u);
    EXPECT_EQ(host.Calls.back(), "RequestRepaint");
    EXPECT_EQ(host.Height, kLargest);
}

// 32764 channels of span 65535 need 32764 * 65543 + 16 = 2147450868 pixels; one
// more channel passes 2^31 - 1.
TEST(LoaderFailure, HeightOverflowKeepsTheHeightButFinishesTheStore)
{
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    // This range only supplies the span: MaxSpan is taken over all ranges, so every one-line
    // channel in range 0 gets a strip of 65535 + 8 = 65543 pixels.
    LoadChannelSet(store, host, 2, {dir.WriteSamples("wide0.txt", {0, 65535})});
    for (int n = 0; n < 32764; ++n)
        dir.Write("c" + std::to_string(n) + ".txt", "1");
    LoadChannelSet(store, host, 0, {dir.Path("c0.txt")});
    EXPECT_EQ(host.Height, 2147450868);

    // The 32765th channel would bring the height to 2147516411, above 2147483647.
    dir.Write("c32764.txt", "1");
    host.Calls.clear();
    store.MaxSpan = kEarlierMaxSpan;
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path("c0.txt")}); }),
              "Integer overflow");
    EXPECT_EQ(store.GraphData[0].size(), 32765u);
    // The store is brought up to date before the height is computed, so the overflow does not
    // leave the old MaxSpan behind.
    EXPECT_EQ(store.MaxSpan, 65535);
    EXPECT_EQ(host.Calls.back(), "RequestRepaint");
    EXPECT_EQ(host.Height, 2147450868);
}

// The label band counts in the same checked arithmetic: one channel of span 0 whose
// height is exactly 2^31 - 1 with it, and one pixel more.
TEST(LoaderFailure, HeightOverflowCountsTheLabelBand)
{
    constexpr std::int32_t kLargest = std::numeric_limits<std::int32_t>::max();
    TempDir dir;
    dir.Write("one0.txt", "1");
    ChannelStore store;
    RecordingHost host;
    host.LabelBand = kLargest - 16 - 8;
    LoadChannelSet(store, host, 0, {dir.Path("one0.txt")});
    EXPECT_EQ(host.Height, kLargest);

    host.LabelBand += 1;
    host.Calls.clear();
    // Loading into another range leaves the fullest range at one entry, so the extra pixel of band
    // alone causes the overflow.
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 1, {dir.Path("one0.txt")}); }),
              "Integer overflow");
    EXPECT_EQ(store.GraphData[1].size(), 1u);
    EXPECT_EQ(host.Calls.back(), "RequestRepaint");
    EXPECT_EQ(host.Height, kLargest);
}

#if !defined(__SANITIZE_ADDRESS__)
using test::AddressSpaceLimit;

// The store of a channel of 12 million lines (48 MB) does not fit in 32 MB more.
TEST(LoaderFailure, MemoryExhaustedIsOutOfMemory)
{
    TempDir dir;
    dir.WriteSamples("big0.txt", {1});
    std::string ones;
    for (int i = 0; i < 12'000'000; ++i)
        ones += "1\n";
    dir.Write("big1.txt", ones);
    // Assigning a new string gives back the 24 MB buffer before the limit is set; clear() would
    // keep its capacity.
    ones = std::string();
    ChannelStore store;
    store.MaxSpan = kEarlierMaxSpan;
    RecordingHost host;
    std::string error;
    {
        // Scoped so that the limit ends before the checks, which allocate memory themselves. The
        // error string is declared outside for the same reason.
        AddressSpaceLimit limit(std::size_t{32} << 20);
        error = ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path("big0.txt")}); });
    }
    EXPECT_EQ(error, "Out of memory");
    EXPECT_EQ(FileNames(store.GraphData[0]), (std::vector<std::string>{"big0.txt", "big1.txt"}));
    // big0.txt has a single sample and big1.txt never completed, so the largest span is 0.
    ExpectFinishedFromTheStore(store, host, 0);
}
#endif

} // namespace
} // namespace orvalis
