/*
 * Carries loads, appends, unit changes, paints and pointer readouts between a program's window and
 * the channel store. Changes to the store's samples run between BeforeStoreChange and
 * AfterStoreChange, and the second hook also runs when the work throws, before the exception goes
 * on. While a load runs, the loader calls back into the session for the slider maximum and the
 * graph height. The strip height chosen here feeds the graph height, the painting and the hit test
 * alike, so the three must change together.
 */
#include "ViewSession.h"

#include "ChannelRead.h"
#include "Errors.h"
#include "GraphPainter.h"
#include "SeriesNames.h"

#include <QFile>
#include <QScopedValueRollback>

#include <algorithm>

namespace orvalis {

ViewSession::ViewSession(ChannelStore& store) : store_(store)
{
    bitmap_.Canvas().SetBrushColor(clBlack);
    bitmap_.SetSize(256, 256);
}

// The marks are changed only after LoadFrom returns, so a failed load cannot leave marks for
// half-read files. A range outside 0 to kRangeCount - 1 has no marks to keep but still goes to the
// loader.
void ViewSession::Load(ChannelLoader& loader, int range, const std::vector<std::string>& paths,
                       std::int32_t firstChannel)
{
    BeforeStoreChange();
    SeriesReadMarks* const marks =
        range >= 0 && range < kRangeCount ? &readMarks_[std::size_t(range)] : nullptr;
    try {
        loader.LoadFrom(store_, *this, range, paths, firstChannel);
    } catch (...) {
        if (marks)
            marks->clear();
        // The store may already have changed before the error, so the slider and the program are
        // brought up to date before the exception goes on.
        CoverScans();
        AfterStoreChange();
        throw;
    }
    if (marks) {
        // A load from channel 0 starts the list anew; one from a later channel adds its marks
        // behind those already held.
        if (firstChannel == 0)
            marks->clear();
        marks->insert(marks->end(), loader.Marks().begin(), loader.Marks().end());
    }
    CoverScans();
    AfterStoreChange();
}

void ViewSession::LoadRaw(ChannelLoader& loader, int range, const std::string& path,
                          const RawFormat& format)
{
    BeforeStoreChange();
    // Cleared before the load, so neither success nor failure leaves marks of the files loaded
    // earlier.
    if (range >= 0 && range < kRangeCount)
        readMarks_[std::size_t(range)].clear();
    try {
        loader.LoadRaw(store_, *this, range, path, format);
    } catch (...) {
        AfterStoreChange();
        throw;
    }
    AfterStoreChange();
}

void ViewSession::ApplyAppends(int range, std::vector<ChannelAppend>& appends)
{
    BeforeStoreChange();
    SeriesReadMarks& marks = readMarks_[std::size_t(range)];
    try {
        // The qualifier is needed: inside the class the bare name finds this member, not the
        // function in the namespace.
        orvalis::ApplyAppends(store_, *this, range, appends, marks);
    } catch (...) {
        marks.clear();
        CoverScans();
        AfterStoreChange();
        throw;
    }
    CoverScans();
    AfterStoreChange();
}

void ViewSession::SetSliderCoversAll(bool on)
{
    if (on == coversAll_)
        return;
    coversAll_ = on;
    if (on) {
        CoverScans();
        return;
    }
    // Back to the loader's own: the last channel loaded.
    if (loaderMax_) {
        // While covering_ is set, CoveredScanMax does not take the value passed through SetScanMax
        // for one of the loader's own.
        const QScopedValueRollback<bool> covering(covering_, true);
        SetScanMax(*loaderMax_);
    }
}

std::int32_t ViewSession::CoveredScanMax(std::int32_t max)
{
    // Recorded even while all ranges are covered, so that switching the cover off can restore it.
    // A negative maximum is not recorded.
    if (!covering_ && max >= 0)
        loaderMax_ = max;
    if (!coversAll_)
        return max;
    // A shorter channel loaded last leaves the longest one's reach; a channel under 256
    // lines counts as nothing, as the loader's rule has it.
    std::int32_t largest = max;
    for (const TGraphList& list : store_.GraphData)
        for (const TGraphData& channel : list)
            largest = std::max(largest, ScanMaxFor(channel.Samples.size()));
    return largest;
}

void ViewSession::CoverScans()
{
    if (!coversAll_)
        return;
    // The largest over what the store holds now: a reload that shortened a channel
    // lowers it.
    const QScopedValueRollback<bool> covering(covering_, true);
    // Starting from -1 lets the channels alone decide the result. The program's SetScanMax passes
    // it through CoveredScanMax again, which finds the same largest value.
    SetScanMax(CoveredScanMax(-1));
}

void ViewSession::SetRate(int range, double hz)
{
    // A refused rate throws here, so AfterUnitsChange runs only once the store has taken it; the
    // two setters below keep the same order.
    SetRangeRate(store_, range, hz);
    AfterUnitsChange(range);
}

void ViewSession::Calibrate(int range, std::optional<std::size_t> channel,
                            const Calibration& calibration)
{
    SetChannelCalibration(store_, range, channel, calibration);
    AfterUnitsChange(range);
}

void ViewSession::SetUnits(int range, std::optional<double> rate,
                           const std::vector<std::optional<Calibration>>& calibrations)
{
    ReplaceRangeUnits(store_, range, rate, calibrations);
    AfterUnitsChange(range);
}

void ViewSession::DropTyped(int range, const std::string& path)
{
    // A drop carries only files that exist; a typed path may name nothing or a folder.
    if (!FileExists(path))
        throw EFOpenError(path);
    DropPath(range, path);
}

void ViewSession::SetGraphHeight(std::int32_t height)
{
    // From here on SetStripHeight recomputes the graph height at once instead of merely noting the
    // strip height.
    heightFromStore_ = true;
    graphHeight_ = stripHeight_.Exact()
                       ? height
                       : orvalis::GraphHeight(store_, LabelBandHeight(), stripHeight_);
    ShowGraphHeight(graphHeight_);
}

void ViewSession::SetStripHeight(StripHeight height)
{
    if (heightFromStore_) {
        // Computed into graphHeight_ before stripHeight_ is assigned: if the new height does not
        // fit, the exception leaves both members as they were.
        graphHeight_ = orvalis::GraphHeight(store_, LabelBandHeight(), height);
        stripHeight_ = height;
        ShowGraphHeight(graphHeight_);
        return;
    }
    stripHeight_ = height;
}

std::int64_t ViewSession::StripPitch()
{
    // Widened before adding, so the sum is formed in 64 bits.
    return std::int64_t(stripHeight_.PlotRows(store_.MaxSpan)) + LabelBandHeight() + kMargin;
}

std::int32_t ViewSession::LabelBandHeight()
{
    return orvalis::LabelBandHeight(bitmap_);
}

void ViewSession::Paint(QPainter& target, QPoint origin, const IntRect& clip)
{
    // The header keeps the lines added before an error, as the painter leaves them.
    try {
        PaintGraph(store_, ScanPosition(), clip, target, origin, bitmap_, header_, stripHeight_,
                   style_);
    } catch (...) {
        ShowHeader();
        throw;
    }
    ShowHeader();
}

QString ViewSession::ReadoutAt(std::int64_t x, std::int64_t y)
{
    // Below the last strip there is nothing to look up.
    if (y >= graphHeight_)
        return {};
    const auto place = StripAt(store_, LabelBandHeight(), x, y, stripHeight_);
    if (!place)
        return {};
    const TGraphData& channel =
        store_.GraphData[static_cast<std::size_t>(place->range)][place->channel];
    const std::int32_t scan = ScanPosition();
    // The column counts within the scan shown: column 10 of scan 3 is sample 3 * kScanLength + 10.
    // The product is formed in 64 bits.
    const std::int64_t index = std::int64_t(scan) * kScanLength + place->column;
    if (!DrawsSample(channel, scan, index))
        return {};
    const QString file = QFile::decodeName(QByteArray::fromStdString(channel.FileName));
    // The time after the index and the calibrated value after the raw one, where set.
    const RangeUnits& units = store_.Units[static_cast<std::size_t>(place->range)];
    QString sample = QString::number(index);
    // The time is worked out from the index alone, so it also appears in the "not read" text
    // below.
    if (const auto rate = units.RateInUse())
        sample += QStringLiteral(" at ") +
                  QString::fromStdString(SampleTimeText(static_cast<std::uint64_t>(index), *rate));
    // What a failed load drew past its failing line is no sample of the file.
    if (index >= static_cast<std::int64_t>(ReadSampleCount(channel)))
        return QStringLiteral("%1\nsample %2: not read (the load ended before it)")
            .arg(file, sample);
    const std::uint16_t raw = channel.Samples[static_cast<std::size_t>(index)];
    QString value = QString::number(raw);
    if (const Calibration* calibration = units.CalibrationOf(place->channel))
        value +=
            QStringLiteral(" = ") + QString::fromUtf8(CalibratedText(raw, *calibration).c_str());
    // Baseline and span belong to the whole scan, so they stay the same for each column of the
    // strip.
    const ScanRecord record = ReadRecord(channel, static_cast<std::size_t>(scan));
    return QStringLiteral("%1\nsample %2: %3\nscan %4 baseline:%5 DataSpan:%6")
        .arg(file, sample, value)
        .arg(scan)
        .arg(record.Baseline)
        .arg(record.DataSpan);
}

} // namespace orvalis
