/*
 * Draws the store's scans as one picture and turns mouse and keys into picks, spans, zooms and
 * moves. The view is in one of three states: fitted to all scans, a range of whole scans in first_
 * and end_, or a range of samples in samples_; the ends are exclusive. Methods that change the
 * view store the wish unchecked and call Redraw, which clamps it and renders overview_, whose
 * column mapping the next mouse event reads. Picks and spans leave as signals, while the current
 * scan and the marks come in through ShowScan and ShowMarks.
 */
#include "OverviewWindow.h"

#include "OverviewPlacement.h"
#include "PictureTip.h"
#include "SpanSpectrum.h"
#include "ToolWindowKeys.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvalis {

namespace {
// All bands of up to 16 channels in view, at the picture's default width.
constexpr int kBandsInView = 16;
constexpr int kInitialWidth = kDefaultOverviewWidth;
// Narrower than this beside the main window, the overview goes elsewhere.
constexpr int kLeastWidth = 400;
constexpr int kLeastHeight = 120;
// A wheel notch zooms by this factor; a move steps an eighth of the view.
constexpr double kZoomPerNotch = 1.5;
constexpr std::int64_t kMoveShare = 8;
// The closest view: this many columns a sample.
constexpr std::int64_t kMostColumnsASample = 16;
// A drag shorter than this is a click.
constexpr int kDragThreshold = 3;
} // namespace

// Paints the picture, passes the left button's press and drag on as picks and a drag
// with Shift or the right button on as a span; the wheel zooms and moves.
class OverviewWindow::PictureView : public QWidget {
public:
    explicit PictureView(OverviewWindow& owner) : owner_(owner) {}

protected:
    bool event(QEvent* event) override
    {
        if (ShowPictureTip(*this, event,
                           [this](QPoint at) { return owner_.overview_.TipAt(at.x(), at.y()); }))
            return true;
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.drawImage(0, 0, owner_.overview_.image);
        if (const auto& marks = owner_.marks_) {
            if (const auto columns = owner_.overview_.ColumnsOf(marks->first, marks->second)) {
                // Both columns belong to the span, hence the 1: columns 10 to 14 are 5 wide. The
                // height ends at axisTop, which leaves the axis uncovered.
                const QRect span(columns->first, 0, columns->second - columns->first + 1,
                                 owner_.overview_.axisTop);
                painter.fillRect(span, QColor(255, 220, 0, 64));
                painter.setPen(QColor(255, 220, 0));
                painter.drawLine(span.topLeft(), span.bottomLeft());
                painter.drawLine(span.topRight(), span.bottomRight());
            }
        }
        if (drag_ == Drag::Select) {
            // The drag may run to the left, so the smaller x is the start.
            const QRect span(std::min(from_, to_), 0, std::abs(to_ - from_) + 1, height());
            painter.fillRect(span, QColor(255, 255, 255, 72));
            painter.setPen(Qt::white);
            // A one pixel pen draws a rectangle one pixel wider and taller than its size, so it is
            // shrunk to keep the right and bottom lines inside the span.
            painter.drawRect(span.adjusted(0, 0, -1, -1));
        }
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        const int x = event->position().toPoint().x();
        const bool shift = event->modifiers() & Qt::ShiftModifier;
        if (event->button() == Qt::RightButton || (event->button() == Qt::LeftButton && shift)) {
            drag_ = Drag::Select;
            // Kept so that the release of another button does not complete this selection.
            button_ = event->button();
            from_ = to_ = x;
            update();
        } else if (event->button() == Qt::LeftButton && x >= owner_.overview_.left) {
            drag_ = Drag::Pick;
            owner_.Pick(x);
        }
    }
    void mouseMoveEvent(QMouseEvent* event) override
    {
        const int x = event->position().toPoint().x();
        if (drag_ == Drag::Pick && (event->buttons() & Qt::LeftButton))
            owner_.Pick(x);
        if (drag_ == Drag::Select) {
            to_ = x;
            update();
        }
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only the button that began a selection completes it. The release of the left button also
        // ends a pick, which has done its work during the press and the moves.
        if (drag_ != Drag::Select || event->button() != button_) {
            if (event->button() == Qt::LeftButton)
                drag_ = Drag::None;
            return;
        }
        // The drag ends before the branches below, because the menu runs its own event loop and
        // the selection band would stay painted behind it.
        drag_ = Drag::None;
        update();
        const QPoint at = event->position().toPoint();
        to_ = at.x();
        // From 100 to 102 is a click, from 100 to 103 a span. A right click opens the menu, and a
        // left click with Shift picks like a plain one.
        if (std::abs(to_ - from_) >= kDragThreshold)
            owner_.SelectSpan(from_, to_);
        else if (button_ == Qt::RightButton)
            ShowMenu(mapToGlobal(at));
        else if (at.x() >= owner_.overview_.left)
            owner_.Pick(at.x());
    }
    void contextMenuEvent(QContextMenuEvent* event) override
    {
        // The mouse's menu opens as the right button is released without a drag.
        if (event->reason() != QContextMenuEvent::Mouse)
            ShowMenu(event->globalPos());
        event->accept();
    }
    void wheelEvent(QWheelEvent* event) override
    {
        const QPoint notches = event->angleDelta();
        // The larger axis decides, so a slightly slanted swipe on a touchpad does not zoom and
        // move at once.
        if (std::abs(notches.x()) > std::abs(notches.y())) {
            owner_.Step(-notches.x() / 120.0);
        } else if (notches.y() != 0) {
            // A notch is 120 units: 240 zooms in by 2.25, -120 zooms out by 1.5, and finer wheels
            // give the fractions between.
            owner_.ZoomAt(event->position().toPoint().x(),
                          std::pow(kZoomPerNotch, notches.y() / 120.0));
        }
        event->accept();
    }

private:
    enum class Drag { None, Pick, Select };

