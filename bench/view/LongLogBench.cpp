#include "ChannelStore.h"
#include "GraphLayout.h"
#include "GraphPainter.h"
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
void SliderSteps(benchmark::State& state, StripStyle style)
{
    const StripHeight height{std::int32_t(state.range(0))};
    const ChannelStore& store = LongStore();
    const std::int32_t scans = std::int32_t(store.GraphData[0][0].Scans.size());
    QImage view(800, 900, QImage::Format_RGB32);
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    QString header;
    std::int32_t scan = 0;
    for (auto _ : state) {
        QPainter painter(&view);
        PaintGraph(store, scan, IntRect{0, 0, 800, 900}, painter, QPoint(0, 0), bitmap, header,
                   height, style);
        scan = (scan + 1) % scans;
    }
    benchmark::DoNotOptimize(header.size());
}

void BM_SliderStepLongLog(benchmark::State& state)
{
    SliderSteps(state, {});
}

// The same on the channel's scale with the samples joined: full-range noise makes every
// column a run of up to the strip's height.
void BM_SliderStepLongLogJoined(benchmark::State& state)
{
    SliderSteps(state, {StripScale::Channel, true});
}

BENCHMARK(BM_SliderStepLongLog)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SliderStepLongLogJoined)->Arg(0)->Arg(64)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    return orvalis::bench::RunWithRatios(argc, argv,
                                         {{"BM_SliderStepLongLog/64", "BM_SliderStepLongLog/0"}});
}
