#include "ChannelReader.h"
#include "ErrorOf.h"
#include "SampleText.h"
#include "TempDir.h"
#include "WorkerPool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::TempDir;

struct Reading {
    std::size_t count = 0;
    std::vector<std::uint16_t> samples;
    LineFault fault = LineFault::None;
    std::string faultLine;
};

// Everything a reader gives for a file, asking for room samples at a time.
Reading ReadAll(ChannelReader& reader, const std::string& file, std::size_t room)
{
    Reading r;
    r.count = reader.Open(file);
    r.samples.resize(r.count);
    std::size_t n = 0;
    while (n < r.count) {
        const std::size_t step =
            reader.ReadSamples(r.samples.data() + n, std::min(room, r.count - n));
        n += step;
        if (reader.Fault() != LineFault::None)
            break;
    }
    r.samples.resize(n);
    r.fault = reader.Fault();
    r.faultLine = reader.FaultLine();
    reader.Close();
    return r;
}

// The same text read in memory, the reference for every chunk size.
Reading ReadInMemory(const std::string& bytes)
{
    SampleText text;
    text.Assign(bytes);
    Reading r;
    r.count = text.Count();
    r.samples.resize(r.count);
    SampleCursor cursor(text);
    r.samples.resize(cursor.ReadSamples(r.samples.data(), r.count));
    r.fault = cursor.Fault();
    r.faultLine = cursor.FaultLine().substr(0, EConvertError::kShownLineBytes + 1);
    return r;
}

void ExpectSame(const Reading& got, const Reading& expected)
{
    EXPECT_EQ(got.count, expected.count);
    EXPECT_EQ(got.samples, expected.samples);
    EXPECT_EQ(got.fault, expected.fault);
    EXPECT_EQ(got.faultLine, expected.faultLine);
}

// Texts whose lines, breaks and CR LF pairs fall on every side of a chunk's edge.
std::vector<std::string> EdgeTexts()
{
    const char* const breaks[] = {"\r\n", "\n", "\r"};
    std::string mixed;
    for (int i = 0; i < 400; ++i)
        mixed += std::to_string(i * 2731 % 65536) + breaks[i % 3];
    std::string general;
    for (int i = 0; i < 200; ++i)
        general += (i % 4 == 0   ? " "
                    : i % 4 == 1 ? "$"
                                 : "") +
                   std::to_string(i % 4 == 1 ? i : i * 7) + breaks[i % 2];
    return {
        mixed,
        mixed.substr(0, mixed.size() - 1), // ends inside a CR LF or without a break
        "7\r\n" + std::string(300, ' ') + "7\r\n" + std::string(1000, '0') + "5\r" + "\n" + mixed,
        mixed + std::string(700, '1') + "\r\n9\r\n",         // a long bad line
        mixed + std::string(650, '0') + "65536\n",           // a long line out of range
        mixed + std::string(650, '0') + "65535",             // a long last line without a break
        mixed.substr(0, 700) + std::string("\0", 1) + mixed, // a NUL ends the text
        general,
        mixed + "\r\n\r\n" + "12", // empty lines
        std::string(200, '\n'),
        std::string(130, '\r') + "4",
        std::string(62, '0') + "5\r\n" + mixed, // a first pass of one line ends inside a CR LF
    };
}

