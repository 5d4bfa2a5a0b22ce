/*
 * Checks the spectrum that orvalis-render computes, as a user gets it. The tests write series of
 * samples into a SeriesFolder, run the built tool through RunRender, and read the results back
 * from its CSV file, its JSON and, in one case, its picture. Reference values come from scipy, run
 * in a separate python3 process over the same channel file the tool read. Where a run should
 * succeed, its exit code is asserted first, so a failed run stops the test before output that may
 * not exist is read.
 */
#include "RenderRun.h"
#include "SeriesFolder.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace orvalis::e2e {
namespace {

using test::SeriesFolder;

constexpr double kPi = 3.14159265358979323846;

// A 50 Hz hum at 1 kHz with white noise (a fixed generator) around mid-scale.
int Hum(int, int i)
{
    // The state depends on i alone, so every channel and every run gets the same samples. The type
    // is unsigned because the products are meant to wrap modulo 2^32.
    std::uint32_t state = static_cast<std::uint32_t>(i) * 2654435761u;
    state ^= state >> 15;
    state *= 2246822519u;
    state ^= state >> 13;
    // The remainder 0..2000 becomes -1000..1000. It is made a double first, since an unsigned
    // subtraction would wrap below zero.
    const double noise = static_cast<double>(state % 2001) - 1000;
    return static_cast<int>(
        std::lround(32768 + 4000 * std::sin(2 * kPi * 50 * i / 1000.0) + noise));
}

// Failures are only recorded here: gtest's ASSERT_ macros need a function returning void, so the
// caller gets a list even when the file did not open.
QList<QByteArray> Lines(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    // "a\nb\n" splits into "a", "b" and "", and the empty tail is dropped below. An empty file
    // still gives one element, so last() has something to read.
    QList<QByteArray> lines = file.readAll().split('\n');
    EXPECT_EQ(lines.last(), "") << "every row ends with \\n";
    lines.removeLast();
    return lines;
}

// scipy.signal.welch of one channel's file, by the core tests' reference script.
std::vector<double> ScipyWelch(const QString& samplesPath, int segment)
{
    QFile in(samplesPath);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly));
    QProcess python;
    python.start("/usr/bin/python3", {ORVALIS_SOURCE_DIR "/tests/core/welch_reference.py"});
    EXPECT_TRUE(python.waitForStarted());
    python.write("1 " + QByteArray::number(segment) + "\n" + in.readAll());
    // Ends the script's input; a script reading to the end of its input would otherwise wait until
    // the hang guard.
    python.closeWriteChannel();
    EXPECT_TRUE(python.waitForFinished(kHangGuardMs));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    std::vector<double> psd;
    for (const QByteArray& line : python.readAllStandardOutput().split('\n'))
        if (!line.isEmpty() && !line.startsWith("rms"))
            psd.push_back(line.toDouble());
    return psd;
}

