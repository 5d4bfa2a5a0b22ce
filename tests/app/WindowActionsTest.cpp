/*
 * Exercises the main window's actions through command lines, shortcuts, file dialogs, reload,
 * clipboard, pictures, tooltips and the context menu. Whatever the way in, a path ends as a drop
 * onto one of three targets, which loads that range of the store. A load also sets the slider's
 * maximum, so the order of drops shows in the scan position. The error box of a failed load waits
 * for the event loop, which is why tests process events before reading the messages. A second
 * fixture adds a loaded and scrolled graph area for comparing pixels and sample readouts.
 */
#include "WindowActions.h"
#include "AppTestSupport.h"
#include "CommandLine.h"
#include "DropPanels.h"
#include "GraphArea.h"
#include "GraphPainter.h"
#include "MainUnit.h"
#include "RangeFollower.h"
#include "ScanTrackBar.h"
#include "WindowKeys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

namespace orvalis {
namespace {

// One request to either file dialog, in the order asked; folder is where the dialog would start.
struct DialogCall {
    QString caption;
    QString folder;
};

class WindowActionsTest : public testing::Test {
protected:
    WindowActionsTest()
    {
        // Takes the place of the real dialogs, which would block the test. It notes the call and
        // answers with chosen; an empty answer is what a cancelled dialog gives.
        actions.ChooseOpenFile = [this](QWidget*, const QString& caption, const QString& start) {
            dialogs.push_back({caption, start});
            return chosen;
        };
        // A copy of the same function, so open and save calls land in one list.
        actions.ChooseSaveFile = actions.ChooseOpenFile;
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    const TGraphList& Range(int range) const { return store.GraphData[range]; }
    ScanTrackBar& Selector() { return *window.tbScanToGraph(); }
    // Sent to the main window, whatever has the focus; tests about focus send their keys to the
    // focused widget instead.
    void Press(const QKeySequence& keys) { QTest::keySequence(&window, keys); }
    // The drops a command line makes, as main() hands it over.
    void ActOn(std::vector<const char*> args)
    {
        args.insert(args.begin(), "orvalis");
        actions.ActOnCommandLine(
            ParseCommandLine(Program::Viewer, static_cast<int>(args.size()), args.data()));
    }

    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store};
    std::vector<DialogCall> dialogs;
    // Empty at the start, so a test that sets nothing sees cancelled dialogs.
    QString chosen;
};

TEST_F(WindowActionsTest, CommandLineActsInOrderAsDropsOntoTheTargets)
{
    // Kept in named variables, as the argument list holds bare pointers into them.
    const QByteArray a = QFile::encodeName(folder.WriteSeries("a", 3, 2560));
    const QByteArray m = QFile::encodeName(folder.WriteSeries("m", 2, 700));
    folder.WriteSeries("b", 2, 600);
    const QString previous = QDir::currentPath();
    // b1.txt is given without a folder and is looked for in the current one, which is put back
    // right after.
    ASSERT_TRUE(QDir::setCurrent(folder.Path("")));
    // --scan 40 comes before any load: the slider's 118 allows it, the loads then lower it.
    ActOn({"--scan", "40", a.constData(), "--mixed", m.constData(), "b1.txt", "--follow"});
    QDir::setCurrent(previous);

    // Paths without an option fill range A and then range B, here a and b1.txt; --mixed names its
    // target and takes no such place.
    ASSERT_EQ(Range(0).size(), 3u);
    ASSERT_EQ(Range(1).size(), 2u);
    ASSERT_EQ(Range(2).size(), 2u);
    EXPECT_EQ(Range(1)[0].FileName, "b0.txt");
    EXPECT_EQ(window.RangePanels()[1]->DropFiles(), QStringList{folder.Path("b1.txt")})
        << "a relative PATH is dropped as its full path";
    // Only whole scans count. a's 2560 samples make ten, so 40 falls to 9; m's 700 and b's 600
    // make two each, so the maximum ends at 1 and the position with it.
    EXPECT_EQ(Selector().Max(), 1);
    EXPECT_EQ(Selector().Position(), 1);
    EXPECT_TRUE(actions.FollowAction().isChecked());
    EXPECT_TRUE(actions.Follower().IsOn());

    // The maximum was 1 before. Scan 7 is reachable because the drop of a onto range B comes first
    // and raises it to 9.
    ActOn({"--scan", "0", "--range-a", "/nonexistent/x0.txt", "--range-b", a.constData(), "--scan",
           "7"});
    EXPECT_EQ(Selector().Position(), 7);
    EXPECT_EQ(Range(1).size(), 3u) << "the actions after a failed drop go on";
    EXPECT_TRUE(errors.messages.isEmpty()) << "the box opens after the drop, as for a drop";
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, QStringList{"Cannot open file /nonexistent/x0.txt"});
    errors.messages.clear();

