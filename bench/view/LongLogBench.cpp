/*
 * Measures what very long recordings cost: gathering the scan records, drawing the overview from
 * them, and repainting the graph for one slider step. Two data sets are built on first use from
 * fixed random seeds, bare records for the overview and full sample stores for the other two. The
 * closing table sets the overview against a plain fill of its size, and the slider step with
 * reduced strips against the one with exact strips.
 */
#include "ChannelStore.h"
#include "GraphLayout.h"
#include "GraphPainter.h"
#include "Overview.h"
#include "RatioReport.h"
#include "ScanBitmaps.h"
#include "TestChannels.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace orvalis {
namespace {

// ORVALIS_BENCH_QUICK=1 (the tests' run): the same cases on tiny data.
bool Quick()
{
    // Unset, empty and "0" all mean the full data; other values choose the small sets.
    const char* quick = std::getenv("ORVALIS_BENCH_QUICK");
    return quick && *quick && std::string(quick) != "0";
}

// The overview's records: 100 channels of 40,000 scans, each scan's DataSpan at random.
const std::vector<OverviewChannel>& OverviewInput()
{
    static const std::vector<OverviewChannel> channels = [] {
        const int count = Quick() ? 4 : 100;
        const std::size_t scans = Quick() ? 1000 : 40000;
        // A fixed seed gives the same records in each process, so timings of separate runs
        // compare.
        std::mt19937 random(7);
        std::vector<OverviewChannel> made(static_cast<std::size_t>(count));
        for (int c = 0; c < count; ++c) {
            OverviewChannel& channel = made[std::size_t(c)];
            // Deals the channels out to the ranges in turn. With three ranges, c = 7 becomes
            // channel 2 of range 1, and no pair occurs twice.
            channel.range = c % kRangeCount;
            channel.channel = std::size_t(c / kRangeCount);
            channel.Span = 65535;
            channel.DataSpans.resize(scans);
            for (std::uint16_t& span : channel.DataSpans)
                span = std::uint16_t(random() & 0xFFFF);
        }
        return made;
    }();
    return channels;
}

void BM_DrawOverview(benchmark::State& state)
{
    const std::vector<OverviewChannel>& channels = OverviewInput();
    std::int32_t scan = 0;
    for (auto _ : state) {
        const Overview overview = DrawOverview(channels, kDefaultOverviewWidth, scan);
        benchmark::DoNotOptimize(overview.image.constBits());
        scan = (scan + 97) % 40000;
    }
    // The count is for one iteration, and the counter type multiplies it by the iterations. On
    // full data that is 100 * 40,000 = 4,000,000 records. Taking the length from channel 0 relies
    // on all channels being equally long.
    state.counters["records/s"] =
        benchmark::Counter(double(channels.size() * channels[0].DataSpans.size()),
                           benchmark::Counter::kIsIterationInvariantRate);
}

// The floor: an image of the overview's size filled once.
void BM_FillOverviewSizedImage(benchmark::State& state)
{
    const std::size_t bands = OverviewInput().size();
    // One gap above the first band, then a band and a gap for each channel.
    const int height = kOverviewBandGap + int(bands) * (kOverviewBandHeight + kOverviewBandGap);
    for (auto _ : state) {
        QImage image(kDefaultOverviewWidth, height, QImage::Format_RGB32);
        image.fill(kOverviewBackground);
        benchmark::DoNotOptimize(image.constBits());
    }
}

// 8 channels of 10,000,000 random full-range samples (39,063 scans each), in range A.
const ChannelStore& LongStore()
{
    // Building 80 million samples takes long, so it happens once. The callers fetch the store
    // before their timed loops.
    static const ChannelStore store = [] {
        ChannelStore made;
        const std::size_t samples = Quick() ? 100000 : 10000000;
        std::mt19937 random(11);
        for (int c = 0; c < 8; ++c) {
            std::vector<std::uint16_t> values(samples);
            for (std::uint16_t& v : values)
                v = std::uint16_t(random() & 0xFFFF);
            // Random values need not hit both ends of the range. These two make the sweep exactly
            // 0..65535 in each channel.
            values[0] = 0;
            values[1] = 65535;
            made.GraphData[0].push_back(test::Channel("long" + std::to_string(c) + ".txt", values));
        }
        test::UpdateMaxSpan(made);
        return made;
    }();
    return store;
}

// One slider step at the top of an 800 x 900 view: exact shows part of the first
// strip, a strip height of 64 all eight.
void BM_SliderStepLongLog(benchmark::State& state)
{
    // The argument is 0 for exact strips or 64 for reduced ones.
    const StripHeight height{std::int32_t(state.range(0))};
    const ChannelStore& store = LongStore();
    // Channel 0 can speak for all, since the eight have the same number of samples. The wrap below
    // keeps the scan index under this count.
    const std::int32_t scans = std::int32_t(store.GraphData[0][0].Scans.size());
    QImage view(800, 900, QImage::Format_RGB32);
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    QString header;
    std::int32_t scan = 0;
    for (auto _ : state) {
        QPainter painter(&view);
        PaintGraph(store, scan, IntRect{0, 0, 800, 900}, painter, QPoint(0, 0), bitmap, header,
                   height);
        scan = (scan + 1) % scans;
    }
    benchmark::DoNotOptimize(header.size());
}

// What the window does once per load before drawing: read every scan record's DataSpan.
void BM_GatherOverviewRecords(benchmark::State& state)
{
    const ChannelStore& store = LongStore();
    for (auto _ : state) {
        // Local to the loop body, so allocating and freeing the result is timed as well.
        const std::vector<OverviewChannel> channels = OverviewChannels(store);
        benchmark::DoNotOptimize(channels.data());
    }
    // The 8 is LongStore's channel count and has to follow it. On full data one iteration reads 8
    // * 39,063 = 312,504 records.
    state.counters["records/s"] = benchmark::Counter(double(8 * store.GraphData[0][0].Scans.size()),
                                                     benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_DrawOverview)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FillOverviewSizedImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GatherOverviewRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SliderStepLongLog)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    // The second pair has no floor as its baseline: a ratio above 1 means that showing all eight
    // reduced strips costs more than part of one exact strip.
    return orvalis::bench::RunWithRatios(argc, argv,
                                         {{"BM_DrawOverview", "BM_FillOverviewSizedImage"},
                                          {"BM_SliderStepLongLog/64", "BM_SliderStepLongLog/0"}});
}
