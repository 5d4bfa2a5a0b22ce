/*
 * Drives the window through keys, context menu, command line, overview clicks and slider, and
 * checks the strip heights, scroll offset, readout and selected scan that result. The fixture puts
 * a window on a store and the actions on both, and writes series whose values follow a formula, so
 * expected rows and readouts can be worked out by hand; a scan is 256 samples. Loading a series
 * sets the content height and the selector's maximum, which the later steps of a test rely on. The
 * player tests extend this fixture with a clock that is a plain number, so that playing depends on
 * no real time.
 */
#include "AppTestSupport.h"
#include "CommandLine.h"
#include "DropPanels.h"
#include "GraphArea.h"
#include "GraphLayout.h"
#include "MainUnit.h"
#include "OverviewWindow.h"
#include "ScanPlayer.h"
#include "ScanTrackBar.h"
#include "WindowActions.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvalis {
namespace {

// The window with its actions, and series whose scans are easy to tell apart: channel
// c, sample i is c * 1000 + i % 700 (span 699), and scan k of "quiet" varies only when
// k is a multiple of 10.
class LongLogActionsTest : public testing::Test {
public:
    // The shortcuts sent by Key() act only while the window is active, so each test starts after
    // the activation has arrived.
    LongLogActionsTest()
    {
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    ScanTrackBar& Selector() { return *window.tbScanToGraph(); }
    GraphArea& Area() { return *window.DrawScroll(); }
    void Drop(int range, const QString& path) { actions.DropOnto(range, {path}); }
    QString Series(const QString& stem, int channels, int samples)
    {
        // The value falls back by 699 at each 700th sample, so a channel needs at least 700
        // samples to reach the full span; one of 300 samples spans only 299.
        return folder.WriteSeries(stem, channels, samples,
                                  [](int c, int i) { return c * 1000 + i % 700; });
    }
    // Ctrl is the default because most of the keys used here carry it; F2 has to be sent with
    // NoModifier.
    void Key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        QTest::keyClick(&window, Qt::Key(key), modifiers);
    }
    // Expected heights add this once for each strip, so they hold whatever height the label band
    // has.
    std::int32_t B() { return window.LabelBandHeight(); }

    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    // The window refers to the store and the actions to both; built in this order, they are
    // destroyed in the reverse one.
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store};
};

TEST_F(LongLogActionsTest, KeysStepTheStripHeightAndTheGraphAreaFollows)
{
    Drop(0, Series("a", 3, 4000));
    const std::int32_t exactHeight = Area().ContentHeight();
    // Each of the three strips takes 699 rows of plot, its label band and 8 rows of gap; the 16
    // rows are added once for the whole area.
    ASSERT_EQ(exactHeight, 3 * (699 + B() + 8) + 16) << "the loader's height, as before";
    struct Step {
        int key;
        std::int32_t rows; // 0: exact
    };
    // Each step starts from the height the one before it left. Minus goes from exact to 256 and
    // then halves, staying at 32; Plus doubles, and from 256 returns to exact, where another Plus
    // changes nothing.
    const Step steps[] = {{Qt::Key_Minus, 256}, {Qt::Key_Minus, 128}, {Qt::Key_Minus, 64},
                          {Qt::Key_Minus, 32},  {Qt::Key_Minus, 32},  {Qt::Key_Plus, 64},
                          {Qt::Key_0, 0},       {Qt::Key_Plus, 0},    {Qt::Key_Minus, 256},
                          {Qt::Key_Plus, 0}};
    for (const Step& step : steps) {
        Key(step.key);
        SCOPED_TRACE(step.rows);
        EXPECT_EQ(window.Strips(), StripHeight{step.rows});
        // In exact mode the plot is as high as the data span. At 64 rows the three strips need 3 *
        // (64 + B() + 8) + 16, that is 232 rows and three label bands.
        const std::int32_t plot = step.rows == 0 ? 699 : step.rows;
        EXPECT_EQ(Area().ContentHeight(), 3 * (plot + B() + 8) + 16);
    }
    EXPECT_EQ(Area().ContentHeight(), exactHeight);
}

