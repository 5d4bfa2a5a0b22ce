/*
 * Drives the measuring actions through a real main window: keys, drags and dialogs go in, and
 * marks, tooltips, table cells, clipboard text and CSV files are checked. The fixture first shows
 * and activates the window and drops its two ranges, since the keys and expected numbers depend on
 * both. The marks are the state the tests share with the code: the keys, "Go to scan" and the
 * overview's drag write them, and the tooltip, statistics and export read them. ExportCsv asks for
 * its target through a replaceable hook and returns when the export has ended, so tests act in the
 * middle of it from the Pulsed signal.
 */
#include "MeasureActions.h"
#include "AppTestSupport.h"
#include "FindDialog.h"
#include "GraphArea.h"
#include "LoadWatch.h"
#include "MainUnit.h"
#include "OverviewWindow.h"
#include "ScanMarks.h"
#include "ScanTrackBar.h"
#include "SeriesFolder.h"
#include "StatisticsWindow.h"
#include "WindowActions.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace orvalis {
namespace {

// The window with its actions and a log of 20 scans in "Range A" (a0: sample i holds
// i % 100, with 5000 at scans 6 and 15; a1: 200 + i % 50) and 4 in "Mixed Range".
class MeasureActionsTest : public testing::Test {
public:
    MeasureActionsTest()
    {
        // The window has to be active before the first test sends a key, hence the wait:
        // activation is up to the window system and may come later than the call.
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
        // The function gets the channel and the sample index. A scan is 256 samples, so 4 * 256
        // makes 4 scans, and a constant 3 makes the statistics plain: minimum, maximum, mean and
        // RMS are 3, the deviation 0.
        actions.DropOnto(2, {folder.WriteSeries("m", 1, 4 * 256, [](int, int) { return 3; })});
        actions.DropOnto(0, {folder.WriteSeries("a", 2, 20 * 256, [](int c, int i) {
                             if (c == 1)
                                 return 200 + i % 50;
                             // The peaks sit near the edges of their scans: sample 1537 is the
                             // second one of scan 6, sample 4095 the very last of scan 15. A
                             // search that is off by one at a scan's end would report scan 16 or
                             // miss it.
                             return i == 6 * 256 + 1 || i == 15 * 256 + 255 ? 5000 : i % 100;
                         })});
    }

    ScanTrackBar& Selector() { return *window.tbScanToGraph(); }
    // Sends the key to the graph area, with the focus put there first; the marking keys go this
    // way. Key() sends to the window itself, as for Ctrl+G, Ctrl+I, Ctrl+F and F3.
    void AreaKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        window.DrawScroll()->setFocus();
        QTest::keyClick(window.DrawScroll(), key, modifiers);
    }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&window, key, modifiers);
    }

    // The order of the members matters: window holds on to store, and actions to both, so they are
    // built after what they use and destroyed before it. The recorder comes first and so outlives
    // the rest.
    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store};
};

