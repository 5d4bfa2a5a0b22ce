/*
 * Checks how the overview turns mouse, wheel and keys into a view of the log, and where its window
 * is placed. The fixture fills a store with samples equal to their scan number, so a picked scan,
 * a tip and a value can be checked against one another, and it records the two signals the window
 * sends. A view is a half-open span of scans or, zoomed in past one scan a column, of samples;
 * Picture() gives the columns for it. Zooming changes that picture, so tests read the expected
 * scans before they act.
 */
#include "OverviewWindow.h"
#include "OverviewPlacement.h"
#include "TestChannels.h"

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvalis {
namespace {

// A window over two channels of 5,000 and 3,000 scans (channel 0: sample = scan).
class OverviewWindowTest : public testing::Test {
public:
    OverviewWindowTest()
    {
        std::vector<std::uint16_t> samples(std::size_t(5000) * kScanLength);
        // The scan numbers go up to 4999 and fit in 16 bits, so no value is cut.
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = std::uint16_t(i / kScanLength);
        store.GraphData[0].push_back(test::Channel("a0.txt", samples));
        // Shortened, not refilled: the first 3000 scans stay, so sample = scan holds for this
        // channel too.
        samples.resize(std::size_t(3000) * kScanLength);
        store.GraphData[2].push_back(test::Channel("m0.txt", samples));
        // Picks are collected in order, while a span replaces the one before. Tests that expect no
        // pick rely on the list being empty.
        QObject::connect(&window, &OverviewWindow::ScanPicked,
                         [this](std::int32_t scan) { picked.push_back(scan); });
        QObject::connect(&window, &OverviewWindow::SpanSelected,
                         [this](std::int32_t first, std::int32_t last) {
                             selected = {first, last};
                         });
        window.resize(700, 200);
        window.show();
        // The picture's column count comes from the window's real width, so nothing is read before
        // the window is on the screen.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    const Overview& Picture() const { return window.Picture(); }
    // From a column of the picture to the x of a mouse event or pixel: the columns begin at left,
    // not at 0.
    int X(int column) const { return Picture().left + column; }

    // Declared before the window, which refers to it and so has to go first.
    ChannelStore store;
    OverviewWindow window{store};
    std::vector<std::int32_t> picked;
    std::optional<std::pair<std::int32_t, std::int32_t>> selected;
};

TEST_F(OverviewWindowTest, ZoomedToAScanAColumnAClickSelectsThatExactScan)
{
    EXPECT_EQ(window.windowTitle(), "Overview");
    ASSERT_TRUE(window.Fitted());
    const int columns = Picture().columns;
    ASSERT_GT(columns, 100);
    EXPECT_EQ(Picture().endScan, 5000);
    // As many scans as columns, around scan 2500: with 690 columns this is 2155 to 2845, the end
    // not included.
    window.ZoomTo(2500 - columns / 2, 2500 - columns / 2 + columns);
    const OverviewSpan span = window.Span();
    ASSERT_EQ(span.end - span.first, columns);
    EXPECT_FALSE(window.SampleSpan().has_value()) << "one scan a column is still scans";
    // The first and the last column are where a rounding error would show as a neighbouring scan.
    for (const int c : {0, 7, columns - 1}) {
        QTest::mouseClick(window.View(), Qt::LeftButton, {}, QPoint(X(c), 5));
        ASSERT_FALSE(picked.empty());
        EXPECT_EQ(picked.back(), span.first + c) << c;
    }
    // The tip names the scan under the mouse and its numbers: sample = scan.
    EXPECT_EQ(
        Picture().TipAt(X(7), Picture().bands[0].top + 2),
        QStringLiteral("a0.txt (Range A)\nScan %1\nSmallest %1, largest %1").arg(span.first + 7));

    QTest::keyClick(&window, Qt::Key_Home);
    EXPECT_TRUE(window.Fitted()) << "Home fits the whole log";
    EXPECT_EQ(Picture().firstScan, 0);
    EXPECT_EQ(Picture().endScan, 5000);
}

TEST_F(OverviewWindowTest, TheWheelGoesOnToSingleSamplesWhereAClickMarksOne)
{
    const int columns = Picture().columns;
    // A notch is 120 units of wheel angle. One event may carry several, and a negative n zooms
    // out.
    const auto notches = [&](int n) {
        const QPointF at(X(columns / 2), 10);
        QWheelEvent wheel(at, window.View()->mapToGlobal(at), QPoint(), QPoint(0, 120 * n),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.View(), &wheel);
    };
    // What the column under the mouse shows at first stays in view.
    const std::int64_t under = Picture().FirstScan(columns / 2) * kScanLength;
    // In samples, to compare with the sample view later. The fitted view has about 7 scans a
    // column, so this is a stretch and not a single sample.
    const std::int64_t underEnd = Picture().EndScan(columns / 2) * kScanLength;
    // From 5,000 scans on ~690 columns, 14 notches of 1.5 pass one scan a column.
    for (int n = 0; n < 14 && !window.SampleSpan(); ++n)
        notches(1);
    ASSERT_TRUE(window.SampleSpan().has_value());
    // The loop stops at the first view in samples. With about 690 columns, 5000 scans are some
    // 1855 samples a column; divided by 1.5 five times this is about 244, and a step earlier it
    // was still 366.
    EXPECT_GT(Picture().SamplesPerColumn(), 100) << "just past one scan a column";
    EXPECT_LT(Picture().SamplesPerColumn(), 256);
    // Far more than needed, to run into the limit of 16 columns a sample. The division rounds up,
    // so a sample cut at the edge counts: 690 columns show 44.
    notches(40);
    const OverviewSamples samples = *window.SampleSpan();
    EXPECT_EQ(samples.end - samples.first, (columns + 15) / 16) << "16 columns a sample at most";
    // Together with the next check this says that the two half-open ranges overlap.
    EXPECT_LT(samples.first, underEnd);
    EXPECT_GT(samples.end, under) << "around the mouse";

    // A few samples in from the left edge, so that the click falls well inside the view.
    const std::int64_t sample = samples.first + 5;
    const int x = X(Picture().SampleColumn(sample));
    QTest::mouseClick(window.View(), Qt::LeftButton, {}, QPoint(x, 5));
    ASSERT_FALSE(picked.empty());
    // A pick is in scans even here; the exact sample is kept apart, as the marked one.
    EXPECT_EQ(picked.back(), sample / kScanLength) << "the scan holding the sample";
    EXPECT_EQ(window.MarkedSample(), sample);
    EXPECT_EQ(Picture().image.pixel(x, 0), kOverviewSampleMarker);
    EXPECT_EQ(Picture().TipAt(x, Picture().bands[0].top + 2),
              QStringLiteral("a0.txt (Range A)\nSample %1\nValue %2")
                  .arg(sample)
                  .arg(sample / kScanLength));

    // What a slider that follows the pick sends back. It names the same scan, so the mark has to
    // survive it.
    window.ShowScan(std::int32_t(sample / kScanLength));
    EXPECT_EQ(window.MarkedSample(), sample) << "the slider at the sample's scan";
    QTest::keyClick(&window, Qt::Key_Right);
    // An arrow key moves by an eighth of what is shown, rounded down: 5 of 44 samples.
    EXPECT_EQ(window.SampleSpan()->first, samples.first + (samples.end - samples.first) / 8);
    window.ShowScan(4000);
    EXPECT_FALSE(window.MarkedSample().has_value()) << "another scan";
    EXPECT_EQ(window.SampleSpan()->first, 4000 * std::int64_t(kScanLength)) << "moved along";
    // Span() still answers in scans while the view is in samples.
    EXPECT_EQ(window.Span().first, 4000);

    notches(-60);
    EXPECT_TRUE(window.Fitted()) << "out to the whole log";
    EXPECT_FALSE(window.SampleSpan().has_value());
}

TEST_F(OverviewWindowTest, WheelZoomsAroundTheMouseAndMovesAlong)
{
    const int x = X(Picture().columns / 4);
    const std::int32_t under = Picture().ScanAt(x);
    QWheelEvent in(QPointF(x, 10), window.View()->mapToGlobal(QPointF(x, 10)), QPoint(),
                   QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.View(), &in);
    EXPECT_FALSE(window.Fitted());
    const OverviewSpan zoomed = window.Span();
    // Two notches of 1.5 make 2.25, so 5000 scans become about 2222; the tolerance is for rounding
    // to whole scans.
    EXPECT_NEAR(double(zoomed.end - zoomed.first), 5000 / 2.25, 2);
    EXPECT_NEAR(Picture().ScanAt(x), under, 3) << "the scan under the mouse stays there";

    QTest::keyClick(&window, Qt::Key_Right);
    EXPECT_GT(window.Span().first, zoomed.first);
    // The angle is in x here, which moves the view instead of zooming it.
    QWheelEvent back(QPointF(x, 10), window.View()->mapToGlobal(QPointF(x, 10)), QPoint(),
                     QPoint(120, 0), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.View(), &back);
    EXPECT_LT(window.Span().first, zoomed.first + 1) << "a horizontal wheel moves back";
    // More presses than the way to the start needs. At the edge the view has to stop with its
    // length unchanged, not shrink.
    for (int i = 0; i < 100; ++i)
        QTest::keyClick(&window, Qt::Key_Left);
    EXPECT_EQ(window.Span().first, 0) << "never before the log";
    EXPECT_EQ(window.Span().end - window.Span().first, zoomed.end - zoomed.first);

    // Ten notches out, against the two that led in, so the zoom has to be held at the whole log.
    QWheelEvent out(QPointF(x, 10), window.View()->mapToGlobal(QPointF(x, 10)), QPoint(),
                    QPoint(0, -1200), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(window.View(), &out);
    EXPECT_TRUE(window.Fitted()) << "out to the whole log at most";
}

// Without a mouse: + and - zoom as a notch of the wheel does, keeping the current scan
// in view, down to samples and back out to the whole log.
TEST_F(OverviewWindowTest, PlusAndMinusZoomAroundTheCurrentScan)
{
    window.ShowScan(1000);
    // Three ways to a plus: with Shift, the same key without it on many keyboards, and the keypad.
    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    } in[] = {{Qt::Key_Plus, Qt::ShiftModifier},
              {Qt::Key_Equal, Qt::NoModifier},
              {Qt::Key_Plus, Qt::KeypadModifier}};
    // The length before each key, as each zoom starts from the last: 5000, then about 3333, 2222
    // and 1481.
    std::int64_t shown = 5000;
    for (const auto& k : in) {
        QTest::keyClick(&window, k.key, k.modifiers);
        const OverviewSpan span = window.Span();
        EXPECT_NEAR(double(span.end - span.first), double(shown) / 1.5, 2) << k.key;
        EXPECT_LE(span.first, 1000);
        EXPECT_GT(span.end, 1000) << "the current scan stays in view";
        shown = span.end - span.first;
    }
    // The bound ends the loop if the view should not get to samples; the assertion then reports
    // it.
    for (int n = 0; n < 40 && !window.SampleSpan(); ++n)
        QTest::keyClick(&window, Qt::Key_Plus);
    ASSERT_TRUE(window.SampleSpan().has_value()) << "on past one scan a column";
    for (int n = 0; n < 40; ++n)
        QTest::keyClick(&window, Qt::Key_Plus);
    const OverviewSamples samples = *window.SampleSpan();
    EXPECT_EQ(samples.end - samples.first, (Picture().columns + 15) / 16) << "16 columns a sample";
    // Scan 1000 has samples 256000 to 256255, and the view has to meet that stretch.
    EXPECT_LE(samples.first, 1000 * std::int64_t(kScanLength) + kScanLength - 1);
    EXPECT_GE(samples.end, 1000 * std::int64_t(kScanLength)) << "within the current scan";
    QTest::keyClick(&window, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(window.SampleSpan()->first, samples.first) << "Ctrl+Plus is not the overview's";
    EXPECT_EQ(window.SampleSpan()->end, samples.end);
    for (int n = 0; n < 60 && !window.Fitted(); ++n)
        QTest::keyClick(&window, Qt::Key_Minus);
    EXPECT_TRUE(window.Fitted()) << "out to the whole log";
}

TEST_F(OverviewWindowTest, ADragWithShiftOrTheRightButtonZoomsToItsSpan)
{
    for (const auto& [button, modifiers] :
         {std::pair{Qt::LeftButton, Qt::KeyboardModifiers(Qt::ShiftModifier)},
          std::pair{Qt::RightButton, Qt::KeyboardModifiers()}}) {
        // The last pass left the view zoomed and a span noted; without this the second button
        // could pass on the first one's results.
        window.Fit();
        selected.reset();
        picked.clear();
        const int from = X(100);
        const int to = X(200);
        // Read before the drag, which zooms the view and gives columns 100 and 200 other scans.
        const std::int64_t first = Picture().FirstScan(100);
        // EndScan is one past the column's last scan, while the signal names the last scan itself.
        const std::int64_t last = Picture().EndScan(200) - 1;
        QTest::mousePress(window.View(), button, modifiers, QPoint(from, 5));
        QMouseEvent drag(QEvent::MouseMove, QPointF(to, 5),
                         window.View()->mapToGlobal(QPointF(to, 5)), Qt::NoButton, button,
                         modifiers);
        QApplication::sendEvent(window.View(), &drag);
        QTest::mouseRelease(window.View(), button, modifiers, QPoint(to, 5));
        ASSERT_TRUE(selected.has_value());
        EXPECT_EQ(selected->first, first);
        EXPECT_EQ(selected->second, last);
        EXPECT_EQ(window.Span().first, first);
        // The view's end is exclusive again, hence the one more.
        EXPECT_EQ(window.Span().end, last + 1);
        EXPECT_TRUE(picked.empty()) << "a span, not a pick";
    }
}

TEST_F(OverviewWindowTest, TheCurrentScanStaysInSightAndReloadsKeepTheView)
{
    // With fewer than 1000 columns, a view of 1000 scans has at least one scan a column and stays
    // a view of scans.
    ASSERT_LT(Picture().columns, 1000);
    window.ZoomTo(1000, 2000);
    window.ShowScan(1200);
    EXPECT_EQ(window.Span().first, 1000) << "in sight: the view stays";
    window.ShowScan(2300);
    // Moved no further than needed: scan 2300 becomes the last one in view, so the view is 1301 to
    // 2301. Going back, scan 10 becomes the first.
    EXPECT_EQ(window.Span().end, 2301) << "moved along to show it";
    EXPECT_EQ(window.Span().end - window.Span().first, 1000);
    window.ShowScan(10);
    EXPECT_EQ(window.Span().first, 10);
    // The longer channel's range cut short: the view stays inside the log.
    store.GraphData[0].clear();
    // The store does not tell the window of the change here, so the test asks for the reload. What
    // is left is the channel of 3,000 scans.
    window.Reload();
    EXPECT_LE(window.Span().end, 3000);
    // Zoomed in once more, so that the reload of an empty store has a view to give up.
    window.ZoomTo(1000, 2500);
    store.GraphData[2].clear();
    window.Reload();
    EXPECT_TRUE(window.Fitted()) << "nothing left to zoom into";
    EXPECT_EQ(Picture().bands.size(), 0u);
}

// On 1920 x 1080 (openbox's panel-less screen) a main window in the middle leaves room
// beside it; on a small screen the overview goes where it covers least of the graphs.
TEST(OverviewPlacementTest, BesideOrBelowTheMainWindowElseOverAsLittleOfTheGraphs)
{
    struct Case {
        const char* name;
        QRect screen, main, graph;
        QRect expected;
    };
    const QSize wanted(1030, 340);
    // The least size decides whether a gap is used at all; a gap between the two sizes makes the
    // overview smaller.
    const QSize least(406, 126);
    // In the first case the main window ends at 558 + 804 = 1362, which leaves 558 columns: less
    // than 1030 but more than 406, so the width is cut. In the second, 380 rows are left below,
    // enough for the full 340. In the third there is no gap: at the top the overview hides 90 rows
    // of the graphs, from 250 to 340, where at the bottom it would hide 340.
    const Case cases[] = {
        {"room on the right",
         {0, 0, 1920, 1080},
         {558, 40, 804, 1000},
         {560, 200, 800, 840},
         {1362, 40, 558, 340}},
        {"room below only",
         {0, 0, 1920, 1080},
         {0, 0, 1920, 700},
         {0, 200, 1920, 500},
         {0, 700, 1030, 340}},
        {"a small screen, the main window filling it",
         {0, 0, 1024, 768},
         {0, 0, 1024, 768},
         {0, 250, 1024, 518},
         {0, 0, 1024, 340}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRect placed = PlaceOverview(c.screen, c.main, c.graph, wanted, least);
        EXPECT_EQ(placed, c.expected);
        // Wherever it is placed, no part of it may lie off the screen.
        EXPECT_TRUE(c.screen.contains(placed));
    }
}

} // namespace
} // namespace orvalis
