/*
 * Times repainting the visible part of a scrolled graph, one scan after another, and compares it
 * with filling and copying the same number of pixels once. The synthetic data is built on first
 * request for each span and then reused. Store and scroll offset come from the same span, so the
 * view shows comparable places of a short and of a very tall graph.
 */
#include "ChannelStore.h"
#include "GraphLayout.h"
#include "GraphPainter.h"
#include "RatioReport.h"
#include "ScanBitmaps.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace orvalis {
namespace {

constexpr int kViewWidth = 800;
constexpr int kViewHeight = 900;
constexpr int kChannels = 8;
constexpr int kScans = 10;

// Three ranges of eight channels, each sweeping exactly `span` in every scan.
const ChannelStore& Store(int span)
{
    static std::map<int, ChannelStore> stores;
    // Creates an empty store for a new span. A filled range 0 marks one that is done. Map
    // references stay valid when another span is added, so the returned reference does too.
    ChannelStore& store = stores[span];
    if (!store.GraphData[0].empty())
        return store;
    for (int r = 0; r < kRangeCount; ++r)
        for (int n = 0; n < kChannels; ++n) {
            TGraphData c;
            c.FileName = "range" + std::to_string(r) + "_ch" + std::to_string(n) + ".txt";
            c.Samples.resize(kScans * kScanLength);
            c.Scans.resize(kScans);
            for (int k = 0; k < kScans; ++k) {
                ScanRecord& s = c.Scans.Record(k);
                for (int i = 0; i < kScanLength; ++i) {
                    // The modulus keeps the wave in 0..span. For span 1000, k = 0 and n = 0,
                    // sample 4 is 4 * 3 * 97 = 1164, which wraps to 1164 % 1001 = 163.
                    const long wave = (long(i) * (k + 3) * 97 + n * 131) % (span + 1);
                    // The first two samples are pinned to 0 and span, because the wave alone need
                    // not reach both ends. The Baseline and DataSpan set below rely on it.
                    const auto v = static_cast<std::uint16_t>(i == 0 ? 0 : i == 1 ? span : wave);
                    c.Samples[k * kScanLength + i] = v;
                }
                s.Baseline = 0;
                s.DataSpan = static_cast<std::uint16_t>(span);
            }
            c.Span = static_cast<std::uint16_t>(span);
            store.GraphData[r].push_back(std::move(c));
        }
    store.MaxSpan = span;
    return store;
}

// The scroll offset: the bottom of strip 2 and the label band of strip 3 in view.
int ScrollOffset(int span)
{
    TScanBitmap probe;
    const int B = LabelBandHeight(probe);
    // The sum before the subtraction is the top of strip 3, counted from 0. Taking off 400 puts
    // that top 400 rows below the view's upper edge. For span 1000 the result is 2600 + 3 * B + 4
    // * kMargin.
    return kMargin + 3 * (span + B + kMargin) - 400;
}

QImage& View()
{
    static QImage image(kViewWidth, kViewHeight, QImage::Format_RGB32);
    return image;
}

// A slider step: the window repaints its visible area with the next scan.
void BM_PaintVisibleArea(benchmark::State& state)
{
    const int span = static_cast<int>(state.range(0));
    const ChannelStore& store = Store(span);
    const int offset = ScrollOffset(span);
    // Left, top, right, bottom in graph coordinates: exactly the rows that the offset brings into
    // view.
    const IntRect clip{0, offset, kViewWidth, offset + kViewHeight};
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    bitmap.SetSize(256, 256);
    QString header;
    int scan = 0;
    for (auto _ : state) {
        // Opened per iteration, and ended by the closing brace, so each repaint is complete within
        // the measured time.
        QPainter painter(&View());
        PaintGraph(store, scan, clip, painter, QPoint(0, offset), bitmap, header);
        // Wraps after the last of the 10 scans, so consecutive repaints draw different records.
        scan = (scan + 1) % kScans;
    }
    benchmark::DoNotOptimize(header.size());
}

// The floor: fill the visible pixels once off screen, then copy them once onto the view.
void BM_FillAndCopyOnce(benchmark::State& state)
{
    QImage scratch(kViewWidth, kViewHeight, QImage::Format_RGB32);
    for (auto _ : state) {
        std::memset(scratch.bits(), 0, static_cast<std::size_t>(scratch.sizeInBytes()));
        // One copy suffices because both images have the same size and format: 800 * 900 * 4 =
        // 2,880,000 bytes.
        std::memcpy(View().bits(), scratch.constBits(),
                    static_cast<std::size_t>(scratch.sizeInBytes()));
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_PaintVisibleArea)->Arg(1000)->Arg(65535)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillAndCopyOnce)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    // Both spans share one baseline, since the number of visible pixels does not depend on the
    // span.
    return orvalis::bench::RunWithRatios(argc, argv,
                                         {{"BM_PaintVisibleArea/1000", "BM_FillAndCopyOnce"},
                                          {"BM_PaintVisibleArea/65535", "BM_FillAndCopyOnce"}});
}