TEST_F(MeasureActionsTest, MarksSetTheSpanAndShowInTheSlidersTooltip)
{
    // The longer range sets the slider's end: 20 scans in Range A give 0 to 19, although Mixed
    // Range stops at scan 3.
    ASSERT_EQ(Selector().Max(), 19);
    EXPECT_EQ(Selector().toolTip(), "") << "without marks, as before";
    Selector().SetPosition(12);
    AreaKey(Qt::Key_M);
    // With one mark set the span is open: it runs from scan 12 on, and the largest size_t stands
    // for "no last scan".
    EXPECT_EQ(actions.Measure().Marks().Span(),
              (ScanSpan{12, std::numeric_limits<std::size_t>::max()}));
    EXPECT_EQ(Selector().toolTip(), "Marks: first scan 12");
    Selector().SetPosition(5);
    AreaKey(Qt::Key_M, Qt::ShiftModifier);
    EXPECT_EQ(actions.Measure().Marks().Span(), (ScanSpan{5, 12})) << "the lower one first";
    EXPECT_EQ(Selector().toolTip(), "Marks: first scan 5, last scan 12")
        << "the lower scan first, however the marks were set";
    actions.Measure().ClearMarks();
    EXPECT_EQ(actions.Measure().Marks().Span(), std::nullopt);
    EXPECT_EQ(Selector().toolTip(), "");

    // FROM-TO typed in "Go to scan" sets both and goes to FROM.
    QTimer::singleShot(0, [] {
        // Queued before the key is sent, because Ctrl+G returns only when its dialog has closed;
        // this runs in the dialog's own event loop. A failing ASSERT in here leaves just the
        // lambda, not the test.
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 30'000));
        QLineEdit* edit = QApplication::activeModalWidget()->findChild<QLineEdit*>();
        ASSERT_NE(edit, nullptr);
        QTest::qWait(10); // the preset's selection is queued
        QTest::keyClicks(edit, "3-9");
        QTest::keyClick(edit, Qt::Key_Return);
    });
    Key(Qt::Key_G, Qt::ControlModifier);
    EXPECT_EQ(Selector().Position(), 3);
    EXPECT_EQ(actions.Measure().Marks().Span(), (ScanSpan{3, 9}));
}