    folder.WriteLines("bad0.txt", {"1", "x"});
    ActOn({"--mixed", QFile::encodeName(folder.Path("bad0.txt")).constData()});
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, QStringList{"'x' is not a valid integer value"});
}

TEST_F(WindowActionsTest, CommandLineUnitsApplyToWhatTheRangeHoldsThen)
{
    const QByteArray a = QFile::encodeName(folder.WriteSeries("a", 3, 300));
    // Options act on what is loaded at their turn. A plain a means the whole range, so all three
    // channels get V; a1 then overrides channel 1 alone. The first rate comes before the drop and
    // channel 7 does not exist, so these two are the ones reported.
    ActOn({"--rate", "a:10", "--range-a", a.constData(), "--calibrate", "a:0.5:-1:V", "--calibrate",
           "a1:-2:0", "--rate", "a:10000", "--calibrate", "a7:1:0"});
    EXPECT_EQ(store.Units[0].rate, 10000);
    ASSERT_NE(store.Units[0].CalibrationOf(2), nullptr);
    EXPECT_EQ(store.Units[0].CalibrationOf(2)->unit, "V");
    EXPECT_EQ(store.Units[0].CalibrationOf(1)->gain, -2);
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages,
              (QStringList{"Range A holds no channels to give a rate", "Range A has no channel 7"}))
        << "before the drop, range A held nothing";
}

// A typed path may be wrong; "Open with" may pass more files than there are targets.
// Each is said in the error box, in order, once the drops before it have run.
TEST_F(WindowActionsTest, CommandLinePathsThatCannotBeOpenedAreReported)
{
    folder.WriteSeries("a", 2, 300);
    folder.WriteSeries("e", 1, 300);
    // A folder with the name of a series' file: the path exists, but cannot be opened as a file.
    ASSERT_TRUE(QDir().mkpath(folder.Path("dir0.txt")));
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(folder.Path("")));
    // The first three paths take the three targets, and one that fails still uses up its own:
    // dir0.txt range A, a1.txt range B, none0.txt the mixed range. That leaves e0.txt and a0.txt
    // over, even though two ranges stay empty.
    ActOn({"dir0.txt", "a1.txt", "none0.txt", "e0.txt", "--scan", "1", "a0.txt"});
    QDir::setCurrent(previous);

    EXPECT_TRUE(Range(0).empty());
    EXPECT_EQ(Range(1).size(), 2u) << "the actions after a failed one go on";
    EXPECT_TRUE(Range(2).empty());
    EXPECT_TRUE(window.RangePanels()[0]->DropFiles().isEmpty()) << "nothing dropped";
    QCoreApplication::processEvents();
    // The paths left over share one message, which comes after those of the failed drops.
    EXPECT_EQ(errors.messages,
              (QStringList{"Cannot open file " + folder.Path("dir0.txt"),
                           "Cannot open file " + folder.Path("none0.txt"),
                           "Only three files can be opened at once; not opened:\n" +
                               folder.Path("e0.txt") + "\n" + folder.Path("a0.txt")}));
}

