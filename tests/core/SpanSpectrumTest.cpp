/*
 * Checks the power density of a span of scans against scipy's Welch estimate, against known
 * properties of synthetic signals and at the limits of its input. SpectrumOf handles one channel,
 * SpanSpectrum the channels of a store, SpectrumRun the same work in steps, and SpectrumTable
 * turns the result into text. Signals come from a fixed generator, so a run can be repeated
 * exactly. Comparing with scipy needs Python on the machine, as the reference is computed by a
 * script while the test runs.
 */
#include "SpanSpectrum.h"

#include "FailedLoads.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::Channel;
using test::TempDir;

// A 16-bit log: a slow sine, a hum and white noise (a fixed generator), clamped.
std::vector<std::uint16_t> Signal(std::size_t n, double fs, double hum, double humLevel,
                                  double noise, double slow = 2000)
{
    std::vector<std::uint16_t> v(n);
    std::uint64_t state = 12345;
    for (std::size_t i = 0; i < n; ++i) {
        // The product wraps modulo 2^64, which unsigned arithmetic defines, so the noise is the
        // same on each platform.
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the top 53 bits, as many as a double holds exactly, and divides by 2^53. The
        // result lies from -0.5 up to but not including 0.5, so the noise argument is the full
        // width of the noise, not its amplitude.
        const double uniform = static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5;
        const double t = static_cast<double>(i) / fs;
        const double x = 32768 + humLevel * std::sin(2 * std::numbers::pi * hum * t) +
                         slow * std::sin(2 * std::numbers::pi * 0.3 * t) + noise * uniform;
        // Rounded and clamped before the cast, since a value outside 16 bits would wrap: with
        // noise of 120000 the signal reaches far beyond both ends and is clipped there.
        v[i] = static_cast<std::uint16_t>(std::clamp(std::lround(x), 0L, 65535L));
    }
    return v;
}

struct Reference {
    std::vector<double> psd;
    double rms = 0;
};

// scipy.signal.welch over the same samples, by the script beside this test.
Reference Welch(const std::vector<std::uint16_t>& samples, double fs, std::size_t segment)
{
    // The folder must outlive the command that reads from it, so it is held until the function
    // returns.
    TempDir dir;
    std::ostringstream text;
    // 17 significant digits carry a double through text unchanged, so the script works with
    // exactly the same rate.
    text.precision(17);
    text << fs << ' ' << segment << '\n';
    for (const std::uint16_t v : samples)
        text << v << '\n';
    const std::string input = dir.Write("samples.txt", text.str());
    const std::string command =
        "/usr/bin/python3 '" ORVALIS_TEST_SOURCE_DIR "/welch_reference.py' < '" + input + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        throw std::runtime_error("cannot run " + command);
    std::string out;
    char buffer[65536];
    std::size_t got;
    // The output is read to its end before pclose, which waits for the script; closing earlier
    // could break the pipe under a script still writing. Its exit status is known only then, so a
    // failed script throws instead of giving a short reference.
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, got);
    if (pclose(pipe) != 0)
        throw std::runtime_error("scipy failed: " + command);
    Reference ref;
    // The word rms announces that the next number is the RMS; the other words are the density, bin
    // by bin in order.
    std::istringstream lines(out);
    std::string word;
    while (lines >> word) {
        if (word == "rms")
            lines >> ref.rms;
        else
            ref.psd.push_back(std::stod(word));
    }
    return ref;
}

// Every bin within 1e-9 of the largest, and within 1e-7 relative where a bin is above
// 1e-9 of the largest (the FFTs' rounding differs, nothing else may).
void ExpectSameDensity(const std::vector<double>& psd, const std::vector<double>& ref)
{
    // Stops here on a mismatch, as the loop indexes both lists by the reference's length. The
    // reference must hold at least one bin for the largest to exist.
    ASSERT_EQ(psd.size(), ref.size());
    const double largest = *std::max_element(ref.begin(), ref.end());
    for (std::size_t k = 0; k < ref.size(); ++k) {
        if (ref[k] > 1e-9 * largest)
            EXPECT_NEAR(psd[k], ref[k], 1e-7 * ref[k]) << "bin " << k;
        else
            EXPECT_NEAR(psd[k], ref[k], 1e-9 * largest) << "bin " << k;
    }
}