// The overview's span drag sets the marks, and the marks show over its bands (in the
// window only: the picture itself stays as orvalis-render draws it).
TEST_F(MeasureActionsTest, TheOverviewsDragSetsTheMarksItShows)
{
    actions.OpenOverview();
    OverviewWindow& overview = *actions.Overview();
    // Lets the new window lay out and paint before its columns and pixels are read.
    QCoreApplication::processEvents();
    const Overview& picture = overview.Picture();
    // Looks the column up at the time of the call, so the result fits the view as it is then; a
    // zoom in between changes it.
    const auto xOf = [&](std::int64_t scan) { return picture.ColumnsOf(scan, scan)->first; };
    const QImage plain = overview.View()->grab().toImage();
    QTest::mousePress(overview.View(), Qt::RightButton, Qt::NoModifier, QPoint(xOf(4), 5));
    // A move event has no button of its own; the held one goes in the next argument, and that is
    // what makes this a drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(xOf(9), 5),
                     overview.View()->mapToGlobal(QPointF(xOf(9), 5)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(overview.View(), &drag);
    QTest::mouseRelease(overview.View(), Qt::RightButton, Qt::NoModifier, QPoint(xOf(9), 5));
    EXPECT_EQ(actions.Measure().Marks().Span(), (ScanSpan{4, 9}));

    // The drag has also zoomed the view to scans 4 to 9. Back at the whole log, a scan has the
    // same column as in the plain picture, without which the pixels could not be compared.
    overview.Fit();
    QCoreApplication::processEvents();
    const QImage marked = overview.View()->grab().toImage();
    const int inside = overview.Picture().ColumnsOf(6, 6)->first;
    const int outside = overview.Picture().ColumnsOf(15, 15)->first;
    // One row under the top of the first band, so that the pixel lies in the band and not on its
    // edge.
    const int row = overview.Picture().bands.at(0).top + 1;
    EXPECT_NE(marked.pixel(inside, row), plain.pixel(inside, row)) << "tinted inside the span";
    EXPECT_EQ(marked.pixel(outside, row), plain.pixel(outside, row));

    actions.Measure().ClearMarks();
    QCoreApplication::processEvents();
    EXPECT_EQ(overview.View()->grab().toImage(), plain) << "no marks, nothing drawn";
}

TEST_F(MeasureActionsTest, StatisticsWindowShowsTheSpanAndFollowsItAndTheStore)
{
    Key(Qt::Key_I, Qt::ControlModifier);
    StatisticsWindow* statistics = actions.Measure().Statistics();
    ASSERT_NE(statistics, nullptr);
    EXPECT_EQ(statistics->windowTitle(), "Statistics");
    const QTableWidget& table = *statistics->Table();
    ASSERT_EQ(table.rowCount(), 3);
    ASSERT_EQ(table.columnCount(), 10);
    // Reads the cells anew at each call, so the same lambda shows what the table holds after the
    // span or the store has changed.
    const auto row = [&table](int r) {
        QStringList cells;
        for (int c = 0; c < table.columnCount(); ++c)
            cells << table.item(r, c)->text();
        return cells;
    };
    EXPECT_EQ(statistics->SpanText(), "Whole log");
    // The first seven columns suffice here: 20 scans of 256 make 5120 samples from sample 0, and
    // the two peaks give the maximum 5000.
    EXPECT_EQ(row(0).mid(0, 7),
              (QStringList{"Range A", "a0.txt", "0", "5120", "0", "5000", "5000"}));
    EXPECT_EQ(row(2), (QStringList{"Mixed Range", "m0.txt", "0", "1024", "3", "3", "0", "3.000",
                                   "3.000", "0.000"}));

    // Scans 7 to 10 lie between the peaks, so a0's maximum falls to 99. They begin at sample 7 *
    // 256 = 1792 and hold 4 * 256 = 1024 samples; Mixed Range ends with scan 3 and has none of
    // them.
    actions.Measure().Marks().SetSpan(7, 10);
    EXPECT_EQ(statistics->SpanText(), "Scans 7 to 10");
    EXPECT_EQ(row(0).mid(0, 7),
              (QStringList{"Range A", "a0.txt", "1792", "1024", "0", "99", "99"}));
    EXPECT_EQ(row(1).mid(0, 7),
              (QStringList{"Range A", "a1.txt", "1792", "1024", "200", "249", "49"}));
    EXPECT_EQ(row(2), (QStringList{"Mixed Range", "m0.txt", "", "", "", "", "", "", "", ""}))
        << "no sample in the span: an empty row";

    // Ctrl+C where the window's focus is, on its table; the Copy button does the same.
    QApplication::clipboard()->clear();
    statistics->windowHandle()->requestActivate();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QApplication::activeWindow() == statistics; }, 30'000));
    statistics->Table()->setFocus();
    QTest::keyClick(statistics->Table(), Qt::Key_C, Qt::ControlModifier);
    const QStringList copied = QApplication::clipboard()->text().split('\n');
    // Emptied again, or the text left by Ctrl+C would pass for the button's.
    QApplication::clipboard()->clear();
    statistics->findChild<QPushButton*>()->click();
    EXPECT_EQ(QApplication::clipboard()->text().split('\n'), copied);
    // A heading, three channels and the empty piece after the last line break.
    ASSERT_EQ(copied.size(), 5);
    EXPECT_EQ(copied[0],
              "Range\tFile\tFirst sample\tSamples\tMin\tMax\tPeak-to-peak\tMean\tRMS\tStd");
    EXPECT_EQ(copied[1], row(0).join('\t'));
    // An empty row keeps its ten columns, so nine tabs, and a pasted table stays aligned.
    EXPECT_EQ(copied[3], "Mixed Range\tm0.txt\t\t\t\t\t\t\t\t");

    // A drop replaces Range A: the table follows.
    actions.DropOnto(0, {folder.WriteSeries("b", 1, 8 * 256, [](int, int) { return 11; })});
    ASSERT_EQ(table.rowCount(), 2);
    // The marks outlive the drop. The new log has scans 0 to 7, so the span 7 to 10 is cut to scan
    // 7: 256 samples from 1792.
    EXPECT_EQ(row(0), (QStringList{"Range A", "b0.txt", "1792", "256", "11", "11", "0", "11.000",
                                   "11.000", "0.000"}));
}

