#pragma once

#include <QImage>
#include <QRect>
#include <QRgb>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace orvalis {

// One curve: a channel's density per bin, none when its span was too short for a segment.
struct SpectrumCurve {
    std::string name;
    std::vector<double> psd; // empty: no density
};

// What the picture shows, as plain values: the bins' frequencies, a curve per channel.
struct SpectrumPlotData {
    std::vector<double> frequencies;
    std::vector<SpectrumCurve> curves;
    bool hertz = false;        // frequencies in Hz; otherwise in cycles per sample
    bool logFrequency = false; // a logarithmic frequency axis (bin 0 then left out)
    std::size_t segment = 0;   // for the legend of a curve without density
};

constexpr std::int32_t kDefaultSpectrumWidth = 800;
constexpr std::int32_t kDefaultSpectrumHeight = 400;
constexpr std::int32_t kSpectrumFontPixels = 11;

constexpr QRgb kSpectrumBackground = 0xFFFFFFFF;
constexpr QRgb kSpectrumGrid = 0xFFD8D8D8;
constexpr QRgb kSpectrumInk = 0xFF000000;

// The colour of curve i, the same in the legend, the window and the PNG.
QRgb SpectrumColour(std::size_t i) noexcept;

// 1, 2 or 5 times a power of ten: the smallest such step at least `least` (> 0).
double RoundSpectrumStep(double least);

// 10 log10 of a density; a density of 0 (or below) has none.
bool SpectrumDecibels(double density, double& db) noexcept;

// The picture with what it takes to read it.
struct SpectrumPlot {
    QImage image; // Format_RGB32
    QRect area;   // where the curves are drawn
    double lowFrequency = 0;
    double highFrequency = 1;
    double lowDb = -100; // the bottom row; a density of 0 is drawn there
    double highDb = 0;
    SpectrumPlotData data;

    // The column of frequency f, and the frequency under column x.
    double XOf(double f) const;
    double FrequencyAt(double x) const;
    double YOf(double db) const;
    // The bin nearest column x, of those the axis shows; -1 without bins.
    std::ptrdiff_t BinAt(std::int32_t x) const;
    // What the mouse at column x points at: the bin's frequency, then each curve's value
    // in dB, a line each; empty off the curves' area.
    QString TipAt(std::int32_t x, std::int32_t y) const;
};

// The text of a frequency with its unit: "50 Hz", "0.125 cycles/sample".
QString SpectrumFrequencyText(double frequency, bool hertz);

// Draws the curves in dB against frequency into a picture of `width` x `height` (at
// least 200 x 120): a grid at round frequencies and every 10 or 20 dB with their numbers,
// the axes' units, a curve per channel in SpectrumColour, a legend of the names (a
// curve without density says why). The dB axis runs from the largest value, rounded up,
// down at most 160 dB to the smallest. Raises EOutOfMemory.
SpectrumPlot DrawSpectrum(SpectrumPlotData data, std::int32_t width = kDefaultSpectrumWidth,
                          std::int32_t height = kDefaultSpectrumHeight);

// The picture as a PNG file, written as the overview's is. Throws Exception "Cannot write
// <path>: <reason>".
void SaveSpectrumPicture(const QImage& image, const std::string& path);

// Text (SpectrumTable's) into `path`, written beside it and renamed over it as the CSV
// export is. Throws Exception "Cannot write <path>: <reason>".
void SaveSpectrumTable(const std::string& text, const std::string& path);

} // namespace orvalis
