/*
 * Times the steps of drawing one 256-pixel-wide strip (sizing, filling, plotting, text, copying to
 * a window image) separately and together. Each case runs at 1000 and at 65536 rows. The closing
 * table sets them against one memset of the strip's bytes at the same row count, so a ratio tells
 * how many plain writes of the strip a step costs.
 */
#include "RatioReport.h"
#include "ScanBitmaps.h"

#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>

namespace orvalis {
namespace {

constexpr int kStripWidth = 256;

// A window-sized target, as the graph area of the designed window.
QImage& Window()
{
    // Made on first use and shared by the cases that copy a strip to it.
    static QImage image = [] {
        QImage i(800, 900, QImage::Format_RGB32);
        i.fill(Qt::white);
        return i;
    }();
    return image;
}

// Call after the timed loop, when the iteration count is final. A pixel takes 4 bytes, so 1000
// rows count as 1000 * 256 * 4 = 1,024,000 bytes per iteration.
void SetBytes(benchmark::State& state, std::int64_t rows)
{
    state.SetBytesProcessed(state.iterations() * rows * kStripWidth * 4);
}

// The floor: writing every byte of the strip once.
void BM_Memset(benchmark::State& state)
{
    const auto bytes = static_cast<std::size_t>(state.range(0)) * kStripWidth * 4;
    std::unique_ptr<unsigned char[]> buffer(new unsigned char[bytes]);
    // Touches the fresh memory once beforehand, so that the first timed pass does not pay for page
    // faults.
    std::memset(buffer.get(), 1, bytes);
    for (auto _ : state) {
        std::memset(buffer.get(), 0, bytes);
        // This and the next call make the buffer count as read, or the compiler could drop the
        // memset.
        benchmark::DoNotOptimize(buffer.get());
        benchmark::ClobberMemory();
    }
    SetBytes(state, state.range(0));
}

// One strip as the painter makes it: resize, clear, 256 points, a label, a copy.
void BM_Strip(benchmark::State& state)
{
    const auto rows = static_cast<std::int32_t>(state.range(0));
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    bitmap.Canvas().SetFontColor(clGray);
    bitmap.Canvas().SetFontSize(6);
    const QString label = QStringLiteral("channel12.txt, span=65535");
    QPainter window(&Window());
    for (auto _ : state) {
        bitmap.SetSize(kStripWidth, rows);
        bitmap.Canvas().FillRect();
        // Spreads the points over the full height: i = 0 lands on row 0 and i = 255 on rows - 1.
        // Positions between are fractional, as 128 * 999 / 255 = 501.46 for 1000 rows.
        for (int i = 0; i < 256; ++i)
            bitmap.PlotAA(i % 3 == 0 ? clLime : clFuchsia, i, double(i) * (rows - 1) / 255);
        bitmap.Canvas().TextOut(2, 2, label);
        bitmap.DrawTo(window, 8, 8);
    }
    SetBytes(state, rows);
}

// The size is the same in each iteration, so from the second one on this times a call that changes
// nothing in the dimensions.
void BM_SetSize(benchmark::State& state)
{
    const auto rows = static_cast<std::int32_t>(state.range(0));
    TScanBitmap bitmap;
    for (auto _ : state) {
        bitmap.SetSize(kStripWidth, rows);
        benchmark::DoNotOptimize(bitmap.Image().constBits());
    }
}

// Sized once outside the loop, so only the fill is timed.
void BM_CanvasFill(benchmark::State& state)
{
    const auto rows = static_cast<std::int32_t>(state.range(0));
    TScanBitmap bitmap;
    bitmap.SetSize(kStripWidth, rows);
    bitmap.Canvas().SetBrushColor(clBlack);
    for (auto _ : state)
        bitmap.Canvas().FillRect();
    SetBytes(state, rows);
}

void BM_PlotAA256(benchmark::State& state)
{
    const auto rows = static_cast<std::int32_t>(state.range(0));
    TScanBitmap bitmap;
    for (auto _ : state) {
        // Keeps the resize out of the measured time, which then covers the 256 points alone.
        state.PauseTiming();
        bitmap.SetSize(kStripWidth, rows); // a fresh row cache, as on every strip
        state.ResumeTiming();
        for (int i = 0; i < 256; ++i)
            bitmap.PlotAA(i % 3 == 0 ? clLime : clFuchsia, i, double(i) * (rows - 1) / 255);
    }
}

void BM_TextOut(benchmark::State& state)
{
    TScanBitmap bitmap;
    bitmap.SetSize(kStripWidth, static_cast<std::int32_t>(state.range(0)));
    bitmap.Canvas().SetBrushColor(clBlack);
    bitmap.Canvas().SetFontColor(clGray);
    bitmap.Canvas().SetFontSize(6);
    for (auto _ : state)
        bitmap.Canvas().TextOut(2, 2, QStringLiteral("channel12.txt, span=65535"));
}

void BM_DrawTo(benchmark::State& state)
{
    TScanBitmap bitmap;
    bitmap.SetSize(kStripWidth, static_cast<std::int32_t>(state.range(0)));
    bitmap.Canvas().SetBrushColor(clBlack);
    bitmap.Canvas().FillRect();
    // Opened once, so starting and ending a painter is not part of the copy's time.
    QPainter window(&Window());
    for (auto _ : state)
        bitmap.DrawTo(window, 8, 8);
}

// Continues the BENCHMARK expression. The two arguments become part of the run names, as in
// "BM_Strip/1000", and main builds its pairs from the same numbers.
#define STRIPS ->Arg(1000)->Arg(65536)->Unit(benchmark::kMicrosecond)
BENCHMARK(BM_Memset) STRIPS;
BENCHMARK(BM_Strip) STRIPS;
BENCHMARK(BM_SetSize) STRIPS;
BENCHMARK(BM_CanvasFill) STRIPS;
BENCHMARK(BM_PlotAA256) STRIPS;
BENCHMARK(BM_TextOut) STRIPS;
BENCHMARK(BM_DrawTo) STRIPS;

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    // Twelve pairs, six cases at two row counts, each against the memset of equal size.
    for (const char* rows : {"1000", "65536"})
        for (const char* name :
             {"BM_Strip", "BM_SetSize", "BM_CanvasFill", "BM_PlotAA256", "BM_TextOut", "BM_DrawTo"})
            pairs.emplace_back(std::string(name) + "/" + rows, std::string("BM_Memset/") + rows);
    return orvalis::bench::RunWithRatios(argc, argv, std::move(pairs));
}
