/*
 * Tests the scrolling area that hands painting to a callback together with a scroll origin and a
 * clip in content coordinates. The fixture shows a small area and records each callback, so the
 * tests can check which part of the content was asked for. They cover content as tall as a 32-bit
 * integer allows, content shorter than the view, scrolling by a small step, and errors thrown
 * while painting. Such errors are held back until the event loop runs, so those tests must process
 * events before they look for a report.
 */
#include "GraphArea.h"
#include "AppTestSupport.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace orvalis {
namespace {

struct PaintCall {
    QPoint origin;
    IntRect clip;
};

class GraphAreaTest : public testing::Test {
protected:
    GraphAreaTest()
    {
        area.resize(300, 204);
        area.OnPaint = [this](QPainter& painter, QPoint origin, const IntRect& clip) {
            calls.push_back({origin, clip});
            // Covers far more than the clip: what shows is what the area lets through.
            painter.fillRect(QRect(-origin.x(), 0, 4000, 4000), Qt::red);
        };
        area.show();
        QCoreApplication::processEvents();
        // Showing the area may already have painted it; those calls are dropped so that each test
        // counts its own.
        calls.clear();
    }

    int ViewHeight() const { return area.viewport()->height(); }

    GraphArea area;
    std::vector<PaintCall> calls;
};

TEST_F(GraphAreaTest, ScrollsContentTallerThanAnyWidget)
{
    constexpr std::int32_t tallest = std::numeric_limits<std::int32_t>::max();
    area.SetContentHeight(tallest);
    // The last scroll position shows the final full view. There the view's bottom edge equals the
    // largest int32 exactly, so computing the clip must not go even one row further.
    const std::int32_t lastTop = tallest - ViewHeight();
    EXPECT_EQ(area.verticalScrollBar()->maximum(), lastTop);
    EXPECT_EQ(area.verticalScrollBar()->pageStep(), ViewHeight());
    EXPECT_TRUE(area.verticalScrollBar()->hasTracking());

    area.verticalScrollBar()->setValue(lastTop);
    // Clears whatever the scroll itself may have painted; the direct repaint below must then give
    // exactly one call.
    calls.clear();
    area.viewport()->repaint();

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].origin, QPoint(0, lastTop));
    EXPECT_EQ(calls[0].clip.Left, 0);
    EXPECT_EQ(calls[0].clip.Top, lastTop);
    EXPECT_EQ(calls[0].clip.Right, area.viewport()->width());
    EXPECT_EQ(calls[0].clip.Bottom, tallest);
}

TEST_F(GraphAreaTest, ShowsBackgroundBelowTheContent)
{
    area.SetContentHeight(50);
    area.viewport()->repaint();

    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].clip.Top, 0);
    // The clip ends with the content at 50, not with the view. Row 49 is therefore the last red
    // one, and row 50 shows the window colour.
    EXPECT_EQ(calls[0].clip.Bottom, 50);
    EXPECT_EQ(area.verticalScrollBar()->maximum(), 0);

    const QImage shot = area.viewport()->grab().toImage();
    // The grabbed image is in device pixels, so positions are scaled: at a ratio of 2, row 49 is
    // read at image row 98.
    const qreal dpr = shot.devicePixelRatio();
    const auto at = [&](int x, int y) {
        return shot.pixel(static_cast<int>(x * dpr), static_cast<int>(y * dpr));
    };
    EXPECT_EQ(at(10, 49), QColor(Qt::red).rgb());
    EXPECT_EQ(at(10, 50), area.viewport()->palette().color(QPalette::Window).rgb());
}

TEST_F(GraphAreaTest, PaintsNothingWhenTheDirtyAreaLiesBelowTheContent)
{
    area.SetContentHeight(50);
    // Rows 100 to 119 lie wholly below the 50 rows of content, so the clip would be empty and the
    // callback must not run.
    area.viewport()->repaint(QRect(0, 100, 50, 20));
    EXPECT_TRUE(calls.empty());
}

TEST_F(GraphAreaTest, ScrollingPaintsOnlyTheUncoveredBand)
{
    area.SetContentHeight(10000);
    // The scroll bar that appears narrows the view: let that repaint finish first.
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
    calls.clear();

    area.verticalScrollBar()->setValue(30);
    QCoreApplication::processEvents();

    ASSERT_FALSE(calls.empty());
    for (const auto& call : calls) {
        EXPECT_EQ(call.origin, QPoint(0, 30));
        // After scrolling by 30, only the rows that came into view need paint. With a view 200
        // rows high these are content rows 200 to 229; the rest is moved on screen.
        EXPECT_GE(call.clip.Top, ViewHeight());
        EXPECT_LE(call.clip.Bottom, ViewHeight() + 30);
    }
}

TEST_F(GraphAreaTest, PaintErrorIsReportedOnceAfterThePaint)
{
    test::ErrorRecorder errors;
    QString raised = QStringLiteral("first");
    // The text is captured by reference, so assigning raised changes the error the next paint
    // throws.
    area.OnPaint = [&](QPainter&, QPoint, const IntRect&) {
        throw std::runtime_error(raised.toStdString());
    };

    area.viewport()->repaint();
    EXPECT_TRUE(errors.messages.isEmpty()) << "reported from inside the paint";
    area.viewport()->repaint();
    // Reports wait for the event loop. Three failing paints with the same text must still give one
    // message, even with events processed between them.
    QCoreApplication::processEvents();
    area.viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, QStringList{"first"});

    raised = QStringLiteral("second");
    area.viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, (QStringList{"first", "second"}));

    // A changed text is reported on its own; after the reset the same text counts as new again,
    // which gives the second "second".
    area.ResetPaintErrors();
    area.viewport()->repaint();
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, (QStringList{"first", "second", "second"}));
}

} // namespace
} // namespace orvalis
