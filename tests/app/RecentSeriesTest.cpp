/*
 * Checks what the program keeps from one run to the next: the recent series, the folders its
 * dialogs start in, the play rate and the place of the overview window. A run is an object that
 * builds settings, store, window and actions on one settings file, and closes its window when it
 * goes. Tests end one run by leaving a block and start another on the same file to see what was
 * kept. They also check what must not be kept, strip height and follow.
 */
#include "AppTestSupport.h"
#include "CommandLine.h"
#include "DropPanels.h"
#include "MainUnit.h"
#include "OverviewWindow.h"
#include "RangeFollower.h"
#include "ScanPlayer.h"
#include "Settings.h"
#include "WindowActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvalis {
namespace {

// One start of the program on the settings file at path, as main() builds it.
struct ProgramRun {
    // The file dialog is replaced by a function that notes the folder it would start in and
    // returns chosen, so OpenInto runs without a user.
    explicit ProgramRun(const QString& path) : settings(path)
    {
        actions.ChooseOpenFile = [this](QWidget*, const QString&, const QString& start) {
            dialogFolders << start;
            return chosen;
        };
        window.show();
    }
    // Closes the window first, while the settings and the actions are still there.
    ~ProgramRun() { window.close(); }

    // "Open recent" as the context menu shows it now; menu owns it.
    QMenu* Recent()
    {
        // The menu is built anew, so its entries reflect the files as they are now. The menu of
        // the call before is destroyed here: a pointer from Recent() is good only until the next
        // Recent() or RecentTexts().
        menu = actions.ContextMenu();
        for (QAction* action : menu->actions())
            if (action->text() == "Open recent")
                return action->menu();
        ADD_FAILURE() << "no \"Open recent\"";
        return nullptr;
    }
    // The entries of "Open recent", "-" before those disabled.
    QStringList RecentTexts()
    {
        QStringList texts;
        // The separator and "Clear recent" are left out, so an empty result means that no series
        // is listed.
        for (const QAction* action : Recent()->actions())
            if (!action->isSeparator() && action->text() != "Clear recent")
                texts << (action->isEnabled() ? "" : "-") + action->text();
        return texts;
    }
    void ActOn(std::vector<const char*> args)
    {
        // The parser expects the program's name first, as in argv.
        args.insert(args.begin(), "orvalis");
        actions.ActOnCommandLine(
            ParseCommandLine(Program::Viewer, static_cast<int>(args.size()), args.data()));
    }

    // actions takes the address of settings and is built on store and window, so it comes after
    // all three.
    Settings settings;
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store, &settings};
    std::unique_ptr<QMenu> menu;
    QStringList dialogFolders;
    QString chosen;
};

class RecentSeriesTest : public testing::Test {
protected:
    // The text of an entry as the menu must show it: file name, folder in brackets, then a tab and
    // the range. Qt menus set what follows a tab in the column for shortcuts.
    QString Entry(const QString& file, const QString& range) const
    {
        const QFileInfo info(file);
        return info.fileName() + "  (" + info.absolutePath() + ")\t" + range;
    }

    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    QTemporaryDir config;
    // The inner folder does not exist when the first run starts, so saving the settings has to
    // create it.
    QString path = config.filePath("orvalis/orvalis.ini");
};

TEST_F(RecentSeriesTest, DropsOfOneRunAreOfferedInTheNextAndOpenAgain)
{
    const QString a = folder.WriteSeries("a", 2, 600);
    const QString m = folder.WriteSeries("m", 3, 300);
    {
        // The block ends this run before the next one starts on the same settings file.
        ProgramRun first(path);
        EXPECT_TRUE(first.RecentTexts().isEmpty());
        test::DropPaths(*first.window.RangePanels()[1], {folder.Path("a1.txt")});
        first.chosen = m;
        first.actions.OpenInto(2);
        ASSERT_EQ(first.store.GraphData[2].size(), 3u);
    }
    ProgramRun second(path);
    EXPECT_TRUE(second.store.GraphData[1].empty()) << "nothing opens by itself";
    // Newest first: m was opened after a1.txt. The entry names the file that was dropped, not the
    // first one of its series.
    EXPECT_EQ(second.RecentTexts(),
              (QStringList{Entry(m, "Mixed Range"), Entry(folder.Path("a1.txt"), "Range B")}));
    // Entry 1 is a1.txt, dropped onto range B in the run before. The one file brings both channels
    // of its series back.
    second.Recent()->actions()[1]->trigger();
    EXPECT_EQ(second.store.GraphData[1].size(), 2u) << "dropped onto its range again";
    EXPECT_EQ(second.window.RangePanels()[1]->DropFiles(), QStringList{folder.Path("a1.txt")});
    EXPECT_EQ(second.RecentTexts()[0], Entry(folder.Path("a1.txt"), "Range B")) << "now newest";

    // Each target's dialog starts where that target's last file came from.
    QDir(folder.Path("")).mkdir("other");
    second.settings.SetFolder("range0", folder.Path("other"));
    second.actions.OpenInto(0);
    second.actions.OpenInto(2);
    EXPECT_EQ(second.dialogFolders,
              (QStringList{folder.Path("other"), QFileInfo(m).absolutePath()}));
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

TEST_F(RecentSeriesTest, GoneSeriesAreDisabledAndAStaleChoiceSaysSo)
{
    ProgramRun run(path);
    const QString a = folder.WriteSeries("a", 1, 300);
    const QString b = folder.WriteSeries("b", 1, 300);
    run.actions.DropOnto(0, {a});
    run.actions.DropOnto(1, {b});
    ASSERT_TRUE(QFile::remove(a));
    // The entry of a removed file stays in the list but cannot be chosen.
    EXPECT_EQ(run.RecentTexts(), (QStringList{Entry(b, "Range B"), "-" + Entry(a, "Range A")}));

    // Fetched after RecentTexts, which replaces the menu. The entry was enabled when this menu was
    // built, so it can still be triggered once b is gone.
    QMenu* recent = run.Recent();
    ASSERT_TRUE(QFile::remove(b));
    recent->actions()[0]->trigger(); // gone while the menu was open
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, QStringList{"Cannot open file " + b});
    EXPECT_EQ(run.store.GraphData[1].size(), 1u) << "what was loaded stays";
}