// Reading order: the targets' row, the notes under them, the slider, the graph area.
TEST_F(WindowActionsTest, TabVisitsEveryControlInReadingOrder)
{
    const auto& targets = window.RangePanels();
    const std::vector<QWidget*> order = {
        targets[0],
        targets[1],
        targets[2],
        window.findChild<QLineEdit*>("Edit1"),
        window.findChild<QLineEdit*>("Edit2"),
        window.findChild<QLineEdit*>("Edit3"),
        window.tbScanToGraph(),
        window.DrawScroll(),
    };
    EXPECT_EQ(QApplication::focusWidget(), order[0]) << "the window opens on the first target";
    order[0]->setFocus();
    // Eight Tabs for eight controls: the last wraps round, 8 % 8 = 0, to the first target.
    for (std::size_t i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), order[i % order.size()]) << "Tab " << i;
    }
    // Starts on the first target, so the first Shift+Tab wraps to index 7. The decrement sits in
    // the condition because i is unsigned and must not go below 0 inside the loop.
    for (std::size_t i = order.size(); i-- > 0;) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), order[i]) << "Shift+Tab to " << i;
    }
}

// Enter or Space on a focused target does what Ctrl+1/2/3 does.
TEST_F(WindowActionsTest, EnterOrSpaceOnAFocusedTargetOpensItsFileDialog)
{
    struct Case {
        int range;
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char* caption;
    };
    // The main Enter key, the keypad's Enter, which arrives with the keypad modifier, and Space;
    // one per target.
    static const Case cases[] = {
        {0, Qt::Key_Return, Qt::NoModifier, "Range A"},
        {1, Qt::Key_Enter, Qt::KeypadModifier, "Range B"},
        {2, Qt::Key_Space, Qt::NoModifier, "Mixed Range"},
    };
    chosen = folder.WriteSeries("k", 2, 300);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        dialogs.clear();
        TDropPanel* target = window.RangePanels()[c.range];
        target->setFocus();
        QTest::keyClick(target, c.key, c.modifiers);
        ASSERT_EQ(dialogs.size(), 1u);
        EXPECT_EQ(dialogs[0].caption, c.caption);
        EXPECT_EQ(Range(c.range).size(), 2u);
    }

    dialogs.clear();
    // The modifier makes this another key than plain Enter; Space and Enter in a notes field
    // belong to the field.
    QTest::keyClick(window.RangePanels()[0], Qt::Key_Return, Qt::ControlModifier);
    auto* notes = window.findChild<QLineEdit*>("Edit1");
    notes->setFocus();
    QTest::keyClick(notes, Qt::Key_Space);
    QTest::keyClick(notes, Qt::Key_Return);
    EXPECT_TRUE(dialogs.empty()) << "only a focused target's own keys open a dialog";
}

// Each control looks different with the focus (reached by Tab) than without it.
TEST_F(WindowActionsTest, EveryFocusableControlShowsThatItHasTheFocus)
{
    QWidget* const controls[] = {
        window.RangePanels()[0], window.RangePanels()[2], window.findChild<QLineEdit*>("Edit2"),
        window.tbScanToGraph(),  window.DrawScroll(),
    };
    // Not among the controls under test, so giving it the focus takes it from any of them.
    QWidget* elsewhere = window.findChild<QLineEdit*>("Edit3");
    for (QWidget* control : controls) {
        SCOPED_TRACE(control->objectName().toStdString());
        // The reason is passed on because a widget may draw its focus mark only for focus that
        // came by keyboard.
        control->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_TRUE(control->hasFocus());
        const QImage focused = control->grab().toImage();
        elsewhere->setFocus(Qt::TabFocusReason);
        QCoreApplication::processEvents();
        ASSERT_FALSE(control->hasFocus());
        EXPECT_NE(control->grab().toImage(), focused);
    }
}