    void ShowMenu(const QPoint& globalPos)
    {
        QMenu menu(this);
        // The window owns the action; the menu only lists it and goes away at the end of this
        // call.
        menu.addAction(owner_.fitAction_);
        menu.exec(globalPos);
    }

    OverviewWindow& owner_;
    Drag drag_ = Drag::None;
    Qt::MouseButton button_ = Qt::NoButton;
    int from_ = 0;
    int to_ = 0;
};

OverviewWindow::OverviewWindow(const ChannelStore& store, QWidget* parent)
    : QScrollArea(parent)
    , store_(store)
{
    // Given a parent, the widget would otherwise be embedded in it; the flag makes it a window of
    // its own that the parent still owns.
    setWindowFlag(Qt::Window);
    setWindowTitle(QStringLiteral("Overview"));
    CloseByKeys(*this);
    setObjectName(QStringLiteral("Overview"));
    // The picture is drawn as wide as the viewport, so there is nothing to scroll sideways.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(new PictureView(*this));
    fitAction_ = new QAction(QStringLiteral("Fit"), this);
    fitAction_->setShortcut(QKeySequence(Qt::Key_Home));
    fitAction_->setShortcutContext(Qt::WindowShortcut);
    connect(fitAction_, &QAction::triggered, this, [this] { Fit(); });
    // The shortcut works only once the action belongs to a widget of the window.
    addAction(fitAction_);
    // The frame takes its width on both sides, so it is added twice to leave the viewport the full
    // picture size.
    resize(kInitialWidth + 2 * frameWidth(),
           OverviewMinimumHeight(kBandsInView) + 2 * frameWidth());
    // The window is still hidden here, so this only marks the picture stale and the first show
    // draws it.
    Reload();
}

void OverviewWindow::Reload()
{
    // The view is kept over a change of the store; Redraw clamps it to the new number of scans.
    Redraw();
}

void OverviewWindow::ShowScan(std::int32_t scan)
{
    if (scan == scan_)
        return;
    scan_ = scan;
    // The marked sample belongs to its scan. Pick sets it before it emits, so a ShowScan that
    // answers the pick finds the matching scan and keeps it.
    if (marked_ && *marked_ / kScanLength != scan)
        marked_.reset();
    // The view moves along so that the current scan stays in sight.
    if (samples_) {
        const std::int64_t from = std::int64_t(scan) * kScanLength;
        const std::int64_t span = samples_->end - samples_->first;
        // True when no part of the scan is in view; a scan partly in view moves nothing.
        if (from + kScanLength <= samples_->first || from >= samples_->end) {
            // Narrower than a scan, the view shows where the scan begins.
            const bool before = from < samples_->first;
            // The view moves no further than needed: a scan before it becomes its start, one after
            // it its end.
            samples_->first = before || span < kScanLength ? from : from + kScanLength - span;
            samples_->end = samples_->first + span;
        }
    } else if (!fitted_ && (scan < first_ || scan >= end_)) {
        // The width stays: a view from 100 to 200 asked for scan 250 becomes 151 to 251, with 250
        // as its last scan.
        const std::int64_t span = end_ - first_;
        first_ = scan < first_ ? scan : scan - span + 1;
        end_ = first_ + span;
    }
    Redraw();
}

