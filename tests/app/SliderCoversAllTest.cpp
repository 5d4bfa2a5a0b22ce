/*
 * Checks the entry that chooses whether the slider ends at the last channel loaded or at the
 * longest one in any range. Series of known length are dropped onto a shown window through
 * WindowActions, and the slider's maximum and position are read after loads, a reload and toggles.
 * The entry's state is also followed into the settings file and into a second WindowActions on the
 * same window, while the command-line option must leave the file alone. The last test finds the
 * entry in the context menu opened by keyboard.
 */
#include "AppTestSupport.h"
#include "CommandLine.h"
#include "GraphArea.h"
#include "MainUnit.h"
#include "ScanTrackBar.h"
#include "SeriesFolder.h"
#include "Settings.h"
#include "WindowActions.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace orvalis {
namespace {

// Range A's series of 20 scans, Mixed Range's of 3; "Slider covers every range" on
// lets the slider reach the longer one whatever was loaded last.
class SliderCoversAllTest : public testing::Test {
protected:
    // EXPECT rather than ASSERT, because a fatal assertion returns from its function with a value,
    // which a constructor does not allow.
    SliderCoversAllTest()
    {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    ScanTrackBar& Selector() { return *window.tbScanToGraph(); }
    // Acts on the arguments as a start of the program would, with the program name put in front as
    // argv has it. The pointers need to live only until the call returns.
    void ActOn(std::vector<const char*> args)
    {
        args.insert(args.begin(), "orvalis");
        actions->ActOnCommandLine(
            ParseCommandLine(Program::Viewer, static_cast<int>(args.size()), args.data()));
    }

    // The order matters: the folder must exist before the series and the settings path are made in
    // it, and the actions, which work on the window, store and settings, are built last and
    // destroyed first.
    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    // The 7 samples beyond 20 whole scans add no scan, so the highest position is 19; small ends
    // at 2, and tiny is one sample short of a scan.
    const QString big = folder.WriteSeries("big", 2, 20 * 256 + 7);
    const QString small = folder.WriteSeries("small", 1, 3 * 256);
    const QString tiny = folder.WriteSeries("tiny", 1, 255);
    Settings settings{folder.Path("orvalis.ini")};
    ChannelStore store;
    TMainForm window{store};
    std::unique_ptr<WindowActions> actions =
        std::make_unique<WindowActions>(window, store, &settings);
};

TEST_F(SliderCoversAllTest, TheMaximumIsTheLargestOverEveryChannelThroughLoadsAndReloads)
{
    QAction& covers = actions->CoversAllAction();
    ASSERT_FALSE(covers.isChecked()) << "off by default";
    actions->DropOnto(0, {big});
    actions->DropOnto(2, {small});
    EXPECT_EQ(Selector().Max(), 2) << "the last channel loaded, as always";
    Selector().SetPosition(2);
    covers.trigger();
    EXPECT_TRUE(covers.isChecked());
    EXPECT_EQ(Selector().Max(), 19);
    // Beyond the end of the short series, so that the later step leaving only short ones has to
    // pull the position down to 2.
    Selector().SetPosition(17);
    struct Step {
        const char* what;
        std::function<void()> act;
        int max;
    };
    // The steps build on each other: big stays on range 0 until the fourth step replaces it, which
    // is where the maximum falls to 2.
    const Step steps[] = {
        {"a short drop last", [&] { actions->DropOnto(2, {small}); }, 19},
        {"a channel under 256 lines counts as nothing", [&] { actions->DropOnto(1, {tiny}); }, 19},
        {"F5 reloads every range", [&] { actions->Reload(); }, 19},
        {"the long range replaced by a short one", [&] { actions->DropOnto(0, {small}); }, 2},
        {"the long one back", [&] { actions->DropOnto(1, {big}); }, 19},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(Selector().Max(), step.max);
        EXPECT_LE(Selector().Position(), Selector().Max());
    }
    EXPECT_EQ(Selector().Position(), 2) << "lowered by the slider's rule, and kept after";
    covers.trigger();
    EXPECT_EQ(Selector().Max(), 19) << "back to the last channel loaded, the long one";
    actions->DropOnto(2, {small});
    EXPECT_EQ(Selector().Max(), 2);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

// The entry is kept for the next start; the option is for one run.
TEST_F(SliderCoversAllTest, TheEntryIsRememberedAndTheOptionIsNot)
{
    // The encoded names are temporaries that last until the end of this full expression, long
    // enough for ActOn to parse and load them.
    ActOn({"--slider-covers-all", "--range-a", QFile::encodeName(big).constData(), "--mixed",
           QFile::encodeName(small).constData()});
    EXPECT_TRUE(actions->CoversAllAction().isChecked());
    EXPECT_EQ(Selector().Max(), 19);
    // A second Settings on the same path reads what the file holds, not what the fixture's object
    // has in memory.
    EXPECT_FALSE(Settings(folder.Path("orvalis.ini")).SliderCoversAll());

    // The option has already checked the entry, so a single trigger would switch it off; the
    // second one turns it on by hand, which is what gets saved.
    actions->CoversAllAction().trigger(); // off
    actions->CoversAllAction().trigger(); // on, kept
    EXPECT_TRUE(Settings(folder.Path("orvalis.ini")).SliderCoversAll());
    // Reset first, since the assignment alone would build the new actions while the old ones were
    // still attached to the window.
    actions.reset();
    actions = std::make_unique<WindowActions>(window, store, &settings);
    EXPECT_TRUE(actions->CoversAllAction().isChecked()) << "as the next start finds it";
    EXPECT_TRUE(window.SliderCoversAll());
}

} // namespace
} // namespace orvalis

namespace orvalis {
namespace {

// The entry is reached from the keyboard too: the menu key on the focused graph area
// opens the context menu that holds it.
TEST_F(SliderCoversAllTest, TheMenuKeyOnTheGraphAreaOpensTheMenuWithTheEntry)
{
    QStringList shown;
    // Queued before the event is sent, because the menu keeps sendEvent from returning while it is
    // open; the lambda runs from the menu's own event loop. If no popup comes up in time, shown
    // stays empty and the check at the end fails.
    QTimer::singleShot(0, [&] {
        QWidget* popup = nullptr;
        (void)QTest::qWaitFor([&popup] { return (popup = QApplication::activePopupWidget()); });
        if (auto* menu = qobject_cast<QMenu*>(popup)) {
            for (const QAction* action : menu->actions())
                shown << action->text();
            // Ends the menu's loop, so that sendEvent can return to the test.
            menu->close();
        }
    });
    window.DrawScroll()->setFocus();
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(10, 10),
                              window.DrawScroll()->mapToGlobal(QPoint(10, 10)));
    QApplication::sendEvent(window.DrawScroll(), &request);
    EXPECT_TRUE(shown.contains("Slider covers every range")) << shown.join(", ").toStdString();
}

} // namespace
} // namespace orvalis