TEST_F(LongLogActionsTest, MenuChoiceKeepsTheStripInViewAndTheReadoutFollows)
{
    Drop(0, Series("a", 20, 4000)); // the fitted strips reach below the view
    const std::int32_t exactPitch = 699 + B() + 8;
    // The content must reach beyond the view by more than the offset wanted, or ScrollTo would be
    // clamped and the test would start from another place.
    ASSERT_GT(Area().ContentHeight(), Area().viewport()->height() + 8 + 2 * exactPitch + 20);
    Area().ScrollTo(8 + 2 * exactPitch + 20); // strip 2, 20 rows in
    ASSERT_EQ(Area().ScrollOffset(), 8 + 2 * exactPitch + 20);
    const auto menu = actions.ContextMenu();
    QMenu* strips = nullptr;
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == "Strip height")
            strips = action->menu();
    ASSERT_NE(strips, nullptr);
    QStringList texts;
    for (const QAction* action : strips->actions())
        if (action->isCheckable())
            texts << action->text();
    EXPECT_EQ(texts, (QStringList{"Exact", "32 pixels", "64 pixels", "128 pixels", "256 pixels"}));
    // Index 2 is "64 pixels", going by the order of the texts just compared. The same menu object
    // must then show the new choice, with the mark gone from "Exact".
    strips->actions()[2]->trigger();
    EXPECT_EQ(window.Strips(), StripHeight{64});
    EXPECT_TRUE(strips->actions()[2]->isChecked());
    EXPECT_FALSE(strips->actions()[0]->isChecked());

    const std::int32_t pitch = 64 + B() + 8;
    // Strip 2 stays at the top of the view, and the 20 rows into it shrink with the pitch. With a
    // label band of 20 rows the pitches are 727 and 92, so 20 * 92 / 727 gives 2 and the offset is
    // 8 + 184 + 2 = 194.
    EXPECT_EQ(Area().ScrollOffset(), 8 + 2 * pitch + 20 * pitch / exactPitch);
    // The readout at a strip's row of the fitted layout names that strip's sample.
    Selector().SetPosition(3);
    // The point lies 10 rows into the plot of strip 3, less the scroll offset because the readout
    // takes view coordinates. Five pixels past the left margin is sample 3 * 256 + 5 = 773, with
    // the value 3000 + 773 % 700 = 3073. Scan 3 runs from 3068 to 3323, hence the baseline and the
    // span of 255.
    const std::int32_t y = 8 + 3 * pitch + B() + 10 - Area().ScrollOffset();
    EXPECT_EQ(actions.ReadoutAt(QPoint(8 + 5 - Area().HorizontalOffset(), y)),
              QStringLiteral("a3.txt\nsample 773: 3073\nscan 3 baseline:3068 DataSpan:255"));
    EXPECT_EQ(
        actions.ReadoutAt(QPoint(8 + 5, 8 + 3 * pitch + 64 + B() + 2 - Area().ScrollOffset())),
        QString())
        << "the gap below a fitted strip";
}

TEST_F(LongLogActionsTest, CommandLineHeightHoldsForTheDropsAfterIt)
{
    // The argument array holds a bare pointer into this byte array, so the array has to be a named
    // variable that lives until the command line is parsed.
    const QByteArray path = QFile::encodeName(Series("a", 2, 1000));
    const char* args[] = {"orvalis", "--strip-height", "100", path.constData()};
    actions.ActOnCommandLine(ParseCommandLine(Program::Viewer, 4, args));
    EXPECT_EQ(window.Strips(), StripHeight{100});
    // Both channels come from the same command line as the height: loading them must not put the
    // strips back to exact.
    EXPECT_EQ(Area().ContentHeight(), 2 * (100 + B() + 8) + 16);
    const auto menu = actions.ContextMenu();
    for (QAction* action : menu->actions()) {
        if (action->menu() && action->text() == "Strip height") {
            for (const QAction* entry : action->menu()->actions())
                EXPECT_FALSE(entry->isChecked()) << "100 is not on the menu";
        }
    }
}

