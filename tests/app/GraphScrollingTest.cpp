/*
 * Tests how the main window's graph scrolls once a long series has been dropped on it. The fixture
 * loads 40 channels into the first range, and the tests then move the scroll bars, send wheel and
 * key events, and read the positions that result. Expected sizes are worked out from the layout: a
 * strip's pitch is the largest span plus a label band plus 8. The plain wheel scrolls the view,
 * while with Ctrl or Shift it changes the scan and must leave the view alone.
 */
#include "AppTestSupport.h"
#include "DropPanels.h"
#include "GraphArea.h"
#include "GraphLayout.h"
#include "GraphPainter.h"
#include "MainUnit.h"
#include "ScanTrackBar.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace orvalis {
namespace {

// The window at its designed size, a 40-channel series in Range A.
class GraphScrollingTest : public testing::Test {
protected:
    static constexpr int kChannels = 40;

    GraphScrollingTest()
    {
        window.show();
        QCoreApplication::processEvents();
        test::DropPaths(*window.RangePanels()[0], {folder.WriteSeries("long", kChannels, 1300)});
        QCoreApplication::processEvents();
    }

    GraphArea& Area() { return *window.DrawScroll(); }
    QScrollBar& Down() { return *Area().verticalScrollBar(); }
    QScrollBar& Across() { return *Area().horizontalScrollBar(); }
    int Pitch() { return store.MaxSpan + LabelBandHeight(*window.GraphBitmap()) + 8; }

    // Turns the wheel over the graph area by `notches` (positive: away from the user).
    void Wheel(int notches, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* view = Area().viewport();
        const QPointF at(view->width() / 2.0, view->height() / 2.0);
        // One wheel notch is an angle delta of 120. Negative values turn towards the user and move
        // the view down.
        QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                          Qt::NoButton, modifiers, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view, &wheel);
    }

    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    // Members are built in this order and destroyed in reverse, so the store is ready before the
    // window is built on it and goes after the window.
    ChannelStore store;
    TMainForm window{store};
};

TEST_F(GraphScrollingTest, LastStripScrollsWhollyIntoView)
{
    ASSERT_TRUE(errors.messages.isEmpty());
    ASSERT_EQ(store.GraphData[0].size(), std::size_t(kChannels));
    const int B = LabelBandHeight(*window.GraphBitmap());
    // The first strip starts at row 8, so the last of the 40 starts 39 pitches further down. The
    // content height of 40 pitches + 16 leaves room below it.
    const int lastTop = 8 + (kChannels - 1) * Pitch();
    const int lastRow = lastTop + store.GraphData[0].back().Span + B;
    EXPECT_EQ(Area().ContentHeight(), kChannels * Pitch() + 16);
    EXPECT_GT(Area().ContentHeight(), lastRow);

    Down().setValue(Down().maximum());
    Area().viewport()->repaint();
    // The header lists exactly the strips that the latest paint drew.
    EXPECT_TRUE(window.HeaderText().contains("\r\nCH39 baseline:"))
        << window.HeaderText().toStdString();
    // At the end of the range the view's top row must not lie below the strip's first row, or its
    // start would be cut off.
    EXPECT_LE(Down().value(), lastTop);
}

TEST_F(GraphScrollingTest, ThirdColumnScrollsWhollyIntoViewSideways)
{
    test::DropPaths(*window.RangePanels()[2], {folder.WriteSeries("mix", 2, 600)});
    QCoreApplication::processEvents();
    // The vertical scroll bar takes room from the 800-pixel graph area.
    ASSERT_LT(Area().viewport()->width(), kGraphWidth);
    // The furthest offset plus the visible width must reach the right edge exactly: less would
    // hide columns, more would scroll past the graph. The same has to hold after the window is
    // made narrower.
    EXPECT_EQ(Across().maximum() + Area().viewport()->width(), kGraphWidth);
    EXPECT_TRUE(Across().isVisible());

    window.resize(500, 700);
    QCoreApplication::processEvents();
    EXPECT_EQ(Across().maximum() + Area().viewport()->width(), kGraphWidth);

    std::vector<IntRect> clips;
    std::vector<QPoint> origins;
    // Replaces the window's own painting, so from here on the area just reports the origin and
    // clip it would paint with.
    Area().OnPaint = [&](QPainter&, QPoint origin, const IntRect& clip) {
        origins.push_back(origin);
        clips.push_back(clip);
    };
    Across().setValue(Across().maximum());
    Area().viewport()->repaint();
    ASSERT_FALSE(clips.empty());
    EXPECT_EQ(origins.back(), QPoint(Across().maximum(), Down().value()));
    EXPECT_EQ(clips.back().Left, Across().maximum());
    EXPECT_EQ(clips.back().Right, kGraphWidth);
    EXPECT_LE(clips.back().Left, 536) << "the third column's left edge is out of reach";
}

TEST_F(GraphScrollingTest, WheelAndPageDownCrossTheGraphInAHandfulOfSteps)
{
    int notches = 0;
    // The limit of 1000 ends the loop should the bar stop short of its maximum; the check after it
    // then fails instead of the test hanging.
    while (Down().value() < Down().maximum() && notches < 1000) {
        Wheel(-1);
        ++notches;
    }
    // Forty strips at three a notch take at most (40 + 2) / 3 = 14 notches, which is 40 / 3
    // rounded up.
    EXPECT_EQ(Down().value(), Down().maximum());
    // Three strips a notch, as three lines of text would be.
    EXPECT_LE(notches, (kChannels + 2) / 3);
    // A lower bound as well: a notch must not leap over most of the graph.
    EXPECT_GE(notches, 3);

    Down().setValue(0);
    Area().setFocus();
    int presses = 0;
    while (Down().value() < Down().maximum() && presses < 1000) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QCoreApplication::sendEvent(&Area(), &press);
        ++presses;
    }
    EXPECT_EQ(Down().value(), Down().maximum());
    // The quotient counts the whole views in the content, and the extra press covers the
    // remainder.
    EXPECT_LE(presses, Area().ContentHeight() / Area().viewport()->height() + 1);
}

TEST_F(GraphScrollingTest, CtrlOrShiftWheelStepsTheScan)
{
    struct Case {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        int notches;
        int expectedScan;
    };
    // The cases build on each other, starting at scan 0: 1, then 3, back to 2, then 12 clamped to
    // 4, then down to 0. Reordering them changes the expected scans.
    static const Case cases[] = {
        {"ctrl, towards the user: later", Qt::ControlModifier, -1, 1},
        {"shift, towards the user: later", Qt::ShiftModifier, -2, 3},
        {"ctrl, away: earlier", Qt::ControlModifier, 1, 2},
        {"past the last scan: clamped", Qt::ControlModifier, -10, 4},
        {"past the first: clamped", Qt::ShiftModifier, 10, 0},
    };
    ASSERT_EQ(window.tbScanToGraph()->Max(), 4);
    // Starting away from the top lets the test notice scrolling in either direction.
    Down().setValue(100);
    for (const Case& c : cases) {
        Wheel(c.notches, c.modifiers);
        EXPECT_EQ(window.tbScanToGraph()->Position(), c.expectedScan) << c.name;
        EXPECT_EQ(Down().value(), 100) << c.name << ": the view scrolled";
        EXPECT_TRUE(window.HeaderText().startsWith(QString("Scan %1").arg(c.expectedScan)))
            << c.name;
    }
}

} // namespace
} // namespace orvalis
