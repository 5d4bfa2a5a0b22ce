#pragma once

#include "Overview.h"

#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

class QAction;

namespace orvalis {

struct ChannelStore;

// The window "Overview": the overview picture of the store at the window's size (bands
// share its height, 16 rows each at least; it scrolls down when they need more). A
// click or drag on it picks the scan under the mouse; the wheel zooms around the mouse,
// past one scan a column on to single samples (16 columns a sample at most), where a
// click also marks the sample; a drag with Shift or the right button zooms to the scans
// (or samples) it spans, Home or "Fit" shows the whole log, Left / Right (or a
// horizontal wheel) move along. store must outlive it.
class OverviewWindow : public QScrollArea {
    Q_OBJECT

public:
    OverviewWindow(const ChannelStore& store, QWidget* parent = nullptr);

    // The store changed: draws anew (when next shown); a fitted view stays fitted.
    void Reload();
    // Draws with scan `scan` marked, moving the view along when the scan is out of it.
    void ShowScan(std::int32_t scan);
    const Overview& Picture() const { return overview_; }
    // The widget that shows the picture, pixel for pixel from its top-left corner.
    QWidget* View() const { return widget(); }

    // The scans in view (zoomed to samples: the scans holding them); the whole log while
    // fitted.
    OverviewSpan Span() const;
    // The samples in view once zoomed past one scan a column; none before.
    std::optional<OverviewSamples> SampleSpan() const { return samples_; }
    // The sample a click picked while zoomed to samples, while its scan is the current one.
    std::optional<std::int64_t> MarkedSample() const { return marked_; }
    bool Fitted() const { return fitted_; }
    // The whole log.
    void Fit();
    // Scans [first, end), at least one a column, within the log.
    void ZoomTo(std::int64_t first, std::int64_t end);
    // Samples [first, end), at most 16 columns a sample, within the log.
    void ZoomToSamples(std::int64_t first, std::int64_t end);
    // `factor` times as many columns a scan (below 1: fewer), keeping the sample under
    // picture column x where it is; below one scan a column the view shows samples.
    void ZoomAt(std::int32_t x, double factor);
    // Moves the view by `scans` (negative: back), within the log.
    void MoveBy(std::int64_t scans);
    // Moves the view by `samples` (negative: back), within the log.
    void MoveSamplesBy(std::int64_t samples);

    // Shows the span to measure, scans first to last, over the bands (none: no marks).
    // Only the window shows it: the picture stays what orvalis-render draws.
    void ShowMarks(std::optional<std::pair<std::int64_t, std::int64_t>> marks);

    // Opens beside or below `mainWindow` where its screen has room, else over as little
    // of `graphArea` (a child of mainWindow) as it can.
    void PlaceBeside(const QWidget& mainWindow, const QWidget& graphArea);

signals:
    // A click or a drag, with the scan under the mouse.
    void ScanPicked(std::int32_t scan);
    // A drag with Shift or the right button, with the first and last scan it spans.
    void SpanSelected(std::int32_t first, std::int32_t last);

public:
protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    class PictureView;

    // Draws now when shown, else when next shown: a closed window costs a slider step nothing.
    void Redraw();
    void Pick(int x);
    void SelectSpan(int x0, int x1);
    std::int64_t Scans() const;
    // The fewest scans the view may show: one a column.
    std::int64_t NarrowestSpan() const;
    // The fewest samples: 16 columns a sample.
    std::int64_t NarrowestSamples() const;
    // Keeps [first_, end_) (or the samples) inside the log, at least the narrowest wide.
    void ClampView();
    // The picture column a zoom from the keyboard keeps in place.
    std::int32_t KeyZoomColumn() const;
    // An eighth of the view per step, forwards or (negative) back.
    void Step(double steps);

    const ChannelStore& store_;
    bool stale_ = true; // the picture does not show the latest records, scan or view
    std::int32_t scan_ = 0;
    bool fitted_ = true;
    std::int64_t first_ = 0;
    std::int64_t end_ = 0;
    std::optional<OverviewSamples> samples_; // zoomed past one scan a column
    std::optional<std::int64_t> marked_;
    QSize drawnFor_; // the viewport's size at the last draw
    QAction* fitAction_ = nullptr;
    std::optional<std::pair<std::int64_t, std::int64_t>> marks_;
    Overview overview_;
};

} // namespace orvalis
