/*
 * Exports small and large stores through WriteCsv, gathers the pieces it hands to its sink, and
 * checks the text by splitting it back into lines and fields. The tests cover the span of scans,
 * quoting, cancelling, column names and the optional index, time and calibrated columns. The
 * helpers between the tests do the collecting and parsing, so most checks compare parsed fields
 * with the samples put in, and a few compare the text exactly.
 */
#include "CsvExport.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace orvalis {
namespace {

// Joins what the sink receives. When pieces is given, the number of sink calls is added to it, so
// the caller must start it at zero.
std::string Csv(const ChannelStore& store, ScanSpan span, std::size_t* pieces = nullptr)
{
    std::string text;
    WriteCsv(store, span, [&](const char* data, std::size_t size) {
        text.append(data, size);
        if (pieces)
            ++*pieces;
    });
    return text;
}

// RFC 4180 fields of one line.
std::vector<std::string> Fields(const std::string& line)
{
    // Starting with one empty field means a trailing comma yields a last empty field: "2,," gives
    // three.
    std::vector<std::string> fields(1);
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Must come before the plain quote case, or a doubled quote would close and reopen the
        // field instead of adding one quote to it.
        if (quoted && c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
            fields.back() += '"';
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == ',' && !quoted) {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The LF after the last row adds no line, so an export gives one line for the header and one per
// row. A break inside a quoted name would be split.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST(CsvExportTest, ReadBackItEqualsTheSamplesOfTheSpan)
{
    ChannelStore store;
    const std::vector<std::uint16_t> a = test::Wave(900'000, 65535, 0); // several pieces
    std::vector<std::uint16_t> b = test::Wave(3 * 256 + 5, 50);
    // Puts both ends of the 16-bit range among the exported values.
    b[0] = 0;
    b[1] = 65535;
    store.GraphData[0].push_back(test::Channel("a0.txt", a));
    store.GraphData[2].push_back(test::Channel("m0.txt", b));
    // Spans count scans of 256 samples and include their last scan: {2, 3} is samples 512 up to
    // 1024. Scan 3515 starts at 899,840, so the third case is clipped to the last 160 samples. The
    // fourth lies past the end and leaves the header alone.
    const struct {
        ScanSpan span;
        std::size_t first, end;
    } cases[] = {
        {{}, 0, a.size()},
        {{2, 3}, 512, 1024},
        {{3515, 4000}, 3515 * 256, a.size()},
        {{4000, 4001}, 0, 0},
    };
    for (const auto& c : cases) {
        std::size_t pieces = 0;
        const std::vector<std::string> lines = Lines(Csv(store, c.span, &pieces));
        ASSERT_EQ(lines.size(), 1 + c.end - c.first) << c.span.first;
        EXPECT_EQ(lines[0], "a0.txt,m0.txt");
        for (std::size_t i = c.first; i < c.end; ++i) {
            const std::vector<std::string> f = Fields(lines[1 + i - c.first]);
            ASSERT_EQ(f.size(), 2u) << i;
            ASSERT_EQ(f[0], std::to_string(a[i])) << i;
            // The shorter channel has 773 samples; after them its field is empty, but its comma
            // stays so the columns keep their places.
            ASSERT_EQ(f[1], i < b.size() ? std::to_string(b[i]) : "") << i;
        }
        if (c.end - c.first > 500'000) {
            EXPECT_GT(pieces, 2u);
        }
    }
}

TEST(CsvExportTest, FileNamesAreQuotedOnlyWhereTheyNeedIt)
{
    ChannelStore store;
    store.GraphData[0].push_back(test::Channel("plain 0.txt", {1, 2}));
    store.GraphData[1].push_back(test::Channel("a,b0.txt", {3}));
    store.GraphData[2].push_back(test::Channel("say \"hi\"0.txt", {4, 5, 6}));
    // A comma or a quote calls for quoting, a space does not. The row count follows the longest
    // channel.
    EXPECT_EQ(Csv(store, {}), "plain 0.txt,\"a,b0.txt\",\"say \"\"hi\"\"0.txt\"\n"
                              "1,3,4\n"
                              "2,,5\n"
                              ",,6\n");
    EXPECT_EQ(Fields(Lines(Csv(store, {}))[0]),
              (std::vector<std::string>{"plain 0.txt", "a,b0.txt", "say \"hi\"0.txt"}));
}

TEST(CsvExportTest, CancelStopsBetweenPieces)
{
    ChannelStore store;
    store.GraphData[0].push_back(test::Channel("a0.txt", test::Wave(2'000'000, 65535, 0)));
    std::vector<double> shares;
    std::string text;
    // Returning true from the progress callback asks to cancel. It does so at its second call, and
    // the share below 1 shows that the export had not reached its end.
    EXPECT_THROW(WriteCsv(
                     store, {}, [&](const char* d, std::size_t n) { text.append(d, n); },
                     [&](double share) {
                         shares.push_back(share);
                         return shares.size() == 2;
                     }),
                 ECsvCancelled);
    ASSERT_EQ(shares.size(), 2u);
    EXPECT_GT(shares[1], shares[0]);
    EXPECT_LT(shares[1], 1.0);
}

struct HeaderCase {
    const char* name;
    std::vector<std::vector<std::string>> ranges; // file names, by range
    bool index;
    const char* header;
};

// Names are left as they are unless two columns would share one; the index comes first.
TEST(CsvExportTest, EveryColumnHasANameOfItsOwn)
{
    // The prefixes A, B and M stand for ranges 0, 1 and 2. Only the names that clash get one, so
    // x0.txt stays bare, and the prefix goes inside the quotes.
    const HeaderCase cases[] = {
        {"unique names", {{"a0.txt", "a1.txt"}, {"b0.txt"}, {}}, false, "a0.txt,a1.txt,b0.txt"},
        {"one series on two ranges",
         {{"run0.txt"}, {"run0.txt"}, {"x0.txt"}},
         false,
         "A:run0.txt,B:run0.txt,x0.txt"},
        {"on all three, quoted",
         {{"r,0.txt"}, {}, {"r,0.txt"}},
         false,
         "\"A:r,0.txt\",\"M:r,0.txt\""},
        {"with the index", {{"run0.txt"}, {"run0.txt"}, {}}, true, "sample,A:run0.txt,B:run0.txt"},
    };
    for (const HeaderCase& c : cases) {
        ChannelStore store;
        for (std::size_t r = 0; r < c.ranges.size(); ++r)
            for (const std::string& name : c.ranges[r])
                store.GraphData[r].push_back(test::Channel(name, {1, 2}));
        std::string text;
        WriteCsv(
            store, ScanSpan{}, [&](const char* d, std::size_t n) { text.append(d, n); }, {},
            CsvOptions{c.index});
        EXPECT_EQ(Lines(text).front(), c.header) << c.name;
    }
}

TEST(CsvExportTest, TheIndexColumnCountsFromTheSpansFirstSample)
{
    ChannelStore store;
    std::vector<std::uint16_t> a(3 * 256 + 7);
    // With 775 samples the modulo changes nothing, so each sample equals its own index.
    for (std::size_t i = 0; i < a.size(); ++i)
        a[i] = std::uint16_t(i % 1000);
    store.GraphData[0].push_back(test::Channel("a0.txt", a));
    store.GraphData[1].push_back(test::Channel("b0.txt", {5, 6, 7}));
    std::string text;
    WriteCsv(
        store, ScanSpan{1, 9}, [&](const char* d, std::size_t n) { text.append(d, n); }, {},
        CsvOptions{true});
    const std::vector<std::string> lines = Lines(text);
    // Scan 1 starts at sample 256 and the end is clipped to 775, which leaves 519 rows.
    ASSERT_EQ(lines.size(), 1 + a.size() - 256);
    for (std::size_t row = 1; row < lines.size(); ++row) {
        const std::size_t i = 256 + row - 1;
        // The first row is "256,256,": the index counts from the channel's start, not the span's.
        // The second channel ended at sample 2, so its field is empty.
        EXPECT_EQ(lines[row], std::to_string(i) + "," + std::to_string(a[i]) + ",") << row;
    }
    // Without the option the same export is the plain table.
    EXPECT_EQ(Csv(store, ScanSpan{1, 9}).substr(0, 14), "a0.txt,b0.txt\n");
}

// The options go in the order index, time, calibrated values, though the time column is written
// before the index.
std::string CsvWith(const ChannelStore& store, ScanSpan span, const CsvOptions& options)
{
    std::string text;
    WriteCsv(
        store, span, [&](const char* d, std::size_t n) { text.append(d, n); }, {}, options);
    return text;
}

double ReadDouble(const std::string& field)
{
    // std::stod stops at the first character it can't use, so the count read is compared with the
    // length to refuse trailing text.
    std::size_t used = 0;
    const double value = std::stod(field, &used);
    EXPECT_EQ(used, field.size()) << field;
    return value;
}

TEST(CsvExportTest, TimeAndCalibratedValuesReadBackAsTheSameDoubles)
{
    ChannelStore store;
    const std::vector<std::uint16_t> a = test::Wave(600'000, 65535, 0); // several blocks
    store.GraphData[0].push_back(test::Channel("a0.txt", a));
    store.GraphData[0].push_back(test::Channel("a1.txt", {0, 65535}));
    store.GraphData[2].push_back(test::Channel("m0.txt", {7, 8, 9}));
    const Calibration volts{0.00015259, -5, "V"};
    store.Units[0].rate = 10000;
    // Calibrations go by the channel's place in its range. The huge factor tests the printing of
    // very large doubles.
    store.Units[0].calibrations = {volts, Calibration{-3e300, 1, ""}};
    store.Units[2].calibrations = {Calibration{2, 0, ""}};
    store.Units[2].fileRate = 10000; // the rate in use, as the one set is

    const std::vector<std::string> lines = Lines(CsvWith(store, {}, {true, true, true}));
    ASSERT_EQ(lines.size(), 1 + a.size());
    EXPECT_EQ(lines[0], "time_s,sample,a0.txt,a1.txt,m0.txt");
    // Parses one row in 997 to keep the test quick; row 1, the first sample, is among them.
    for (std::size_t row = 1; row < lines.size(); row += 997) {
        const std::size_t i = row - 1;
        const std::vector<std::string> fields = Fields(lines[row]);
        ASSERT_EQ(fields.size(), 5u) << row;
        // Compared for exact equality, so the printed digits must read back as the very same
        // double.
        EXPECT_EQ(ReadDouble(fields[0]), static_cast<double>(i) / 10000) << row;
        EXPECT_EQ(fields[1], std::to_string(i));
        EXPECT_EQ(ReadDouble(fields[2]), volts.Value(a[i])) << row;
        EXPECT_EQ(fields[3], i == 0 ? "1" : "") << row;
        EXPECT_EQ(fields[4], i < 3 ? std::to_string(2 * (7 + i)) : "") << row;
    }
    // A time is the index over the rate, never a sum of steps.
    EXPECT_EQ(Fields(lines[100'001])[0], "10");

    // The units option alone: values, no time; neither: the plain table.
    const std::vector<std::string> second =
        Fields(Lines(CsvWith(store, {0, 0}, {false, false, true}))[2]);
    ASSERT_EQ(second.size(), 3u);
    EXPECT_EQ(ReadDouble(second[0]), volts.Value(a[1]));
    // Both checks are needed: this one fixes the shortest spelling, the next one that it reads
    // back as the same value.
    EXPECT_EQ(second[1], "-1.9660500000000002e+305") << "-3e300 × 65535 + 1, shortest";
    EXPECT_EQ(ReadDouble(second[1]), -3e300 * 65535 + 1);
    EXPECT_EQ(second[2], "16");
    EXPECT_EQ(CsvWith(store, {0, 0}, {}), Csv(store, {0, 0}));
    EXPECT_EQ(Lines(Csv(store, {0, 0}))[2], std::to_string(a[1]) + ",65535,8");
}

TEST(CsvExportTest, RangesOfDifferentRatesHaveATimeColumnEach)
{
    ChannelStore store;
    store.GraphData[0].push_back(test::Channel("a0.txt", {1, 2, 3}));
    store.GraphData[1].push_back(test::Channel("b0.txt", {4}));
    store.GraphData[2].push_back(test::Channel("m0.txt", {5, 6}));
    EXPECT_THROW(CsvWith(store, {}, {false, true, false}), EUnitsError) << "no rate at all";
    // Ranges 0 and 1 share a rate of 4, so one time column serves both, in steps of 0.25 s.
    store.Units[1].rate = 4;
    store.Units[0].rate = 4;
    EXPECT_EQ(CsvWith(store, {}, {false, true, false}),
              "time_s,a0.txt,b0.txt,m0.txt\n0,1,4,5\n0.25,2,,6\n0.5,3,,\n")
        << "Mixed Range has no rate: the others agree";
    // One differing rate splits the time into a column per range. B's time runs on to 0.5 although
    // its channel has a single sample.
    store.Units[2].rate = 1000;
    EXPECT_EQ(CsvWith(store, {}, {false, true, false}),
              "A:time_s,B:time_s,M:time_s,a0.txt,b0.txt,m0.txt\n"
              "0,0,0,1,4,5\n0.25,0.25,0.001,2,,6\n0.5,0.5,0.002,3,,\n");
    // The range keeps its rate of 1000 but has no channels left, so the remaining two agree again.
    store.GraphData[2].clear();
    EXPECT_EQ(Lines(CsvWith(store, {}, {false, true, false}))[0], "time_s,a0.txt,b0.txt")
        << "a range without channels has no time";
}

} // namespace
} // namespace orvalis
