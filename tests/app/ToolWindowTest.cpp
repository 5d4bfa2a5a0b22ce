/*
 * Sends keys, drops and command lines to a shown main window and checks the tool windows, progress
 * windows and notes that answer them. Every test starts from one fixture: a store, the window
 * built on it and the actions built on both, with the window active so that shortcuts arrive.
 * Results are read back from titles, geometry, visibility and the store. Error boxes are collected
 * in a recorder, so a test can also check that none was opened.
 */
#include "AppTestSupport.h"
#include "CommandLine.h"
#include "DropNote.h"
#include "DropPanels.h"
#include "FindDialog.h"
#include "GraphArea.h"
#include "HelpWindow.h"
#include "LoadWatch.h"
#include "MainUnit.h"
#include "MeasureActions.h"
#include "OverviewWindow.h"
#include "ScanTrackBar.h"
#include "SeriesFolder.h"
#include "SpectrumWindow.h"
#include "StatisticsWindow.h"
#include "UnitsWindow.h"
#include "WindowActions.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>

#include <chrono>
#include <functional>
#include <thread>

namespace orvalis {
namespace {

class ToolWindowTest : public testing::Test {
protected:
    ToolWindowTest()
    {
        window.show();
        window.activateWindow();
        // EXPECT rather than ASSERT, as a constructor cannot use the fatal form; the test body
        // still runs when activation fails.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    ScanTrackBar& Selector() { return *window.tbScanToGraph(); }

    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    ChannelStore store;
    // Members are built in this order and destroyed in reverse: the store exists before the window
    // that takes it, and the actions, which take both, go first.
    TMainForm window{store};
    WindowActions actions{window, store};
};

// What opens each tool window, and the window it opened.
struct ToolCase {
    const char* name;
    QKeySequence opens;
    std::function<QWidget*(WindowActions&)> shown;
};

TEST_F(ToolWindowTest, EscAndCtrlWCloseEveryToolWindowAndLeaveTheMainWindow)
{
    actions.DropOnto(0, {folder.WriteSeries("a", 2, 4 * 256)});
    const ToolCase cases[] = {
        {"Statistics", QKeySequence(Qt::CTRL | Qt::Key_I),
         [](WindowActions& a) -> QWidget* { return a.Measure().Statistics(); }},
        {"Overview", QKeySequence(Qt::Key_F2),
         [](WindowActions& a) -> QWidget* { return a.Overview(); }},
        {"Spectrum", QKeySequence(Qt::Key_F4),
         [](WindowActions& a) -> QWidget* { return a.Spectrum(); }},
        {"Find", QKeySequence(Qt::CTRL | Qt::Key_F),
         [](WindowActions& a) -> QWidget* { return a.Measure().Find(); }},
        {"Keys and mouse", QKeySequence(Qt::Key_F1),
         [](WindowActions& a) -> QWidget* { return a.Help(); }},
    };
    // Two closing keys times five windows make ten passes. The Ctrl+W passes open windows that Esc
    // has closed before, so reopening is covered too.
    for (const QKeySequence& closes :
         {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::CTRL | Qt::Key_W)})
        for (const ToolCase& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " " + closes.toString().toStdString());
            window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            QTest::keySequence(&window, c.opens);
            QWidget* tool = c.shown(actions);
            ASSERT_NE(tool, nullptr);
            tool->activateWindow();
            ASSERT_TRUE(QTest::qWaitFor([tool] { return QApplication::activeWindow() == tool; }));
            // Keys go to the focused widget, as a user's would, so a field that swallowed them
            // would fail the test. Without a focused widget the window itself gets them.
            QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : tool,
                               closes);
            // The pointer is read after the close, so closing must hide the tool window and not
            // delete it.
            EXPECT_FALSE(tool->isVisible());
            EXPECT_TRUE(window.isVisible()) << "the main window stays";
        }
    // The main window's own Esc and Ctrl+W close nothing.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keySequence(&window, QKeySequence(Qt::Key_Escape));
    QTest::keySequence(&window, QKeySequence(Qt::CTRL | Qt::Key_W));
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

TEST_F(ToolWindowTest, CtrlWClosesAbout)
{
    bool closedByKey = false;
    // Queued before ShowAbout, so that it runs in the event loop of the modal box. Code after the
    // call could not press the key, as it waits for the box to close.
    QTimer::singleShot(0, [&] {
        QWidget* box = nullptr;
        (void)QTest::qWaitFor(
            [&box] { return (box = QApplication::activeModalWidget()) != nullptr; });
        if (!box)
            return; // ShowAbout never opened its box: nothing waits
        box->activateWindow();
        (void)QTest::qWaitFor([box] { return QApplication::activeWindow() == box; });
        QTest::keySequence(QApplication::focusWidget() ? QApplication::focusWidget() : box,
                           QKeySequence(Qt::CTRL | Qt::Key_W));
        // Noted before the fallback below, so a box closed by that does not count as closed by the
        // key.
        closedByKey = !box->isVisible();
        // Without this a box that ignored the key would keep ShowAbout waiting and hang the run.
        if (!closedByKey)
            box->close();
    });
    ShowAbout(&window);
    EXPECT_TRUE(closedByKey);
}

// The progress windows open centred over the main window, wherever it stands.
TEST_F(ToolWindowTest, LoadingAndExportingWindowsOpenCentredOverTheMainWindow)
{
    // An off-centre place tells a window centred over this one from one centred on the screen.
    window.move(37, 23);
    QApplication::processEvents();
    for (const bool exporting : {false, true}) {
        SCOPED_TRACE(exporting ? "Exporting CSV" : "Loading");
        LoadWatch& watch = window.Loading();
        if (exporting)
            watch.BeginTask("Exporting CSV", "Writing samples.csv\nin /tmp");
        else
            watch.Begin();
        // A task has to last kShowProgressAfter before its window is shown; 50 ms more put the
        // next Pulse past that limit.
        std::this_thread::sleep_for(kShowProgressAfter + std::chrono::milliseconds(50));
        const std::string name = "/tmp/run0.txt";
        LoadProgress progress;
        progress.fileName = name;
        progress.seriesBytes = 10;
        watch.Pulse(progress);
        QProgressDialog* shown = watch.ProgressWindow();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->windowTitle(), exporting ? "Exporting CSV" : "Loading");
        const QPoint offset = shown->frameGeometry().center() - window.frameGeometry().center();
        // The distance is |dx| + |dy|: (1, -1) passes, (2, 1) does not. The slack covers centres
        // rounded to whole pixels.
        EXPECT_LE(offset.manhattanLength(), 2)
            << shown->frameGeometry().x() << "," << shown->frameGeometry().y();
        watch.End();
    }
}

