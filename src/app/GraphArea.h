#pragma once

#include "GraphLayout.h"
#include "GraphPainter.h"

#include <QAbstractScrollArea>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

namespace orvalis {

// The scroll box DrawScroll with its paint box MainPaint: a scrolling view onto a graph
// area kGraphWidth pixels wide (at least as wide as the view) and ContentHeight()
// pixels high, which may be up to 2^31 - 1 pixels and so is never a widget of its own.
// The viewport is the visible part of MainPaint; below the content it shows the
// background. It scrolls sideways when the view is narrower than the content. With the
// focus its border is drawn in the highlight colour.
class GraphArea : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Paints the part of the graph area given by clip (graph-area coordinates,
    // Right and Bottom exclusive) with painter, which draws at -origin.
    using PaintHandler = std::function<void(QPainter& painter, QPoint origin, const IntRect& clip)>;

    explicit GraphArea(QWidget* parent = nullptr);

    std::int32_t ContentHeight() const { return contentHeight_; }
    // Negative heights count as 0.
    void SetContentHeight(std::int32_t height);
    // The graph-area y of the viewport's top row.
    std::int32_t ScrollOffset() const;
    // Scrolls the viewport's top row to graph-area y, as far as the content reaches.
    void ScrollTo(std::int32_t y);
    // The graph-area x of the viewport's left column.
    std::int32_t HorizontalOffset() const;
    // After strips changed from oldPitch to newPitch rows apart, with the view's top row at
    // graph-area y `before`: the strip at the top of the view stays there, as far into it
    // as before, and the area paints anew.
    void KeepTopStrip(std::int32_t before, std::int64_t oldPitch, std::int64_t newPitch);
    // Pixels per arrow key press; a wheel notch scrolls the platform's wheel lines
    // (3 by default) of these, at most a page. Values below 1 count as 1.
    void SetLineStep(std::int32_t pixels);

signals:
    // Ctrl or Shift with the wheel: steps scans instead of scrolling, +1 per notch
    // towards the user (later scans), -1 per notch away.
    void ScanStep(int steps);

public:
    // MainPaintPaint. An error it raises ends that paint and is reported once, after
    // the paint; the same error again is not reported until ResetPaintErrors().
    PaintHandler OnPaint;
    // Makes the next paint error reportable again (the data or the scan changed).
    void ResetPaintErrors() { lastPaintError_.reset(); }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void UpdateScrollRange();
    void ReportPaintErrorLater(const QString& message);

    std::int32_t contentHeight_;
    std::optional<QString> lastPaintError_;
    int scanWheelDelta_ = 0; // eighths of a degree not yet turned into a scan step
};

} // namespace orvalis