TEST_F(WindowActionsTest, CommandLineWaitsForTheEventLoop)
{
    const QByteArray a = QFile::encodeName(folder.WriteSeries("a", 2, 300));
    const char* args[] = {"orvalis", a.constData()};
    // Nothing is loaded when the call returns; the command line is acted on once the event loop
    // gets its turn.
    actions.ActOnCommandLineLater(ParseCommandLine(Program::Viewer, 2, args));
    EXPECT_TRUE(Range(0).empty());
    QCoreApplication::processEvents();
    EXPECT_EQ(Range(0).size(), 2u);
}

TEST_F(WindowActionsTest, OpenDialogDropsTheChosenFileOntoItsTarget)
{
    folder.WriteSeries("x", 2, 300);
    folder.WriteSeries("y", 3, 300);

    // Any channel's file stands for its series: x1.txt brings in x0 and x1, while the target keeps
    // the path that was chosen.
    chosen = folder.Path("x1.txt");
    Press(QKeySequence("Ctrl+2"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, "Range B");
    EXPECT_EQ(dialogs[0].folder, QDir::currentPath()) << "nothing opened yet";
    ASSERT_EQ(Range(1).size(), 2u);
    EXPECT_EQ(window.RangePanels()[1]->DropFiles(), QStringList{chosen});

    chosen = folder.Path("y0.txt");
    QTest::mouseDClick(window.RangePanels()[2], Qt::LeftButton);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1].caption, "Mixed Range");
    EXPECT_EQ(QDir(dialogs[1].folder), QDir(folder.Path(""))) << "starts where the last one was";
    EXPECT_EQ(Range(2).size(), 3u);

    // An empty path is a cancelled dialog. Both shortcuts still ask, which brings the count to 4.
    chosen.clear();
    Press(QKeySequence("Ctrl+1"));
    Press(QKeySequence("Ctrl+3"));
    EXPECT_EQ(dialogs.size(), 4u);
    EXPECT_EQ(dialogs[2].caption, "Range A");
    EXPECT_TRUE(Range(0).empty()) << "a cancelled dialog drops nothing";
    EXPECT_EQ(Range(2).size(), 3u);

    // A file without a line fails to load, and the message waits for the event loop.
    chosen = folder.WriteLines("bad0.txt", {});
    Press(QKeySequence("Ctrl+1"));
    EXPECT_TRUE(errors.messages.isEmpty());
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, QStringList{"Range check error"});
}

TEST_F(WindowActionsTest, ReloadDropsEachRangeAgainAndKeepsTheScan)
{
    const QString a = folder.WriteSeries("a", 2, 2560);
    const QString m = folder.WriteSeries("m", 1, 2560);
    test::DropPaths(*window.RangePanels()[0], {a});
    test::DropPaths(*window.RangePanels()[2], {m});
    Selector().SetPosition(6);
    folder.WriteLines("a1.txt", QStringList(3000, "7"));
    folder.WriteSeries("a", 3, 2560 + 256);                 // a third channel, and longer
    folder.WriteLines("m0.txt", QStringList(5 * 256, "9")); // scans 0..4

    Press(QKeySequence(Qt::Key_F5));
    // The third file did not exist at the first drop; a reload looks for the series' files again.
    ASSERT_EQ(Range(0).size(), 3u);
    EXPECT_EQ(Range(0)[2].Samples.size(), 2816u);
    EXPECT_EQ(Range(2)[0].Span, 0);
    EXPECT_EQ(Selector().Position(), 4) << "kept, clamped by the last channel read";

    // Range A's last channel now has one scan: its reload lowers the maximum to 0 and the
    // position with it, before the mixed range's reload raises the maximum again.
    folder.WriteLines("m0.txt", QStringList(20 * 256, "9"));
    Press(QKeySequence(Qt::Key_F5));
    Selector().SetPosition(6);
    folder.WriteLines("a2.txt", QStringList(300, "3"));
    Press(QKeySequence(Qt::Key_F5));
    EXPECT_EQ(Selector().Max(), 19);
    EXPECT_EQ(Selector().Position(), 6) << "the position from before the reload";

    // A sample has 16 bits: 65535 is the largest, and 65536 is refused.
    folder.WriteLines("a0.txt", {"1", "65536"});
    Press(QKeySequence(Qt::Key_F5));
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, QStringList{"Range check error"});
    EXPECT_EQ(Range(2)[0].Samples.size(), 20u * 256) << "the other ranges still reload";
}

