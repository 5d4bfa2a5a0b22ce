#pragma once

#include "ChannelLoader.h"
#include "ChannelStore.h"
#include "FollowAppend.h"
#include "GraphLayout.h"
#include "Rect.h"
#include "ScanBitmaps.h"

#include <QPoint>
#include <QString>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class QPainter;

namespace orvalis {

// What the window and orvalis-render share of a viewer: the store it reads and the
// loads and appends that write it, the strip bitmap and its label band, the strip and
// graph heights, the header text, the read marks of each range, typed paths and the
// readout of the sample under a point. Each program only adapts it: the scan position,
// where the graph height and the header are shown, and what a drop is.
// store must outlive the session.
class ViewSession : public LoaderHost {
public:
    explicit ViewSession(ChannelStore& store);

    const ChannelStore& Store() const { return store_; }
    // The scan every strip shows.
    virtual std::int32_t ScanPosition() const = 0;

    // Loads paths (paths[0] names the series) into range from channel firstChannel on,
    // through loader, with this session as its host; the range's read marks follow.
    // Errors are thrown with their messages; the marks are then forgotten.
    void Load(ChannelLoader& loader, int range, const std::vector<std::string>& paths,
              std::int32_t firstChannel);
    // A raw file into range through loader (ChannelLoader::LoadRaw), as Load loads a
    // drop; a raw file leaves no read marks.
    void LoadRaw(ChannelLoader& loader, int range, const std::string& path,
                 const RawFormat& format);
    // Applies appends read for range's files since its ReadMarks; the store then holds
    // what a load of the files as they are now would hold. Errors are thrown; the
    // range's marks are then forgotten, so that only a load follows them.
    void ApplyAppends(int range, std::vector<ChannelAppend>& appends);
    // Where the loads and appends of range left each of its files; empty when the last
    // one failed.
    const SeriesReadMarks& ReadMarks(int range) const { return readMarks_[std::size_t(range)]; }
    // A drop of a path typed by the user: one that is not an existing file (a folder,
    // nothing) raises "Cannot open file <path>" and drops nothing.
    void DropTyped(int range, const std::string& path);

    // The sample rate of what range holds now, and a calibration of its channel (every
    // channel it holds when none): see SetRangeRate and SetChannelCalibration. Raises
    // EUnitsError for a range without channels or a channel it lacks; nothing changes then.
    void SetRate(int range, double hz);
    void Calibrate(int range, std::optional<std::size_t> channel, const Calibration& calibration);
    // Every unit of range at once (ReplaceRangeUnits): all applied or, on EUnitsError, none.
    void SetUnits(int range, std::optional<double> rate,
                  const std::vector<std::optional<Calibration>>& calibrations);

    StripHeight Strips() const { return stripHeight_; }
    // Strips `height` tall from now on; once a load has set the graph height it follows.
    // Raises EIntOverflow (the height then stays as it was) when the new graph height
    // does not fit.
    virtual void SetStripHeight(StripHeight height);
    StripStyle Style() const { return style_; }
    // Strips drawn in `style` from the next paint on; their places and sizes stay.
    void SetStripStyle(StripStyle style) { style_ = style; }
    // The graph area's height: kInitialGraphHeight until a load sets it.
    std::int32_t GraphHeight() const { return graphHeight_; }
    // One strip and the margin below it: the graph area's line step.
    std::int64_t StripPitch();

    // Paints the strips of ScanPosition() that meet clip (see PaintGraph); the header
    // then holds what the paint built, also the lines added before an error.
    void Paint(QPainter& target, QPoint origin, const IntRect& clip);
    // The header text as the latest paint built it, lines separated by CR LF.
    const QString& HeaderText() const { return header_; }
    TScanBitmap& Bitmap() { return bitmap_; }

    // The readout of graph-area point (x, y): the file name, the sample's index in its
    // channel and its value, and the scan's baseline and span; "not read" for what a
    // failed load drew past its failing line; empty where no sample is drawn.
    QString ReadoutAt(std::int64_t x, std::int64_t y);

    // The slider's maximum is, by default, what the loader set last (the last channel
    // loaded); covering every range it is the largest over all loaded channels by the
    // same rule (ScanMaxFor of each channel's line count), through loads, reloads and
    // follow. A switch applies at once.
    void SetSliderCoversAll(bool on);
    bool SliderCoversAll() const { return coversAll_; }

    // Each program's SetScanMax shows CoveredScanMax(max).
    void SetScanMax(std::int32_t max) override = 0;
    // A fitted strip height replaces the loader's exact height with its own.
    void SetGraphHeight(std::int32_t height) final;
    std::int32_t LabelBandHeight() final;

protected:
    // The graph height a load or a strip height set, to be shown.
    virtual void ShowGraphHeight(std::int32_t height) { (void)height; }
    // After every paint, also one that failed.
    virtual void ShowHeader() {}
    // Before a load or an append changes the store.
    virtual void BeforeStoreChange() {}
    // After a load or an append has changed the store, whether or not it failed.
    virtual void AfterStoreChange() {}
    // After the rate or a calibration of range was set.
    virtual void AfterUnitsChange(int range) { (void)range; }
    // A drop of one existing file onto range, as the program's drop does.
    virtual void DropPath(int range, const std::string& path) = 0;
    // The maximum the slider takes when the loader sets max (see SetSliderCoversAll).
    std::int32_t CoveredScanMax(std::int32_t max);

private:
    ChannelStore& store_;
    TScanBitmap bitmap_;
    std::int32_t graphHeight_ = kInitialGraphHeight;
    bool heightFromStore_ = false; // a load has set the graph height
    StripHeight stripHeight_;
    StripStyle style_;
    QString header_;
    std::array<SeriesReadMarks, kRangeCount> readMarks_;
    bool coversAll_ = false;
    bool covering_ = false;                 // the session, not the loader, sets the maximum
    std::optional<std::int32_t> loaderMax_; // the last maximum of the loader not ignored
    // After a load or an append, or a switch: the maximum for what the store holds now.
    void CoverScans();
};

} // namespace orvalis