TEST_F(MeasureActionsTest, FindMovesToTheNextAndPreviousScanOrSaysNotFound)
{
    Key(Qt::Key_F, Qt::ControlModifier);
    FindDialog* find = actions.Measure().Find();
    ASSERT_NE(find, nullptr);
    EXPECT_EQ(find->windowTitle(), "Find");
    QComboBox& channel = *find->ChannelBox();
    // "any channel" comes first, then one entry for each of the three channels, so a channel's
    // index here is one more than its place in the list.
    ASSERT_EQ(channel.count(), 4);
    EXPECT_EQ(channel.itemText(0), "any channel");
    EXPECT_EQ(channel.itemText(1), "a0.txt (Range A)");
    EXPECT_EQ(channel.itemText(3), "m0.txt (Mixed Range)");
    channel.setCurrentIndex(1);
    find->ConditionBox()->setCurrentIndex(0); // above
    find->ValueBox()->setValue(4999);

    // The steps build on one another: a search starts from the slider's scan, leaves that scan out
    // and moves the slider to what it finds. "Not found" leaves the slider where it was, so the
    // way back from 15 leads to 6.
    struct Step {
        Qt::KeyboardModifiers modifiers;
        int position;
        const char* status;
    };
    const Step steps[] = {
        {Qt::NoModifier, 6, ""},
        {Qt::NoModifier, 15, ""},
        {Qt::NoModifier, 15, "Not found"},
        {Qt::ShiftModifier, 6, ""},
        {Qt::ShiftModifier, 6, "Not found"},
    };
    for (const Step& step : steps) {
        QTest::keyClick(find, Qt::Key_F3, step.modifiers);
        EXPECT_EQ(Selector().Position(), step.position) << step.position;
        EXPECT_EQ(find->Status(), step.status) << step.position;
    }

    // Any channel, below: a1 never goes below 200, a0 does at once.
    channel.setCurrentIndex(0);
    find->ConditionBox()->setCurrentIndex(1);
    // Below 1 leaves just the zeros of a0. From scan 6 the next are sample 1800 in scan 7 and
    // sample 2100 in scan 8; the 3s of m0 do not count.
    find->ValueBox()->setValue(1);
    EXPECT_EQ(find->Status(), "") << "a new question";
    find->NextButton()->click();
    EXPECT_EQ(Selector().Position(), 7);
    Key(Qt::Key_F3);
    EXPECT_EQ(Selector().Position(), 8) << "F3 in the window too";
}

// A calibrated channel is searched in its unit: a0 at 0.5 V a count less 1 V has its 5000s
// (scans 6 and 15) at 2499 V, and 99 (every scan) at 48.5 V.
TEST_F(MeasureActionsTest, FindTakesACalibratedChannelsValueInItsUnit)
{
    Key(Qt::Key_F, Qt::ControlModifier);
    FindDialog* find = actions.Measure().Find();
    ASSERT_NE(find, nullptr);
    find->ChannelBox()->setCurrentIndex(1); // a0
    EXPECT_TRUE(find->ValueBox()->isVisibleTo(find)) << "in counts without a calibration";
    // Range 0, channel 0: a count times 0.5, less 1, in volts. The dialog is already open and has
    // to change its value box at once.
    window.Calibrate(0, 0, {0.5, -1, "V"});
    EXPECT_EQ(find->ChannelBox()->currentIndex(), 1) << "the choice kept";
    QDoubleSpinBox& value = *find->UnitValueBox();
    ASSERT_TRUE(value.isVisibleTo(find));
    EXPECT_FALSE(find->ValueBox()->isVisibleTo(find));
    EXPECT_EQ(value.suffix(), " V");
    // The limits are those of a 16-bit count in volts: 0 gives -1 and 65535 gives 32766.5.
    EXPECT_EQ(value.minimum(), -1);
    EXPECT_EQ(value.maximum(), 65535 * 0.5 - 1);

    struct Step {
        double volts;
        int condition; // 0 above, 1 below
        int position;  // from scan 0
    };
    // The values come in pairs around a sample's own, since both conditions are strict: 2499 V is
    // not above 2499, nor -1 V below -1. A position of -1 means that nothing is found.
    const Step steps[] = {
        {2498.9, 0, 6},               // 2499 V is above it
        {2499, 0, -1},                // none is above 2499 V itself
        {48.4, 0, 1},                 // 99 at 48.5 V in every scan
        {48.5, 0, 6},   {-0.9, 1, 1}, // 0 at -1 V below it, in each scan
        {-1, 1, -1},
    };
    for (const Step& step : steps) {
        // Back to scan 0 for each case, so that no result depends on the one before. The search
        // begins after this scan, which is why a value found in every scan gives 1.
        Selector().SetPosition(0);
        find->ConditionBox()->setCurrentIndex(step.condition);
        value.setValue(step.volts);
        find->NextButton()->click();
        EXPECT_EQ(Selector().Position(), std::max(step.position, 0)) << step.volts;
        EXPECT_EQ(find->Status(), step.position < 0 ? "Not found" : "") << step.volts;
    }

    // The unit box goes although a0 keeps its calibration: what counts is the chosen entry.
    find->ChannelBox()->setCurrentIndex(0);
    EXPECT_TRUE(find->ValueBox()->isVisibleTo(find)) << "any channel: in counts";
}

