/*
 * Writes tables to a temporary directory, loads them and compares the channels, samples and fault
 * position with what the text should give. LoadFile turns a thrown Exception into plain fields
 * beside the store, so a test can look at the fault and at the channels left behind together. Two
 * parameterised suites feed it: short texts, and tables of two million lines with one row changed.
 * The single tests cover what counts as a table, the export's round trip, a range kept after an
 * early fault, and quoted text that looks like rows.
 */
#include "ChannelLoader.h"
#include "CsvExport.h"
#include "ErrorOf.h"
#include "RecordingHost.h"
#include "SameStore.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::FileNames;
using test::RecordingHost;
using test::TempDir;

struct Loaded {
    ChannelStore store;
    std::string message; // "" when the load ended without error
    std::int64_t line = 0;
    std::int64_t column = 0;
};

// The store is filled in place, so after a throw it still holds the channels the load had made by
// then, and callers check those too. An exception of another type passes through and fails the
// test.
Loaded LoadFile(const std::string& path)
{
    Loaded loaded;
    RecordingHost host;
    try {
        LoadChannelSet(loaded.store, host, 0, {path});
    } catch (const Exception& e) {
        loaded.message = e.what();
        loaded.line = e.LineNumber();
        loaded.column = e.ColumnNumber();
    }
    return loaded;
}

struct TableCase {
    const char* name;
    const char* file;
    std::string text;
    std::vector<std::string> names;
    std::vector<std::vector<std::uint16_t>> columns;
    const char* message = "";
    std::int64_t line = 0;
    std::int64_t column = 0;
};

class Tables : public ::testing::TestWithParam<TableCase> {};

// The channels a table gives, and where a fault stops it: every column keeps the rows
// before the faulty one.
TEST_P(Tables, ChannelsAndFaults)
{
    const TableCase& c = GetParam();
    TempDir dir;
    const Loaded loaded = LoadFile(dir.Write(c.file, c.text));
    EXPECT_EQ(loaded.message, c.message);
    EXPECT_EQ(loaded.line, c.line);
    EXPECT_EQ(loaded.column, c.column);
    const TGraphList& list = loaded.store.GraphData[0];
    EXPECT_EQ(FileNames(list), c.names);
    ASSERT_EQ(list.size(), c.columns.size());
    for (std::size_t k = 0; k < list.size(); ++k) {
        EXPECT_EQ(std::vector<std::uint16_t>(list[k].Samples.begin(), list[k].Samples.end()),
                  c.columns[k])
            << "column " << k;
        // Holds after a fault too: a table's columns are cut to the rows read, so no tail of zeros
        // remains as it does in a text series.
        EXPECT_EQ(list[k].SamplesRead, list[k].Samples.size());
    }
}

const std::vector<std::string> kAB{"a", "b"};

