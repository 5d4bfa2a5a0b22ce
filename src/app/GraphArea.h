#pragma once

#include "GraphPainter.h"

#include <QAbstractScrollArea>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

class QPainter;

namespace orvalis {

// The scroll box DrawScroll with its paint box MainPaint: a vertically scrolling view
// onto a graph area as wide as the view and ContentHeight() pixels high, which may be
// up to 2^31 - 1 pixels and so is never a widget of its own. The viewport is the
// visible part of MainPaint; below the content it shows the background.
class GraphArea : public QAbstractScrollArea {
public:
    // Paints the part of the graph area given by clip (graph-area coordinates,
    // Right and Bottom exclusive) with painter, which draws at -origin.
    using PaintHandler =
        std::function<void(QPainter& painter, QPoint origin, const ClipRect& clip)>;

    explicit GraphArea(QWidget* parent = nullptr);

    std::int32_t ContentHeight() const { return contentHeight_; }
    // Negative heights count as 0.
    void SetContentHeight(std::int32_t height);
    // The graph-area y of the viewport's top row.
    std::int32_t ScrollOffset() const;

    // MainPaintPaint. An error it raises ends that paint and is reported once, after
    // the paint; the same error again is not reported until ResetPaintErrors().
    PaintHandler OnPaint;
    // Makes the next paint error reportable again (the data or the scan changed).
    void ResetPaintErrors() { lastPaintError_.reset(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollRange();
    void ReportPaintErrorLater(const QString& message);

    std::int32_t contentHeight_;
    std::optional<QString> lastPaintError_;
};

} // namespace orvalis