TEST_F(RecentSeriesTest, TenNewestStayAndReloadAndClearActOnTheList)
{
    ProgramRun run(path);
    QStringList paths;
    // The underscore keeps the number of the series apart from that of the channel: s1_0.txt,
    // where s1 alone would give s10.txt.
    for (int i = 0; i < 12; ++i)
        paths << folder.WriteSeries(QStringLiteral("s%1_").arg(i), 1, 260);
    for (int i = 0; i < 12; ++i)
        run.actions.DropOnto(i % 3, {paths[i]});
    QStringList expected;
    // Twelve drops leave numbers 11 down to 2; 0 and 1 have fallen off the end. Drop i went to
    // range i % 3, so 11 shows "Mixed Range" and 10 "Range B".
    for (int i = 11; i >= 2; --i)
        expected << Entry(paths[i], QStringList{"Range A", "Range B", "Mixed Range"}[i % 3]);
    EXPECT_EQ(run.RecentTexts(), expected);

    QTest::keySequence(&run.window, QKeySequence("F5"));
    EXPECT_EQ(run.RecentTexts(), expected) << "a reload opens nothing new";

    QMenu* recent = run.Recent();
    QAction* clear = recent->actions().last();
    ASSERT_EQ(clear->text(), "Clear recent");
    clear->trigger();
    EXPECT_TRUE(run.RecentTexts().isEmpty());
    EXPECT_FALSE(run.Recent()->actions().last()->isEnabled());
    // A second Settings on the same file finds the list empty while this run is still open, so
    // clearing does not wait for the program to end.
    EXPECT_TRUE(Settings(path).Recent().isEmpty()) << "and so for the next run";
}

// Remembered settings never change what a start shows; the command line decides.
TEST_F(RecentSeriesTest, CommandLineWinsOverWhatWasRemembered)
{
    QDir(folder.Path("")).mkdir("remembered");
    const QString a = folder.WriteSeries("a", 2, 2560);
    {
        Settings settings(path);
        settings.SetFolder("range0", folder.Path("remembered"));
        settings.SetPlayRate(40);
    }
    {
        ProgramRun run(path);
        EXPECT_EQ(run.actions.Player().Rate(), 40) << "the rate is kept";
        // The temporary from encodeName lives until the end of this statement, so the pointer
        // stays good for the whole call.
        run.ActOn({"--strip-height", "64", "--follow", QFile::encodeName(a).constData()});
        run.actions.OpenInto(0);
        // The folder of a, not the one stored under range0 before the run.
        EXPECT_EQ(run.dialogFolders, QStringList{QFileInfo(a).absolutePath()})
            << "the command line's drop is the target's latest";
        EXPECT_EQ(run.window.Strips().rows, 64);
        EXPECT_TRUE(run.actions.Follower().IsOn());
        // Takes the rate from 40 to 80, the value the next run must start with.
        run.actions.Player().Faster();
    }
    ProgramRun next(path);
    EXPECT_TRUE(next.window.Strips().Exact()) << "strip height is not kept";
    EXPECT_FALSE(next.actions.Follower().IsOn()) << "nor follow";
    EXPECT_EQ(next.actions.Player().Rate(), 80);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Lower case, so that a key is found however it is spelled.
    const QByteArray kept = file.readAll().toLower();
    EXPECT_FALSE(kept.contains("strip") || kept.contains("follow")) << kept.toStdString();
}

TEST_F(RecentSeriesTest, OverviewOpensWhereItWasLeft)
{
    QRect left;
    {
        ProgramRun first(path);
        first.actions.OpenOverview();
        OverviewWindow& overview = *first.actions.Overview();
        const QRect own = overview.geometry(); // where it places itself at first
        // Moved and resized away from the place it chose for itself; otherwise a second run that
        // remembered nothing would pass as well.
        overview.setGeometry(overview.x() + 30, overview.y() + 20, 420, 190);
        // Read back instead of taken from the numbers above, since the window system may adjust
        // them.
        left = overview.geometry();
        EXPECT_NE(left, own);
        QCoreApplication::processEvents();
    } // still open as the program ends
    ProgramRun second(path);
    second.actions.OpenOverview();
    EXPECT_EQ(second.actions.Overview()->geometry(), left);
}

} // namespace
} // namespace orvalis