// The scale's entries and key, "Join samples" and the command line all set the one
// style the strips are painted in, and each shows what the others chose.
TEST_F(LongLogActionsTest, ScaleAndJoinEntriesKeysAndCommandLineAgree)
{
    const QByteArray path = QFile::encodeName(Series("a", 2, 1000));
    const char* args[] = {"orvalis", "--strip-scale", "channel", "--join-samples",
                          path.constData()};
    actions.ActOnCommandLine(ParseCommandLine(Program::Viewer, 5, args));
    EXPECT_EQ(window.Style(), (StripStyle{StripScale::Channel, true}));
    // The menu is built anew on each call, so its marks show the style at that moment. The names
    // come in menu order, which the comparisons below depend on.
    const auto checked = [this] {
        const auto menu = actions.ContextMenu();
        QStringList on;
        for (QAction* action : menu->actions()) {
            if (action->isCheckable() && action->isChecked())
                on << action->text();
            if (action->menu() && action->text() == "Strip scale")
                for (const QAction* entry : action->menu()->actions())
                    if (entry->isChecked())
                        on << entry->text();
        }
        return on;
    };
    EXPECT_EQ(checked(), (QStringList{"Channel", "Join samples"}));
    // These two keys undo both choices of the command line: the scale goes from Channel to Scan,
    // and joining is switched off.
    Key(Qt::Key_L, Qt::ControlModifier | Qt::ShiftModifier);
    Key(Qt::Key_J);
    EXPECT_EQ(window.Style(), (StripStyle{StripScale::Scan, false}));
    EXPECT_EQ(checked(), QStringList{"Scan"});
    // Index 1 of the submenu is "Channel". Chosen from the menu, it must replace what the key set
    // and leave joining off.
    const auto menu = actions.ContextMenu();
    for (QAction* action : menu->actions())
        if (action->menu() && action->text() == "Strip scale")
            action->menu()->actions()[1]->trigger();
    EXPECT_EQ(window.Style(), (StripStyle{StripScale::Channel, false}));
    EXPECT_EQ(window.Strips(), StripHeight{}) << "the scale leaves the height alone";
}