TEST(RenderSpectrum, CsvAndJsonEqualScipysWelch)
{
    SeriesFolder folder;
    // Hum ignores the channel number, so both files hold the same samples; only the first is
    // compared with scipy.
    const QString hum = folder.WriteSeries("hum", 2, 100'000, Hum);
    const QString csv = folder.Path("spectrum.csv");
    const QString png = folder.Path("spectrum.png");
    const RenderRun run = RunRender({"--range-a", hum, "--spectrum-csv", csv, "--spectrum", png,
                                     "--spectrum-width", "640", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    // No segment length is passed to the tool, so 4096 must match its default for this series,
    // which the JSON check below confirms. A segment of 4096 has 4096 / 2 + 1 = 2049 bins.
    const std::vector<double> ref = ScipyWelch(hum, 4096);
    ASSERT_EQ(ref.size(), 2049u);
    const double largest = *std::max_element(ref.begin(), ref.end());
    const QList<QByteArray> rows = Lines(csv);
    ASSERT_EQ(rows.size(), 1 + 2049);
    EXPECT_EQ(rows[0], "frequency,hum0.txt,hum1.txt");
    const QJsonObject spectrum = run.Json()["spectrum"].toObject();
    EXPECT_EQ(spectrum["segment"].toInt(), 4096);
    EXPECT_TRUE(spectrum["rate"].isNull());
    const QJsonArray channels = spectrum["channels"].toArray();
    ASSERT_EQ(channels.size(), 2);
    const QJsonArray psd = channels[0]["psd"].toArray();
    const QJsonArray frequencies = spectrum["frequencies"].toArray();
    for (std::size_t k = 0; k < ref.size(); ++k) {
        // Row 0 is the header, so bin k stands on row k + 1.
        const QList<QByteArray> fields = rows[static_cast<qsizetype>(k) + 1].split(',');
        ASSERT_EQ(fields.size(), 3);
        // Exact equality works because k / 4096, a division by a power of two, has no rounding
        // error in a double.
        EXPECT_EQ(fields[0].toDouble(), static_cast<double>(k) / 4096);
        const double got = fields[1].toDouble();
        // Both written as the shortest text of the same double.
        EXPECT_EQ(got, psd[static_cast<qsizetype>(k)].toDouble()) << k;
        EXPECT_EQ(fields[0].toDouble(), frequencies[static_cast<qsizetype>(k)].toDouble()) << k;
        // The tolerance is relative, so bins under a millionth of the largest are left out: there
        // rounding error may outweigh the value.
        if (ref[k] > 1e-6 * largest) {
            EXPECT_NEAR(got, ref[k], 1e-6 * ref[k]) << "bin " << k;
        }
    }
    const QJsonObject a0 = channels[0].toObject();
    EXPECT_EQ(a0["samples"].toInt(), 100'000);
    // Segments overlap by half: 95,904 / 2048 gives 46 whole steps, plus the first segment makes
    // 47. The last 1,696 samples fill no segment.
    EXPECT_EQ(a0["segments"].toInt(), (100'000 - 4096) / 2048 + 1);
    // 50 Hz at 1 kHz is 0.05 cycles per sample, or bin 204.8. The peak can only stand on a whole
    // bin, hence the tolerance of one bin.
    EXPECT_NEAR(a0["peakFrequency"].toDouble(), 0.05, 1.0 / 4096);
    // The hum's and the noise's power: 4000^2 / 2 + 2001^2 / 12.
    EXPECT_NEAR(a0["rms"].toDouble(), std::sqrt(8e6 + 2001.0 * 2001 / 12), 30);

    const QImage picture(png);
    EXPECT_EQ(picture.size(), QSize(640, 400));
}

TEST(RenderSpectrum, ConstantAndShortChannelsGiveOnlyFiniteNumbers)
{
    SeriesFolder folder;
    const QString zero = folder.WriteSeries("z", 1, 3000, [](int, int) { return 0; });
    const QString full = folder.WriteSeries("f", 1, 3000, [](int, int) { return 65535; });
    // One sample fewer than 64, the smallest segment the tool accepts.
    const QString shortest = folder.WriteSeries("s", 1, 63, Hum);
    const QString csv = folder.Path("s.csv");
    const RenderRun run = RunRender({"--range-a", zero, "--range-b", full, "--mixed", shortest,
                                     "--spectrum-csv", csv, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // The search covers the raw text, names included, so no key or file name in the output may
    // contain "nan" or "inf".
    for (const char* bad : {"nan", "NaN", "inf", "Infinity"})
        EXPECT_FALSE(run.out.contains(bad)) << bad;
    const QJsonObject spectrum = run.Json()["spectrum"].toObject();
    // The shortest channel that holds a segment sets the default: 3,000 samples give 2,048.
    EXPECT_EQ(spectrum["segment"].toInt(), 2048);
    const QJsonArray channels = spectrum["channels"].toArray();
    ASSERT_EQ(channels.size(), 3);
    for (int c = 0; c < 2; ++c) {
        const QJsonObject channel = channels[c].toObject();
        const QJsonArray psd = channel["psd"].toArray();
        ASSERT_EQ(psd.size(), 1025);
        for (const QJsonValue& p : psd)
            EXPECT_EQ(p.toDouble(-1), 0.0);
        EXPECT_TRUE(channel["peakFrequency"].isNull());
        EXPECT_EQ(channel["peakLevel"].toDouble(-1), 0.0);
        // A constant 65535 gives 0 just as a constant 0 does: the rms leaves out the constant
        // level.
        EXPECT_EQ(channel["rms"].toDouble(-1), 0.0);
    }
    const QJsonObject m0 = channels[2].toObject();
    EXPECT_EQ(m0["samples"].toInt(), 63);
    EXPECT_EQ(m0["segments"].toInt(), 0);
    // Null, not zero: no segment fitted, so nothing was measured. In the CSV this is the empty
    // last field.
    EXPECT_TRUE(m0["psd"].isNull());
    EXPECT_TRUE(m0["rms"].isNull());

    const QList<QByteArray> rows = Lines(csv);
    ASSERT_EQ(rows.size(), 1 + 1025);
    EXPECT_EQ(rows[0], "frequency,z0.txt,f0.txt,s0.txt");
    EXPECT_EQ(rows[1], "0,0,0,");
    // The last bin is 1024 / 2048, half a cycle per sample.
    EXPECT_EQ(rows[1025], "0.5,0,0,");
}

// With the range's rate the axis is in hertz: the hum's peak stands at 50 Hz. Ranges of
// different rates share no axis: cycles per sample then.
TEST(RenderSpectrum, TheRangesRateGivesHertz)
{
    SeriesFolder folder;
    const QString hum = folder.WriteSeries("h", 1, 20000, Hum);
    const QString other = folder.WriteSeries("o", 1, 20000, Hum);
    const QString csv = folder.Path("hz.csv");
    const RenderRun run =
        RunRender({"--range-a", hum, "--rate", "a:1000", "--spectrum-csv", csv, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject spectrum = run.Json()["spectrum"].toObject();
    EXPECT_EQ(spectrum["rate"].toDouble(), 1000.0);
    const QJsonObject h0 = spectrum["channels"].toArray()[0].toObject();
    // A bin is 1000 / 4096, about 0.244 Hz, wide; the one nearest to 50 Hz is bin 205, at 50.05
    // Hz.
    EXPECT_NEAR(h0["peakFrequency"].toDouble(), 50.0, 1000.0 / 4096);
    EXPECT_TRUE(Lines(csv)[0].startsWith("frequency_hz,"));

    // This run writes to the same CSV path, so the first run's header has to be read before it.
    const RenderRun mixed = RunRender({"--range-a", hum, "--rate", "a:1000", "--range-b", other,
                                       "--rate", "b:2000", "--spectrum-csv", csv, "--json"});
    ASSERT_EQ(mixed.exitCode, 0) << mixed.err.toStdString();
    EXPECT_TRUE(mixed.Json()["spectrum"].toObject()["rate"].isNull());
    EXPECT_TRUE(Lines(csv)[0].startsWith("frequency,"));
}

TEST(RenderSpectrum, SpanSegmentAndErrors)
{
    SeriesFolder folder;
    const QString hum = folder.WriteSeries("hum", 1, 20 * 256, Hum);
    // Both ends of the span count: scans 4 to 11 are 8 scans of 256 samples.
    const RenderRun span =
        RunRender({"--range-a", hum, "--span", "4-11", "--spectrum-segment", "256", "--json"});
    ASSERT_EQ(span.exitCode, 0) << span.err.toStdString();
    const QJsonObject spectrum = span.Json()["spectrum"].toObject();
    EXPECT_EQ(spectrum["segment"].toInt(), 256);
    const QJsonObject a0 = spectrum["channels"].toArray()[0].toObject();
    EXPECT_EQ(a0["samples"].toInt(), 8 * 256);
    // (2048 - 256) / 128 + 1 = 15 half-overlapping segments.
    EXPECT_EQ(a0["segments"].toInt(), 15);
    EXPECT_EQ(a0["psd"].toArray().size(), 129);

    // 1000 lies within the allowed range but is no power of two. Bad arguments exit with 2, a
    // failed write further down with 1.
    const RenderRun bad = RunRender({"--range-a", hum, "--spectrum-segment", "1000"});
    EXPECT_EQ(bad.exitCode, 2);
    ASSERT_FALSE(bad.ErrLines().isEmpty());
    EXPECT_EQ(bad.ErrLines()[0], "orvalis-render: --spectrum-segment needs a power of two from 64 "
                                 "to 65536, not '1000'");

    // The folder "missing" is never created, so the file cannot be opened.
    const QString unwritable = folder.Path("missing/s.csv");
    const RenderRun failed = RunRender({"--range-a", hum, "--spectrum-csv", unwritable, "--json"});
    EXPECT_EQ(failed.exitCode, 1);
    ASSERT_EQ(failed.ErrLines().size(), 1);
    EXPECT_TRUE(
        failed.ErrLines()[0].startsWith("orvalis-render: Cannot write " + unwritable + ": "))
        << failed.err.toStdString();
    // The spectrum itself was made: the JSON has it.
    EXPECT_EQ(failed.Json()["spectrum"].toObject()["channels"].toArray().size(), 1);
}

} // namespace
} // namespace orvalis::e2e
