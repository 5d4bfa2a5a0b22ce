/*
 * Draws power spectra as curves in dB over frequency into an RGB32 image, and reads values back
 * from that picture. DrawSpectrum settles the image, the plot area and the two axis ranges first,
 * since XOf and YOf and every drawing step depend on them; then it paints grids, frame, curves and
 * legend, each over the ones before. The SpectrumPlot it returns keeps the data and the ranges, so
 * TipAt can go from a pixel through BinAt and FrequencyAt back to a bin. Densities stay linear in
 * the data and become dB only where they are drawn or shown.
 */
#include "SpectrumPlot.h"

#include "Errors.h"
#include "Overview.h"
#include "ReplacedFile.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvalis {

namespace {

constexpr std::int32_t kLeftMargin = 52;
constexpr std::int32_t kRightMargin = 14;
constexpr std::int32_t kTopMargin = 10;
constexpr std::int32_t kBottomMargin = 34;
// Smaller requests are raised to this size. With the margins taken off, 200 x 120 leaves an area
// of 134 x 76 pixels, so the divisions by the area's width and height never meet 0.
constexpr std::int32_t kMinWidth = 200;
constexpr std::int32_t kMinHeight = 120;
// Frequency numbers stand at least this many columns apart, dB numbers this many rows.
constexpr double kFrequencyLabelPitch = 70;
constexpr double kDbLabelPitch = 28;
constexpr double kWidestDbRange = 160;

// Built at the first call and shared: DrawSpectrum gives this font to the painter, and the drawing
// steps measure text with its metrics, so measured and painted widths agree.
const QFont& PlotFont()
{
    static const QFont font = [] {
        QFont f;
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(kSpectrumFontPixels);
        f.setStyleStrategy(QFont::NoSubpixelAntialias);
        return f;
    }();
    return font;
}

QString Number(double v)
{
    // Round numbers of a grid: no digits of the rounding of a sum.
    if (std::abs(v) < 1e-12)
        return QStringLiteral("0");
    // Six significant digits: 0.30000000000000004 becomes "0.3", while 1000000 becomes "1e+06".
    return QString::number(v, 'g', 6);
}

// The value range of every curve in dB, where a density is above 0.
bool DbRange(const SpectrumPlotData& data, std::size_t firstBin, double& low, double& high)
{
    // On the densities, and the logarithm of the two ends only: it is monotonic.
    double least = std::numeric_limits<double>::max();
    double most = 0;
    for (const SpectrumCurve& curve : data.curves)
        for (std::size_t k = firstBin; k < curve.psd.size(); ++k) {
            const double p = curve.psd[k];
            if (p > 0 && std::isfinite(p)) {
                least = std::min(least, p);
                most = std::max(most, p);
            }
        }
    // With no density above 0, `most` is still 0 and the second call fails. By then `low` has been
    // set from the largest double, so neither end may be used after a false.
    return SpectrumDecibels(least, low) && SpectrumDecibels(most, high);
}

void DrawFrequencyGrid(QPainter& painter, const SpectrumPlot& plot)
{
    const QRect& a = plot.area;
    const QFontMetrics metrics(PlotFont());
    // A grid line at `f`, with its number below the area when `text` is set. The number is centred
    // on the line but pushed back inside the image at either end.
    const auto label = [&](double f, bool text) {
        const double x = plot.XOf(f);
        painter.setPen(QColor::fromRgb(kSpectrumGrid));
        painter.drawLine(QPointF(x, a.top()), QPointF(x, a.bottom()));
        if (!text)
            return;
        painter.setPen(QColor::fromRgb(kSpectrumInk));
        const QString s = Number(f);
        const double w = metrics.horizontalAdvance(s);
        painter.drawText(QPointF(std::clamp(x - w / 2, 0.0, plot.image.width() - w),
                                 a.bottom() + 4 + metrics.ascent()),
                         s);
    };
    if (plot.data.logFrequency) {
        // Decades, with 2 and 5 named when fewer than three decades show.
        const double decades = std::log10(plot.highFrequency / plot.lowFrequency);
        // An axis from 1 to 500 spans about 2.7 decades, so 1, 2, 5, 10, 20, 50 and so on get
        // numbers; from three decades up only the powers of ten do. The other multiples are bare
        // lines.
        const bool fine = decades < 3;
        for (double decade = std::pow(10.0, std::floor(std::log10(plot.lowFrequency)));
             decade <= plot.highFrequency; decade *= 10)
            for (int m = 1; m <= 9; ++m) {
                const double f = decade * m;
                // The first decade starts at the power of ten at or below the axis, so for a low
                // end of 3 the lines at 1 and 2 are skipped here. The slack keeps a line that lies
                // on an end of the axis when rounding puts it a hair outside.
                if (f < plot.lowFrequency * (1 - 1e-12) || f > plot.highFrequency * (1 + 1e-12))
                    continue;
                label(f, m == 1 || (fine && (m == 2 || m == 5)));
            }
    } else {
        const double span = plot.highFrequency - plot.lowFrequency;
        // The span that 70 columns cover, rounded up to a round step. In an image 800 wide the
        // area has 734 columns: a span of 0.5 gives 0.0477, hence a step of 0.05.
        const double step = RoundSpectrumStep(span * kFrequencyLabelPitch / a.width());
        // Counts whole steps and multiplies, so rounding errors do not add up from line to line.
        for (double i = std::ceil(plot.lowFrequency / step);
             i * step <= plot.highFrequency * (1 + 1e-12); i += 1)
            label(i * step, true);
    }
    painter.setPen(QColor::fromRgb(kSpectrumInk));
    const QString unit = plot.data.hertz ? QStringLiteral("Frequency (Hz)")
                                         : QStringLiteral("Frequency (cycles/sample)");
    painter.drawText(QPointF(a.center().x() - metrics.horizontalAdvance(unit) / 2.0,
                             plot.image.height() - 4 - metrics.descent()),
                     unit);
}

void DrawDbGrid(QPainter& painter, const SpectrumPlot& plot)
{
    const QRect& a = plot.area;
    const QFontMetrics metrics(PlotFont());
    const double range = plot.highDb - plot.lowDb;
    // Over 376 rows, 28 rows cover 4.5 dB of a 60 dB range, which gives lines every 10 dB; of a
    // 160 dB range they cover 11.9 dB, which gives every 20.
    const double step = range * kDbLabelPitch / a.height() <= 10 ? 10 : 20;
    // Lines fall on multiples of the step, not on the low end: from -150 with a step of 20 the
    // first is at -140.
    for (double db = std::ceil(plot.lowDb / step) * step; db <= plot.highDb + 1e-9; db += step) {
        const double y = plot.YOf(db);
        painter.setPen(QColor::fromRgb(kSpectrumGrid));
        painter.drawLine(QPointF(a.left(), y), QPointF(a.right(), y));
        painter.setPen(QColor::fromRgb(kSpectrumInk));
        const QString s = Number(db);
        painter.drawText(
            QPointF(a.left() - 6 - metrics.horizontalAdvance(s), y + metrics.ascent() / 2.0 - 1),
            s);
    }
    // The turned axes serve this one word only; without the restore, all later drawing would be
    // rotated too.
    painter.save();
    painter.translate(10, a.center().y());
    painter.rotate(-90);
    const QString unit = QStringLiteral("dB");
    painter.drawText(QPointF(-metrics.horizontalAdvance(unit) / 2.0, 0), unit);
    painter.restore();
}

// A curve's points, at most four a column: where there are more bins than columns, each
// column keeps its first, smallest, largest and last value (the smallest and largest in
// the order they come), so a peak or a dip stays and 32,769 bins cost 800 columns.
class ColumnReducer {
public:
    // Keeps a reference: `out` must outlive the reducer.
    explicit ColumnReducer(QPolygonF& out) : out_(out) {}

