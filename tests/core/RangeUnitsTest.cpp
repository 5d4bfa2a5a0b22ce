/*
 * Checks the rate and the calibrations a range can carry: which are refused, what the store holds
 * after setting, replacing or loading, and how times and values are written out. The calls work on
 * a ChannelStore, where GraphData says which channels a range has and Units, under the same range
 * index, holds the rate, the calibrations, the file's own rate and the series. RateProblem and
 * CalibrationProblem judge a value by itself, while the calls that write to the store throw
 * EUnitsError. After a refusal the tests read the store again, since an error must leave it as it
 * was.
 */
#include "RangeUnits.h"
#include "ChannelLoader.h"
#include "RecordingHost.h"
#include "TempDir.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace orvalis {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

TEST(RangeUnitsTest, RatesAreFiniteAboveZeroAndKeepEveryTimeANumber)
{
    const struct {
        double hz;
        bool valid;
    } cases[] = {
        {10000, true},   {44100.5, true}, {1e-9, true}, // a log longer than 10^9 s is fine
        {0, false},      {-1, false},     {kInfinity, false}, {std::nan(""), false},
        {1e-300, false}, // 2^64 samples would pass double's range
    };
    // The result tests true when the rate is refused, hence the negation. 2^64 samples are about
    // 1.8e19: at 1e-9 Hz they last 1.8e28 s, which a double holds, at 1e-300 Hz 1.8e319 s, past
    // its limit of about 1.8e308.
    for (const auto& c : cases)
        EXPECT_EQ(!RateProblem(c.hz), c.valid) << c.hz;
}

TEST(RangeUnitsTest, CalibrationsThatCannotBeShownAreRefused)
{
    // The unit's limit counts characters, not bytes: eight times °C is 16 characters in 24 bytes
    // and passes, 17 ASCII letters do not.
    const struct {
        const char* name;
        Calibration calibration;
        bool valid;
    } cases[] = {
        {"volts", {0.00015259, -5, "V"}, true},
        {"negative gain", {-2, 0, "mA"}, true},
        {"no unit", {1, 0, ""}, true},
        {"16 characters, two bytes each", {1, 0, std::string(16, ' ').replace(0, 2, "°")}, true},
        {"16 characters of UTF-8", {1, 0, "°C°C°C°C°C°C°C°C"}, true},
        {"17 characters", {1, 0, "abcdefghijklmnopq"}, false},
        {"a tab would split the table", {1, 0, "V\tx"}, false},
        {"gain 0", {0, 1, ""}, false},
        {"gain not finite", {kInfinity, 0, ""}, false},
        {"gain not a number", {std::nan(""), 0, ""}, false},
        {"offset not finite", {1, -kInfinity, ""}, false},
        {"gain 1e308: values past double's range", {1e308, 0, ""}, false},
        {"offset near the edge, values past it", {1e303, 1.75e308, ""}, false},
        // Both ends are numbers, their difference (peak-to-peak) is not.
        {"span past double's range", {2.5e304, -1.5e308, ""}, false},
        {"values near the edge", {2e303, -6e307, ""}, true},
    };
    // Finite fields are not enough, as the value of the highest sample, 65535, must be finite too.
    // Gain 1e303 with offset 1.75e308 gives 6.6e307 + 1.75e308, about 2.4e308, and is refused;
    // gain 2e303 with offset -6e307 tops out near 7.1e307 and passes.
    for (const auto& c : cases)
        EXPECT_EQ(!CalibrationProblem(c.calibration), c.valid) << c.name;
}