// Loads two ranges and scrolls the view a little, so that the visible part is a band
// from the middle of the graph area.
class ViewedGraphTest : public WindowActionsTest {
protected:
    ViewedGraphTest()
    {
        // Low enough that the six strips of range A do not fit and the view can scroll.
        window.resize(window.width(), 420);
        // b first: the maximum follows the last channel read, a's 800 samples (scans 0..2).
        test::DropPaths(*window.RangePanels()[1], {folder.WriteSeries("b", 2, 520)});
        test::DropPaths(*window.RangePanels()[0], {folder.WriteSeries("a", 6, 800)});
        // The last of a's scans, so its strips show samples 512 to 767. b's 520 samples reach only
        // 8 into that scan, which the readout tests use.
        Selector().SetPosition(2);
        // The tests below take these 30 pixels off graph-area coordinates to get the view's.
        area().verticalScrollBar()->setValue(30);
        QCoreApplication::processEvents();
    }
    GraphArea& area() { return *window.DrawScroll(); }
    QImage View()
    {
        // Both sides of a comparison are brought to one format, as images that differ in format
        // alone need not compare equal.
        return area().viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
};

TEST_F(ViewedGraphTest, CopyPutsTheVisibleGraphAndTheHeaderOnTheClipboard)
{
    ASSERT_EQ(area().ScrollOffset(), 30);
    // More content lies below the view, so the whole viewport is graph area and the copy must
    // match it in full.
    ASSERT_LT(area().viewport()->height(), area().ContentHeight() - 30);
    Press(QKeySequence("Ctrl+C"));
    const QImage copied =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(copied, View());

    Press(QKeySequence("Ctrl+Shift+C"));
    const QString text = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(text.startsWith("Scan 2\nCH0 baseline:")) << text.toStdString();
    EXPECT_EQ(text, window.lbHeaderData()->text());

    // Scrolled to the end, the view shows background below the graph area: not copied.
    test::DropPaths(*window.RangePanels()[0], {folder.WriteSeries("s", 1, 600)});
    QCoreApplication::processEvents();
    ASSERT_GT(area().viewport()->height(), area().ContentHeight());
    Press(QKeySequence("Ctrl+C"));
    const QImage shorter =
        QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shorter, View().copy(0, 0, View().width(), area().ContentHeight()));
}

// Keys go where a user's keys go: to the widget with the focus.
TEST_F(ViewedGraphTest, CtrlCInANotesFieldCopiesItsTextAndInTheGraphAreaThePicture)
{
    auto* notes = window.findChild<QLineEdit*>("Edit1");
    notes->setFocus();
    notes->selectAll();
    QTest::keySequence(QApplication::focusWidget(), QKeySequence("Ctrl+C"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), notes->text());

    QTest::mouseClick(area().viewport(), Qt::LeftButton);
    ASSERT_EQ(QApplication::focusWidget(), &area());
    QTest::keySequence(QApplication::focusWidget(), QKeySequence("Ctrl+C"));
    EXPECT_EQ(QGuiApplication::clipboard()->image().convertToFormat(QImage::Format_RGB32), View());
}