INSTANTIATE_TEST_SUITE_P(
    Csv, Tables,
    ::testing::Values(
        TableCase{"HeaderNamesTheChannels", "t.csv", "a,b\n1,2\n3,4\n", kAB, {{1, 3}, {2, 4}}},
        TableCase{
            "NumbersFirstAreData", "t.csv", "1,2\n3,4", {"t.csv:0", "t.csv:1"}, {{1, 3}, {2, 4}}},
        TableCase{
            "SemicolonsAndCrLf", "t.CSV", "a;b\r\n1;2\r\n65535;0\r\n", kAB, {{1, 65535}, {2, 0}}},
        TableCase{"TabsInATsv", "t.tsv", "a\tb\n1\t2\n", kAB, {{1}, {2}}},
        TableCase{"ByteOrderMark",
                  "t.csv",
                  "\xEF\xBB\xBF"
                  "a,b\n1,2\n",
                  kAB,
                  {{1}, {2}}},
        TableCase{"LoneCrEndsRows", "t.csv", "a,b\r1,2\r3,4", kAB, {{1, 3}, {2, 4}}},
        TableCase{"QuotesAndTheSampleSyntax",
                  "t.csv",
                  "\"x,\"\"1\"\"\",\"y\nz\"\n\"7\", 8\n$FF,0x1F\n",
                  {"x,\"1\"", "y\nz"},
                  {{7, 255}, {8, 31}}},
        TableCase{"ColumnsEndEarly",
                  "t.csv",
                  "a,b,c\n1,2,3\n4,,6\n,,7\n",
                  {"a", "b", "c"},
                  {{1, 4}, {2}, {3, 6, 7}}},
        TableCase{"EmptyRowsAtTheEnd", "t.csv", "a,b\n1,2\n\n\n", kAB, {{1}, {2}}},
        TableCase{"NotAnInteger",
                  "t.csv",
                  "a,b\n1,2\n3,x\n5,6\n",
                  kAB,
                  {{1}, {2}},
                  "'x' is not a valid integer value",
                  3,
                  2},
        TableCase{"TrailingSpace",
                  "t.csv",
                  "a,b\n1,2 \n",
                  {},
                  {},
                  "'2 ' is not a valid integer value",
                  2,
                  2},
        TableCase{"OutOfRange",
                  "t.csv",
                  "a,b\n1,2\n65536,4\n",
                  kAB,
                  {{1}, {2}},
                  "Range check error",
                  3,
                  1},
        TableCase{
            "Negative", "t.csv", "a,b\n1,2\n3,-1\n", kAB, {{1}, {2}}, "Range check error", 3, 2},
        TableCase{"ValueAfterItsColumnEnded",
                  "t.csv",
                  "a,b\n1,2\n3,\n4,5\n",
                  kAB,
                  {{1, 3}, {2}},
                  "t.csv: a value after the end of its column",
                  4,
                  2},
        TableCase{"RowWithMoreFields",
                  "t.csv",
                  "a,b\n1,2\n3,4,5\n",
                  kAB,
                  {{1}, {2}},
                  "t.csv: a row of 3 fields in a table of 2 columns",
                  3,
                  3},
        TableCase{"RowWithFewerFields",
                  "t.csv",
                  "a,b\n1,2\n3\n",
                  kAB,
                  {{1}, {2}},
                  "t.csv: a row of 1 field in a table of 2 columns",
                  3,
                  2},
        TableCase{"EmptyRowInside",
                  "t.csv",
                  "a,b\n1,2\n\n3,4\n",
                  kAB,
                  {{1}, {2}},
                  "t.csv: an empty row inside the table",
                  3,
                  1},
        TableCase{"QuoteNeverClosed",
                  "t.csv",
                  "a,b\n1,2\n\"3,4\n5,6\n",
                  kAB,
                  {{1}, {2}},
                  "t.csv: a quote that is never closed",
                  3,
                  1},
        TableCase{"TextAfterAClosingQuote",
                  "t.csv",
                  "a,b\n\"1\"2,3\n",
                  {},
                  {},
                  "'\"1\"2' is not a valid integer value",
                  2,
                  1},
        TableCase{"LinesCountedInsideQuotes",
                  "t.csv",
                  "\"a\n\n\",b\n1,2\nx,3\n",
                  {"a\n\n", "b"},
                  {{1}, {2}},
                  "'x' is not a valid integer value",
                  5,
                  1},
        TableCase{"HeaderOnly", "t.csv", "a,b\n", {"a"}, {{}}, "Range check error", 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// A .csv whose first line has no delimiter is the text series it always was.
TEST(CsvTable, WithoutADelimiterItIsATextSeries)
{
    TempDir dir;
    // log1.csv has to exist before the load, which is given log0.csv alone and must find the next
    // file of the series itself.
    dir.WriteSamples("log1.csv", {3});
    const Loaded loaded = LoadFile(dir.WriteSamples("log0.csv", {1, 2}));
    EXPECT_EQ(loaded.message, "");
    EXPECT_EQ(FileNames(loaded.store.GraphData[0]),
              (std::vector<std::string>{"log0.csv", "log1.csv"}));
}

// Only a table's name makes it one: the same text under another name is a series, and
// fails where a series does.
TEST(CsvTable, OtherNamesAreSeries)
{
    TempDir dir;
    // The message quotes the whole line a,b as one value: in a series a comma separates nothing.
    const Loaded loaded = LoadFile(dir.Write("t0.txt", "a,b\n1,2\n"));
    EXPECT_EQ(loaded.message, "'a,b' is not a valid integer value");
}

// What "Export CSV..." writes opens again to the same store: names, samples, scans,
// columns that end early.
TEST(CsvTable, ExportReopensToTheSameStore)
{
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    dir.WriteSamples("run0.txt", test::Ramp(700, 3, 7));
    dir.WriteSamples("run1.txt", test::Ramp(300, 60000, -200));
    dir.WriteSamples("run2.txt", test::Ramp(1, 42));
    LoadChannelSet(store, host, 0, {dir.Path("run0.txt")});
    std::string csv;
    WriteCsv(store, ScanSpan{},
             [&](const char* data, std::size_t size) { csv.append(data, size); });

    ChannelStore reopened;
    // A host of its own keeps the calls of the two loads apart, so that they can be compared at
    // the end.
    RecordingHost reopenHost;
    LoadChannelSet(reopened, reopenHost, 0, {dir.Write("out.csv", csv)});
    test::ExpectSameRange(reopened, store, 0);
    test::ExpectSameKeptBesideRecords(reopened, store, 0);
    EXPECT_EQ(reopenHost.Calls, host.Calls);
}

// A table refused before its first row leaves the range as it was.
TEST(CsvTable, FaultInTheFirstRowKeepsTheRange)
{
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 0, {dir.WriteSamples("old0.txt", {7})});
    // This load aims at the range that holds old0.txt. The good 1 before the faulty y must not
    // have replaced anything either.
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {dir.Write("t.csv", "a,b\n1,y\n")}); }),
              "'y' is not a valid integer value");
    EXPECT_EQ(FileNames(store.GraphData[0]), std::vector<std::string>{"old0.txt"});
}