TEST(RangeUnitsTest, SetOnlyOnWhatARangeHoldsAndNothingOfARefusedOne)
{
    ChannelStore store;
    EXPECT_THROW(SetRangeRate(store, 0, 1000), EUnitsError) << "nothing to give a rate";
    EXPECT_THROW(SetChannelCalibration(store, 1, std::nullopt, {2, 0, "V"}), EUnitsError);
    store.GraphData[1].resize(3);
    // The range now has channels 0 to 2, so 3 is the first index refused.
    EXPECT_THROW(SetChannelCalibration(store, 1, 3, {2, 0, "V"}), EUnitsError);
    EXPECT_THROW(SetRangeRate(store, 1, 0), EUnitsError);
    EXPECT_THROW(SetChannelCalibration(store, 1, 0, {0, 0, "V"}), EUnitsError);
    EXPECT_FALSE(store.Units[1].rate);
    EXPECT_FALSE(store.Units[1].AnyCalibration());

    SetChannelCalibration(store, 1, std::nullopt, {2, 1, "V"});
    // The nullopt before addressed the whole range; this call replaces channel 2's calibration
    // alone, so channel 1 still reads gain 2. Channel 3 reads null even after the range-wide call,
    // because the range has no such channel.
    SetChannelCalibration(store, 1, 2, {-1, 0, "mA"});
    SetRangeRate(store, 1, 500);
    ASSERT_NE(store.Units[1].CalibrationOf(0), nullptr);
    EXPECT_EQ(store.Units[1].CalibrationOf(1)->gain, 2);
    EXPECT_EQ(store.Units[1].CalibrationOf(2)->unit, "mA");
    EXPECT_EQ(store.Units[1].CalibrationOf(3), nullptr);
    EXPECT_EQ(store.Units[1].RateInUse(), 500);
    EXPECT_FALSE(store.Units[0].rate);

    store.Units[1].fileRate = 44100;
    EXPECT_EQ(store.Units[1].RateInUse(), 500) << "the one set wins over the file's";
    store.Units[1].rate.reset();
    EXPECT_EQ(store.Units[1].RateInUse(), 44100);
}

TEST(RangeUnitsTest, UnitsStayWithTheirSeriesAcrossLoads)
{
    test::TempDir dir;
    // Loading run0.txt also brings in run1.txt as channel 1, which setUnits needs for its
    // calibration.
    const std::string first = dir.WriteSamples("run0.txt", {1, 2, 3});
    dir.WriteSamples("run1.txt", {4, 5, 6});
    const std::string firstAgain = dir.Path("run1.txt");
    const std::string other = dir.WriteSamples("other0.txt", {7});
    const std::string noChannel0 = dir.WriteSamples("lone3.txt", {8});
    ChannelStore store;
    test::RecordingHost host;
    ChannelLoader loader;
    const auto setUnits = [&] {
        SetRangeRate(store, 0, 1000);
        SetChannelCalibration(store, 0, 1, {2, 0, "V"});
    };
    const auto kept = [&] {
        return store.Units[0].rate == 1000 && store.Units[0].CalibrationOf(1) != nullptr;
    };

    loader.Load(store, host, 0, {first});
    setUnits();
    loader.Load(store, host, 0, {first});
    EXPECT_TRUE(kept()) << "a reload keeps them";
    loader.Load(store, host, 0, {firstAgain});
    EXPECT_TRUE(kept()) << "another file of the same series";
    loader.Load(store, host, 0, {noChannel0});
    EXPECT_TRUE(kept()) << "a drop that loads nothing leaves the range as it was";
    loader.Load(store, host, 1, {other});
    EXPECT_TRUE(kept()) << "another range";
    loader.Load(store, host, 0, {other});
    EXPECT_FALSE(store.Units[0].rate) << "another series starts without them";
    EXPECT_FALSE(store.Units[0].AnyCalibration());
    // Coming back to the first series does not bring its units back: they live in the range, not
    // in a record kept for each series.
    loader.Load(store, host, 0, {first});
    EXPECT_FALSE(store.Units[0].rate) << "they were the range's, dropped with their series";
}