TEST_F(ViewedGraphTest, SavedPictureIsTheWholeGraphAreaAsShown)
{
    chosen = folder.Path("saved.png");
    Press(QKeySequence("Ctrl+S"));
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(dialogs[0].caption, "Save picture");
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join("; ").toStdString();
    const QImage saved = QImage(chosen).convertToFormat(QImage::Format_RGB32);
    // 800 pixels wide however narrow the view is, and as high as all the content, scrolled or not.
    ASSERT_EQ(saved.size(), QSize(800, area().ContentHeight()));
    const QImage view = View();
    ASSERT_EQ(area().ScrollOffset(), 30);
    // Row y of the view is row y + 30 of the picture, as the view is scrolled by 30. Counting the
    // differences gives one number to check in place of a failure per pixel.
    int differing = 0;
    for (int y = 0; y < view.height(); ++y)
        for (int x = 0; x < std::min(view.width(), 800); ++x)
            differing += saved.pixel(x, y + 30) != view.pixel(x, y);
    EXPECT_EQ(differing, 0);

    chosen = "/nonexistent-folder/x.png";
    actions.SavePicture();
    ASSERT_EQ(errors.messages.size(), 1);
    // Only the start is compared; the reason after the colon may differ between systems.
    EXPECT_TRUE(errors.messages[0].startsWith("Cannot write /nonexistent-folder/x.png: "))
        << errors.messages[0].toStdString();

    chosen.clear();
    actions.SavePicture();
    EXPECT_EQ(errors.messages.size(), 1) << "a cancelled dialog saves nothing";
}

struct ReadoutCase {
    const char* name;
    QPoint graphPoint; // in graph-area coordinates
    QString text;      // empty: no tooltip
};

TEST_F(ViewedGraphTest, TooltipReadsTheSampleUnderTheMouse)
{
    const TGraphData& a1 = Range(0)[1];
    const TScanData& scan = a1.Scans[2];
    // Asked for and not written as a number, since it is worked out from the bitmap the graph is
    // drawn on.
    const int B = LabelBandHeight(*window.GraphBitmap());
    // Strips stack downwards at a pitch of MaxSpan + B + 8, after a margin of 8; this is the top
    // of the second one.
    const int top1 = 8 + store.MaxSpan + B + 8;
    // Scan 2 starts at 2 * 256 = 512, so column 10 is sample 522.
    const QString a1Text = QString("a1.txt\nsample %1: %2\nscan 2 baseline:%3 DataSpan:%4")
                               .arg(512 + 10)
                               .arg(scan.Values[10])
                               .arg(scan.Baseline)
                               .arg(scan.DataSpan);
    // A strip's columns are x = 8 to 263, 256 in all, and 7 and 264 are just outside. Downwards
    // the last row is top1 + Span + B, and one more is outside. Range B starts at x = 272, so 272
    // + 8 is sample 512 + 8 = 520, one past its last, 519.
    const ReadoutCase cases[] = {
        {"channel 1, column 10, top row", {8 + 10, top1}, a1Text},
        {"its last row", {8 + 10, top1 + a1.Span + B}, a1Text},
        {"below its last row", {8 + 10, top1 + a1.Span + B + 1}, {}},
        {"left margin", {7, top1}, {}},
        {"right of the strip", {8 + 256, top1}, {}},
        {"range B beyond its 520 samples", {272 + 8, 8 + 30}, {}},
        {"empty third column", {536 + 10, 8 + 30}, {}},
    };
    // ReadoutAt takes view coordinates, whose y is 30 less than the graph area's while scrolled.
    for (const auto& c : cases)
        EXPECT_EQ(actions.ReadoutAt(c.graphPoint - QPoint(0, 30)), c.text) << c.name;
    // Scrolled sideways, the view's x is that much left of the graph area's.
    area().horizontalScrollBar()->setValue(area().horizontalScrollBar()->maximum());
    const int across = area().HorizontalOffset();
    ASSERT_GT(across, 0) << "the vertical scroll bar narrows the view below 800 pixels";
    EXPECT_EQ(actions.ReadoutAt(QPoint(8 + 10 - across, top1 - 30)), a1Text);
    area().horizontalScrollBar()->setValue(0);

    const QString b0 = actions.ReadoutAt(QPoint(272 + 7, 8 + 40 - 30));
    EXPECT_TRUE(b0.startsWith("b0.txt\nsample 519: ")) << b0.toStdString();

    QHelpEvent hover(QEvent::ToolTip, QPoint(8 + 10, top1 - 30),
                     area().viewport()->mapToGlobal(QPoint(8 + 10, top1 - 30)));
    QCoreApplication::sendEvent(area().viewport(), &hover);
    EXPECT_EQ(QToolTip::text(), a1Text);
    QHelpEvent nowhere(QEvent::ToolTip, QPoint(3, 3), area().viewport()->mapToGlobal(QPoint(3, 3)));
    QCoreApplication::sendEvent(area().viewport(), &nowhere);
    // A tooltip goes away with a delay, so its end is waited for.
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 30'000));
}

