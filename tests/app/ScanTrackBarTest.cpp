/*
 * Drives a slider over scan positions from 0 to a settable maximum and checks that its own getters
 * and the QSlider properties underneath agree. Positions are set by setter, key, wheel and thumb
 * drag, and the Changed signal is counted on the way. Handlers copy the values while the signal is
 * being delivered, so a slider brought up to date only afterwards would show as a mismatch. The
 * look is checked apart from this, by comparing grabbed pictures with those of a plain QSlider.
 */
#include "ScanTrackBar.h"

#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace orvalis {
namespace {

// What a change handler saw: the model's position and what the slider showed.
struct ChangeSeen {
    int position;
    int sliderValue;
    int sliderMaximum;
};

class ScanTrackBarTest : public testing::Test {
protected:
    // Connected once the bar is built, so changes holds only what the test itself causes.
    ScanTrackBarTest()
    {
        QObject::connect(&bar, &ScanTrackBar::Changed, [this] {
            changes.push_back({bar.Position(), bar.value(), bar.maximum()});
        });
    }

    void ExpectShown(int min, int max, int position)
    {
        EXPECT_EQ(bar.Min(), min);
        EXPECT_EQ(bar.Max(), max);
        EXPECT_EQ(bar.Position(), position);
        EXPECT_EQ(bar.minimum(), min);
        EXPECT_EQ(bar.maximum(), max);
        EXPECT_EQ(bar.value(), position);
    }