// A window applies every field of a range at once: one refused value keeps all of the old.
TEST(RangeUnitsTest, ReplacingUnitsAppliesAllOrNothing)
{
    ChannelStore store;
    store.GraphData[0].resize(2);
    SetRangeRate(store, 0, 1000);
    SetChannelCalibration(store, 0, 0, {2, 1, "V"});
    // Neither of these is an argument of ReplaceRangeUnits, so both must outlive a successful
    // replace; the end of the test checks that.
    store.Units[0].fileRate = 48000;
    store.Units[0].series = "/logs/a0.txt";
    const auto unchanged = [&] {
        return store.Units[0].rate == 1000 && store.Units[0].CalibrationOf(0) &&
               store.Units[0].CalibrationOf(0)->gain == 2 && !store.Units[0].CalibrationOf(1);
    };
    EXPECT_THROW(ReplaceRangeUnits(store, 0, -1, {Calibration{3, 0, "A"}}), EUnitsError);
    EXPECT_TRUE(unchanged());
    EXPECT_THROW(
        ReplaceRangeUnits(store, 0, 500,
                          {Calibration{3, 0, "A"}, Calibration{}, Calibration{1, kInfinity, ""}}),
        EUnitsError)
        << "a channel the range lacks";
    EXPECT_TRUE(unchanged());
    try {
        // The rate 500 and the nullopt for channel 0 are acceptable by themselves, so an early
        // write would show as a lost rate of 1000 or a lost gain of 2. The message names the
        // channel by its place in the list.
        ReplaceRangeUnits(store, 0, 500, {std::nullopt, Calibration{1, kInfinity, ""}});
        ADD_FAILURE() << "an infinite offset was applied";
    } catch (const EUnitsError& error) {
        EXPECT_STREQ(error.what(), "channel 1: the offset must be a finite number");
    }
    EXPECT_TRUE(unchanged());

    // A nullopt here removes what was set, it does not mean "leave as is": the rate of 1000 and
    // channel 0's gain of 2 both go.
    ReplaceRangeUnits(store, 0, std::nullopt, {std::nullopt, Calibration{-1, 5, "mA"}});
    EXPECT_FALSE(store.Units[0].rate);
    EXPECT_EQ(store.Units[0].RateInUse(), 48000) << "without its own, the file's rate is used";
    EXPECT_EQ(store.Units[0].CalibrationOf(0), nullptr);
    ASSERT_NE(store.Units[0].CalibrationOf(1), nullptr);
    EXPECT_EQ(store.Units[0].CalibrationOf(1)->unit, "mA");
    EXPECT_EQ(store.Units[0].series, "/logs/a0.txt");
    EXPECT_THROW(ReplaceRangeUnits(store, 2, 100, {}), EUnitsError) << "an empty range";
}

struct ShownCase {
    const char* name;
    std::string text;
    std::string expected;
};

TEST(RangeUnitsTest, TimesAndValuesShowTheDigitsTheirStepNeeds)
{
    const Calibration volts{0.00015259, -5, "V"};
    // The decimals are the fewest whose last digit is no coarser than one step, the step being 1 /
    // rate or the gain without its sign. At 44.1 kHz a step is about 0.0000227 s, so 0.0001 is too
    // coarse and five decimals are shown; at 1000 Hz it is exactly 0.001 and three suffice. A step
    // of 1 or more shows whole numbers.
    const ShownCase cases[] = {
        {"10 kHz, four decimals", SampleTimeText(123456, 10000), "12.3456 s"},
        {"an exact power of ten is not one more", SampleTimeText(5, 1000), "0.005 s"},
        {"44.1 kHz, five", SampleTimeText(44100, 44100), "1.00000 s"},
        {"below 1 Hz, whole seconds", SampleTimeText(3, 0.5), "6 s"},
        // The index over the rate, never a sum of steps: exact far into a long log.
        {"10^10 samples at 3 Hz", SampleTimeText(10'000'000'000, 3), "3333333333.3 s"},
        {"a count of 0.00015259 V, four decimals", CalibratedText(40212, volts), "1.1359 V"},
        {"the lowest count", CalibratedText(0, volts), "-5.0000 V"},
        {"a negative gain, no unit", CalibratedText(10, {-2.5, 0, ""}), "-25"},
        {"a gain above 1, whole numbers", CalibratedText(7, {20, 1, "mA"}), "141 mA"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.text, c.expected) << c.name;
}

} // namespace
} // namespace orvalis