    // Points must come in order of x, since a column is closed as soon as a point falls into
    // another one. The last column stays pending until the caller calls Flush.
    void Add(double x, double y)
    {
        const auto column = static_cast<std::int64_t>(std::floor(x));
        if (count_ > 0 && column != column_)
            Flush();
        if (count_ == 0) {
            column_ = column;
            first_ = last_ = low_ = high_ = {x, y};
        } else {
            last_ = {x, y};
            // Rows grow downwards: the smallest value is the largest row.
            if (y > low_.y())
                low_ = last_;
            if (y < high_.y())
                high_ = last_;
        }
        ++count_;
    }

    // Rows 10, 40, 5, 20 in one column come out as those four points. A column with a single point
    // gives one; one with two or more gives four, with repeats where the extremes are also the
    // first or last. Resetting the count makes a second call do nothing.
    void Flush()
    {
        if (count_ == 0)
            return;
        out_.append(first_);
        if (count_ > 1) {
            const bool lowFirst = low_.x() <= high_.x();
            out_.append(lowFirst ? low_ : high_);
            out_.append(lowFirst ? high_ : low_);
            out_.append(last_);
        }
        count_ = 0;
    }

private:
    QPolygonF& out_;
    std::int64_t column_ = 0;
    std::size_t count_ = 0;
    QPointF first_, last_, low_, high_;
};

void DrawCurves(QPainter& painter, const SpectrumPlot& plot)
{
    // Bin 0 is left out on a logarithmic axis, where a frequency of 0 has no place.
    const std::size_t firstBin = plot.data.logFrequency ? 1 : 0;
    painter.setClipRect(plot.area);
    for (std::size_t i = 0; i < plot.data.curves.size(); ++i) {
        const std::vector<double>& psd = plot.data.curves[i].psd;
        if (psd.size() <= firstBin)
            continue;
        QPolygonF line;
        ColumnReducer reducer(line);
        for (std::size_t k = firstBin; k < psd.size() && k < plot.data.frequencies.size(); ++k) {
            double db = plot.lowDb;
            // A density of 0, one that is not finite and one below the axis all run along the
            // bottom, so the line has no gaps.
            if (!SpectrumDecibels(psd[k], db) || db < plot.lowDb)
                db = plot.lowDb;
            // Pixel centres: a flat stretch falls on one row, not smeared over two.
            reducer.Add(plot.XOf(plot.data.frequencies[k]) + 0.5, plot.YOf(db) + 0.5);
        }
        reducer.Flush();
        // Smoothed where the bins stand apart; where columns hold several, the curve is a
        // band of columns and smoothing it costs more than the rest of the picture.
        painter.setRenderHint(QPainter::Antialiasing,
                              line.size() < 2 * static_cast<qsizetype>(plot.area.width()));
        // The colour goes by the curve's place in the data, counting skipped curves too;
        // DrawLegend counts the same way, so the swatches match.
        painter.setPen(QPen(QColor::fromRgb(SpectrumColour(i)), 1));
        painter.drawPolyline(line);
    }
    // Both settings outlast the loop on the shared painter and would otherwise affect the legend.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setClipping(false);
}

void DrawLegend(QPainter& painter, const SpectrumPlot& plot)
{
    if (plot.data.curves.empty())
        return;
    const QFontMetrics metrics(PlotFont());
    std::vector<QString> texts;
    int widest = 0;
    for (const SpectrumCurve& curve : plot.data.curves) {
        QString text = QString::fromStdString(curve.name);
        // A curve without values has no line in the plot, but stays in the legend with the reason.
        if (curve.psd.empty())
            text += QStringLiteral(": fewer than %1 samples").arg(plot.data.segment);
        widest = std::max(widest, metrics.horizontalAdvance(text));
        texts.push_back(text);
    }
    const int row = metrics.height() + 2;
    const int swatch = 16;
    // The box never outgrows the area: long names are cut by the clip below, and rows past the
    // bottom are dropped.
    const int w = std::min(widest + swatch + 14, plot.area.width() - 8);
    const int h = std::min(static_cast<int>(texts.size()) * row + 6, plot.area.height() - 8);
    const QRect box(plot.area.right() - w - 4, plot.area.top() + 4, w, h);
    painter.fillRect(box, QColor::fromRgb(kSpectrumBackground));
    painter.setPen(QColor::fromRgb(kSpectrumGrid));
    painter.drawRect(box);
    painter.setClipRect(box);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const int y = box.top() + 3 + static_cast<int>(i) * row;
        if (y > box.bottom())
            break;
        painter.fillRect(QRect(box.left() + 4, y + row / 2 - 1, swatch, 3),
                         QColor::fromRgb(SpectrumColour(i)));
        painter.setPen(QColor::fromRgb(kSpectrumInk));
        painter.drawText(QPointF(box.left() + 8 + swatch, y + metrics.ascent()), texts[i]);
    }
    painter.setClipping(false);
}

} // namespace

