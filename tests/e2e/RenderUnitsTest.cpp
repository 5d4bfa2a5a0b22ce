/*
 * Runs the renderer with sampling rates and calibrations on generated series and checks what it
 * reports in seconds and physical units. Each test builds its own Log of files, passes options
 * through RunRender and compares exit code, JSON, text table or error lines with expected values.
 * Those come from a separate numpy computation over the same files, from a run without units, or
 * from the sample formula worked out in the test. The sample formulas, the gain and offset, and
 * the literals in the tests therefore have to change together.
 */
#include "RenderRun.h"
#include "SeriesFolder.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace orvalis::e2e {
namespace {

using test::SeriesFolder;

// a0 and a1 over the whole 16-bit range, 5 scans and a partial one; Mixed Range: m0.
struct Log {
    // Has to stay the first member: the initialisers of a and m write into it, and members are
    // built in declaration order. The files go with the Log, so it must outlive each run that
    // reads them.
    SeriesFolder folder;
    QString a = folder.WriteSeries("a", 2, 5 * 256 + 100, [](int c, int i) {
        return (i * 7919 + (i / 256) * 13 + c * 1000) % 65536;
    });
    QString m = folder.WriteSeries("m", 1, 256, [](int, int i) { return i; });
};

// Gain and offset turn a raw count into raw * gain + offset: 0 becomes -5 V and 65535 about
// 4.99999 V. Numpy() and the threshold search in the find test repeat these numbers as literals.
const QStringList kVolts = {"--rate", "a:10000", "--calibrate", "a:0.00015259:-5:V"};

// numpy over the calibrated float64 samples of path's lines [first, end), and the CSV
// written by --csv-time --csv-units (time_s, then the channel) read back.
QJsonObject Numpy(const QString& path, int first, int end, const QString& csv)
{
    // The names unpacked from sys.argv must match the order of the arguments given to
    // python.start. The CSV's header line is skipped and its first two columns are kept, time and
    // first channel. Times and values are compared without tolerance, so the CSV text has to give
    // back the same doubles. v.std() divides by the sample count, not by one less.
    const char* script = R"(
import json, sys, numpy as np
path, first, end, gain, offset, rate, csv = sys.argv[1:]
first, end = int(first), int(end)
v = np.loadtxt(path, dtype=np.float64)[first:end] * float(gain) + float(offset)
rows = np.array([[float(x) for x in line.split(',')[:2]]
                 for line in open(csv).read().splitlines()[1:]])
print(json.dumps({
    'min': v.min(), 'max': v.max(), 'peakToPeak': np.ptp(v), 'mean': v.mean(),
    'rms': np.sqrt(np.mean(v ** 2)), 'std': v.std(),
    'times': bool(np.array_equal(rows[:, 0], np.arange(first, end) / float(rate))),
    'values': bool(np.array_equal(rows[:, 1], v)),
}))
)";
    QProcess python;
    // Debian's interpreter, which python3-numpy is installed for.
    python.start("/usr/bin/python3", {"-c", script, path, QString::number(first),
                                      QString::number(end), "0.00015259", "-5", "10000", csv});
    // These checks are non-fatal because gtest's ASSERT macros need a function returning void. If
    // the script fails, the object comes back empty and its "times" and "values" read as false, so
    // the caller's checks fail too.
    EXPECT_TRUE(python.waitForFinished(kHangGuardMs));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

TEST(RenderUnits, StatisticsAndCsvInSecondsAndVoltsEqualNumpys)
{
    Log log;
    const QString csv = log.folder.Path("out.csv");
    // The span asks for scans 2 to 9, but the series ends within scan 5. The expected samples thus
    // run from 2 * 256 = 512 up to 1380: 868 of them, or 0.0868 s at 10 kHz.
    const RenderRun run = RunRender(QStringList{"--range-a", log.a} + kVolts +
                                    QStringList{"--span", "2-9", "--stats", "--json",
                                                "--export-csv", csv, "--csv-time", "--csv-units"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject a0 = run.Json()["statistics"].toArray()[0].toObject();
    EXPECT_EQ(a0["firstTime"].toDouble(), 512.0 / 10000);
    EXPECT_EQ(a0["duration"].toDouble(), (5 * 256 + 100 - 512) / 10000.0);
    const QJsonObject got = a0["calibrated"].toObject();
    EXPECT_EQ(got["unit"].toString(), "V");
    const QJsonObject want = Numpy(log.a, 512, 5 * 256 + 100, csv);
    for (const char* field : {"min", "max", "peakToPeak", "mean", "rms", "std"}) {
        const double w = want[field].toDouble();
        // The tolerance is relative, with a floor of 1e-12 for results near zero, since two ways
        // of summing may round differently in the last digits.
        EXPECT_NEAR(got[field].toDouble(), w, std::max(1e-9 * std::abs(w), 1e-12)) << field;
    }
    EXPECT_TRUE(want["times"].toBool()) << "time_s is each index over the rate, exactly";
    EXPECT_TRUE(want["values"].toBool()) << "each value reads back as numpy's double";

    // The text after the header text (scan line, two strips): the raw table, then the time and the
    // calibrated values with their unit.
    const RenderRun text =
        RunRender(QStringList{"--range-a", log.a} + kVolts + QStringList{"--stats"});
    ASSERT_EQ(text.exitCode, 0);
    const QList<QByteArray> fields = text.out.split('\n')[3].split('\t');
    ASSERT_EQ(fields.size(), 18) << text.out.toStdString();
    EXPECT_EQ(fields[10], "First time");
    const QList<QByteArray> row = text.out.split('\n')[4].split('\t');
    ASSERT_EQ(row.size(), 18);
    EXPECT_EQ(row[10], "0.0000 s");
    EXPECT_EQ(row[11], "0.1380 s") << "1,380 samples at 10 kHz";
    EXPECT_TRUE(row[12].endsWith(" V")) << row[12].data();
}

// A JSON document without what units add: the rates, each channel's calibration and
// each statistics object's calibrated values, first time and duration.
QJsonObject WithoutUnits(QJsonObject state)
{
    // The state is passed by value, so the caller keeps its full document. Qt's JSON arrays hand
    // out copies of their elements, which is why the loops below build new arrays and put them
    // back.
    state.remove("rates");
    QJsonArray ranges;
    for (const QJsonValue& range : state["ranges"].toArray()) {
        QJsonArray channels;
        for (const QJsonValue& channel : range.toArray()) {
            QJsonObject object = channel.toObject();
            object.remove("calibration");
            channels.append(object);
        }
        ranges.append(channels);
    }
    state["ranges"] = ranges;
    QJsonArray statistics;
    for (const QJsonValue& row : state["statistics"].toArray()) {
        QJsonObject object = row.toObject();
        for (const char* key : {"calibrated", "firstTime", "duration"})
            object.remove(key);
        statistics.append(object);
    }
    state["statistics"] = statistics;
    return state;
}

TEST(RenderUnits, UnitsOnlyAddToTheStateAndOnlyOnceSet)
{
    Log log;
    const QStringList drops = {"--range-a", log.a, "--mixed", log.m};
    const QStringList measure = {"--stats", "--json", "--scan", "3"};
    const RenderRun plain = RunRender(drops + measure);
    ASSERT_EQ(plain.exitCode, 0);
    // Searching the raw output for the quoted names finds a key at any depth. "duration" is
    // covered by the comparison below, where it is stripped from the run with units only.
    for (const char* key : {"\"rates\"", "\"calibration\"", "\"calibrated\"", "\"firstTime\""})
        EXPECT_FALSE(plain.out.contains(key)) << key;

    const RenderRun units =
        RunRender(drops + QStringList{"--calibrate", "m0:-2:100:mA", "--rate", "m:250"} + measure);
    ASSERT_EQ(units.exitCode, 0) << units.err.toStdString();
    const QJsonObject state = units.Json();
    EXPECT_EQ(WithoutUnits(state), plain.Json()) << "raw fields, header and picture unchanged";
    // One entry per range, in the order A, B, Mixed Range, with null where no rate is set.
    EXPECT_EQ(state["rates"].toArray(), (QJsonArray{QJsonValue::Null, QJsonValue::Null, 250}));
    const QJsonArray ranges = state["ranges"].toArray();
    // isNull() is false for a missing key, so this requires the key to be present with the value
    // null.
    EXPECT_TRUE(ranges[0].toArray()[1].toObject()["calibration"].isNull());
    EXPECT_EQ(ranges[2].toArray()[0].toObject()["calibration"].toObject(),
              (QJsonObject{{"gain", -2}, {"offset", 100}, {"unit", "mA"}}));
    const QJsonArray statistics = state["statistics"].toArray();
    EXPECT_TRUE(statistics[0].toObject()["calibrated"].isNull());
    EXPECT_FALSE(statistics[0].toObject().contains("firstTime")) << "range A has no rate";
    // Row 2 is m0, after a0 and a1. Its raw ramp from 0 to 255 with gain -2 and offset 100 gives
    // 100 down to -410.
    const QJsonObject m0 = statistics[2].toObject()["calibrated"].toObject();
    EXPECT_EQ(m0["min"].toDouble(), 100 - 2 * 255) << "a negative gain swaps min and max";
    EXPECT_EQ(m0["max"].toDouble(), 100);
    EXPECT_EQ(statistics[2].toObject()["duration"].toDouble(), 256 / 250.0);

    // Another series dropped onto Mixed Range starts without them; the same one keeps them.
    const RenderRun again =
        RunRender(drops + QStringList{"--rate", "m:250", "--mixed", log.m, "--json"});
    // The rate stands between two drops onto Mixed Range, so the second drop meets a range that
    // already has one.
    EXPECT_EQ(again.Json()["rates"].toArray()[2].toDouble(), 250);
    const RenderRun other =
        RunRender(drops + QStringList{"--rate", "m:250", "--mixed", log.a, "--json"});
    EXPECT_FALSE(other.Json().contains("rates"));
}

TEST(RenderUnits, FindTakesAThresholdInTheUnitAndRefusesOneThatDoesNotSuit)
{
    Log log;
    // a0 is raw (i * 7919 + (i / 256) * 13) % 65536: the first sample above 4.9 V, that is
    // above raw 64438.4, is in the scan found here.
    int firstScan = -1;
    // The search starts at scan 1 although scan 0 also has a match: sample 91 is raw 65269, about
    // 4.96 V. Sample 331, raw 65298, makes scan 1 the expected answer.
    for (int i = 256; i < 5 * 256 + 100 && firstScan < 0; ++i)
        if ((i * 7919 + (i / 256) * 13) % 65536 * 0.00015259 - 5 > 4.9)
            firstScan = i / 256;
    ASSERT_GT(firstScan, 0);
    const struct {
        QStringList args;
        int exitCode;
        // A null value differs from none: it requires "found" to be in the output as null, as for
        // 5.1 V, which lies above the highest calibrated count.
        std::optional<QJsonValue> found; // none: the run has no "found"
        QString error;
    } cases[] = {
        {kVolts + QStringList{"--find", "a0:above:4.9V"}, 0, firstScan, {}},
        {kVolts + QStringList{"--find", "a0:above:4.9"}, 0, firstScan, {}},
        {kVolts + QStringList{"--find", "a0:above:5.1V"}, 0, QJsonValue::Null, {}},
        {kVolts + QStringList{"--find", "a0:above:4.9mV"}, 1, QJsonValue::Null,
         "orvalis-render: --find: a0 is calibrated in 'V', not 'mV'"},
        {{"--find", "a0:above:4.9V"},
         1,
         QJsonValue::Null,
         "orvalis-render: --find: a0 has no calibration, so VALUE is a count from 0 to 65535"},
        {QStringList{"--rate", "b:10"},
         1,
         {},
         "orvalis-render: Range B holds no channels to give a rate"},
        {QStringList{"--calibrate", "a2:1:0"}, 1, std::nullopt,
         "orvalis-render: Range A has no channel 2"},
    };
    for (const auto& c : cases) {
        const RenderRun run = RunRender(QStringList{"--range-a", log.a, "--json"} + c.args);
        const std::string what = c.args.join(' ').toStdString();
        EXPECT_EQ(run.exitCode, c.exitCode) << what << "\n" << run.err.toStdString();
        if (c.found) {
            EXPECT_EQ(run.Json()["found"], *c.found) << what;
        }
        if (!c.error.isEmpty()) {
            // Comparing the whole list means the message must be the sole line on the error
            // output.
            EXPECT_EQ(run.ErrLines(), QStringList{c.error}) << what;
        }
    }
}

} // namespace
} // namespace orvalis::e2e