OverviewSpan OverviewWindow::Span() const
{
    // Rounded outwards to whole scans: samples from 1.5 to 2.2 scans give 1 to 3.
    if (samples_)
        return {samples_->first / kScanLength, (samples_->end + kScanLength - 1) / kScanLength};
    return fitted_ ? OverviewSpan{0, Scans()} : OverviewSpan{first_, end_};
}

void OverviewWindow::ShowMarks(std::optional<std::pair<std::int64_t, std::int64_t>> marks)
{
    if (marks == marks_)
        return;
    marks_ = marks;
    // The marks are painted over the image, not into it, so a repaint is enough and nothing is
    // drawn anew.
    widget()->update();
}

void OverviewWindow::Fit()
{
    fitted_ = true;
    samples_.reset();
    Redraw();
}

void OverviewWindow::ZoomTo(std::int64_t first, std::int64_t end)
{
    fitted_ = false;
    samples_.reset();
    first_ = first;
    end_ = end;
    Redraw();
}

void OverviewWindow::ZoomToSamples(std::int64_t first, std::int64_t end)
{
    fitted_ = false;
    // While samples_ is set it takes precedence over first_ and end_, which is why the scan zooms
    // reset it.
    samples_ = OverviewSamples{first, end};
    Redraw();
}

void OverviewWindow::ZoomAt(std::int32_t x, double factor)
{
    const std::int64_t scans = Scans();
    if (scans == 0 || factor <= 0)
        return;
    // In samples throughout, so that the zoom goes on past one scan a column.
    const OverviewSpan span = Span();
    const double first = samples_ ? double(samples_->first) : double(span.first * kScanLength);
    const double shown = samples_ ? double(samples_->end - samples_->first)
                                  : double((span.end - span.first) * kScanLength);
    // The sample under the mouse stays under it.
    const double share = (overview_.ColumnAt(x) + 0.5) / overview_.columns;
    // share is how far into the view the mouse is, measured at the middle of its column; anchor is
    // the sample there.
    const double anchor = first + share * shown;
    const double wanted = shown / factor;
    // At one scan a column or more the view stays in whole scans, below that it changes to
    // samples. With 800 columns, zooming 1500 scans by 1.5 leaves 1000 scans; zooming 1000 leaves
    // about 667, shown as samples.
    if (wanted >= double(std::max(overview_.columns, 1)) * kScanLength) {
        const std::int64_t wantedScans =
            std::clamp<std::int64_t>(std::llround(wanted / kScanLength), NarrowestSpan(), scans);
        if (wantedScans >= scans) {
            Fit();
            return;
        }
        // Solves first + share * width = anchor. A view from 0 to 1200 zoomed by 1.5 with the
        // mouse a quarter in has its anchor at 300 and a width of 800, so it starts at 100, and
        // 300 is again a quarter in.
        const std::int64_t firstScan =
            std::llround(anchor / kScanLength - share * double(wantedScans));
        ZoomTo(firstScan, firstScan + wantedScans);
        return;
    }
    const std::int64_t total = scans * kScanLength;
    const std::int64_t wantedSamples =
        std::clamp<std::int64_t>(std::llround(wanted), NarrowestSamples(), total);
    // Reached when the log has fewer scans than the picture has columns and the zoom goes out to
    // all of it.
    if (wantedSamples >= total) {
        Fit();
        return;
    }
    const std::int64_t firstSample = std::llround(anchor - share * double(wantedSamples));
    ZoomToSamples(firstSample, firstSample + wantedSamples);
}

void OverviewWindow::MoveBy(std::int64_t scans)
{
    if (samples_) {
        MoveSamplesBy(scans * kScanLength);
        return;
    }
    // A fitted view already shows everything. A move past either end is cut back in ClampView,
    // which keeps the width.
    if (fitted_ || scans == 0)
        return;
    first_ += scans;
    end_ += scans;
    Redraw();
}

void OverviewWindow::MoveSamplesBy(std::int64_t samples)
{
    if (!samples_ || samples == 0)
        return;
    samples_->first += samples;
    samples_->end += samples;
    Redraw();
}

void OverviewWindow::Step(double steps)
{
    if (samples_) {
        // At least 1, or a view of fewer than 8 samples could not be moved. 400 samples give steps
        // of 50, and half a wheel notch moves 25.
        const auto step = std::max<std::int64_t>(1, (samples_->end - samples_->first) / kMoveShare);
        MoveSamplesBy(std::llround(steps * double(step)));
        return;
    }
    const OverviewSpan span = Span();
    const auto step = std::max<std::int64_t>(1, (span.end - span.first) / kMoveShare);
    MoveBy(std::llround(steps * double(step)));
}

