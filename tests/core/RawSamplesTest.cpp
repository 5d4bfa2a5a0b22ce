/*
 * Checks how 16-bit samples are read from binary files of interleaved frames: the format's text
 * form, the split into channels, the preview of the first frames and the state a load leaves
 * behind. Frames turns rows of numbers into bytes, a TempDir holds them as a file, and the loader
 * or one of the readers takes them back under a RawFormat. ErrorOf turns a thrown error into its
 * message, and an empty message stands for success.
 */
#include "RawSamples.h"
#include "ChannelLoader.h"
#include "ErrorOf.h"
#include "RecordingHost.h"
#include "SameStore.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::FileNames;
using test::RecordingHost;
using test::TempDir;

struct FormatCase {
    const char* text;
    std::optional<RawFormat> format;
};

// The channel count, 1 to 4096, comes first and is required. Byte order, sample type and skip
// follow in whatever order, each at most once, and default to little-endian, signed and 0. So
// "3:skip=44:be:u16" is three big-endian unsigned channels after 44 bytes, while an empty part, as
// in "2:" or "2::be", refuses the whole text.
TEST(RawFormat, ReadsTheFourValues)
{
    const FormatCase cases[] = {
        {"4", RawFormat{4, false, true, 0}},
        {"2:be", RawFormat{2, true, true, 0}},
        {"1:u16:le", RawFormat{1, false, false, 0}},
        {"3:skip=44:be:u16", RawFormat{3, true, false, 44}},
        {"4096", RawFormat{4096, false, true, 0}},
        {"0", std::nullopt},
        {"4097", std::nullopt},
        {"-1", std::nullopt},
        {"", std::nullopt},
        {"2:", std::nullopt},
        {"2::be", std::nullopt},
        {"2:be:le", std::nullopt},
        {"2:s8", std::nullopt},
        {"2:skip=", std::nullopt},
        {"2:skip=x", std::nullopt},
        {"2 ", std::nullopt},
    };
    for (const FormatCase& c : cases)
        EXPECT_EQ(ParseRawFormat(c.text), c.format) << c.text;
}

// What the window remembers and hands on reads back as the same format.
TEST(RawFormat, TextReadsBackAsTheSameFormat)
{
    // The limits are in here on purpose: 4096 is the largest channel count, and
    // 18446744073709551615 is 2^64 - 1, so the skip must survive as a full unsigned 64-bit number.
    const RawFormat formats[] = {
        {1, false, true, 0}, {4096, true, false, 18446744073709551615ull}, {3, true, true, 44}};
    for (const RawFormat& format : formats)
        EXPECT_EQ(ParseRawFormat(RawFormatText(format)), format) << RawFormatText(format);
    // The text spells out the defaults too, so its meaning does not depend on them.
    EXPECT_EQ(RawFormatText({4, false, true, 0}), "4:le:s16:skip=0");
}

// Bytes of frames, each sample as the format writes it.
std::string Frames(const std::vector<std::vector<int>>& frames, bool bigEndian)
{
    std::string bytes;
    for (const auto& frame : frames)
        for (int v : frame) {
            // The cast wraps modulo 2^16, so one table can hold signed and unsigned samples: -1
            // becomes 65535, bytes FF FF, and -32768 becomes 0x8000.
            const auto u = static_cast<std::uint16_t>(v);
            const char lo = static_cast<char>(u & 0xFF), hi = static_cast<char>(u >> 8);
            bytes += bigEndian ? std::string{hi, lo} : std::string{lo, hi};
        }
    return bytes;
}

// The channels are the values as stored, not as written in the file. An empty list means that no
// whole frame exists and the range must stay as it was; a message may come together with channels.
struct RawCase {
    const char* name;
    RawFormat format;
    std::string bytes;
    std::vector<std::vector<std::uint16_t>> channels;
    std::string message;
};

class RawFiles : public ::testing::TestWithParam<RawCase> {};

// Interleaved frames into channels; whatever follows the last whole frame is reported at
// its offset, with the whole frames loaded.
TEST_P(RawFiles, FramesIntoChannels)
{
    const RawCase& c = GetParam();
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    // The range starts with a channel of its own, so that a load which fails can be told from one
    // which empties the range.
    LoadChannelSet(store, host, 0, {dir.WriteSamples("old0.txt", {7})});
    const std::string path = dir.Write("cap.bin", c.bytes);
    ChannelLoader loader;
    // An error does not end the check: with bytes left over, the loader reports them and still
    // loads the whole frames before them.
    EXPECT_EQ(ErrorOf([&] { loader.LoadRaw(store, host, 0, path, c.format); }), c.message);
    const TGraphList& list = store.GraphData[0];
    if (c.channels.empty()) {
        EXPECT_EQ(FileNames(list), std::vector<std::string>{"old0.txt"});
        return;
    }
    ASSERT_EQ(list.size(), c.channels.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
        EXPECT_EQ(list[k].FileName, "cap.bin:" + std::to_string(k));
        EXPECT_EQ(std::vector<std::uint16_t>(list[k].Samples.begin(), list[k].Samples.end()),
                  c.channels[k]);
    }
}