// As a load that failed at sample 517 leaves channel 1: its strip still shows the zeros
// after, the readout says they were not read and gives the bounds of what was.
TEST_F(ViewedGraphTest, TooltipTellsWhatAFailedLoadDidNotRead)
{
    TGraphData& a1 = store.GraphData[0][1];
    // Set by hand in place of a failing load: samples 0 to 516 count as read, 517 onwards as not.
    a1.SamplesRead = 512 + 5;
    const int B = LabelBandHeight(*window.GraphBitmap());
    const int top1 = 8 + store.MaxSpan + B + 8 - 30;
    EXPECT_EQ(actions.ReadoutAt({8 + 10, top1}),
              "a1.txt\nsample 522: not read (the load ended before it)");
    // Of scan 2 only samples 512 to 516 were read. Baseline and DataSpan must come from these
    // five, whatever stands behind them in the buffer.
    const auto first = a1.Samples.begin() + 512;
    const auto [lo, hi] = std::minmax_element(first, first + 5);
    EXPECT_EQ(actions.ReadoutAt({8 + 3, top1}),
              QString("a1.txt\nsample 515: %1\nscan 2 baseline:%2 DataSpan:%3")
                  .arg(a1.Samples[515])
                  .arg(*lo)
                  .arg(*hi - *lo));
}

// With a rate the index gains its time, with a calibration the raw value its value in the
// unit; a channel or range without them reads as before.
TEST_F(ViewedGraphTest, TooltipGivesTimeAndCalibratedValueWhereSet)
{
    const TGraphData& a1 = Range(0)[1];
    const std::uint16_t raw = a1.Samples[512 + 10];
    const int B = LabelBandHeight(*window.GraphBitmap());
    const int pitch = store.MaxSpan + B + 8;
    const QPoint a1Point(8 + 10, 8 + pitch - 30);
    const QPoint a2Point(8 + 10, 8 + 2 * pitch - 30);
    const QString a2Before = actions.ReadoutAt(a2Point);
    const QString b0Before = actions.ReadoutAt(QPoint(272 + 7, 8 + 40 - 30));
    ASSERT_TRUE(a2Before.startsWith("a2.txt\nsample 522: ")) << a2Before.toStdString();

    // Sample 522 at 10000 a second is 522 / 10000 = 0.0522 s.
    window.SetRate(0, 10000);
    window.Calibrate(0, 1, {0.5, -3, "V"});
    const QString tail = QString("\nscan 2 baseline:%1 DataSpan:%2")
                             .arg(a1.Scans[2].Baseline)
                             .arg(a1.Scans[2].DataSpan);
    // The value is raw * 0.5 - 3 with one decimal: a raw 20 would read 7.0 V.
    EXPECT_EQ(actions.ReadoutAt(a1Point), QString("a1.txt\nsample 522 at 0.0522 s: %1 = %2 V")
                                                  .arg(raw)
                                                  .arg(raw * 0.5 - 3, 0, 'f', 1) +
                                              tail);
    EXPECT_EQ(actions.ReadoutAt(a2Point),
              QString(a2Before).replace("sample 522: ", "sample 522 at 0.0522 s: "))
        << "channel 2 has a time but no calibration";
    EXPECT_EQ(actions.ReadoutAt(QPoint(272 + 7, 8 + 40 - 30)), b0Before) << "range B has neither";

    // The time comes from the index alone, so it is still given; neither the raw nor the
    // calibrated value is.
    store.GraphData[0][1].SamplesRead = 512 + 5;
    EXPECT_EQ(actions.ReadoutAt(a1Point),
              "a1.txt\nsample 522 at 0.0522 s: not read (the load ended before it)");
}

