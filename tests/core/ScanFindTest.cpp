/*
 * Checks the search for the nearest scan, before or after a given one, that has a sample above or
 * below a threshold. Channels are flat at 1000 except for spikes placed at known samples, and
 * sample i lies in scan i / 256, so the expected scan can be read off the table. A FindQuery names
 * one channel or asks for any, and compares raw samples; CalibratedQuery builds one from a
 * threshold in calibrated units. The last test compares such a query with the calibration for each
 * of the 65536 raw values.
 */
#include "ScanFind.h"
#include "TestChannels.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using Condition = FindQuery::Condition;

// A channel of `scans` scans of 1000, 10 samples more in a partial last scan when
// `partial`, and the given spikes (sample index, value).
TGraphData Spiky(std::size_t scans, bool partial,
                 const std::vector<std::pair<std::size_t, int>>& spikes)
{
    // The level of 1000 meets none of the conditions used below, so only spikes can be found. A
    // spike's index must lie within the channel: 300 * 256 + 3 fits 300 scans only with the
    // partial one added.
    std::vector<std::uint16_t> v(scans * kScanLength + (partial ? 10 : 0), 1000);
    for (const auto& [index, value] : spikes)
        v[index] = static_cast<std::uint16_t>(value);
    return test::Channel("c.txt", v);
}

TEST(ScanFindTest, FindsTheNextAndPreviousScanOverATableOfSpikes)
{
    constexpr std::size_t kScans = 300; // several blocks of records
    // Lies well past the 300 scans, so the search has to stop at the end of the data by itself.
    const std::size_t kLast = 1000;
    struct Case {
        const char* name;
        std::vector<std::pair<std::size_t, int>> spikes; // in channel a1
        bool partial;
        Condition condition;
        int value;
        std::size_t from;
        std::optional<std::size_t> next, previous;
    };
    // The scan searched from does not count in either direction: a spike in scan 0 is found from
    // 100 but not from 0, and from 70 the spike in scan 70 is passed over for the one in 200.
    const Case cases[] = {
        {"first scan", {{5, 2000}}, false, Condition::Above, 1500, 0, std::nullopt, std::nullopt},
        {"first scan, from later",
         {{5, 2000}},
         false,
         Condition::Above,
         1500,
         100,
         std::nullopt,
         0},
        {"last scan",
         {{299 * 256 + 255, 2000}},
         false,
         Condition::Above,
         1500,
         0,
         299,
         std::nullopt},
        {"none", {{700, 1400}}, false, Condition::Above, 1500, 10, std::nullopt, std::nullopt},
        {"equal is not above",
         {{700, 1500}},
         false,
         Condition::Above,
         1500,
         0,
         std::nullopt,
         std::nullopt},
        {"only in a partial last scan",
         {{300 * 256 + 3, 9}},
         true,
         Condition::Below,
         10,
         0,
         300,
         std::nullopt},
        {"below, between",
         {{70 * 256, 3}, {200 * 256 + 9, 0}},
         false,
         Condition::Below,
         4,
         70,
         200,
         std::nullopt},
        {"previous of two",
         {{70 * 256, 3}, {200 * 256 + 9, 0}},
         false,
         Condition::Below,
         4,
         250,
         std::nullopt,
         200},
        {"at the full range",
         {{64 * 256, 65535}},
         false,
         Condition::Above,
         65534,
         0,
         64,
         std::nullopt},
    };
    for (const Case& c : cases) {
        ChannelStore store;
        store.GraphData[0].push_back(Spiky(kScans, false, {}));
        store.GraphData[0].push_back(Spiky(kScans, c.partial, c.spikes));
        FindQuery query{false, 0, 1, c.condition, c.value};
        EXPECT_EQ(FindNextScan(store, query, c.from, kLast), c.next) << c.name;
        EXPECT_EQ(FindPreviousScan(store, query, c.from), c.previous) << c.name;
        // Channel 0 has no spikes, so a hit here would come from its neighbour. Channel 5 does not
        // exist, which finds nothing rather than failing.
        query.channel = 0;
        EXPECT_EQ(FindNextScan(store, query, c.from, kLast), std::nullopt) << c.name;
        query.channel = 5;
        EXPECT_EQ(FindNextScan(store, query, c.from, kLast), std::nullopt) << c.name;
    }
}

