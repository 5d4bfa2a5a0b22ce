/*
 * Runs the render program on a small log of two ranges and checks what a user would get from it:
 * exit code, JSON state, statistics table, CSV file and error line. Each test builds its own Log,
 * whose files exist before the first run, and passes its drops together with the options under
 * test. The expected numbers follow from the sample formulas in Log.
 */
#include "RenderRun.h"
#include "SeriesFolder.h"

#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <cmath>

namespace orvalis::e2e {
namespace {

using test::SeriesFolder;

// Range A: a0 of 3 scans of i % 100, a1 of 10 scans of 2 * (i % 100) with a spike of 5000
// in scan 7. Mixed Range: m0 of 2 scans of 9. Mixed Range is dropped first, so that the
// selector's maximum is a1's, 9.
struct Log {
    // Must stay the first member: the initialisers of a and m write into this folder, and members
    // are initialised in the order they are declared.
    SeriesFolder folder;
    QString a = folder.WriteSeries("a", 1, 3 * 256, [](int, int i) { return i % 100; });
    QString m = folder.WriteSeries("m", 1, 2 * 256, [](int, int) { return 9; });
    QStringList Drops() const { return {"--mixed", m, "--range-a", a}; }

    Log()
    {
        QByteArray text;
        // a1 is written after a0 and is not dropped by name; the program is expected to find it
        // beside a0. The spike is at sample 7 * 256 + 5 = 1797.
        for (int i = 0; i < 10 * 256; ++i)
            text += QByteArray::number(i == 7 * 256 + 5 ? 5000 : 2 * (i % 100)) + '\n';
        folder.Write("a1.txt", text);
    }
};

TEST(RenderMeasure, StatisticsOfASpanAsJsonAndAsText)
{
    Log log;
    const RenderRun run =
        RunRender(log.Drops() + QStringList{"--span", "2-4", "--stats", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonArray stats = run.Json()["statistics"].toArray();
    // One entry per channel, ordered by range and then by number, so a0, a1, m0 even though Mixed
    // Range was dropped first.
    ASSERT_EQ(stats.size(), 3);
    // a1, scans 2 to 4: samples 512..1279, summed here by hand.
    double sum = 0, squares = 0;
    for (int i = 512; i < 1280; ++i) {
        sum += 2 * (i % 100);
        squares += 4.0 * (i % 100) * (i % 100);
    }
    // The span includes both ends, so scans 2 to 4 are 3 * 256 = 768 samples. The spike in scan 7
    // lies outside, which leaves 2 * 99 = 198 as the maximum.
    const double mean = sum / 768;
    const QJsonObject a1 = stats[1].toObject();
    EXPECT_EQ(a1["range"].toInt(), 0);
    EXPECT_EQ(a1["channel"].toInt(), 1);
    EXPECT_EQ(a1["fileName"].toString(), "a1.txt");
    EXPECT_EQ(a1["firstSample"].toInt(), 512);
    EXPECT_EQ(a1["samples"].toInt(), 768);
    EXPECT_EQ(a1["min"].toInt(), 0);
    EXPECT_EQ(a1["max"].toInt(), 198);
    EXPECT_EQ(a1["peakToPeak"].toInt(), 198);
    EXPECT_NEAR(a1["mean"].toDouble(), mean, 1e-9);
    EXPECT_NEAR(a1["rms"].toDouble(), std::sqrt(squares / 768), 1e-9);
    // The mean of the squares minus the square of the mean, which equals the mean squared
    // deviation.
    EXPECT_NEAR(a1["std"].toDouble(), std::sqrt(squares / 768 - mean * mean), 1e-9);
    const QJsonObject a0 = stats[0].toObject();
    EXPECT_EQ(a0["samples"].toInt(), 256) << "a channel shorter than the span";
    EXPECT_EQ(a0["firstSample"].toInt(), 512);
    const QJsonObject m0 = stats[2].toObject();
    EXPECT_EQ(m0["range"].toInt(), 2);
    EXPECT_EQ(m0["fileName"].toString(), "m0.txt");
    // m0 ends at sample 511, just before the span starts. Its values must then be null and not 0,
    // which could be taken for a measurement.
    EXPECT_EQ(m0["samples"].toInt(), 0);
    for (const char* key : {"firstSample", "min", "max", "peakToPeak", "mean", "rms", "std"})
        EXPECT_TRUE(m0[key].isNull()) << key;

    const RenderRun text = RunRender(log.Drops() + QStringList{"--stats"});
    ASSERT_EQ(text.exitCode, 0);
    const QList<QByteArray> out = text.out.split('\n');
    // The header text (the scan line, then one line per strip), then the table.
    ASSERT_EQ(out.size(), 9);
    EXPECT_TRUE(out[0].startsWith("Scan 0"));
    EXPECT_EQ(out[4], "Range\tFile\tFirst sample\tSamples\tMin\tMax\tPeak-to-peak\tMean\tRMS\tStd");
    EXPECT_TRUE(out[6].startsWith("Range A\ta1.txt\t0\t2560\t0\t5000\t5000\t")) << out[6].data();
    EXPECT_EQ(out[7], "Mixed Range\tm0.txt\t0\t512\t9\t9\t0\t9.000\t9.000\t0.000");
}

// Scans 1 and 2 are samples 256 to 767, so row r holds sample 255 + r: row 1 is sample 256, where
// a0 has 256 % 100 = 56 and a1 has twice that. Past the end of m0 its cell is empty but the comma
// stays.
TEST(RenderMeasure, ExportCsvWritesTheSpanAndFailsOnAFolderItCannotWrite)
{
    Log log;
    const QString csv = log.folder.Path("out.csv");
    const RenderRun run =
        RunRender(log.Drops() + QStringList{"--span", "1-2", "--export-csv", csv});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    QFile file(csv);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    // Closed so that the same QFile can be opened again after the next run has replaced the file.
    file.close();
    ASSERT_EQ(rows.size(), 1 + 512 + 1) << "header, rows, and the empty rest after the last \\n";
    EXPECT_EQ(rows[0], "a0.txt,a1.txt,m0.txt");
    EXPECT_EQ(rows[1], "56,112,9") << "sample 256";
    EXPECT_EQ(rows[256], "11,22,9") << "sample 511";
    EXPECT_EQ(rows[257], "12,24,") << "sample 512: past m0's samples";
    EXPECT_EQ(rows.last(), "");

    const RenderRun indexed =
        RunRender(log.Drops() + QStringList{"--span", "1-2", "--export-csv", csv, "--csv-index"});
    ASSERT_EQ(indexed.exitCode, 0) << indexed.err.toStdString();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> withIndex = file.readAll().split('\n');
    file.close();
    EXPECT_EQ(withIndex[0], "sample,a0.txt,a1.txt,m0.txt");
    EXPECT_EQ(withIndex[257], "512,12,24,");

    // The folder "missing" is never created, so the file cannot be opened. The text after the last
    // colon is left unchecked, and the prefix and the single error line are what is required.
    const QString unwritable = log.folder.Path("missing/out.csv");
    const RenderRun failed = RunRender({"--range-a", log.a, "--export-csv", unwritable});
    EXPECT_EQ(failed.exitCode, 1);
    ASSERT_EQ(failed.ErrLines().size(), 1);
    EXPECT_TRUE(
        failed.ErrLines()[0].startsWith("orvalis-render: Cannot write " + unwritable + ": "))
        << failed.err.toStdString();
}

// The search starts after the current scan and does not wrap. From scan 0, "any:above:150" gives 1
// although a1 already reaches 198 in scan 0, and from scan 7 the spike in that same scan is not
// found. The comparison is strict, so m0, which is 9 throughout, is never below 9. Without a match
// the position stays put and the exit code is still 0, even for a channel that does not exist.
TEST(RenderMeasure, FindMovesTheScanToTheNextOneThatMeetsTheCondition)
{
    Log log;
    const struct {
        QStringList args;
        QJsonValue found;
        int position;
    } cases[] = {
        {{"--find", "a1:above:4999"}, 7, 7},
        {{"--scan", "7", "--find", "a1:above:4999"}, QJsonValue::Null, 7},
        {{"--find", "any:above:150"}, 1, 1},
        {{"--scan", "3", "--find", "a0:above:50"}, QJsonValue::Null, 3},
        {{"--scan", "2", "--find", "a1:below:1"}, 3, 3},
        {{"--find", "m0:below:9"}, QJsonValue::Null, 0},
        {{"--find", "b0:above:0"}, QJsonValue::Null, 0},
    };
    for (const auto& c : cases) {
        const RenderRun run = RunRender(log.Drops() + QStringList{"--json"} + c.args);
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject state = run.Json();
        // A failed search must write an explicit null: a missing key reads as undefined, which
        // does not equal null.
        EXPECT_EQ(state["found"], c.found) << c.args.join(' ').toStdString();
        EXPECT_EQ(state["scanSelector"].toObject()["position"].toInt(), c.position)
            << c.args.join(' ').toStdString();
    }
    // Without --find and --stats the two keys are absent altogether, so a null "found" tells that
    // a search took place.
    const RenderRun plain = RunRender(log.Drops() + QStringList{"--json"});
    EXPECT_FALSE(plain.Json().contains("found"));
    EXPECT_FALSE(plain.Json().contains("statistics"));
}

} // namespace
} // namespace orvalis::e2e