// Rows across the reader's buffers, fast rows and others mixed, as a long table has them.
TEST(CsvTable, LongTableAcrossBuffers)
{
    TempDir dir;
    std::string text = "a,b,c\n";
    std::vector<std::vector<std::uint16_t>> expected(3);
    for (int i = 0; i < 400000; ++i) {
        // The product needs the long long: 399999 * 7919 is 3167592081, more than a 32-bit int
        // holds. As 7919 is odd, 65536 rows on end all have different values, so a lost or
        // repeated row shows in the comparison.
        const auto v = static_cast<std::uint16_t>((i * 7919LL) % 65536);
        // One row in a thousand takes the other forms. Row 999 is written as "46761", 46761,$0
        // with a CRLF and must give the samples its plain form would.
        if (i % 1000 == 999)
            text += "\"" + std::to_string(v) + "\", " + std::to_string(v) + ",$" + "0\r\n";
        else
            text += std::to_string(v) + "," + std::to_string(v) + ",0\n";
        expected[0].push_back(v);
        expected[1].push_back(v);
        expected[2].push_back(0);
    }
    const Loaded loaded = LoadFile(dir.Write("t.csv", text));
    EXPECT_EQ(loaded.message, "");
    ASSERT_EQ(loaded.store.GraphData[0].size(), 3u);
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_EQ(std::vector<std::uint16_t>(loaded.store.GraphData[0][k].Samples.begin(),
                                             loaded.store.GraphData[0][k].Samples.end()),
                  expected[k]);
}

struct LongTableCase {
    const char* name;
    std::size_t row;         // where the change goes, of kLongRows
    std::string replacement; // the row's text there
    std::string message;     // of the load; "" for none
};

// Rows of up to 12 bytes make about 23 MB of text. A much shorter table might not be split, and
// the cases would then pass without testing segments.
constexpr std::size_t kLongRows = 2'000'000;

class LongTables : public ::testing::TestWithParam<LongTableCase> {};