    ScanTrackBar bar;
    std::vector<ChangeSeen> changes;
};

TEST_F(ScanTrackBarTest, StartsAsDesigned)
{
    ExpectShown(0, 118, 0);
    EXPECT_EQ(bar.orientation(), Qt::Horizontal);
    EXPECT_EQ(bar.tickPosition(), QSlider::TicksBelow);
    EXPECT_EQ(bar.tickInterval(), 1);
    EXPECT_TRUE(bar.hasTracking());
}

// However many scans, the slider looks as a plain slider with a tick per scan does,
// also where the ticks stand closer than a pixel and fewer are drawn.
TEST(ScanTrackBarLookTest, TicksLookAsATickPerScan)
{
    // From ticks about 3 pixels apart (118 over 337 pixels) to some 2,000 ticks for one pixel
    // (690,000 over 337).
    for (const int max : {118, 1000, 85'999, 690'000}) {
        for (const int width : {337, 500}) {
            for (const int quarter : {0, 1, 4}) {
                // Rounds down, so a quarter of 118 is 29; the product is taken in 64 bits and
                // narrowed only after the division.
                const int position = int(std::int64_t(max) * quarter / 4);
                SCOPED_TRACE(::testing::Message()
                             << "max " << max << ", width " << width << ", position " << position);
                ScanTrackBar bar;
                QSlider plain(Qt::Horizontal);
                plain.setTickPosition(QSlider::TicksBelow);
                plain.setTickInterval(1);
                for (QSlider* slider : {static_cast<QSlider*>(&bar), &plain})
                    slider->resize(width, 45);
                // The maximum goes first: a position past the current maximum is clamped, so
                // 690,000 set on a new bar would end at 118.
                bar.SetMax(max);
                bar.SetPosition(position);
                plain.setRange(0, max);
                plain.setValue(position);
                // The style draws a size's first picture a little differently from the
                // ones after it, whatever the slider: compared after one of each.
                bar.grab();
                plain.grab();
                EXPECT_EQ(bar.grab().toImage(), plain.grab().toImage());
            }
        }
    }
}

struct MaxCase {
    const char* name;
    int position;
    int newMax;
    int expectedMax;
    int expectedPosition;
    // Counts Changed signals, which report moves of the position: raising or lowering the maximum
    // without moving it gives 0.
    int expectedChanges;
};

TEST(ScanTrackBarMaxTest, FollowsTheTrackbarRule)
{
    static const MaxCase cases[] = {
        {"below the position moves it", 40, 9, 9, 9, 1},
        {"zero moves the position to zero", 40, 0, 0, 0, 1},
        {"below the minimum is ignored", 40, -1, 118, 40, 0},
        {"above the position leaves it", 40, 50, 50, 40, 0},
        {"equal to the position leaves it", 40, 40, 40, 40, 0},
    };
    for (const auto& c : cases) {
        // A new bar for each case, so the maximum starts at 118 again; the ignored -1 is expected
        // to leave just that.
        ScanTrackBar bar;
        bar.SetPosition(c.position);
        std::vector<ChangeSeen> changes;
        // Connected after SetPosition, whose own signal would otherwise be counted with those of
        // SetMax.
        QObject::connect(&bar, &ScanTrackBar::Changed, [&] {
            changes.push_back({bar.Position(), bar.value(), bar.maximum()});
        });

        bar.SetMax(c.newMax);

        EXPECT_EQ(bar.Max(), c.expectedMax) << c.name;
        EXPECT_EQ(bar.maximum(), c.expectedMax) << c.name;
        EXPECT_EQ(bar.minimum(), 0) << c.name;
        EXPECT_EQ(bar.Position(), c.expectedPosition) << c.name;
        EXPECT_EQ(bar.value(), c.expectedPosition) << c.name;
        ASSERT_EQ(static_cast<int>(changes.size()), c.expectedChanges) << c.name;
        for (const auto& seen : changes) {
            EXPECT_EQ(seen.position, c.expectedPosition) << c.name;
            EXPECT_EQ(seen.sliderValue, c.expectedPosition) << c.name << ": slider lagged";
            // For the case of 40 lowered to 9 the handler must already find position, value and
            // maximum at 9; a signal sent before the range is narrowed would show 118 here.
            EXPECT_EQ(seen.sliderMaximum, c.expectedMax) << c.name;
        }
    }
}

struct KeyCase {
    const char* name;
    int key;
    int expectedPosition;
};

// The cases share one bar and run in order, each starting where the one before ended: page down
// takes 10 to 12, a page being two scans, and page up takes it back to 10.
TEST_F(ScanTrackBarTest, KeysStepThePosition)
{
    bar.SetPosition(10);
    changes.clear();
    // As on a trackbar and in any paged view: down the page is on to later scans.
    static const KeyCase cases[] = {
        {"right", Qt::Key_Right, 11},        {"left", Qt::Key_Left, 10},
        {"page down", Qt::Key_PageDown, 12}, {"page up", Qt::Key_PageUp, 10},
        {"down", Qt::Key_Down, 11},          {"up", Qt::Key_Up, 10},
        {"end", Qt::Key_End, 118},           {"home", Qt::Key_Home, 0},
        {"left at zero", Qt::Key_Left, 0},   {"page up at zero", Qt::Key_PageUp, 0},
    };
    std::size_t expectedChanges = 0;
    int last = 10;
    for (const auto& c : cases) {
        QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
        QCoreApplication::sendEvent(&bar, &press);
        EXPECT_EQ(bar.Position(), c.expectedPosition) << c.name;
        EXPECT_EQ(bar.value(), c.expectedPosition) << c.name;
        // A key that cannot move the position must stay silent: the first eight cases give one
        // change each, and the two at zero leave the count at 8.
        if (c.expectedPosition != last)
            ++expectedChanges;
        last = c.expectedPosition;
        EXPECT_EQ(changes.size(), expectedChanges) << c.name << ": one change per move";
    }
}

TEST_F(ScanTrackBarTest, WheelTowardsTheUserGoesToLaterScans)
{
    bar.SetPosition(10);
    // One wheel notch is 120 units of angle delta, and a negative y turns towards the user. Only
    // the direction of the move is checked, not its size.
    const auto turn = [&](int notches) {
        const QPointF at(5, 5);
        QWheelEvent wheel(at, bar.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&bar, &wheel);
    };
    turn(-1);
    EXPECT_GT(bar.Position(), 10);
    const int later = bar.Position();
    turn(1);
    EXPECT_LT(bar.Position(), later);
}

TEST_F(ScanTrackBarTest, DraggingFollowsWhileTheThumbMoves)
{
    // Stands in for pressing the thumb. With tracking on, each slider position set while it is
    // down becomes the value at once, so 30 and 31 give two changes and the release adds none.
    bar.setSliderDown(true);
    bar.setSliderPosition(30);
    bar.setSliderPosition(31);
    bar.setSliderDown(false);

    EXPECT_EQ(bar.Position(), 31);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].position, 30);
}

TEST_F(ScanTrackBarTest, SetPositionClampsAndSkipsNoChange)
{
    // 500 is clamped to 118 and counts as a change, 118 is then no move, and -3 is clamped to 0:
    // two changes in all.
    bar.SetPosition(500);
    bar.SetPosition(118);
    bar.SetPosition(-3);
    ExpectShown(0, 118, 0);
    ASSERT_EQ(changes.size(), 2u);
    EXPECT_EQ(changes[0].position, 118);
    EXPECT_EQ(changes[0].sliderValue, 118);
}

} // namespace
} // namespace orvalis
