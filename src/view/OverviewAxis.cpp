#include "OverviewAxis.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace orvalis {

namespace {

// Round numbers on the axis stand at least this many columns apart.
constexpr std::int32_t kAxisLabelPitch = 80;
constexpr std::int32_t kTickRows = 3;

// 1, 2, 5 times a power of ten: the smallest such step at least `least`.
std::int64_t RoundStep(double least)
{
    std::int64_t power = 1;
    for (;;) {
        for (const std::int64_t m : {1, 2, 5})
            if (double(m * power) >= least)
                return m * power;
        power *= 10;
    }
}

// 1, 2, 5 times a power of ten, fractions too: the smallest such step at least `least`.
double RoundSeconds(double least)
{
    double power = std::pow(10.0, std::floor(std::log10(least)));
    for (;;) {
        for (const double m : {1.0, 2.0, 5.0})
            if (m * power >= least * (1 - 1e-12))
                return m * power;
        power *= 10;
    }
}

// The decimals a step needs in the form's smallest unit.
int StepDecimals(double step, TimeForm form)
{
    const double inUnit = form == TimeForm::Milliseconds ? step * 1000 : step;
    return std::clamp(int(std::ceil(-std::log10(inUnit) - 1e-9)), 0, 9);
}

// Where the axis writes: its labels' places and texts.
struct AxisLabel {
    std::int64_t scan; // or sample
    QString text;
};

} // namespace

// The first and last scan (of a picture of samples: sample) shown at the ends, round
// numbers (or, with a rate, round times) between.
void DrawOverviewAxis(QPainter& painter, const Overview& overview)
{
    // What the axis counts: scans, or the samples of a picture of samples.
    const bool bySample = overview.samples.has_value();
    const std::int64_t firstShown = bySample ? overview.samples->first : overview.firstScan;
    const std::int64_t endShown = bySample ? overview.samples->end : overview.endScan;
    const auto columnOf = [&](std::int64_t u) {
        return bySample ? overview.SampleColumn(u) : OverviewColumnOf(overview, u);
    };
    if (endShown <= firstShown)
        return;
    const QFontMetrics metrics(OverviewFont());
    const std::int32_t textTop = overview.axisTop + kTickRows;
    const std::int32_t baseline = textTop + metrics.ascent();
    const auto tick = [&](std::int32_t x) {
        painter.fillRect(QRect(x, overview.axisTop, 1, kTickRows), QColor::fromRgb(kOverviewInk));
    };
    const std::int64_t last = endShown - 1;
    const double perColumn = bySample ? overview.SamplesPerColumn() : overview.ScansPerColumn();
    std::vector<AxisLabel> between;
    QString firstText;
    QString lastText;
    if (!overview.rate) {
        firstText = QString::number(firstShown);
        lastText = QString::number(last);
        const std::int64_t step = RoundStep(std::max(1.0, perColumn * kAxisLabelPitch));
        for (std::int64_t s = (firstShown / step + 1) * step; s < last; s += step)
            between.push_back({s, QString::number(s)});
    } else {
        const double unitSeconds = double(bySample ? 1 : kScanLength) / *overview.rate;
        const double startOf = double(firstShown) * unitSeconds;
        const double lastAt = double(last) * unitSeconds;
        const TimeForm form = TimeFormFor(double(endShown - firstShown) * unitSeconds);
        const double step = RoundSeconds(std::max(1.0, perColumn * kAxisLabelPitch) * unitSeconds);
        const int decimals = StepDecimals(step, form);
        firstText = OverviewTimeText(startOf, form, decimals);
        lastText = OverviewTimeText(lastAt, form, decimals);
        for (double k = std::floor(startOf / step) + 1; k * step < lastAt; ++k) {
            const double t = k * step;
            // The scan (or sample) nearest the time: a label marks where it begins.
            const auto s = std::int64_t(std::llround(t / unitSeconds));
            if (s <= firstShown || s >= last)
                continue;
            between.push_back({s, OverviewTimeText(t, form, decimals)});
        }
    }
    const std::int32_t firstX = overview.left;
    const std::int32_t lastX = overview.left + columnOf(last);
    tick(firstX);
    painter.drawText(firstX, baseline, firstText);
    std::int32_t freeFrom = firstX + metrics.horizontalAdvance(firstText) + 6;
    std::int32_t freeTo = overview.Width();
    if (last != firstShown) {
        tick(lastX);
        const std::int32_t w = metrics.horizontalAdvance(lastText);
        const std::int32_t x = std::max(freeFrom, std::min(lastX, overview.Width() - w));
        painter.drawText(x, baseline, lastText);
        freeTo = x - 6;
    }
    for (const AxisLabel& label : between) {
        const std::int32_t x = overview.left + columnOf(label.scan);
        const std::int32_t w = metrics.horizontalAdvance(label.text);
        const std::int32_t at = x - w / 2;
        if (at < freeFrom || at + w > freeTo)
            continue;
        tick(x);
        painter.drawText(at, baseline, label.text);
        freeFrom = at + w + 6;
    }
}

TimeForm TimeFormFor(double spanSeconds)
{
    if (spanSeconds < 1)
        return TimeForm::Milliseconds;
    return spanSeconds < 600 ? TimeForm::Seconds : TimeForm::MinutesSeconds;
}

QString OverviewTimeText(double seconds, TimeForm form, int decimals)
{
    switch (form) {
    case TimeForm::Milliseconds:
        return QString::number(seconds * 1000, 'f', decimals) + QStringLiteral(" ms");
    case TimeForm::Seconds: return QString::number(seconds, 'f', decimals) + QStringLiteral(" s");
    case TimeForm::MinutesSeconds: break;
    }
    // Rounded once, so that 59.96 s at one decimal is 1:00.0, not 0:60.0.
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(seconds * scale) / scale;
    const double minutes = std::floor(rounded / 60);
    const double rest = rounded - minutes * 60;
    const QString secondsText = QString::number(rest, 'f', decimals);
    const int wholeDigits =
        secondsText.indexOf('.') < 0 ? int(secondsText.size()) : int(secondsText.indexOf('.'));
    return QString::number(minutes, 'f', 0) + ':' +
           (wholeDigits < 2 ? QStringLiteral("0") : QString()) + secondsText;
}

} // namespace orvalis