struct WelchCase {
    const char* name;
    std::size_t samples;
    double fs;
    std::size_t segment;
    ScanSpan span;
    double noise;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the bytes of the
// struct.
void PrintTo(const WelchCase& c, std::ostream* os)
{
    *os << c.name;
}

class SpanSpectrumWelch : public ::testing::TestWithParam<WelchCase> {};

TEST_P(SpanSpectrumWelch, EqualsScipyOverTheSpansSamples)
{
    const WelchCase& c = GetParam();
    const std::vector<std::uint16_t> all = Signal(c.samples, c.fs, 50, 3000, c.noise);
    const TGraphData channel = Channel("c0.txt", all);
    // The last scan belongs to the span, hence the + 1: scans 3 to 700 are samples 768 up to
    // 179456. A whole span is tested first and runs to the channel's last sample, and the end is
    // cut to the samples there are.
    const std::size_t begin = c.span.first * kScanLength;
    const std::size_t end =
        c.span.Whole() ? all.size() : std::min(all.size(), (c.span.last + 1) * kScanLength);
    const std::vector<std::uint16_t> inSpan(all.begin() + static_cast<std::ptrdiff_t>(begin),
                                            all.begin() + static_cast<std::ptrdiff_t>(end));
    const Reference ref = Welch(inSpan, c.fs, c.segment);

    // The number of threads may change the order of the work but not the result, so the same
    // tolerances hold for all three values.
    for (const unsigned threads : {1u, 3u, 0u}) {
        SCOPED_TRACE(threads);
        const ChannelSpectrum s = SpectrumOf(channel, c.span, {c.segment, c.fs, threads});
        EXPECT_EQ(s.firstSample, begin);
        EXPECT_EQ(s.samples, inSpan.size());
        // Segments overlap by half, and only full ones count. For 100003 samples and a length of
        // 4096 this is 95907 / 2048 + 1 = 47 segments, which end at sample 98304 and leave the
        // last 1699 out.
        EXPECT_EQ(s.segments, (inSpan.size() - c.segment) / (c.segment / 2) + 1);
        ExpectSameDensity(s.psd, ref.psd);
        EXPECT_NEAR(s.rms, ref.rms, 1e-9 * ref.rms);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpanSpectrumWelch,
                         ::testing::Values(
                             // The default length; a last part shorter than the hop is left out.
                             WelchCase{"HumAt1kHz", 100'003, 1000, 4096, {}, 800},
                             WelchCase{"ShortestSegment", 10'000, 1, 64, {}, 800},
                             // Values over the whole 16-bit range, in the longest segment.
                             WelchCase{"LongestSegmentFullRange", 200'000, 1, 65536, {}, 120'000},
                             // A span that starts and ends inside the log.
                             WelchCase{"InnerSpan", 300'000, 44100, 1024, {3, 700}, 800}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SpanSpectrum, HumPeakAndNoiseRms)
{
    // 50 Hz at 1 kHz with white noise: the peak is the hum's bin, the RMS the standard
    // deviation of the samples (Parseval), the noise floor the noise's density.
    const double fs = 1000;
    // The slow sine is switched off, as it would put a second strong line close to bin 0.
    const std::vector<std::uint16_t> v = Signal(400'000, fs, 50, 3000, 800, 0);
    const ChannelSpectrum s = SpectrumOf(Channel("c0.txt", v), {}, {4096, fs, 0});
    ASSERT_TRUE(s.peakFrequency);
    // A bin is 1000 / 4096 = 0.244 Hz wide, so 50 Hz falls between bins 204 and 205, and the peak
    // can only be expected to within one bin.
    EXPECT_NEAR(*s.peakFrequency, 50, fs / 4096);
    // Bin 0 is left out of the search for the peak, because it stands for the level and not for an
    // oscillation.
    EXPECT_EQ(s.peakLevel, *std::max_element(s.psd.begin() + 1, s.psd.end()));

    double mean = 0;
    for (const std::uint16_t x : v)
        mean += x;
    mean /= static_cast<double>(v.size());
    double variance = 0;
    for (const std::uint16_t x : v)
        variance += (x - mean) * (x - mean);
    const double std = std::sqrt(variance / static_cast<double>(v.size()));
    EXPECT_NEAR(s.rms, std, 0.01 * std);

    // Uniform noise of width 800 has variance 800^2/12, spread over fs/2.
    const double floor = 800.0 * 800.0 / 12 / (fs / 2);
    // Takes the bins from 1000, or 244 Hz, which is far from the hum. The last bin, at half the
    // rate, is dropped because a one-sided density does not double it. The expected floor is 53333
    // / 500 = 106.7, and it is compared with the median because single bins scatter.
    std::vector<double> high(s.psd.begin() + 1000, s.psd.end() - 1);
    std::nth_element(high.begin(), high.begin() + high.size() / 2, high.end());
    EXPECT_NEAR(high[high.size() / 2], floor, 0.1 * floor);
}

TEST(SpanSpectrum, ConstantChannelsHaveADensityOfZero)
{
    // Compared with exactly 0, not with a tolerance: a mean that was removed with a rounding error
    // would leave a tiny density and with it a false peak. Both ends of the 16-bit range are
    // covered.
    for (const std::uint16_t value :
         {std::uint16_t{0}, std::uint16_t{12345}, std::uint16_t{65535}}) {
        SCOPED_TRACE(value);
        const ChannelSpectrum s = SpectrumOf(
            Channel("c0.txt", std::vector<std::uint16_t>(5000, value)), {}, {256, {}, 0});
        ASSERT_EQ(s.psd.size(), 129u);
        for (const double p : s.psd)
            EXPECT_EQ(p, 0.0);
        EXPECT_FALSE(s.peakFrequency);
        EXPECT_EQ(s.peakLevel, 0.0);
        EXPECT_EQ(s.rms, 0.0);
    }
}

TEST(SpanSpectrum, ChannelsShorterThanASegmentHaveNoDensity)
{
    // 10000, 63 and 1000 samples: one channel long enough for the largest default, one just too
    // short for any segment, and one between them.
    ChannelStore store;
    store.GraphData[0].push_back(Channel("a0.txt", Signal(10'000, 1, 0.1, 100, 50)));
    store.GraphData[0].push_back(Channel("a1.txt", Signal(63, 1, 0.1, 100, 50)));
    store.GraphData[1].push_back(Channel("b0.txt", Signal(1000, 1, 0.1, 100, 50)));

    // The shortest channel that holds 64 samples sets the default: 1,000 gives 512.
    EXPECT_EQ(DefaultSpectrumSegment(store, {}), 512u);
    // A span past the end of all but a0: the default is a0's.
    EXPECT_EQ(DefaultSpectrumSegment(store, {10, 30}), 4096u);
    // Scan 3: a0 holds 256 samples of it, b0 232.
    EXPECT_EQ(DefaultSpectrumSegment(store, {3, 3}), 128u);
    // With no channel to go by, the default is the largest it gives, 4096.
    EXPECT_EQ(DefaultSpectrumSegment(ChannelStore{}, {}), 4096u);
    // Of the picked channels only: without b0, a0 sets it.
    EXPECT_EQ(DefaultSpectrumSegment(store, {}, {true, true, false}), 4096u);
    // The flags follow the channels in store order across the ranges, here a0, a1 and b0, and not
    // the ranges themselves.
    EXPECT_EQ(DefaultSpectrumSegment(store, {}, {false, false, true}), 512u);

    // A channel too short for a segment keeps its row with an empty density, so rows still match
    // the channels by position. b0 gets (1000 - 512) / 256 + 1 = 2 segments.
    const SpanSpectrumResult r = SpanSpectrum(store, {}, {512, {}, 0});
    ASSERT_EQ(r.rows.size(), 3u);
    EXPECT_EQ(r.rows[0].fileName, "a0.txt");
    EXPECT_EQ(r.rows[0].spectrum.psd.size(), 257u);
    EXPECT_EQ(r.rows[1].spectrum.samples, 63u);
    EXPECT_TRUE(r.rows[1].spectrum.psd.empty());
    EXPECT_EQ(r.rows[1].spectrum.segments, 0u);
    EXPECT_EQ(r.rows[2].spectrum.segments, 2u);
    EXPECT_EQ(r.frequencies.size(), 257u);
    // Without a rate, frequencies are in cycles per sample, so the last bin is 0.5.
    EXPECT_EQ(r.frequencies[256], 0.5);

    // A span holding no sample of any channel.
    const SpanSpectrumResult none = SpanSpectrum(store, {1000, 2000}, {64, {}, 0});
    for (const SpectrumRow& row : none.rows) {
        EXPECT_EQ(row.spectrum.samples, 0u);
        EXPECT_TRUE(row.spectrum.psd.empty());
    }
}

TEST(SpanSpectrum, SegmentLengthsAndRates)
{
    struct Length {
        std::size_t length;
        bool valid;
    };
    // Valid lengths are powers of two from 64 to 65536. 96 lies inside the limits but is no power
    // of two, and 131072 is a power of two beyond them.
    for (const Length c : {Length{0, false}, Length{1, false}, Length{32, false}, Length{63, false},
                           Length{64, true}, Length{96, false}, Length{4096, true},
                           Length{4097, false}, Length{65536, true}, Length{131072, false}}) {
        SCOPED_TRACE(c.length);
        EXPECT_EQ(ValidSpectrumSegment(c.length), c.valid);
        const TGraphData channel = Channel("c0.txt", Signal(1000, 1, 0.1, 100, 50));
        if (!c.valid) {
            EXPECT_THROW(SpectrumOf(channel, {}, {c.length, {}, 0}), std::invalid_argument);
        }
    }
    const TGraphData channel = Channel("c0.txt", Signal(1000, 1, 0.1, 100, 50));
    // NaN needs its own row because it compares false with everything, so a test for a rate of 0
    // or less would let it through.
    for (const double rate : {0.0, -1.0, std::nan(""), HUGE_VAL})
        EXPECT_THROW(SpectrumOf(channel, {}, {64, rate, 0}), std::invalid_argument) << rate;

    struct Default {
        std::size_t samples;
        std::size_t segment;
    };
    // The default is the largest power of two that fits, held between 64 and 4096: 127 gives 64
    // and 4095 gives 2048. Below 64 samples it still gives 64, although no segment of that length
    // fits.
    for (const Default c :
         {Default{0, 64}, Default{63, 64}, Default{64, 64}, Default{127, 64}, Default{128, 128},
          Default{4095, 2048}, Default{4096, 4096}, Default{1'000'000, 4096}})
        EXPECT_EQ(DefaultSpectrumSegment(c.samples), c.segment) << c.samples;
}

class SpanSpectrumFailedLoad : public ::testing::TestWithParam<test::FailedLoad> {};

// Only the samples the file gave are the channel's: never the zeros after a bad line.
TEST_P(SpanSpectrumFailedLoad, ReadsOnlyTheSamplesRead)
{
    TempDir dir;
    const test::FailedStore failed = test::LoadFailed(dir, GetParam());
    const TGraphList& a = failed.store.GraphData[0];
    ASSERT_FALSE(a.empty());
    const ChannelSpectrum got = SpectrumOf(a.back(), {}, {64, {}, 0});
    EXPECT_EQ(got.samples, failed.read.size());
    // Some loads stop before a single segment is full, and then no density is the right answer.
    if (failed.read.size() < 64) {
        EXPECT_TRUE(got.psd.empty());
        return;
    }
    // The reference channel is made of the samples read and nothing else. Equality is exact, since
    // the same numbers go through the same calculation.
    const ChannelSpectrum want = SpectrumOf(Channel("f0.txt", failed.read), {}, {64, {}, 0});
    EXPECT_EQ(got.psd, want.psd);
}

INSTANTIATE_TEST_SUITE_P(Loads, SpanSpectrumFailedLoad, ::testing::ValuesIn(test::kFailedLoads),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(SpanSpectrum, PulseReportsAndCancels)
{
    ChannelStore store;
    // At a hop of 32 samples this makes 15624 segments a channel, enough work for the pulse to be
    // called before the end.
    for (int c = 0; c < 3; ++c)
        store.GraphData[0].push_back(Channel("a.txt", Signal(500'000, 1, 0.1, 100, 50)));
    std::vector<double> shares;
    SpanSpectrum(store, {}, {64, {}, 1}, [&](double share) {
        shares.push_back(share);
        return false;
    });
    ASSERT_FALSE(shares.empty());
    // The shares must not fall, and they stay strictly between 0 and 1: the pulse is not called
    // before any work is done or to announce the end.
    EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end()));
    EXPECT_GT(shares.front(), 0.0);
    EXPECT_LT(shares.back(), 1.0);

    for (const unsigned threads : {1u, 2u}) {
        int calls = 0;
        // The pulse returns true, which cancels, on its first call only. A second call would
        // return false and raise the count to 2, so work that went on after the cancel would be
        // noticed below.
        EXPECT_THROW(
            SpanSpectrum(store, {}, {64, {}, threads}, [&](double) { return ++calls == 1; }),
            ESpectrumCancelled);
        EXPECT_EQ(calls, 1) << "no call after the one that cancelled";
    }
    // An exception from the pulse reaches the caller, and the threads stop.
    EXPECT_THROW(SpanSpectrum(store, {}, {64, {}, 2},
                              [](double) -> bool { throw std::runtime_error("pulse"); }),
                 std::runtime_error);
}

// The window's way: a step at a time, the store free to change between steps as long as
// the span's samples stay.
TEST(SpanSpectrum, StepsGiveTheWholeRunsResult)
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("a0.txt", Signal(40'000, 1, 0.05, 900, 300)));
    store.GraphData[0].push_back(Channel("a1.txt", Signal(50, 1, 0.05, 900, 300)));
    store.GraphData[2].push_back(Channel("m0.txt", Signal(30'000, 1, 0.2, 400, 900)));
    // The run in one go, kept as the reference for the stepped one.
    const SpanSpectrumResult whole = SpanSpectrum(store, {}, {512, {}, 3});

    SpectrumRun run(store, {}, {512, {}, 3}, {true, true, true});
    // (40000 - 512) / 256 + 1 = 155 for a0 and 116 for m0; a1, with 50 samples, adds none.
    EXPECT_EQ(run.Segments(), 155u + 116u);
    std::size_t steps = 0;
    // Step takes the number of segments to do and returns true once nothing is left. With 271
    // segments at 7 a step, 38 steps return false and the 39th does the last 5.
    while (!run.Step(7)) {
        ++steps;
        // A channel's array moved (as growing it moves it): the run looks it up anew.
        TGraphData moved = store.GraphData[2][0];
        // A copy has storage of its own, so moving it back puts the same samples at another
        // address. A run that had kept a pointer from its start would now read freed memory.
        store.GraphData[2][0] = std::move(moved);
    }
    EXPECT_EQ(steps, (155u + 116u) / 7);
    EXPECT_EQ(run.Share(), 1.0);
    const SpanSpectrumResult& stepped = run.Result();
    ASSERT_EQ(stepped.rows.size(), 3u);
    for (std::size_t r = 0; r < 3; ++r) {
        const std::vector<double>& a = stepped.rows[r].spectrum.psd;
        const std::vector<double>& b = whole.rows[r].spectrum.psd;
        ASSERT_EQ(a.size(), b.size()) << r;
        for (std::size_t k = 0; k < a.size(); ++k)
            EXPECT_NEAR(a[k], b[k], 1e-12 * b[k]) << r << " bin " << k;
    }

    // Only the channels picked, in store order.
    SpectrumRun picked(store, {}, {512, {}, 0}, {false, false, true});
    while (!picked.Step(1000)) {
    }
    ASSERT_EQ(picked.Result().rows.size(), 1u);
    EXPECT_EQ(picked.Result().rows[0].fileName, "m0.txt");
    EXPECT_EQ(picked.Result().rows[0].range, 2);

    // Samples gone from under a run: it says so rather than read them.
    SpectrumRun gone(store, {}, {512, {}, 2});
    gone.Step(3);
    // Only the count of samples read shrinks here, while the array keeps its size, so the run has
    // to check that count before it goes on.
    store.GraphData[0][0].SamplesRead = 1000;
    EXPECT_THROW(gone.Step(1000), std::runtime_error);
    // Now the channel itself is gone, and a further step must throw as well instead of indexing an
    // empty list.
    store.GraphData[0].clear();
    EXPECT_THROW(gone.Step(1000), std::runtime_error);
}

TEST(SpanSpectrum, TableHasNoNanNorInfinity)
{
    ChannelStore store;
    // The three channels are a constant one whose density is 0, an ordinary one, and one too short
    // to have a density. The comma in the first name tests the quoting.
    store.GraphData[0].push_back(Channel("a,0.txt", std::vector<std::uint16_t>(300, 65535)));
    store.GraphData[1].push_back(Channel("b0.txt", Signal(300, 1, 0.1, 100, 50)));
    store.GraphData[2].push_back(Channel("m0.txt", Signal(10, 1, 0.1, 100, 50)));
    const SpanSpectrumResult r = SpanSpectrum(store, {}, {64, {}, 0});
    // The names are passed apart from the result and must be in the order of its rows, since they
    // become the column headings.
    const std::string csv = SpectrumTable(r, {"a,0.txt", "b0.txt", "m0.txt"}, ',');
    std::istringstream lines(csv);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line, "frequency,\"a,0.txt\",b0.txt,m0.txt");
    std::getline(lines, line);
    EXPECT_EQ(line.substr(0, 4), "0,0,");
    EXPECT_EQ(line.back(), ','); // m0 has no density: an empty field
    // Starts at 1 because the row for frequency 0 has already been read; 64 / 2 + 1 = 33 rows are
    // expected.
    std::size_t rows = 1;
    while (std::getline(lines, line))
        ++rows;
    EXPECT_EQ(rows, 33u);
    // e+308 is looked for because the largest doubles end that way, so a number put in place of
    // infinity would be caught too.
    for (const char* bad : {"nan", "inf", "e+308"})
        EXPECT_EQ(csv.find(bad), std::string::npos) << bad;

    // With a rate the heading names the unit and the frequencies are in hertz. The comma needs no
    // quotes here, because the tab is the separator.
    SpanSpectrumResult hz = SpanSpectrum(store, {}, {64, 8000.0, 0});
    const std::string tsv = SpectrumTable(hz, {"a,0.txt", "b0.txt", "m0.txt"}, '\t');
    EXPECT_EQ(tsv.substr(0, tsv.find('\n')), "frequency_hz\ta,0.txt\tb0.txt\tm0.txt");
    EXPECT_NE(tsv.find("\n125\t0\t"), std::string::npos); // bin 1: 8000 / 64
}

} // namespace
} // namespace orvalis
