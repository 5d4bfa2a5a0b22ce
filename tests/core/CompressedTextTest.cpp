/*
 * Loads series packed with gzip and zstd and holds the result against the same text loaded plain:
 * stored samples, host calls, error messages and line numbers. Small helpers build sample text and
 * pack it in memory, TempDir puts the bytes on disk, and the loader fills a ChannelStore while a
 * RecordingHost notes what it is told. Two parameterized suites take their rows from the tables
 * that follow them, one of good packings and one of damaged streams. The last test loads, under a
 * memory limit, a file whose text far outgrows it.
 */
#include "AddressSpaceLimit.h"
#include "ChannelLoader.h"
#include "ErrorOf.h"
#include "RecordingHost.h"
#include "SameStore.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::FileNames;
using test::RecordingHost;
using test::TempDir;

std::string Gzip(const std::string& text)
{
    // Adding 16 to the 15 window bits makes zlib write a gzip header and trailer instead of its
    // own wrapper.
    z_stream z{};
    EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY), Z_OK);
    // The bound needs the initialized stream. With room for the worst case, the single deflate
    // call below can finish and return Z_STREAM_END.
    std::string out(deflateBound(&z, static_cast<uLong>(text.size())) + 64, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.data()));
    z.avail_in = static_cast<uInt>(text.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

std::string Zstd(const std::string& text)
{
    // Sized for the worst case so that one call is enough, then cut to the size ZSTD_compress
    // returns.
    std::string out(ZSTD_compressBound(text.size()), '\0');
    out.resize(ZSTD_compress(out.data(), out.size(), text.data(), text.size(), 3));
    return out;
}

// Lines of samples, with CR LF or LF ends, long enough to cross the readers' chunks.
std::string SampleText(int channel, int lines)
{
    std::string text;
    for (int j = 0; j < lines; ++j)
        text += std::to_string((j * 37 + channel * 1000) % 65536) + (j % 3 ? "\n" : "\r\n");
    return text;
}

struct Packing {
    // Becomes the end of the test's name, so it has to be letters and digits without spaces.
    const char* name;
    const char* extension;
    std::function<std::string(const std::string&)> pack;
};

class CompressedSeries : public ::testing::TestWithParam<Packing> {};

// A compressed series loads as the same text uncompressed does, file by file, with
// the readers' smallest chunks, first passes and segments.
TEST_P(CompressedSeries, LoadsAsItsText)
{
    const Packing& p = GetParam();
    TempDir dir;
    std::vector<std::string> names;
    for (int c = 0; c < 3; ++c) {
        // The channels get 3000, 3700 and 4400 lines with different values, so a swapped or
        // truncated channel shows in the comparison.
        const std::string text = SampleText(c, 3000 + 700 * c);
        dir.Write("plain/run" + std::to_string(c) + ".txt", text);
        names.push_back("run" + std::to_string(c) + ".txt" + p.extension);
        dir.Write("packed/" + names.back(), p.pack(text));
    }
    for (const auto& sizes : {std::vector<std::size_t>{ChannelReader::kDefaultChunkBytes,
                                                       ChannelReader::kDefaultFirstSamples,
                                                       ChannelReader::kDefaultSegmentBytes},
                              std::vector<std::size_t>{64, 100, 1000}}) {
        ChannelStore got, expected;
        RecordingHost packedHost, plainHost;
        ChannelLoader packed(sizes[0], sizes[1], sizes[2]), plain(sizes[0], sizes[1], sizes[2]);
        // Only the middle file is named, yet three channels are compared: the loader has to find
        // the rest of the series itself, compressed names included.
        packed.Load(got, packedHost, 0, {dir.Path("packed/" + names[1])});
        plain.Load(expected, plainHost, 0, {dir.Path("plain/run1.txt")});
        // The file name is the one difference allowed between the two stores, so it is evened out
        // before comparing.
        for (std::size_t c = 0; c < names.size(); ++c)
            expected.GraphData[0][c].FileName = names[c];
        test::ExpectSameRange(got, expected, 0);
        test::ExpectSameKeptBesideRecords(got, expected, 0);
        EXPECT_EQ(packedHost.Calls, plainHost.Calls);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Compressed, CompressedSeries,
    ::testing::Values(Packing{"Gzip", ".gz", Gzip}, Packing{"Zstd", ".zst", Zstd},
                      // Members and frames one after another, as appending compressors write them.
                      Packing{"GzipMembers", ".gz",
                              [](const std::string& text) {
                                  // Cuts at a byte count, not at a line's end, so a line may start
                                  // in one member and finish in the next.
                                  return Gzip(text.substr(0, text.size() / 2)) +
                                         Gzip(text.substr(text.size() / 2));
                              }},
                      Packing{"ZstdFrames", ".zst",
                              [](const std::string& text) {
                                  // Byte 5 falls inside a CR LF for channels 1 and 2 ("1000\r"
                                  // then "\n"), which must still count as one break across the
                                  // frames.
                                  return Zstd(text.substr(0, 5)) + Zstd(text.substr(5));
                              }}),
    [](const auto& row) { return std::string(row.param.name); });

// The text's length is known only at its end: "Loading" measures a compressed file by
// its own bytes, so it moves while the file is read and never steps back.
TEST_P(CompressedSeries, ProgressMovesWhileTheFileIsRead)
{
    const Packing& p = GetParam();
    TempDir dir;
    std::vector<std::uint64_t> sizes;
    for (int c = 0; c < 2; ++c) {
        // Values a compressor cannot guess: the file is many of its input buffers.
        std::string text;
        // A seed per channel gives two different texts that are the same on every run. Unsigned
        // arithmetic wraps, and the upper 16 bits used below stay within 0 to 65535.
        std::uint32_t x = 12345u + static_cast<std::uint32_t>(c);
        for (int j = 0; j < 200000; ++j) {
            x = x * 1664525u + 1013904223u;
            text += std::to_string(x >> 16) + "\n";
        }
        const std::string packed = p.pack(text);
        dir.Write("run" + std::to_string(c) + ".txt" + p.extension, packed);
        // The packed size is kept, since the shares checked at the end are measured in compressed
        // bytes.
        sizes.push_back(packed.size());
    }
    struct Pulses : RecordingHost {
        bool LoadPulse(const LoadProgress& progress) override
        {
            // Shares are kept for the first file only, but the byte counts below for both, so a
            // step back between files would show too.
            if (progress.channel == 0)
                shares.push_back(double(progress.doneBytes) / double(progress.seriesBytes));
            done.push_back(progress.doneBytes);
            // False lets the load go on; the test needs it to reach the second file.
            return false;
        }
        std::vector<double> shares; // channel 0's
        std::vector<std::uint64_t> done;
    } host;
    ChannelStore store;
    // Small chunks, first pass and segments split the reading into many steps.
    ChannelLoader(4096, 16, 4096)
        .Load(store, host, 0, {dir.Path(std::string("run0.txt") + p.extension)});
    ASSERT_EQ(store.GraphData[0].size(), 2u);
    EXPECT_TRUE(std::is_sorted(host.done.begin(), host.done.end()));
    // The first half of a file's turn is its reading: some pulse there is well inside it.
    const double fileShare = double(sizes[0]) / double(sizes[0] + sizes[1]);
    // The two files are about the same size, so fileShare is near 0.5 and the window runs from
    // about 0.075 to 0.2 of the series. Reading ends near 0.25, so a count that jumped from
    // nothing to the end of the reading would miss it.
    EXPECT_TRUE(std::any_of(host.shares.begin(), host.shares.end(),
                            [&](double s) { return s > 0.15 * fileShare && s < 0.4 * fileShare; }));
}

// A bad line is reported at its line of the decompressed text, and leaves what a bad
// line of the plain file leaves.
TEST(CompressedText, BadLineAtItsPlaceInTheText)
{
    TempDir dir;
    const std::string text = SampleText(0, 5000) + "12x\n" + SampleText(1, 100);
    dir.Write("plain/run0.txt", text);
    dir.Write("packed/run0.txt.zst", Zstd(text));
    ChannelStore got, expected;
    RecordingHost host;
    std::string gotError, expectedError;
    std::int64_t line = 0;
    // Caught by hand because the line number is needed as well as the message that ErrorOf
    // returns.
    try {
        LoadChannelSet(got, host, 0, {dir.Path("packed/run0.txt.zst")});
    } catch (const Exception& e) {
        gotError = e.what();
        line = e.LineNumber();
    }
    expectedError =
        ErrorOf([&] { LoadChannelSet(expected, host, 0, {dir.Path("plain/run0.txt")}); });
    EXPECT_EQ(gotError, "'12x' is not a valid integer value");
    EXPECT_EQ(gotError, expectedError);
    EXPECT_EQ(line, 5001);
    expected.GraphData[0][0].FileName = "run0.txt.zst";
    test::ExpectSameRange(got, expected, 0);
    // The samples before the bad line stay counted, and the 100 good lines after it add nothing.
    EXPECT_EQ(got.GraphData[0][0].SamplesRead, 5000u);
}

struct BadStream {
    const char* name;
    // The ending put after "run0" and "run1", which makes the two files one series.
    const char* file;
    // A function, so the stream is packed when its test runs and not while the table is being
    // built.
    std::function<std::string()> bytes;
    const char* message;
};

class BadStreams : public ::testing::TestWithParam<BadStream> {};

// A stream that cannot be read names the file and says so; the channels before it stay.
TEST_P(BadStreams, NameTheFileAndKeepTheChannelsBefore)
{
    const BadStream& c = GetParam();
    TempDir dir;
    // The good file is gzip even in the rows named .txt.zst and still has to load there, so the
    // format must be told from the bytes and not from the name.
    dir.Write(std::string("run0") + c.file, Gzip("1\n2\n"));
    const std::string bad = dir.Write(std::string("run1") + c.file, c.bytes());
    ChannelStore store;
    RecordingHost host;
    std::string message, file;
    try {
        LoadChannelSet(store, host, 0, {dir.Path(std::string("run0") + c.file)});
    } catch (const Exception& e) {
        message = e.what();
        file = e.FileName();
    }
    EXPECT_EQ(message, c.message);
    // The message carries the short name, while FileName() must give the full path that Write
    // returned.
    EXPECT_EQ(file, bad);
    EXPECT_EQ(FileNames(store.GraphData[0]),
              std::vector<std::string>{std::string("run0") + c.file});
}

// XOR with a mask other than zero is sure to change the byte, whatever it was. The position must
// lie within bytes.
std::string Flipped(std::string bytes, std::size_t at)
{
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

// Each damage is aimed at a different check. Byte 12 lies just past gzip's 10-byte header, at the
// start of the compressed data. The gzip trailer is 4 bytes of CRC and 4 of length, so size - 6
// hits the CRC while the data still unpacks. The messages are compared whole, including the words
// zlib and zstd supply in parentheses.
INSTANTIATE_TEST_SUITE_P(
    Compressed, BadStreams,
    ::testing::Values(BadStream{"GzipCutShort", ".txt.gz",
                                [] {
                                    const std::string g = Gzip(SampleText(0, 2000));
                                    return g.substr(0, g.size() / 2);
                                },
                                "run1.txt.gz: the gzip stream is cut short"},
                      BadStream{"GzipCorrupt", ".txt.gz",
                                [] { return Flipped(Gzip(SampleText(0, 2000)), 12); },
                                "run1.txt.gz: a corrupt gzip stream (invalid bit length repeat)"},
                      BadStream{"GzipWrongCheck", ".txt.gz",
                                [] {
                                    std::string g = Gzip("1\n2\n");
                                    return Flipped(g, g.size() - 6);
                                },
                                "run1.txt.gz: a corrupt gzip stream (incorrect data check)"},
                      BadStream{"ZstdCorruptFrame", ".txt.zst",
                                [] {
                                    const std::string z = Zstd(SampleText(0, 2000));
                                    return Flipped(z, z.size() / 2);
                                },
                                "run1.txt.zst: a corrupt zstd stream (Data corruption detected)"},
                      BadStream{"ZstdCutShort", ".txt.zst",
                                [] {
                                    const std::string z = Zstd(SampleText(0, 2000));
                                    return z.substr(0, z.size() - 3);
                                },
                                "run1.txt.zst: the zstd stream is cut short"}),
    [](const auto& row) { return std::string(row.param.name); });

#if !defined(__SANITIZE_ADDRESS__)
using test::AddressSpaceLimit;

// A few hundred kilobytes that expand to a gigabyte of lines fail as a load out of
// memory does, once the text passes what the store could take, keeping what came before.
TEST(CompressedText, StreamExpandingPastTheStoreIsOutOfMemory)
{
    TempDir dir;
    dir.Write("bomb0.txt.zst", Zstd("1\r\n"));
    std::string ones;
    // Makes a block of 2 MiB. Sent 512 times it is 1 GiB of text, or 536,870,912 samples, without
    // the test holding it all.
    for (int i = 0; i < (1 << 20); ++i)
        ones += "1\n";
    ZSTD_CCtx* cctx = ZSTD_createCCtx();
    std::string packed;
    std::vector<char> out(ZSTD_CStreamOutSize());
    for (int block = 0; block < 512; ++block) {
        ZSTD_inBuffer in{ones.data(), ones.size(), 0};
        // Only the last block ends the frame, so the whole text is a single frame.
        const ZSTD_EndDirective end = block == 511 ? ZSTD_e_end : ZSTD_e_continue;
        // One call may fill the output buffer before it is finished. A middle block is done when
        // its input is used up, the last one when zstd reports nothing left to flush.
        for (bool done = false; !done;) {
            ZSTD_outBuffer o{out.data(), out.size(), 0};
            const std::size_t left = ZSTD_compressStream2(cctx, &o, &in, end);
            packed.append(out.data(), o.pos);
            done = end == ZSTD_e_end ? left == 0 : in.pos == in.size;
        }
    }
    ZSTD_freeCCtx(cctx);
    // Gives the block's memory back before the limit is set.
    ones = std::string();
    dir.Write("bomb1.txt.zst", packed);
    ASSERT_LT(packed.size(), std::size_t{1} << 20);

    ChannelStore store;
    RecordingHost host;
    std::string error;
    {
        // The limit of 64 MiB lives in this block alone, so the checks below run after its
        // destructor.
        AddressSpaceLimit limit(std::size_t{64} << 20);
        error = ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Path("bomb0.txt.zst")}); });
    }
    EXPECT_EQ(error, "Out of memory");
    EXPECT_EQ(FileNames(store.GraphData[0]), std::vector<std::string>{"bomb0.txt.zst"});
}
#endif

} // namespace
} // namespace orvalis