TEST(ChannelReader, ReadsLikeTheTextInMemoryWhateverTheChunk)
{
    TempDir dir;
    WorkerPool one(1);
    WorkerPool three(3);
    const std::vector<std::string> texts = EdgeTexts();
    for (std::size_t t = 0; t < texts.size(); ++t) {
        const std::string file = dir.Write("t" + std::to_string(t) + ".txt", texts[t]);
        const Reading expected = ReadInMemory(texts[t]);
        for (std::size_t chunk : {64u, 65u, 100u, 257u, 4096u, 1u << 20}) {
            // How many lines the first pass converts: none, a few, more than a chunk's.
            for (std::size_t first : {0u, 1u, 5u, 37u, 4096u}) {
                // The rest in one piece, or in segments shorter or longer than a chunk,
                // in rounds over this reader and its helpers: converted when their turn
                // comes (no pool), or on one or three threads.
                for (std::size_t segment : {0u, 90u, 700u}) {
                    for (WorkerPool* pool : {static_cast<WorkerPool*>(nullptr), &one, &three}) {
                        if (segment == 0 && pool)
                            continue;
                        for (std::size_t room : {1u, 7u, 256u}) {
                            SCOPED_TRACE(::testing::Message()
                                         << "text " << t << ", chunk " << chunk << ", first "
                                         << first << ", segment " << segment << ", room " << room
                                         << ", helpers " << (pool ? pool->Helpers() : 0));
                            ChannelReader reader(chunk, first, segment, pool);
                            ExpectSame(ReadAll(reader, file, room), expected);
                        }
                    }
                }
            }
        }
    }
}

TEST(ChannelReader, ReusesItsBufferFromFileToFile)
{
    TempDir dir;
    ChannelReader reader(64);
    const Reading longLine =
        ReadAll(reader, dir.Write("long.txt", std::string(100000, '1') + "\n2\n"), 256);
    EXPECT_EQ(longLine.count, 2u);
    EXPECT_EQ(longLine.fault, LineFault::NotInteger);
    EXPECT_EQ(longLine.faultLine, std::string(201, '1'));
    const Reading shortText = ReadAll(reader, dir.Write("short.txt", "3\r\n4"), 256);
    EXPECT_EQ(shortText.samples, (std::vector<std::uint16_t>{3, 4}));
    EXPECT_EQ(ReadAll(reader, dir.Write("empty.txt", ""), 256).count, 0u);
}

// Growth after the count is not read; a file that shrinks after it is an error.
TEST(ChannelReader, ReadsTheFileAsItWasWhenCounted)
{
    // The first 10 lines are converted as they are counted, the rest read again, in one
    // piece or in segments shared with helper threads.
    for (std::size_t segment : {0u, 90u}) {
        SCOPED_TRACE(::testing::Message() << "segment " << segment);
        TempDir dir;
        std::string text;
        for (int i = 0; i < 100; ++i)
            text += std::to_string(i) + "\r\n";
        const std::string file = dir.Write("run0.txt", text);
        ChannelReader reader(64, 10, segment);
        ASSERT_EQ(reader.Open(file), 100u);
        std::ofstream(file, std::ios::app) << "7\r\n8\r\n";
        std::vector<std::uint16_t> samples(100);
        EXPECT_EQ(reader.ReadSamples(samples.data(), 100), 100u);
        EXPECT_EQ(samples[99], 99);

        for (std::uint64_t cut : {30u, 250u}) {
            dir.Write("run0.txt", text + "7\r\n8\r\n");
            ASSERT_EQ(reader.Open(file), 102u);
            std::filesystem::resize_file(file, cut);
            EXPECT_EQ(ErrorOf([&] { reader.ReadSamples(samples.data(), 100); }),
                      "Cannot open file " + file);
        }
    }
}

#if defined(__linux__)
// Files whose size shows as 0 but that have content are read to their end.
TEST(ChannelReader, ReadsPastAZeroSize)
{
    ChannelReader reader;
    const Reading status = ReadAll(reader, "/proc/self/status", 256);
    EXPECT_GT(status.count, 5u);
    EXPECT_EQ(status.fault, LineFault::NotInteger);
    EXPECT_EQ(status.faultLine.substr(0, 5), "Name:");
}
#endif

TEST(ChannelReader, RefusesWhatIsNotARegularFile)
{
    TempDir dir;
    ChannelReader reader;
    const std::string missing = dir.Path("missing.txt");
    EXPECT_EQ(ErrorOf([&] { reader.Open(missing); }), "Cannot open file " + missing);
    const std::string folder = dir.Path("");
    EXPECT_EQ(ErrorOf([&] { reader.Open(folder); }), "Cannot open file " + folder);
}

} // namespace
} // namespace orvalis
