/*
 * Times saving a whole graph as a PNG file, band by band, and compares it with painting one huge
 * image and handing it to Qt's writer. Further cases vary the rows per band, the row filter and
 * the zlib settings to show what each costs in speed and file size. They all draw stores from the
 * same cache and overwrite one file in a temporary folder, whose size is read after each case's
 * loop.
 */
#include "ChannelStore.h"
#include "GraphPainter.h"
#include "GraphPicture.h"
#include "RatioReport.h"
#include "ScanBitmaps.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <map>
#include <string>

namespace orvalis {
namespace {

constexpr QRgb kBackground = 0xFFEFEFEF;

// `channels` full-span channels in "Range A", one scan each: a ramp from 0 to 65535.
// Four of them make the 262,232-row picture of the export figures.
const ChannelStore& Store(int channels)
{
    static std::map<int, ChannelStore> stores;
    // An empty store is added for a new channel count and filled below. Later calls find range 0
    // filled and return it at once.
    ChannelStore& store = stores[channels];
    if (!store.GraphData[0].empty())
        return store;
    for (int n = 0; n < channels; ++n) {
        TGraphData c;
        c.FileName = "full" + std::to_string(n) + ".txt";
        c.Samples.resize(kScanLength);
        c.Scans.resize(1);
        for (int i = 0; i < kScanLength; ++i) {
            // Rounded division, though 65535 / 255 is exactly 257, so the added 127 never changes
            // the result: i = 1 gives 65662 / 255 = 257, and i = 255 gives 65535.
            const auto v = static_cast<std::uint16_t>((i * 65535 + 127) / 255);
            c.Samples[i] = v;
        }
        c.Scans.Record(0).DataSpan = 65535;
        c.Span = 65535;
        store.GraphData[0].push_back(std::move(c));
    }
    store.MaxSpan = 65535;
    return store;
}

// As the loader sizes the graph area.
std::int32_t Height(int channels)
{
    TScanBitmap probe;
    // Each channel takes its 65535 rows, a label band and a gap of 8, and 16 rows come on top for
    // the whole. With a band of 11 rows, four channels give 4 * 65554 + 16 = 262,232.
    return channels * (65535 + LabelBandHeight(probe) + 8) + 16;
}

const std::string& PicturePath()
{
    // Declared before the path that is built from it. The folder lives until the process ends and
    // is then removed with the picture.
    static QTemporaryDir folder;
    static const std::string path = QDir(folder.path()).filePath("graph.png").toStdString();
    return path;
}

// Common body of the banded cases. Store and height are prepared before the loop, so only the
// save, including the file output, is timed.
void Export(benchmark::State& state, int channels, std::int32_t bandRows,
            const PngEncoding& encoding)
{
    const ChannelStore& store = Store(channels);
    const std::int32_t height = Height(channels);
    for (auto _ : state)
        SaveGraphPicture(store, 0, height, kBackground, PicturePath(), bandRows, encoding);
    // kIsRate divides by the elapsed time, so the total over all iterations goes in.
    state.counters["rows/s"] = benchmark::Counter(double(height) * double(state.iterations()),
                                                  benchmark::Counter::kIsRate);
    state.counters["file MB"] =
        double(QFileInfo(QString::fromStdString(PicturePath())).size()) / 1e6;
}

// The export as orvalis-render and the window save it.
void BM_SaveGraphPicture(benchmark::State& state)
{
    Export(state, int(state.range(0)), kGraphPictureBandRows, PngEncoding{});
}

// Rows per band, 4 channels.
void BM_BandRows(benchmark::State& state)
{
    Export(state, 4, std::int32_t(state.range(0)), PngEncoding{});
}

// Row filter (PngEncoding::Filter), zlib level and strategy (PngEncoding::Strategy), 4 channels.
void BM_Encoding(benchmark::State& state)
{
    PngEncoding encoding;
    // The arguments are enumerators cast to int at registration and are cast back here, in the
    // order of the ArgsProduct lists.
    encoding.filter = PngEncoding::Filter(state.range(0));
    encoding.level = int(state.range(1));
    encoding.strategy = PngEncoding::Strategy(state.range(2));
    Export(state, 4, kGraphPictureBandRows, encoding);
}

// zlib's memory level and window bits, filter Up, level 1, strategy Rle.
void BM_Zlib(benchmark::State& state)
{
    // Only the two fields set here vary; the others keep PngEncoding's defaults.
    PngEncoding encoding;
    encoding.memLevel = int(state.range(0));
    encoding.windowBits = int(state.range(1));
    Export(state, 4, kGraphPictureBandRows, encoding);
}

// The baseline: the whole picture in one image, painted once, saved by Qt's PNG writer.
void BM_WholeImageQtWriter(benchmark::State& state)
{
    const int channels = int(state.range(0));
    const ChannelStore& store = Store(channels);
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    QString header;
    for (auto _ : state) {
        // Allocated inside the loop, because one image for the full height is part of what this
        // way of saving costs.
        QImage picture(kGraphWidth, Height(channels), QImage::Format_RGB32);
        picture.fill(kBackground);
        {
            // The block ends the painter before the writer reads the image.
            QPainter painter(&picture);
            PaintGraph(store, 0, IntRect{}, painter, QPoint(0, 0), bitmap, header);
        }
        // Writes to a temporary file, which commit() puts in place of the previous picture.
        QSaveFile file(QString::fromStdString(PicturePath()));
        file.open(QIODevice::WriteOnly);
        QImageWriter(&file, "png").write(picture);
        file.commit();
    }
    state.counters["rows/s"] = benchmark::Counter(
        double(Height(channels)) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["file MB"] =
        double(QFileInfo(QString::fromStdString(PicturePath())).size()) / 1e6;
}

using Filter = PngEncoding::Filter;
using Strategy = PngEncoding::Strategy;

// A fixed iteration count becomes part of the run name ("/iterations:2"). Changing it here or on
// the next line means changing the pair in main, or the ratio row disappears.
BENCHMARK(BM_SaveGraphPicture)->Arg(4)->Arg(40)->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_WholeImageQtWriter)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(1);
// Band heights 64, 256, 1024, 4096 and 16384.
BENCHMARK(BM_BandRows)
    ->RangeMultiplier(4)
    ->Range(64, 16384)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
BENCHMARK(BM_Zlib)
    ->ArgsProduct({{1, 4, 8, 9}, {9, 12, 15}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);
// All combinations: 4 filters * 4 levels * 2 strategies = 32 cases.
BENCHMARK(BM_Encoding)
    ->ArgsProduct({{int(Filter::None), int(Filter::Sub), int(Filter::Up), int(Filter::Adaptive)},
                   {1, 2, 3, 6},
                   {int(Strategy::Default), int(Strategy::Rle)}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

} // namespace
} // namespace orvalis

int main(int argc, char** argv)
{
    return orvalis::bench::RunWithRatios(
        argc, argv,
        {{"BM_SaveGraphPicture/4/iterations:2", "BM_WholeImageQtWriter/4/iterations:1"}});
}