QRgb SpectrumColour(std::size_t i) noexcept
{
    static constexpr QRgb kColours[] = {
        0xFF1F77B4, 0xFFD62728, 0xFF2CA02C, 0xFFFF7F0E, 0xFF9467BD, 0xFF8C564B,
        0xFFE377C2, 0xFF7F7F7F, 0xFFBCBD22, 0xFF17BECF, 0xFF000080, 0xFF808000,
    };
    // Twelve colours, then round again: curve 12 has the colour of curve 0.
    return kColours[i % std::size(kColours)];
}

// The smallest of 1, 2, 5 or 10 times a power of ten that is not below `least`, which must be
// finite and above 0: 30 gives 50. The slack lets a value a rounding error above 20 still give 20.
double RoundSpectrumStep(double least)
{
    double step = std::pow(10.0, std::floor(std::log10(least)));
    for (const double m : {1.0, 2.0, 5.0, 10.0})
        if (step * m >= least * (1 - 1e-12))
            return step * m;
    return step * 10;
}

// Ten times the decimal logarithm, as for a power: 0.001 gives -30 dB. On false, `db` is left as
// it was.
bool SpectrumDecibels(double density, double& db) noexcept
{
    // Written as a negation so that NaN, which fails every comparison, is turned away along with 0
    // and negative values.
    if (!(density > 0) || !std::isfinite(density))
        return false;
    db = 10 * std::log10(density);
    return true;
}

