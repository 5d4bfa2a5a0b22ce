#include "SpectrumPlot.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace orvalis {
namespace {

// 65 bins of a 128-sample segment, cycles per sample: a flat curve at 1e-2 (-20 dB)
// with one bin at 10 (+10 dB), and a curve of zeros.
SpectrumPlotData TwoCurves(bool logFrequency)
{
    SpectrumPlotData data;
    data.segment = 128;
    data.logFrequency = logFrequency;
    for (int k = 0; k <= 64; ++k)
        data.frequencies.push_back(k / 128.0);
    SpectrumCurve peak{"a0.txt", std::vector<double>(65, 1e-2)};
    peak.psd[32] = 10;
    data.curves.push_back(peak);
    data.curves.push_back({"a1.txt", std::vector<double>(65, 0.0)});
    return data;
}

// Whether colour c, or one close to it (the curves are smoothed over two columns where
// they fall between), is in a box around (x, y).
bool ColourNear(const QImage& image, QRgb c, int x, int y, int w = 2, int h = 2)
{
    for (int yy = y - h; yy <= y + h; ++yy)
        for (int xx = x - w; xx <= x + w; ++xx) {
            if (!image.rect().contains(xx, yy))
                continue;
            const QRgb p = image.pixel(xx, yy);
            if (std::abs(qRed(p) - qRed(c)) + std::abs(qGreen(p) - qGreen(c)) +
                    std::abs(qBlue(p) - qBlue(c)) <
                100)
                return true;
        }
    return false;
}

TEST(SpectrumPlot, RoundSteps)
{
    const struct {
        double least;
        double step;
    } cases[] = {{0.3, 0.5}, {1, 1},         {1.1, 2},   {2, 2},      {2.01, 5},
                 {7, 10},    {0.0123, 0.02}, {250, 500}, {1e-7, 1e-7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(RoundSpectrumStep(c.least), c.step) << c.least;
}

TEST(SpectrumPlot, CurvesStandWhereTheirValuesAre)
{
    for (const bool logFrequency : {false, true}) {
        SCOPED_TRACE(logFrequency);
        const SpectrumPlot plot = DrawSpectrum(TwoCurves(logFrequency), 800, 400);
        ASSERT_EQ(plot.image.size(), QSize(800, 400));
        // The axis: +10 dB rounds up to 20, and -20 dB is its lowest value.
        EXPECT_EQ(plot.highDb, 20);
        EXPECT_EQ(plot.lowDb, -20);
        EXPECT_EQ(plot.lowFrequency, logFrequency ? 1 / 128.0 : 0.0);
        EXPECT_EQ(plot.highFrequency, 0.5);

        // The peak's bin, in the first curve's colour, at its frequency and level.
        const int x = static_cast<int>(std::lround(plot.XOf(0.25)));
        const int y = static_cast<int>(std::lround(plot.YOf(10)));
        EXPECT_TRUE(ColourNear(plot.image, SpectrumColour(0), x, y));
        EXPECT_NEAR(plot.FrequencyAt(plot.XOf(0.1)), 0.1, 1e-12);
        EXPECT_EQ(plot.BinAt(x), 32);
        // Densities of 0 lie along the bottom of the axis, across the picture.
        const int bottom = static_cast<int>(std::lround(plot.YOf(plot.lowDb)));
        for (const double f : {0.05, 0.3, 0.45})
            EXPECT_TRUE(ColourNear(plot.image, SpectrumColour(1),
                                   static_cast<int>(std::lround(plot.XOf(f))), bottom))
                << f;
        // Nothing of a curve above the area.
        for (int row = 0; row < plot.area.top(); ++row)
            ASSERT_FALSE(ColourNear(plot.image, SpectrumColour(0), x, row, 0, 0)) << row;
    }
}

TEST(SpectrumPlot, HoverTellsTheBinAndEveryCurve)
{
    SpectrumPlotData data = TwoCurves(false);
    data.curves.push_back({"m0.txt", {}});
    const SpectrumPlot plot = DrawSpectrum(data, 800, 400);
    const int x = static_cast<int>(std::lround(plot.XOf(0.25)));
    EXPECT_EQ(plot.TipAt(x, plot.area.center().y()).toStdString(),
              "0.25 cycles/sample\na0.txt: 10.0 dB\na1.txt: 0 (no power)\n"
              "m0.txt: fewer than 128 samples");
    const int next = static_cast<int>(std::lround(plot.XOf(33 / 128.0)));
    EXPECT_EQ(plot.TipAt(next - 2, plot.area.center().y()).left(18).toStdString(),
              "0.2578125 cycles/s");
    EXPECT_TRUE(plot.TipAt(2, 2).isEmpty()) << "outside the curves' area";

    data.hertz = true;
    data.frequencies = {0, 250, 500};
    data.curves = {{"a0.txt", {1, 100, 1}}};
    const SpectrumPlot hz = DrawSpectrum(data, 400, 200);
    EXPECT_EQ(hz.TipAt(static_cast<int>(hz.XOf(250)), hz.area.center().y()).toStdString(),
              "250 Hz\na0.txt: 20.0 dB");
}

TEST(SpectrumPlot, NothingToDrawStillGivesAnAxis)
{
    // No bins, every density 0, a size below the least: a picture, no division by 0.
    for (SpectrumPlotData data :
         {SpectrumPlotData{}, SpectrumPlotData{{0, 0.5}, {{"c", {0, 0}}}, false, true, 64}}) {
        const SpectrumPlot plot = DrawSpectrum(data, 10, 10);
        EXPECT_EQ(plot.image.size(), QSize(200, 120));
        EXPECT_LT(plot.lowDb, plot.highDb);
        EXPECT_LT(plot.lowFrequency, plot.highFrequency);
    }
}

} // namespace
} // namespace orvalis
