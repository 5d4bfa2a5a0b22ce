/*
 * Checks where the window is put on a screen: first the pure calculation, from a frame size and an
 * available area to a rectangle, then a real window on a small screen. In both, the result must
 * lie wholly inside the available area, and a window that is too large is cut to fit.
 */
#include "WindowPlacement.h"
#include "ChannelStore.h"
#include "MainUnit.h"

#include <QCoreApplication>
#include <QScreen>

#include <gtest/gtest.h>

namespace orvalis {
namespace {

struct PlacementCase {
    const char* name;
    QSize frame;
    QRect available;
    QRect expected;
};

TEST(WindowPlacementTest, CentresInsideTheAvailableArea)
{
    // Spare room is halved and added to the area's own origin. On the second screen x is 1920 +
    // (1280 - 804) / 2 = 2158 and y is (1024 - 924) / 2 = 50. Where the frame is too tall, as 955
    // against 741, the height is cut and y is the area's top, 27.
    static const PlacementCase cases[] = {
        {"fits: centred", {804, 924}, {0, 0, 1920, 1080}, {558, 78, 804, 924}},
        {"taller than 1366 x 768: as tall as the area",
         {804, 924},
         {0, 0, 1366, 768},
         {281, 0, 804, 768}},
        {"below a top panel", {804, 955}, {0, 27, 1366, 741}, {281, 27, 804, 741}},
        {"wider and taller: both cut", {804, 924}, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {"second screen to the right", {804, 924}, {1920, 0, 1280, 1024}, {2158, 50, 804, 924}},
        {"screen above the origin", {804, 924}, {0, -800, 1280, 800}, {238, -800, 804, 800}},
    };
    for (const auto& c : cases) {
        const QRect placed = CentredInside(c.frame, c.available);
        EXPECT_EQ(placed, c.expected) << c.name;
        EXPECT_TRUE(c.available.contains(placed)) << c.name;
    }
}

// The offscreen screen (800 x 600) is smaller than the designed window.
TEST(WindowPlacementTest, WindowOpensInsideASmallScreen)
{
    ChannelStore store;
    TMainForm window(store);
    const QRect available = window.screen()->availableGeometry();
    // The test means something only if the designed height does not fit.
    ASSERT_LT(available.height(), 924);

    window.CenterOnScreen();
    window.show();
    // Lets the window system's events arrive, so that the frame geometry is final before it is
    // measured.
    QCoreApplication::processEvents();

    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << window.frameGeometry().x() << "," << window.frameGeometry().y() << " "
        << window.frameGeometry().width() << "x" << window.frameGeometry().height();
    EXPECT_EQ(window.frameGeometry().height(), available.height());
    // The band keeps its size; the graph area takes what is left.
    EXPECT_EQ(window.DropPanel()->height(), 129);
}

} // namespace
} // namespace orvalis
