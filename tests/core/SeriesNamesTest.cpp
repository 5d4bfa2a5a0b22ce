/*
 * Checks how the files of a numbered series are named: SplitSeriesName drops the number and leaves
 * a prefix and an extension, and ChannelFileName puts another channel's number between the two.
 * The remaining tests cover the helpers that take a file name from a path, recognise a digit and
 * tell whether a file exists.
 */
#include "SeriesNames.h"

#include "TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace orvalis {
namespace {

using test::TempDir;

struct SplitCase {
    const char* name;
    std::string_view path;
    std::string_view prefix;
    std::string_view extension;
};

// Digits are dropped only where they stand right before the extension: run12.txt gives run and
// .txt, but in run6.txt.bak the extension is .bak alone, so the 6 stays in the prefix. Dots and
// digits in a folder's name are left as they are.
constexpr SplitCase kSplitCases[] = {
    {"NumberedFile", "/data/logs/run12.txt", "/data/logs/run", ".txt"},
    {"ZeroPadded", "/data/ch00.txt", "/data/ch", ".txt"},
    {"NoDigits", "/data/log.txt", "/data/log", ".txt"},
    {"NoExtension", "/data/run7", "/data/run", ""},
    {"OnlyDigits", "/data/123.txt", "/data/", ".txt"},
    {"DotInFolder", "/data/v1.2/run3", "/data/v1.2/run", ""},
    {"DotInFolderAndName", "/data/v1.2/run3.csv", "/data/v1.2/run", ".csv"},
    {"LastDotStartsExtension", "/data/run.1.txt", "/data/run.", ".txt"},
    {"NameIsExtension", "/data/.txt", "/data/", ".txt"},
    {"EndsWithDot", "/data/run5.", "/data/run", "."},
    {"DigitsInFolderKept", "/data/2024/7", "/data/2024/", ""},
    {"BareDigits", "42", "", ""},
    {"Empty", "", "", ""},
    // A compressed file's extension takes in the one before it.
    {"GzipTakesTheInnerExtension", "/data/run12.txt.gz", "/data/run", ".txt.gz"},
    {"ZstdInAnyCase", "/data/run3.CSV.ZST", "/data/run", ".CSV.ZST"},
    {"GzipAlone", "/data/run4.gz", "/data/run", ".gz"},
    {"GzipInnerDotInFolderOnly", "/data/v1.2/run5.gz", "/data/v1.2/run", ".gz"},
    {"OtherOuterExtensions", "/data/run6.txt.bak", "/data/run6.txt", ".bak"},
};

TEST(SplitSeriesName, FollowsTheNamingRule)
{
    for (const SplitCase& c : kSplitCases) {
        SCOPED_TRACE(c.name);
        const SeriesName series = SplitSeriesName(c.path);
        EXPECT_EQ(series.Prefix, c.prefix);
        EXPECT_EQ(series.Extension, c.extension);
    }
}

TEST(ChannelFileName, PutsTheNumberBeforeTheExtension)
{
    // The padding of ch00 is lost in the split, so channel 0 comes back as ch0.txt: a rebuilt name
    // need not equal the path it came from.
    const SeriesName series = SplitSeriesName("/data/ch00.txt");
    EXPECT_EQ(ChannelFileName(series, 0), "/data/ch0.txt");
    EXPECT_EQ(ChannelFileName(series, 10), "/data/ch10.txt");
    EXPECT_EQ(ChannelFileName(SplitSeriesName("/data/run7"), 3), "/data/run3");
}

TEST(ExtractFileName, TakesWhatFollowsTheLastSeparator)
{
    EXPECT_EQ(ExtractFileName("/data/v1.2/run3.txt"), "run3.txt");
    EXPECT_EQ(ExtractFileName("run3.txt"), "run3.txt");
    EXPECT_EQ(ExtractFileName("/data/"), "");
}

TEST(IsDigit, OnlyZeroToNine)
{
    for (char c : std::string_view("0123456789"))
        EXPECT_TRUE(IsDigit(c)) << c;
    // In ASCII / and : are the neighbours of 0 and 9, and 0xB2 is negative where char is signed.
    // The length 7 is given because the string would otherwise end before its NUL and leave that
    // character untested.
    for (char c : std::string_view("/:.a \xB2"
                                   "\0",
                                   7))
        EXPECT_FALSE(IsDigit(c)) << int(c);
}

TEST(FileExists, FilesCountFoldersDoNot)
{
    TempDir dir;
    const std::string file = dir.Write("a.txt", "1");
    std::filesystem::create_directory(dir.Path("b.txt"));
    // The link's name is in the folder but its target is not there, so it must count as absent,
    // like d.txt, which is not created.
    std::filesystem::create_symlink(dir.Path("nowhere"), dir.Path("c.txt"));
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileExists(dir.Path("b.txt")));
    EXPECT_FALSE(FileExists(dir.Path("c.txt")));
    EXPECT_FALSE(FileExists(dir.Path("d.txt")));
}

} // namespace
} // namespace orvalis