QString SpectrumFrequencyText(double frequency, bool hertz)
{
    return QString::number(frequency, 'g', 7) +
           (hertz ? QStringLiteral(" Hz") : QStringLiteral(" cycles/sample"));
}

// The low end falls on the area's first column and the high end on its last. On a logarithmic axis
// equal ratios take equal widths: from 1 to 100, 10 is halfway. The two ends must differ, and a
// logarithmic axis needs both above 0.
double SpectrumPlot::XOf(double f) const
{
    const double share = data.logFrequency
                             ? std::log(f / lowFrequency) / std::log(highFrequency / lowFrequency)
                             : (f - lowFrequency) / (highFrequency - lowFrequency);
    return area.left() + share * (area.width() - 1);
}

// The inverse of XOf. An `x` outside the area gives a frequency beyond the axis.
double SpectrumPlot::FrequencyAt(double x) const
{
    const double share = (x - area.left()) / std::max(1, area.width() - 1);
    return data.logFrequency ? lowFrequency * std::pow(highFrequency / lowFrequency, share)
                             : lowFrequency + share * (highFrequency - lowFrequency);
}

double SpectrumPlot::YOf(double db) const
{
    // Inside the frame: a curve at the bottom of the axis (a density of 0) stays in sight.
    constexpr double kInset = 2;
    // In an area of 76 rows from row 10, the high end is at row 12 and the low end at row 83, two
    // rows inside each edge. Values outside the range are not held back here.
    return area.top() + kInset +
           (highDb - db) / (highDb - lowDb) * (area.height() - 1 - 2 * kInset);
}

// The bin drawn nearest to column `x`, or -1 when there is none to show. The binary search needs
// the frequencies in ascending order.
std::ptrdiff_t SpectrumPlot::BinAt(std::int32_t x) const
{
    const std::ptrdiff_t first = data.logFrequency ? 1 : 0;
    const auto& f = data.frequencies;
    if (static_cast<std::ptrdiff_t>(f.size()) <= first)
        return -1;
    const double want = FrequencyAt(x);
    const auto it = std::lower_bound(f.begin() + first, f.end(), want);
    std::ptrdiff_t k = it - f.begin();
    if (k == static_cast<std::ptrdiff_t>(f.size()))
        return k - 1;
    // The search gives the first bin at or above the wanted frequency; the one before it may be
    // nearer. Distance is measured in pixels, so the choice fits what is seen on a logarithmic
    // axis too. A tie goes to the lower bin.
    if (k > first && std::abs(XOf(f[static_cast<std::size_t>(k - 1)]) - x) <=
                         std::abs(XOf(f[static_cast<std::size_t>(k)]) - x))
        --k;
    return k;
}