TEST_F(WindowActionsTest, ContextMenuOffersFollowAndTheWaysOut)
{
    const auto menu = actions.ContextMenu();
    QStringList texts;
    // Each entry becomes its text, a tab and its shortcut, so one without a shortcut ends in the
    // tab. Separators are left out, and the order counts in the comparison.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text() + QLatin1Char('\t') + action->shortcut().toString();
    EXPECT_EQ(texts, (QStringList{"Follow changes\t",
                                  "Reload\tF5",
                                  "Open recent\t",
                                  "Open raw samples...\t",
                                  "Strip height\t",
                                  "Strip scale\tCtrl+Shift+L",
                                  "Join samples\tCtrl+J",
                                  "Overview\tF2",
                                  "Go to scan...\tCtrl+G",
                                  "Mark first scan\tM",
                                  "Mark last scan\tShift+M",
                                  "Clear marks\t",
                                  "Statistics\tCtrl+I",
                                  "Spectrum\tF4",
                                  "Find...\tCtrl+F",
                                  "Play\tSpace",
                                  "Rate: 10 scans a second\t",
                                  "Faster\t]",
                                  "Slower\t[",
                                  "Slider covers every range\t",
                                  "Units...\t",
                                  "Save picture...\tCtrl+S",
                                  "Copy picture\tCtrl+C",
                                  "Copy header text\tCtrl+Shift+C",
                                  "Export CSV...\t",
                                  "Keys and mouse\tF1",
                                  "About Orvalis\t"}));
    QAction* follow = menu->actions().first();
    EXPECT_TRUE(follow->isCheckable());
    EXPECT_FALSE(actions.Follower().IsOn());
    follow->trigger();
    EXPECT_TRUE(actions.Follower().IsOn());
    follow->trigger();
    EXPECT_FALSE(actions.Follower().IsOn());
}

// A row placed in the menu whose concern forgot its entry would be listed in the help
// window and nowhere to click; each is there, with the row's keys, in its group's menu.
TEST_F(WindowActionsTest, EveryRowMeantForTheContextMenuIsInIt)
{
    const auto menu = actions.ContextMenu();
    std::map<QString, std::pair<const QAction*, const QMenu*>> shown;
    // A std::function and not auto, so that the lambda can call itself for submenus.
    const std::function<void(const QMenu&)> collect = [&](const QMenu& from) {
        for (const QAction* action : from.actions()) {
            // emplace keeps the first entry when a text comes twice.
            shown.emplace(action->text(), std::pair{action, &from});
            if (action->menu())
                collect(*action->menu());
        }
    };
    collect(*menu);
    for (const KeyRow& row : WindowKeyRows()) {
        if (row.menu.group == MenuGroup::None)
            continue;
        // Rows and entries are matched by text, so the two must be spelled alike.
        const auto found = shown.find(row.text);
        ASSERT_NE(found, shown.end()) << row.text.toStdString();
        const auto [action, in] = found->second;
        EXPECT_EQ(action->shortcuts(), row.keys) << row.text.toStdString();
        // Rows of the Strips group sit in a submenu; those of the other groups are directly in the
        // top menu.
        EXPECT_EQ(in == menu.get(), row.menu.group != MenuGroup::Strips) << row.text.toStdString();
        EXPECT_TRUE(action->isEnabled()) << row.text.toStdString();
    }
}

} // namespace
} // namespace orvalis