void OverviewWindow::PlaceBeside(const QWidget& mainWindow, const QWidget& graphArea)
{
    const QScreen* screen = mainWindow.screen();
    if (!screen)
        return;
    // This window's frame is not known before it is shown: the main window's stands in.
    const QSize border = mainWindow.frameGeometry().size() - mainWindow.geometry().size();
    // The graph area may lie deep inside the main window, so its corner is mapped to the screen
    // coordinates the other rectangles use.
    const QRect graph(graphArea.mapToGlobal(QPoint(0, 0)), graphArea.size());
    const QRect placed =
        PlaceOverview(screen->availableGeometry(), mainWindow.frameGeometry(), graph,
                      size() + border, QSize(kLeastWidth, kLeastHeight) + border);
    // The placed rectangle includes the frame: resize takes the size without it, move takes the
    // frame's corner.
    resize(placed.size() - border);
    move(placed.topLeft());
}

void OverviewWindow::showEvent(QShowEvent* event)
{
    QScrollArea::showEvent(event);
    // Catches up on changes made while hidden. Qt marks the widget visible before it sends this
    // event, so Redraw does not turn back.
    if (stale_)
        Redraw();
}

void OverviewWindow::resizeEvent(QResizeEvent* event)
{
    QScrollArea::resizeEvent(event);
    // The check skips a draw when the picture already fits this viewport size.
    if (viewport()->size() != drawnFor_)
        Redraw();
}

bool OverviewWindow::viewportEvent(QEvent* event)
{
    // The scroll area handles the event first, so that its own layout is done before the picture
    // is drawn.
    const bool handled = QScrollArea::viewportEvent(event);
    // A scroll bar that comes or goes resizes the viewport alone.
    if (event->type() == QEvent::Resize && viewport()->size() != drawnFor_)
        Redraw();
    return handled;
}

void OverviewWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    // Keypad keys come with their own modifier; Shift gives "+" on many layouts.
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    // The arrows need a press without modifiers, so Shift+Left goes on to the scroll area, unlike
    // the zoom keys, which ignore Shift.
    if (key == Qt::Key_Left && event->modifiers() == Qt::NoModifier)
        Step(-1);
    else if (key == Qt::Key_Right && event->modifiers() == Qt::NoModifier)
        Step(1);
    else if ((key == Qt::Key_Plus || key == Qt::Key_Equal) && modifiers == Qt::NoModifier)
        ZoomAt(KeyZoomColumn(), kZoomPerNotch);
    else if ((key == Qt::Key_Minus || key == Qt::Key_Underscore) && modifiers == Qt::NoModifier)
        ZoomAt(KeyZoomColumn(), 1 / kZoomPerNotch);
    else
        QScrollArea::keyPressEvent(event);
}

std::int32_t OverviewWindow::KeyZoomColumn() const
{
    // The keyboard has no mouse position: the current scan stays where it is, or the
    // view's middle when the scan is out of it.
    if (const auto columns = overview_.ColumnsOf(scan_, scan_))
        return (columns->first + columns->second) / 2;
    // Both results are x positions in the picture, as ZoomAt expects, so the left offset is added
    // to half the columns.
    return overview_.left + overview_.columns / 2;
}

std::int64_t OverviewWindow::Scans() const
{
    std::int64_t scans = 0;
    // The longest channel of all ranges sets the length, so a view may reach past the end of a
    // shorter one. An empty store gives 0.
    for (const TGraphList& list : store_.GraphData)
        for (const TGraphData& channel : list)
            scans = std::max(scans, std::int64_t(channel.Scans.size()));
    return scans;
}

std::int64_t OverviewWindow::NarrowestSpan() const
{
    // A view in whole scans gets at least one scan a column, or the whole log when that is
    // shorter. The 1 stands in before any picture has columns.
    return std::min<std::int64_t>(Scans(), std::max(overview_.columns, 1));
}

std::int64_t OverviewWindow::NarrowestSamples() const
{
    const std::int64_t columns = std::max(overview_.columns, 1);
    // Rounded up: 800 columns need at least 50 samples, 801 need 51. The min keeps the result
    // within the log, as the clamps that use it need ordered bounds.
    return std::min<std::int64_t>(Scans() * kScanLength,
                                  (columns + kMostColumnsASample - 1) / kMostColumnsASample);
}