QString SpectrumPlot::TipAt(std::int32_t x, std::int32_t y) const
{
    if (!area.contains(x, y))
        return {};
    const std::ptrdiff_t k = BinAt(x);
    if (k < 0)
        return {};
    const auto bin = static_cast<std::size_t>(k);
    QString tip = SpectrumFrequencyText(data.frequencies[bin], data.hertz);
    for (const SpectrumCurve& curve : data.curves) {
        tip += QStringLiteral("\n%1: ").arg(QString::fromStdString(curve.name));
        double db = 0;
        // Curves may have fewer values than there are frequencies, even none, so each is checked
        // by itself.
        if (bin >= curve.psd.size())
            tip += QStringLiteral("fewer than %1 samples").arg(data.segment);
        else if (SpectrumDecibels(curve.psd[bin], db))
            tip += QStringLiteral("%1 dB").arg(db, 0, 'f', 1);
        else
            tip += QStringLiteral("0 (no power)");
    }
    return tip;
}

SpectrumPlot DrawSpectrum(SpectrumPlotData data, std::int32_t width, std::int32_t height)
{
    SpectrumPlot plot;
    plot.data = std::move(data);
    width = std::max(width, kMinWidth);
    height = std::max(height, kMinHeight);
    plot.image = QImage(width, height, QImage::Format_RGB32);
    // QImage reports a failed allocation as a null image, not by throwing.
    if (plot.image.isNull())
        throw EOutOfMemory();
    plot.image.fill(kSpectrumBackground);
    plot.area = QRect(kLeftMargin, kTopMargin, width - kLeftMargin - kRightMargin,
                      height - kTopMargin - kBottomMargin);

    const auto& f = plot.data.frequencies;
    const std::size_t firstBin = plot.data.logFrequency ? 1 : 0;
    if (f.size() > firstBin + 1) {
        plot.lowFrequency = f[firstBin];
        plot.highFrequency = f.back();
    } else {
        // Fewer than two usable bins give no span, and XOf divides by the span, so a fixed linear
        // axis stands in.
        plot.data.logFrequency = false;
        plot.lowFrequency = 0;
        plot.highFrequency = 0.5;
    }
    double low = 0;
    double high = 0;
    // When no curve has a density above 0, both ends keep the values the plot was created with.
    if (DbRange(plot.data, firstBin, low, high)) {
        // The top is the next multiple of 10 with at least 1 dB to spare: 29.5 would give 30, so
        // it becomes 40. The bottom is rounded down but stays within 160 dB of the top: a low of
        // -200 then gives -120. Equal ends of 30 give 20 to 40, the least range allowed.
        plot.highDb = std::ceil(high / 10) * 10;
        if (plot.highDb - high < 1)
            plot.highDb += 10;
        plot.lowDb = std::max(std::floor(low / 10) * 10, plot.highDb - kWidestDbRange);
        if (plot.highDb - plot.lowDb < 20)
            plot.lowDb = plot.highDb - 20;
    }

    QPainter painter(&plot.image);
    painter.setFont(PlotFont());
    DrawDbGrid(painter, plot);
    DrawFrequencyGrid(painter, plot);
    painter.setPen(QColor::fromRgb(kSpectrumInk));
    // A rectangle's outline reaches one pixel past its width and height; made one smaller, the
    // frame lies on the area's own outermost pixels.
    painter.drawRect(plot.area.adjusted(0, 0, -1, -1));
    DrawCurves(painter, plot);
    DrawLegend(painter, plot);
    return plot;
}

void SaveSpectrumPicture(const QImage& image, const std::string& path)
{
    SaveOverviewPicture(image, path);
}

void SaveSpectrumTable(const std::string& text, const std::string& path)
{
    // The path keeps its old content until Commit succeeds. FileWriteError carries the reason
    // alone, so the path is added here.
    try {
        ReplacedFile file(path);
        file.Write(text.data(), text.size());
        file.Commit();
    } catch (const FileWriteError& e) {
        throw Exception("Cannot write " + path + ": " + e.what());
    }
}

} // namespace orvalis