// Tables long enough to be read in segments on several threads read as one read in
// order would: a row that is not plain digits anywhere, a quoted line break where a
// segment could begin, a column that ends, a fault and its line.
TEST_P(LongTables, ReadAsInOrder)
{
    const LongTableCase& c = GetParam();
    TempDir dir;
    std::string text = "a,b\n";
    std::vector<std::vector<std::uint16_t>> expected(2);
    for (std::size_t i = 0; i < kLongRows; ++i) {
        const auto v = static_cast<std::uint16_t>((i * 7919) % 65536);
        // The changed row goes into the text but not into expected; if it loads without error, its
        // values are put back after the load, at its own index.
        if (i == c.row) {
            text += c.replacement;
            continue;
        }
        text += std::to_string(v) + "," + std::to_string(65535 - v) + "\n";
        // Rows after a fault are still written but not expected, so samples that a later segment
        // may have read already must not reach the channels.
        if (c.message.empty() || i < c.row) {
            expected[0].push_back(v);
            expected[1].push_back(static_cast<std::uint16_t>(65535 - v));
        }
    }
    const Loaded loaded = LoadFile(dir.Write("t.csv", text));
    EXPECT_EQ(loaded.message, c.message);
    if (!c.message.empty()) {
        EXPECT_EQ(loaded.line, static_cast<std::int64_t>(c.row) + 2);
    }
    ASSERT_EQ(loaded.store.GraphData[0].size(), 2u);
    for (std::size_t k = 0; k < 2; ++k) {
        const auto& samples = loaded.store.GraphData[0][k].Samples;
        std::vector<std::uint16_t> got(samples.begin(), samples.end());
        if (c.message.empty() && c.row < kLongRows) {
            // The replaced row's values, as the case writes them.
            const auto v = static_cast<std::uint16_t>((c.row * 7919) % 65536);
            // For row 1500000 this inserts 34464 in the first column and 31071 in the second. The
            // case has to write the same two values, which RowOf does by repeating the formula.
            expected[k].insert(expected[k].begin() + static_cast<std::ptrdiff_t>(c.row),
                               static_cast<std::uint16_t>(k == 0 ? v : 65535 - v));
        }
        ASSERT_EQ(got.size(), expected[k].size()) << "column " << k;
        EXPECT_TRUE(got == expected[k]) << "column " << k;
    }
}

// Gives row i in another form with the values its plain row would have. The form needs exactly two
// %u conversions, and snprintf cuts a result of more than 63 characters.
std::string RowOf(std::size_t i, const char* form)
{
    const auto v = static_cast<unsigned>((i * 7919) % 65536);
    char row[64];
    std::snprintf(row, sizeof row, form, v, 65535 - v);
    return row;
}

// A faulty row is dropped whole: 12,x adds no 12 to the first column, and -1,2 at row 10 leaves
// exactly rows 0 to 9.
INSTANTIATE_TEST_SUITE_P(Csv, LongTables,
                         ::testing::Values(LongTableCase{"AllPlain", kLongRows, "", ""},
                                           LongTableCase{"QuotedRowInALaterSegment", 1'500'000,
                                                         RowOf(1'500'000, "\"%u\",\"%u\"\r\n"), ""},
                                           LongTableCase{"FaultNearTheEnd", 1'999'990, "12,x\n",
                                                         "'x' is not a valid integer value"},
                                           LongTableCase{"FaultInTheFirstSegment", 10, "-1,2\n",
                                                         "Range check error"}),
                         [](const auto& row) { return std::string(row.param.name); });

// A quoted field holding line breaks and rows of digits, where a segment may begin:
// those rows are text of a field, never rows of the table.
TEST(CsvTable, LineBreaksInQuotesAcrossSegments)
{
    TempDir dir;
    std::string text = "a,b\n";
    for (int i = 0; i < 1'000'000; ++i)
        text += "1,2\n";
    text += "7,\"";
    for (int i = 0; i < 3'000'000; ++i)
        text += "3,4\n";
    text += "\"\n";
    for (int i = 0; i < 1'000'000; ++i)
        text += "5,6\n";
    const Loaded loaded = LoadFile(dir.Write("t.csv", text));
    // Nine characters show that the value is the text of the field: the quote mark that opens the
    // message, then twice 3,4 and a line break.
    EXPECT_EQ(loaded.message.substr(0, 9), "'3,4\n3,4\n");
    EXPECT_EQ(loaded.line, 1'000'002);
    EXPECT_EQ(loaded.column, 2);
    ASSERT_EQ(loaded.store.GraphData[0].size(), 2u);
    // The 7 was a good value, but its row failed, so it is not counted here, and the rows of 5,6
    // after the fault add nothing.
    EXPECT_EQ(loaded.store.GraphData[0][0].Samples.size(), 1'000'000u);
    EXPECT_EQ(loaded.store.GraphData[0][1].Samples.size(), 1'000'000u);
}

} // namespace
} // namespace orvalis