TEST_F(LongLogActionsTest, OverviewFollowsTheSliderAndItsClicksMoveIt)
{
    // 40 * 256 samples make 40 scans, numbered 0 to 39.
    Drop(0, Series("a", 2, 40 * 256));
    Key(Qt::Key_F2, Qt::NoModifier);
    OverviewWindow* overview = actions.Overview();
    ASSERT_NE(overview, nullptr);
    EXPECT_TRUE(overview->isVisible());
    EXPECT_EQ(overview->windowTitle(), "Overview");
    overview->resize(400, 200);
    // The picture need not be ready when resize returns, so the test runs the event loop until it
    // has a usable width.
    ASSERT_TRUE(QTest::qWaitFor([&] { return overview->Picture().Width() > 100; }, 30'000));
    EXPECT_EQ(overview->Picture().Width(), overview->viewport()->width()) << "drawn to its width";
    EXPECT_EQ(overview->Picture().bands.size(), 2u);

    const Overview& picture = overview->Picture();
    // Three quarters of the width is well inside the bands. The expected scan is asked of the
    // picture itself, so the test does not repeat the mapping from pixels to scans.
    const int x = picture.Width() * 3 / 4;
    QTest::mouseClick(overview->View(), Qt::LeftButton, {}, QPoint(x, 5));
    const std::int32_t clicked = overview->Picture().ScanAt(x);
    EXPECT_EQ(Selector().Position(), clicked);
    EXPECT_TRUE(window.HeaderText().startsWith(QStringLiteral("Scan %1").arg(clicked)))
        << "repainted as for the slider";
    // Left of the bands are their names.
    const int left = picture.left;
    QTest::mousePress(overview->View(), Qt::LeftButton, {}, QPoint(left + 10, 5));
    // Built by hand so that it carries the left button as held down, which makes the move a drag.
    // The button argument is NoButton because a move is caused by no button.
    QMouseEvent drag(QEvent::MouseMove, QPointF(left + 20, 5),
                     overview->View()->mapToGlobal(QPointF(left + 20, 5)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(overview->View(), &drag);
    QTest::mouseRelease(overview->View(), Qt::LeftButton, {}, QPoint(left + 20, 5));
    // The scan under the end of the drag counts, not the one under the press 10 pixels before it.
    EXPECT_EQ(Selector().Position(), overview->Picture().ScanAt(left + 20));

    // The slider moves the mark; a drop redraws the bands.
    Selector().SetPosition(0);
    // At scan 0 the mark stands in the first column of the bands, so one pixel of the top row is
    // enough to find it.
    EXPECT_EQ(overview->Picture().image.pixel(overview->Picture().left, 0), kOverviewMarker);
    Drop(2, Series("m", 3, 300));
    // The two channels of the first drop stay, and the three of this one are added.
    EXPECT_EQ(overview->Picture().bands.size(), 5u);
    EXPECT_EQ(Selector().Position(), 0);

    // Closing the overview must neither close the main window nor move the slider.
    overview->close();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Selector().Position(), 0);

    // Closed, it is drawn again as it opens, with what changed meanwhile.
    Drop(1, Series("b", 1, 40 * 256));
    Selector().SetPosition(39);
    Key(Qt::Key_F2, Qt::NoModifier);
    EXPECT_EQ(actions.Overview(), overview);
    // Two, three and now one channel: the drop made while the window was closed is in the picture
    // too.
    EXPECT_EQ(overview->Picture().bands.size(), 6u);
    // Scan 39 is the last one, so the mark must have reached the last column.
    const int last = overview->Picture().Width() - 1;
    EXPECT_EQ(overview->Picture().image.pixel(last, 0), kOverviewMarker);
}

TEST_F(LongLogActionsTest, GoToScanMovesTheSelectorClamped)
{
    Drop(0, Series("a", 1, 20 * 256));
    ASSERT_EQ(Selector().Max(), 19);
    struct Call {
        std::int32_t current, max;
        std::optional<double> rate;
    };
    std::vector<Call> calls;
    std::optional<std::int32_t> answer;
    // Stands in for the dialog: it records what it was asked and returns the prepared answer,
    // where an empty one means cancel. It refers to local variables, so it must not be called
    // after this test's body ends.
    actions.ChooseScan = [&](QWidget*, std::int32_t current, std::int32_t max,
                             std::optional<double> rate) {
        calls.push_back({current, max, rate});
        return answer;
    };
    Selector().SetPosition(4);
    answer = 12;
    Key(Qt::Key_G);
    EXPECT_EQ(Selector().Position(), 12);
    // 500 is beyond the last scan, so the selector stops at 19.
    answer = 500;
    Key(Qt::Key_G);
    EXPECT_EQ(Selector().Position(), 19);
    answer.reset();
    Key(Qt::Key_G);
    EXPECT_EQ(Selector().Position(), 19) << "cancelled";
    // The cancelled call is counted as well, since the question was asked. The first call shows
    // the position before the move and the selector's maximum, with no rate because none was set
    // yet.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].current, 4);
    EXPECT_EQ(calls[0].max, 19);
    EXPECT_EQ(calls[0].rate, std::nullopt);
    window.SetRate(0, 1000);
    // The answer is still empty here, so this call only shows the rate that is passed on; the
    // selector stays at 19.
    Key(Qt::Key_G);
    EXPECT_EQ(calls.back().rate, 1000) << "every channel's range shares it";
    EXPECT_TRUE(window.HeaderText().startsWith("Scan 19"));
}

TEST_F(LongLogActionsTest, GoToScanDialogTakesTypedDigitsOverThePreset)
{
    Drop(0, Series("a", 1, 20 * 256));
    Selector().SetPosition(15);
    struct Case {
        const char* name;
        QList<int> keys;
        std::int32_t position;
    };
    // The cases run in order and share one selector: Esc and the kept preset expect 7 because the
    // first case moved there from 15.
    const Case cases[] = {
        {"typed and Enter", {Qt::Key_7, Qt::Key_Return}, 7},
        {"Esc leaves it", {Qt::Key_3, Qt::Key_Escape}, 7},
        {"preset kept", {Qt::Key_Return}, 7},
        {"a time needs a rate: the letters are not taken",
         {Qt::Key_2, Qt::Key_S, Qt::Key_Return},
         2},
        // At 2560 Hz a scan lasts 0.1 s: 1.5 s is sample 3840, scan 15.
        {"a time once the range has a rate",
         {Qt::Key_1, Qt::Key_Period, Qt::Key_5, Qt::Key_S, Qt::Key_Return},
         15},
        {"in milliseconds",
         {Qt::Key_2, Qt::Key_5, Qt::Key_0, Qt::Key_M, Qt::Key_S, Qt::Key_Return},
         2},
    };
    for (const Case& c : cases) {
        // The expected 15 picks out the case that first needs a rate, and the rate then stays for
        // the next one: 250 ms at 2560 Hz are 640 samples, two and a half scans, so scan 2.
        if (c.position == 15)
            window.SetRate(0, 2560);
        QString title;
        // GoToScan does not return until its dialog is closed, so the typing is queued first and
        // runs from the dialog's own event loop. The references stay valid because the call ends
        // before the loop body does.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; },
                                        30'000));
            QWidget* dialog = QApplication::activeModalWidget();
            ASSERT_NE(dialog, nullptr);
            title = dialog->windowTitle();
            QLineEdit* box = dialog->findChild<QLineEdit*>();
            ASSERT_NE(box, nullptr);
            // Digits typed before that selection could join the preset instead of replacing it.
            QTest::qWait(10); // the preset's selection is queued
            for (int key : c.keys)
                QTest::keyClick(box, Qt::Key(key));
        });
        actions.GoToScan();
        EXPECT_EQ(title, "Go to scan") << c.name;
        EXPECT_EQ(Selector().Position(), c.position) << c.name;
    }
}

// A player on a clock the test turns.
class PlayTest : public LongLogActionsTest {
public:
    PlayTest()
    {
        // 200 scans, 0 to 199, leave room for the seconds of playing in the tests.
        Drop(0, Series("a", 1, 200 * 256));
        // The player reads the time through this function, so a change of the member is seen at
        // its next call.
        actions.Player().Now = [this] { return now; };
    }
    // Turns the clock first and then asks the player to catch up; one call may be worth several
    // scans or none.
    void Pass(std::int64_t ms)
    {
        now += ms;
        actions.Player().Advance();
    }
    ScanPlayer& Player() { return actions.Player(); }

    std::int64_t now = 1'000'000;
};

TEST_F(PlayTest, AdvancesAtTheRateAndSkipsStepsThatCameLate)
{
    Selector().SetPosition(5);
    Player().Play();
    ASSERT_TRUE(Player().Playing());
    Pass(100);
    EXPECT_EQ(Selector().Position(), 6);
    // At 10 scans a second a step is due each 100 ms. After 450 ms four steps are due, from 5 to
    // 9, and the 50 ms left over are kept: with the next 550 ms they make six steps, to 15.
    // Dropping the rest would end at 14.
    Pass(350); // a slow paint: three and a half steps late
    EXPECT_EQ(Selector().Position(), 9);
    Pass(550);
    EXPECT_EQ(Selector().Position(), 15) << "10 scans in a second of playing";
    EXPECT_TRUE(window.HeaderText().startsWith("Scan 15")) << "each step repaints";

    struct Change {
        void (ScanPlayer::*change)();
        std::int32_t rate;
    };
    const Change changes[] = {
        {&ScanPlayer::Faster, 20}, {&ScanPlayer::Slower, 10}, {&ScanPlayer::Slower, 5}};
    // Faster doubles the rate and Slower halves it, so the rate runs 10, 20, 10, 5. A second of
    // playing after each change moves by just that many scans: from 15 to 35, 45 and 50.
    for (const Change& c : changes) {
        const std::int32_t from = Selector().Position();
        (Player().*c.change)();
        EXPECT_EQ(Player().Rate(), c.rate);
        Pass(1000);
        EXPECT_EQ(Selector().Position(), from + c.rate) << c.rate;
    }
    // A long run of changes must end exactly on the limit, not beyond it.
    for (int i = 0; i < 12; ++i)
        Player().Faster();
    EXPECT_EQ(Player().Rate(), ScanPlayer::kMaxRate);
    for (int i = 0; i < 12; ++i)
        Player().Slower();
    EXPECT_EQ(Player().Rate(), ScanPlayer::kMinRate);
}

TEST_F(PlayTest, StopsAtTheLastScanOnSpaceOnSliderInputAndOnALoad)
{
    Selector().SetPosition(195);
    Player().Play();
    // Ten seconds would be worth 100 scans, but only four are left: the player stops on 199 and
    // does not start over.
    Pass(10'000);
    EXPECT_EQ(Selector().Position(), 199);
    EXPECT_FALSE(Player().Playing()) << "stopped at the last scan";
    Player().Play();
    EXPECT_FALSE(Player().Playing()) << "nothing left to play";

    struct Case {
        const char* name;
        std::function<void(PlayTest&)> stop;
    };
    const Case cases[] = {
        {"Space", [](PlayTest& t) { QTest::keyClick(&t.Area(), Qt::Key_Space); }},
        {"a key on the slider", [](PlayTest& t) { QTest::keyClick(&t.Selector(), Qt::Key_Right); }},
        {"a press on the slider",
         [](PlayTest& t) {
             // The groove's rows depend on the style: click down the middle until one takes.
             ScanTrackBar& slider = t.Selector();
             // The loop ends with the first click that moves the slider off 0. It therefore needs
             // the slider at 0 on entry, and each press is released before the next is tried.
             for (int y = 0; y < slider.height() && slider.Position() == 0; ++y) {
                 const QPointF at(slider.width() / 2, y);
                 QMouseEvent press(QEvent::MouseButtonPress, at, slider.mapToGlobal(at),
                                   Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
                 QApplication::sendEvent(&slider, &press);
                 QMouseEvent release(QEvent::MouseButtonRelease, at, slider.mapToGlobal(at),
                                     Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
                 QApplication::sendEvent(&slider, &release);
             }
             // Shows that some click was taken; otherwise the case would not have tested a press
             // at all.
             EXPECT_GT(slider.Position(), 0);
         }},
        {"the scan moved elsewhere", [](PlayTest& t) { t.Selector().SetPosition(2); }},
        // Last: the load lowers the selector's maximum.
        {"a load starts", [](PlayTest& t) { t.Drop(1, t.Series("b", 1, 300)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts alike: focus in the graph area, scan 0, and Space to start playing.
        // Space switches both ways, which is why the first case can stop with the same key. Going
        // back to 0 undoes the moves of earlier cases.
        Area().setFocus();
        Selector().SetPosition(0);
        QTest::keyClick(&Area(), Qt::Key_Space);
        ASSERT_TRUE(Player().Playing());
        c.stop(*this);
        EXPECT_FALSE(Player().Playing());
    }
}

TEST_F(PlayTest, MenuShowsPlayOrPauseAndTheRate)
{
    // The letter P catches both "Play" and "Pause", so the list shows which of the two the entry
    // offers. A new menu is made on each call, so it reflects the player's present state.
    const auto texts = [this] {
        QStringList found;
        const auto menu = actions.ContextMenu();
        for (const QAction* action : menu->actions())
            if (action->text().startsWith("P") || action->text().startsWith("Rate"))
                found << action->text();
        return found;
    };
    EXPECT_EQ(texts(), (QStringList{"Play", "Rate: 10 scans a second"}));
    // No time has to pass: the entry and the rate must change at once, with the rate doubled from
    // 10 to 20.
    Player().Play();
    Player().Faster();
    EXPECT_EQ(texts(), (QStringList{"Pause", "Rate: 20 scans a second"}));
}

} // namespace
} // namespace orvalis