// Signed samples are stored shifted up by 32768, so -32768, 0 and 32767 become 0, 32768 and 65535;
// unsigned ones stay as they are. A frame takes two bytes per channel: in BytesAfterTheLastFrame
// two frames of two channels fill bytes 0 to 7, and the three left over start at byte 8.
INSTANTIATE_TEST_SUITE_P(
    Raw, RawFiles,
    ::testing::Values(RawCase{"SignedLittleEndian",
                              RawFormat{2, false, true, 0},
                              Frames({{-32768, 0}, {32767, -1}}, false),
                              {{0, 65535}, {32768, 32767}},
                              ""},
                      RawCase{"UnsignedBigEndian",
                              RawFormat{1, true, false, 0},
                              Frames({{1}, {65535}}, true),
                              {{1, 65535}},
                              ""},
                      RawCase{"Skipped",
                              RawFormat{1, false, false, 3},
                              "abc" + Frames({{5}, {6}}, false),
                              {{5, 6}},
                              ""},
                      RawCase{"BytesAfterTheLastFrame",
                              RawFormat{2, false, false, 0},
                              Frames({{1, 2}, {3, 4}}, false) + "xyz",
                              {{1, 3}, {2, 4}},
                              "cap.bin: 3 bytes after the last whole frame, from byte 8"},
                      RawCase{"ShorterThanAFrame",
                              RawFormat{4, false, false, 0},
                              "abcde",
                              {},
                              "cap.bin: 5 bytes after the last whole frame, from byte 0"}),
    [](const auto& row) { return std::string(row.param.name); });

// The preview's first frames are the start of what a load reads, in every format; a
// file with fewer whole frames gives those it has, one shorter than a frame none.
TEST(RawSamples, FirstFramesAreTheStartOfTheLoad)
{
    TempDir dir;
    std::vector<std::vector<int>> frames;
    for (int i = 0; i < 40; ++i)
        frames.push_back({i * 1543 % 65536, 65535 - i * 3, i});
    // Channel counts and skips need not match the three values per frame that were written: some
    // formats read the leading letters as samples or split values across channels. That is fine,
    // since the two readers are compared only with each other.
    const RawFormat formats[] = {{3, false, true, 0},
                                 {3, true, false, 0},
                                 {2, true, true, 5},
                                 {1, false, false, 1},
                                 {7, false, true, 0}};
    for (const bool bigEndian : {false, true}) {
        const std::string path = dir.Write("cap.bin", "xyzab" + Frames(frames, bigEndian));
        for (RawFormat format : formats) {
            // Overrides the byte order from the table, so each format runs in both orders.
            format.bigEndian = bigEndian;
            const FileColumns whole = ReadRawSamples(path, format, {});
            // The file's 245 bytes hold between 17 frames (seven channels) and 122 (one channel),
            // so 8 cuts every format short and 1000 asks for more than there is.
            for (const std::uint64_t wanted : {std::uint64_t{8}, std::uint64_t{1000}}) {
                const auto first = FirstRawFrames(path, format, wanted);
                ASSERT_EQ(first.size(), whole.columns.size());
                for (std::size_t k = 0; k < first.size(); ++k) {
                    const auto& column = whole.columns[k];
                    const auto n = std::min<std::size_t>(column.size(), wanted);
                    EXPECT_EQ(first[k],
                              std::vector<std::uint16_t>(column.begin(), column.begin() + long(n)))
                        << RawFormatText(format) << " channel " << k;
                }
            }
        }
    }
    const std::string shortFile = dir.Write("short.bin", "abc");
    // Three bytes are less than a frame of four, and a skip of 100 lies past the end. Neither is
    // an error: the result still has one column per channel, each empty. Only the missing file
    // throws.
    EXPECT_EQ(FirstRawFrames(shortFile, {2, false, true, 0}, 8),
              std::vector<std::vector<std::uint16_t>>(2));
    EXPECT_EQ(FirstRawFrames(shortFile, {1, false, true, 100}, 8),
              std::vector<std::vector<std::uint16_t>>(1));
    EXPECT_EQ(ErrorOf([&] {
                  FirstRawFrames(dir.Path("none.bin"), {1, false, true, 0}, 8);
              }),
              "Cannot open file " + dir.Path("none.bin"));
}

// A raw load leaves what a text series of the same values leaves, host calls included.
TEST(RawSamples, LoadAsTheSameValuesWrittenAsText)
{
    TempDir dir;
    std::vector<std::vector<int>> frames;
    std::vector<int> a, b;
    for (int i = 0; i < 1000; ++i) {
        frames.push_back({i * 37 % 65536, 65535 - i});
        a.push_back(i * 37 % 65536);
        b.push_back(65535 - i);
    }
    const std::string path = dir.Write("cap.bin", Frames(frames, false));
    dir.WriteSamples("t0.txt", a);
    dir.WriteSamples("t1.txt", b);
    ChannelStore got, expected;
    RecordingHost rawHost, textHost;
    ChannelLoader loader;
    loader.LoadRaw(got, rawHost, 2, path, RawFormat{2, false, false, 0});
    // Naming t0.txt loads t1.txt along with it as the second channel. The raw format is unsigned,
    // so its samples are not shifted and equal the numbers in the text files.
    LoadChannelSet(expected, textHost, 2, {dir.Path("t0.txt")});
    // The names are the one difference expected, so they are made equal before the ranges are
    // compared.
    expected.GraphData[2][0].FileName = "cap.bin:0";
    expected.GraphData[2][1].FileName = "cap.bin:1";
    test::ExpectSameRange(got, expected, 2);
    test::ExpectSameKeptBesideRecords(got, expected, 2);
    EXPECT_EQ(rawHost.Calls, textHost.Calls);
}

} // namespace
} // namespace orvalis