TEST(ScanFindTest, AnyChannelFindsTheNearestOfAllRanges)
{
    ChannelStore store;
    store.GraphData[0].push_back(Spiky(400, false, {{300 * 256, 5000}}));
    store.GraphData[1].push_back(Spiky(100, false, {{90 * 256, 5000}, {20 * 256, 5000}}));
    store.GraphData[2].push_back(Spiky(400, false, {{150 * 256, 5000}, {10 * 256, 5000}}));
    // With anyChannel set, the range and channel of 0 must be ignored, as four of the five spikes
    // lie in ranges 1 and 2.
    const FindQuery any{true, 0, 0, Condition::Above, 4000};
    const struct {
        std::size_t from;
        std::optional<std::size_t> next, previous;
    } cases[] = {
        {0, 10, std::nullopt}, {10, 20, std::nullopt}, {20, 90, 10},
        {90, 150, 20},         {150, 300, 90},         {300, std::nullopt, 150},
    };
    // Neighbouring hits mostly lie in different ranges, so the answers of all ranges must be
    // compared: from 20 the next is 90 in range 1, although range 2 offers 150. Range 1 ends after
    // 100 scans, yet from 150 its scan 90 is still the nearest before.
    for (const auto& c : cases) {
        EXPECT_EQ(FindNextScan(store, any, c.from, 1000), c.next) << c.from;
        EXPECT_EQ(FindPreviousScan(store, any, c.from), c.previous) << c.from;
    }
    // The last scan asked for is included: the spike in scan 300 is out of reach with 299 and
    // found with 300.
    EXPECT_EQ(FindNextScan(store, any, 150, 299), std::nullopt) << "beyond the last scan asked";
    EXPECT_EQ(FindNextScan(store, any, 150, 300), 300u);
}

TEST(ScanFindTest, ACalibratedThresholdFindsExactlyTheSamplesWhoseValuesPassIt)
{
    const Calibration volts{0.00015259, -5, "V"};
    const struct {
        const char* name;
        Calibration calibration;
        double threshold;
    } cases[] = {
        {"between two counts", volts, 1.25},
        {"exactly a count's value", volts, volts.Value(40000)},
        {"below every value", volts, -6},
        {"above every value", volts, 6},
        {"negative gain", {-0.5, 100, "mA"}, 80.25},
        {"negative gain, exactly a count's value", {-0.5, 100, "mA"}, 80},
        {"coarse gain", {1000, 0, ""}, 1234567},
    };
    for (const auto& c : cases)
        for (const Condition condition : {Condition::Above, Condition::Below}) {
            // A negative gain turns the condition round. With value = 100 - raw / 2, above 80.25
            // means raw 0 to 39, which only a Below query can express, so the check further down
            // uses the query's own condition.
            const FindQuery query = CalibratedQuery(1, 2, condition, c.threshold, c.calibration);
            EXPECT_FALSE(query.anyChannel);
            EXPECT_EQ(query.range, 1);
            EXPECT_EQ(query.channel, 2u);
            // The full range also covers thresholds that all values or none pass: for -6 V, Above
            // must match even raw 0, so the query's value has to be able to go below 0.
            for (std::int32_t raw = 0; raw <= 65535; ++raw) {
                const double value = c.calibration.Value(raw);
                const bool wanted =
                    condition == Condition::Above ? value > c.threshold : value < c.threshold;
                const bool found =
                    query.condition == Condition::Above ? raw > query.value : raw < query.value;
                ASSERT_EQ(found, wanted) << c.name << ", raw " << raw;
            }
        }
}

} // namespace
} // namespace orvalis