// A tool window without a place of its own opens over the main window, at its own size,
// not at the screen's corner.
TEST_F(ToolWindowTest, AToolWindowOpensCentredOverTheMainWindowAtFirst)
{
    window.move(37, 23);
    QApplication::processEvents();
    actions.OpenUnits();
    ASSERT_NE(actions.Units(), nullptr);
    QWidget& units = *actions.Units();
    QApplication::processEvents();
    EXPECT_EQ(units.size(), QSize(640, 360));
    const QRect area = window.screen()->availableGeometry();
    // A precondition: a frame larger than the screen area could not be centred as expected, and
    // the offset below would then prove nothing.
    ASSERT_TRUE(area.contains(QRect(QPoint(), units.frameGeometry().size()))) << "it fits";
    const QPoint offset = units.frameGeometry().center() - window.frameGeometry().center();
    EXPECT_LE(offset.manhattanLength(), 4)
        << units.frameGeometry().x() << "," << units.frameGeometry().y();
    units.close();
}

// Every description fits its row, also once the window is narrower: none is cut.
TEST_F(ToolWindowTest, KeysAndMouseShowsEachDescriptionWhole)
{
    QTest::keyClick(&window, Qt::Key_F1);
    ASSERT_NE(actions.Help(), nullptr);
    HelpWindow& help = *actions.Help();
    QTreeWidget& list = *help.List();
    // Wide first, then narrow: in the second pass texts may wrap into more lines, and the rows
    // must have grown with them.
    for (const int width : {1200, 760}) {
        SCOPED_TRACE(width);
        help.resize(width, 640);
        QApplication::processEvents();
        const int column = 3;
        EXPECT_LE(list.header()->sectionPosition(column) + list.columnWidth(column),
                  list.viewport()->width() + 1)
            << "the column stays inside the view";
        for (int i = 0; i < list.topLevelItemCount(); ++i) {
            QTreeWidgetItem& item = *list.topLevelItem(i);
            const QRect cell = list.visualItemRect(&item);
            // The height the text takes when wrapped at the column's width less 6 pixels, so a 400
            // pixel column wraps at 394. The 100000 is a height no text reaches, leaving the width
            // as the sole limit.
            const QRect needed =
                list.fontMetrics().boundingRect(QRect(0, 0, list.columnWidth(column) - 6, 100000),
                                                Qt::TextWordWrap, item.text(column));
            EXPECT_GE(cell.height(), needed.height()) << item.text(column).toStdString();
        }
    }
}