void OverviewWindow::ClampView()
{
    if (fitted_)
        return;
    const std::int64_t scans = Scans();
    if (samples_) {
        const std::int64_t total = scans * kScanLength;
        const std::int64_t span =
            std::clamp(samples_->end - samples_->first, NarrowestSamples(), total);
        // A view that covers the whole log turns into the fitted one, so it also grows with a
        // later, longer log. An emptied store ends here too, with a span of 0.
        if (span >= total) {
            fitted_ = true;
            samples_.reset();
            return;
        }
        samples_->first = std::clamp<std::int64_t>(samples_->first, 0, total - span);
        samples_->end = samples_->first + span;
        return;
    }
    const std::int64_t span = std::clamp(end_ - first_, NarrowestSpan(), scans);
    if (span >= scans) {
        fitted_ = true;
        return;
    }
    // The width is kept and the start moves: with 800 columns and 5000 scans, a view from 4500 to
    // 5500 becomes 4000 to 5000.
    first_ = std::clamp<std::int64_t>(first_, 0, scans - span);
    end_ = first_ + span;
}

void OverviewWindow::Redraw()
{
    // A hidden window only remembers that it is out of date, so many changes in a row cost one
    // draw when it is shown.
    stale_ = !isVisible();
    if (stale_)
        return;
    // Before the draw, which takes the clamped range. The limits therefore count the columns of
    // the previous picture.
    ClampView();
    // Set before the picture is resized below: that can make a scroll bar come or go, which
    // resizes the viewport and calls Redraw again, and the comparison with this size ends the
    // chain.
    drawnFor_ = viewport()->size();
    // The records are read where the store holds them, anew at every draw: a load may
    // have moved them since the last one.
    const std::int32_t width = std::max(viewport()->width(), 1);
    const std::int32_t height = std::max(viewport()->height(), 1);
    const std::optional<double> rate = SpectrumRate(store_, {});
    overview_ = samples_
                    ? DrawSampleOverview(OverviewChannels(store_), width, scan_, *samples_, height,
                                         rate, marked_)
                    : DrawOverview(OverviewChannels(store_), width, scan_, Span(), height, rate);
    // The scroll area takes its vertical range from this size. The update is still needed, as a
    // resize to the same size repaints nothing.
    widget()->resize(overview_.image.size());
    widget()->update();
}

void OverviewWindow::Pick(int x)
{
    if (overview_.scans == 0)
        return;
    // Only a picture drawn in samples can tell which sample was hit; a picture of whole scans
    // clears the mark.
    const std::optional<std::int64_t> marked =
        overview_.samples ? std::optional(overview_.SampleAt(x)) : std::nullopt;
    const bool remark = marked != marked_;
    marked_ = marked;
    // A receiver may call ShowScan before emit returns. A second pick within the same scan changes
    // nothing there, so scan_ stays equal to before and the moved mark is drawn below.
    const std::int32_t before = scan_;
    emit ScanPicked(overview_.ScanAt(x));
    // A new scan has drawn the mark already.
    if (remark && scan_ == before)
        Redraw();
}

void OverviewWindow::SelectSpan(int x0, int x1)
{
    if (overview_.scans == 0)
        return;
    // Sorted, so a drag to the left selects the same span as one to the right.
    const std::int32_t c0 = overview_.ColumnAt(std::min(x0, x1));
    const std::int32_t c1 = overview_.ColumnAt(std::max(x0, x1));
    if (overview_.samples) {
        const std::int64_t first = overview_.FirstSample(c0);
        // Several columns can share one sample when zoomed in closely, so the last sample is kept
        // from falling before the first.
        const std::int64_t last = std::max(first, overview_.EndSample(c1) - 1);
        ZoomToSamples(first, last + 1);
        // The scans that hold the first and last sample, both included. The view is zoomed by now,
        // so a receiver sees the new one.
        emit SpanSelected(std::int32_t(first / kScanLength), std::int32_t(last / kScanLength));
        return;
    }
    const std::int64_t first = overview_.FirstScan(c0);
    // The last column may end past the log, so its end is cut to the number of scans before it
    // becomes an inclusive index.
    const std::int64_t last = std::min(overview_.EndScan(c1), overview_.scans) - 1;
    // Redraw replaces overview_ here, so the span is read from the old picture first. The view may
    // be widened to one scan a column, while the signal still carries the dragged span.
    ZoomTo(first, last + 1);
    emit SpanSelected(std::int32_t(first), std::int32_t(last));
}

} // namespace orvalis