// Only with a rate or a calibration are the time and unit columns offered, and written
// as chosen; without them the export asks nothing more.
TEST_F(MeasureActionsTest, ExportCsvOffersTimeAndUnitsWhereSet)
{
    // A single scan, from sample 19 * 256 = 4864: a0 has 64 there and a1 has 214. Mixed Range has
    // ended by then, so its cell stays empty.
    actions.Measure().Marks().SetSpan(19, 19);
    const QString target = folder.Path("units.csv");
    std::vector<CsvOptions> offers;
    std::function<void(CsvOptions&)> choose = [](CsvOptions&) {};
    actions.ChooseCsvExport = [&](QWidget*, const QString&, const QString&, CsvOptions& options) {
        // Noted before choose() changes the options, so offers holds what the export proposed and
        // the file shows what was chosen. Both are caught by reference: a new choose applies to
        // the next export.
        offers.push_back(options);
        choose(options);
        return target;
    };
    const auto firstRows = [&] {
        QFile file(target);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll().split('\n').mid(0, 2);
    };
    actions.ExportCsv();
    ASSERT_EQ(offers.size(), 1u);
    EXPECT_FALSE(offers[0].time) << "nothing set: nothing offered";
    EXPECT_FALSE(offers[0].units);
    EXPECT_EQ(firstRows(), (QList<QByteArray>{"a0.txt,a1.txt,m0.txt", "64,214,"}));

    window.SetRate(0, 10000);
    choose = [](CsvOptions& options) { options.time = false; }; // offered, turned off
    actions.ExportCsv();
    ASSERT_EQ(offers.size(), 2u);
    EXPECT_TRUE(offers[1].time);
    EXPECT_FALSE(offers[1].units);
    EXPECT_EQ(firstRows()[0], "a0.txt,a1.txt,m0.txt");

    // Only a0 is calibrated; a1 stays in counts in the same file, 214 as before.
    window.Calibrate(0, 0, {0.5, -1, "V"});
    choose = [](CsvOptions&) {};
    actions.ExportCsv();
    ASSERT_EQ(offers.size(), 3u);
    EXPECT_TRUE(offers[2].units);
    // Sample 4864 at 10 kHz, and a0's 64 at 0.5 V a count less 1 V.
    EXPECT_EQ(firstRows(), (QList<QByteArray>{"time_s,a0.txt,a1.txt,m0.txt", "0.4864,31,214,"}));
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

TEST_F(MeasureActionsTest, ExportCsvWritesTheSpanReportsErrorsAndCancelLeavesTheFile)
{
    // The span reaches past the log, which ends with scan 19; the export stops there and writes
    // 256 rows.
    actions.Measure().Marks().SetSpan(19, 25);
    // Caught by reference in the hook, so a new value sends the next export elsewhere.
    QString target = folder.Path("out.csv");
    actions.ChooseCsvExport = [&](QWidget*, const QString& caption, const QString&, CsvOptions&) {
        EXPECT_EQ(caption, "Export CSV");
        return target;
    };
    actions.ExportCsv();
    QFile file(target);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> rows = file.readAll().split('\n');
    file.close();
    // The heading, 256 samples and the empty piece after the last line break.
    ASSERT_EQ(rows.size(), 1 + 256 + 1);
    EXPECT_EQ(rows[0], "a0.txt,a1.txt,m0.txt");
    EXPECT_EQ(rows[1], "64,214,") << "sample 4864";
    EXPECT_EQ(rows[256], "19,219,") << "sample 5119";
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();

    // A folder that does not exist, so the file cannot be created.
    target = folder.Path("missing/out.csv");
    actions.ExportCsv();
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].startsWith("Cannot write ")) << errors.messages[0].toStdString();
    EXPECT_FALSE(window.IsLoading());

    // A log long enough for several pieces, cancelled at the first pulse.
    actions.Measure().ClearMarks();
    // 400,000 samples are over 1,562 scans, and with the marks cleared the export takes in the
    // whole log instead of a few scans.
    actions.DropOnto(1, {folder.WriteSeries("long", 1, 400'000, [](int, int i) { return i; })});
    target = folder.Write("kept.csv", "as before\n");
    int pulses = 0;
    // The export runs inside ExportCsv(), so a slot on its pulse is the place to act while it is
    // under way. The connection is cut afterwards, as the slot uses locals of this test.
    const QMetaObject::Connection pulse =
        QObject::connect(&window.Loading(), &LoadWatch::Pulsed, [&] {
            ++pulses;
            EXPECT_TRUE(window.IsLoading()) << "the window refuses input meanwhile";
            window.Loading().Cancel();
        });
    actions.ExportCsv();
    QObject::disconnect(pulse);
    // Without a pulse the checks in the slot would not have run, and the test would prove nothing.
    EXPECT_GE(pulses, 1);
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), "as before\n");
    EXPECT_EQ(errors.messages.size(), 1) << "a cancel is no error";
    EXPECT_FALSE(window.IsLoading());
    // Hidden files are listed too, since a temporary file may be one; the single match is kept.csv
    // itself.
    EXPECT_EQ(QDir(folder.Path("")).entryList(QDir::Files | QDir::Hidden).filter("kept").size(), 1)
        << "no temporary file left";
}

// Closing the window in the middle of an export cancels it, and the window closes then.
TEST_F(MeasureActionsTest, ClosingDuringAnExportClosesOnceItEnds)
{
    actions.DropOnto(1, {folder.WriteSeries("long", 1, 400'000, [](int, int i) { return i; })});
    const QString target = folder.Write("kept.csv", "as before\n");
    actions.ChooseCsvExport = [&](QWidget*, const QString&, const QString&, CsvOptions&) {
        return target;
    };
    // The close request comes from within the export, while ExportCsv() is still on the stack.
    const QMetaObject::Connection pulse =
        QObject::connect(&window.Loading(), &LoadWatch::Pulsed, [&] { window.close(); });
    actions.ExportCsv();
    QObject::disconnect(pulse);
    EXPECT_TRUE(window.isVisible()) << "not while the export ran";
    // The window closes from the event loop after ExportCsv() has returned, so the test has to let
    // events run.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.isVisible(); }, 30'000));
    QFile kept(target);
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    // The old content shows that closing cancelled the export rather than waiting for it to
    // finish.
    EXPECT_EQ(kept.readAll(), "as before\n");
}

} // namespace
} // namespace orvalis