TEST_F(ToolWindowTest, TitleAndFollowEntrySayAtTheEndOnlyWhileTheViewSticksToIt)
{
    actions.DropOnto(0, {folder.WriteSeries("a", 1, 10 * 256)});
    actions.OpenOverview();
    QAction& follow = actions.FollowAction();
    struct Case {
        bool following;
        int scan;
        const char* title;
        const char* entry;
    };
    // Ten scans are numbered 0 to 9, so 9 is the end and 8 is one short of it. The order of the
    // cases matters: the view leaves the end, returns to it, and at last following is switched off
    // there.
    for (const Case& c :
         {Case{true, 9, "Overview (following, at the end)", "Follow changes (at the end)"},
          Case{true, 8, "Overview (following)", "Follow changes"},
          Case{true, 9, "Overview (following, at the end)", "Follow changes (at the end)"},
          Case{false, 9, "Overview", "Follow changes"}}) {
        SCOPED_TRACE(c.title);
        // In the last case the position is 9 already, so the toggle itself has to renew the title
        // and the entry.
        follow.setChecked(c.following);
        Selector().SetPosition(c.scan);
        EXPECT_EQ(actions.Overview()->windowTitle(), c.title);
        EXPECT_EQ(follow.text(), c.entry);
    }
}

// Each way in ends in a drop onto its target; the one whose series has no channel 0
// keeps the range, opens no error box and notes the file looked for on the target.
TEST_F(ToolWindowTest, ADropWithoutChannelZeroNotesItOnItsTarget)
{
    const QString kept = folder.WriteSeries("kept", 2, 3 * 256);
    const QString noNumber = folder.WriteLines("noname.txt", {"1", "2"});
    // The number before the extension gives way to 0: run5.txt looks for run0.txt, while
    // noname.txt has no number and gets one added, noname0.txt.
    const QString noZero = folder.WriteLines("run5.txt", {"1", "2"});
    struct Case {
        const char* way;
        QString path;
        const char* note;
        std::function<void(WindowActions&, const QString&)> drop;
    };
    const Case cases[] = {
        {"drop", noNumber, "No noname0.txt: a series starts at channel 0",
         [this](WindowActions&, const QString& path) {
             test::DropPaths(*window.RangePanels()[1], {path});
         }},
        {"command line", noZero, "No run0.txt: a series starts at channel 0",
         [](WindowActions& a, const QString& path) {
             const QByteArray bytes = QFile::encodeName(path);
             const char* args[] = {"orvalis", "--range-b", bytes.constData()};
             a.ActOnCommandLine(ParseCommandLine(Program::Viewer, 3, args));
         }},
        {"dialog", noNumber, "No noname0.txt: a series starts at channel 0",
         [](WindowActions& a, const QString& path) {
             // Stands in for the dialog. The path is captured by value, as the function stays in
             // the actions after this case is done.
             a.ChooseOpenFile = [path](QWidget*, const QString&, const QString&) { return path; };
             a.OpenInto(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        actions.DropOnto(1, {kept});
        ASSERT_EQ(store.GraphData[1].size(), 2u);
        c.drop(actions, c.path);
        // The error box for a failed load opens from the event loop, after the drop itself;
        // checked earlier, the list could be empty either way.
        QApplication::processEvents();
        EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
        ASSERT_EQ(store.GraphData[1].size(), 2u) << "the range stays as it was";
        EXPECT_EQ(store.GraphData[1][0].FileName, "kept0.txt");
        const DropNote& note = window.Note();
        ASSERT_TRUE(note.isVisible());
        EXPECT_EQ(note.text(), c.note);
        EXPECT_EQ(note.accessibleName(), c.note) << "a screen reader hears it";
        const QWidget& target = *window.RangePanels()[1];
        const QRect on(target.mapTo(&window, QPoint(0, 0)), target.size());
        EXPECT_TRUE(QRect(note.mapTo(&window, QPoint(0, 0)), note.size()).contains(on))
            << "on the target that received it";
        // Shift alone is no shortcut, so the key press itself is what takes the note away.
        QTest::keyClick(window.DrawScroll(), Qt::Key_Shift);
        EXPECT_FALSE(note.isVisible()) << "gone at the next key";
    }
}

// The next action of any kind takes the note away, a shortcut's key as well.
TEST_F(ToolWindowTest, TheNoteGoesAtTheNextClickWheelOrDrop)
{
    const QString noNumber = folder.WriteLines("noname.txt", {"1"});
    const QString series = folder.WriteSeries("s", 1, 256);
    const std::function<void()> nextActions[] = {
        [this] { QTest::mouseClick(window.DrawScroll()->viewport(), Qt::LeftButton); },
        [this] {
            QWheelEvent wheel(QPointF(5, 5), QPointF(5, 5), {}, QPoint(0, -120), Qt::NoButton,
                              Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(window.DrawScroll()->viewport(), &wheel);
        },
        [this, series] { test::DropPaths(*window.RangePanels()[0], {series}); },
        // As the platform delivers it: shortcuts are tried before any widget sees a press.
        [this] { QTest::keyClick(window.windowHandle(), Qt::Key_0, Qt::ControlModifier); },
    };
    for (const auto& next : nextActions) {
        // Each action needs a fresh note, here on the mixed range; the drop among the actions
        // lands on range A, another target than the note's.
        test::DropPaths(*window.RangePanels()[2], {noNumber});
        ASSERT_TRUE(window.Note().isVisible());
        next();
        EXPECT_FALSE(window.Note().isVisible());
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

} // namespace
} // namespace orvalis
