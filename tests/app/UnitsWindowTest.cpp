/*
 * Checks the units window, where a range gets a sample rate and its channels a gain, an offset and
 * a unit. Text typed into a page stays there until Apply reads the page as a whole; what passes
 * goes to the store, and from there to the statistics. Units also follow their series through the
 * settings, from range to range and from run to run, which one test checks with a new window for
 * each run. The last test covers the parsing of a single field.
 */
#include "UnitsWindow.h"
#include "AppTestSupport.h"
#include "GraphArea.h"
#include "MainUnit.h"
#include "MeasureActions.h"
#include "SeriesFolder.h"
#include "Settings.h"
#include "StatisticsWindow.h"
#include "WindowActions.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace orvalis {
namespace {

// The window with "Range A" holding two channels of 4 scans (a0: i % 100, a1: 7) and
// "Mixed Range" one; range B empty.
class UnitsWindowTest : public testing::Test {
public:
    UnitsWindowTest()
    {
        window.show();
        // Index 2 is the mixed range: one channel of 2 scans, all samples 3. It stays without
        // units, as the control for range A.
        actions.DropOnto(2, {folder.WriteSeries("m", 1, 2 * 256, [](int, int) { return 3; })});
        actions.DropOnto(0, {folder.WriteSeries("a", 2, 4 * 256, [](int c, int i) {
                             return c == 1 ? 7 : i % 100;
                         })});
        actions.OpenUnits();
        units = actions.Units();
    }

    RangeUnitsPage& PageA() { return *units->Page(0); }
    // Puts text into a cell as an edit would, without applying it. The row must exist, since
    // item() gives null for a cell the table does not have.
    void Type(int row, int column, const QString& text)
    {
        PageA().Table()->item(row, column)->setText(text);
    }
    QString Problem(int row) const
    {
        return units->Page(0)->Table()->item(row, RangeUnitsPage::kProblem)->text();
    }

    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store};
    UnitsWindow* units = nullptr;
};

TEST_F(UnitsWindowTest, APagePerRangeWithARowPerChannel)
{
    ASSERT_NE(units, nullptr);
    EXPECT_EQ(units->windowTitle(), "Units");
    EXPECT_EQ(units->Tabs()->tabText(0), "Range A");
    EXPECT_TRUE(units->Tabs()->isTabEnabled(0));
    EXPECT_FALSE(units->Tabs()->isTabEnabled(1)) << "range B holds nothing";
    EXPECT_TRUE(units->Tabs()->isTabEnabled(2));
    const QTableWidget& table = *PageA().Table();
    ASSERT_EQ(table.rowCount(), 2);
    EXPECT_EQ(table.item(1, RangeUnitsPage::kFile)->text(), "a1.txt");
    EXPECT_EQ(PageA().RateField()->text(), "") << "none set";
    EXPECT_EQ(units->Page(2)->Table()->rowCount(), 1);
}

// One refused page: the texts typed and the messages expected beside them. A case expects a
// message either for the rate or for channel 1, never for both.
struct RefusedCase {
    const char* name;
    QString rate, gain, offset, unit;
    QString rateProblem; // empty: the rate is accepted
    QString rowProblem;  // channel 1's; empty: accepted
};

// Nothing of a refused entry is applied: neither the field refused nor the good ones.
TEST_F(UnitsWindowTest, RefusedEntriesSayWhyBesideTheFieldAndApplyNothing)
{
    const QString rate = "the sample rate must be a finite number above 0";
    const QString gain = "the gain must be a finite number other than 0";
    // 1e400 reads as infinite, past a double's largest value of about 1.8e308. A gain of 1e308 is
    // finite in itself, but a1's samples of 7 would become 7e308, which is not. The long unit has
    // 17 letters, one over the limit.
    const RefusedCase cases[] = {
        {"rate 0", "0", "2", "", "V", rate, ""},
        {"negative rate", "-10", "", "", "", rate, ""},
        {"rate not a number", "10 kHz", "", "", "", rate, ""},
        {"infinite rate", "inf", "", "", "", rate, ""},
        {"rate past double", "1e400", "", "", "", rate, ""},
        {"gain 0", "1000", "0", "1", "V", "", gain},
        {"gain not a number", "1000", "x2", "", "V", "", gain},
        {"offset infinite", "1000", "1", "-inf", "", "", "the offset must be a finite number"},
        {"unit over 16 characters", "1000", "1", "0", "abcdefghijklmnopq", "",
         "the unit must be at most 16 characters"},
        {"values past double", "1000", "1e308", "0", "", "",
         "the calibration gives values past the range of a double"},
    };
    for (const auto& c : cases) {
        PageA().RateField()->setText(c.rate);
        Type(0, RangeUnitsPage::kGain, "0.5"); // a good row beside the refused one
        Type(1, RangeUnitsPage::kGain, c.gain);
        Type(1, RangeUnitsPage::kOffset, c.offset);
        Type(1, RangeUnitsPage::kUnit, c.unit);
        EXPECT_FALSE(PageA().Apply()) << c.name;
        EXPECT_EQ(PageA().RateProblemLabel()->text(), c.rateProblem) << c.name;
        EXPECT_EQ(Problem(1), c.rowProblem) << c.name;
        EXPECT_EQ(Problem(0), "") << c.name;
        // Holds also where the rate typed was a good 1000 and the gain was refused: Apply is all
        // or nothing for the page.
        EXPECT_FALSE(store.Units[0].rate) << c.name;
        EXPECT_FALSE(store.Units[0].AnyCalibration()) << c.name;
    }
}

TEST_F(UnitsWindowTest, AppliedUnitsReachTheStoreAndTheStatistics)
{
    // Opened before there are units, so the checks further down show that a window already open
    // changes its columns.
    actions.Measure().OpenStatistics();
    const StatisticsWindow& statistics = *actions.Measure().Statistics();
    ASSERT_EQ(statistics.Table()->columnCount(), 10) << "without units, today's columns";

    PageA().RateField()->setText(" 10000 ");
    PageA().EveryGainField()->setText("0.5");
    PageA().EveryOffsetField()->setText("-1");
    PageA().EveryUnitField()->setText("°C");
    // findChild takes the first button it finds on the page, so another button placed before this
    // one would be clicked instead.
    PageA().findChild<QPushButton*>()->click(); // "Every channel"
    EXPECT_EQ(PageA().Table()->item(1, RangeUnitsPage::kUnit)->text(), "°C");
    EXPECT_FALSE(store.Units[0].rate) << "filled in, not applied";
    Type(1, RangeUnitsPage::kGain, "-2");
    ASSERT_TRUE(PageA().Apply());
    EXPECT_EQ(store.Units[0].rate, 10000);
    ASSERT_NE(store.Units[0].CalibrationOf(1), nullptr);
    EXPECT_EQ(store.Units[0].CalibrationOf(1)->gain, -2);
    EXPECT_EQ(store.Units[0].CalibrationOf(0)->unit, "°C");
    EXPECT_EQ(store.Units[2].calibrations.size(), 0u) << "another range keeps its own";

    // The statistics follow at once: the time and the values in the unit.
    const QTableWidget& table = *statistics.Table();
    // Units add eight columns, the first at index 10.
    ASSERT_EQ(table.columnCount(), 18);
    EXPECT_EQ(table.horizontalHeaderItem(10)->text(), "First time");
    EXPECT_EQ(table.item(0, 10)->text(), "0.0000 s");
    // 4 * 256 = 1024 samples at 10000 a second last 0.1024 s.
    EXPECT_EQ(table.item(0, 11)->text(), "0.1024 s");
    // Value times gain plus offset: 0 * 0.5 - 1 = -1 for a0, and 7 * -2 - 1 = -15 for a1.
    EXPECT_EQ(table.item(0, 12)->text(), "-1.0 °C") << "a0's min 0";
    EXPECT_EQ(table.item(1, 12)->text(), "-15 °C") << "a1 is 7 throughout, gain -2";
    EXPECT_EQ(table.item(2, 10)->text(), "") << "Mixed Range has neither";
    QApplication::clipboard()->clear();
    statistics.CopyTable();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), StatisticsText(statistics.Rows()));

    // An empty row and an empty rate take them away again.
    PageA().RateField()->clear();
    for (int column : {RangeUnitsPage::kGain, RangeUnitsPage::kOffset, RangeUnitsPage::kUnit}) {
        Type(0, column, "");
        Type(1, column, "");
    }
    ASSERT_TRUE(PageA().Apply());
    EXPECT_FALSE(store.Units[0].rate);
    EXPECT_FALSE(store.Units[0].AnyCalibration());
    EXPECT_EQ(table.columnCount(), 10);
}

// "Units..." from the menu over a range's column opens on that range's page.
TEST_F(UnitsWindowTest, OpensOnTheRangeTheMenuWasOpenedOver)
{
    ASSERT_EQ(units->Tabs()->currentIndex(), 0);
    QWidget& viewport = *window.DrawScroll()->viewport();
    // The ranges' columns start at x = 8 + range * 264, so the third starts at 536; the point is
    // 20 pixels into it.
    const QPoint overMixed(8 + 2 * 264 + 20, 20);
    // Queued before the request, since the menu holds up sendEvent until it closes. The lambda
    // finds the open menu, triggers the entry and closes the menu, which lets the test go on.
    QTimer::singleShot(0, [] {
        ASSERT_TRUE(
            QTest::qWaitFor([] { return QApplication::activePopupWidget() != nullptr; }, 30'000));
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* action : menu->actions())
            if (action->text().startsWith("Units..."))
                action->trigger();
        menu->close();
    });
    QContextMenuEvent request(QContextMenuEvent::Mouse, overMixed, viewport.mapToGlobal(overMixed));
    QCoreApplication::sendEvent(&viewport, &request);
    EXPECT_EQ(units->Tabs()->currentIndex(), 2);
    units->ShowRange(1);
    EXPECT_EQ(units->Tabs()->currentIndex(), 2) << "range B holds nothing: its page is disabled";
}

// A store change that leaves a range's channels and units as they were (a followed file's
// appends) keeps what is being typed; one that changes them shows them.
TEST_F(UnitsWindowTest, TypedFieldsStayUntilTheRangeChanges)
{
    PageA().RateField()->setText("123");
    Type(0, RangeUnitsPage::kGain, "4");
    units->Reload();
    EXPECT_EQ(PageA().RateField()->text(), "123");
    EXPECT_EQ(PageA().Table()->item(0, RangeUnitsPage::kGain)->text(), "4");
    window.SetRate(0, 500); // as --rate would, or another window's Apply
    // The change of rate fills the whole page anew, so the gain typed but not applied goes as
    // well.
    EXPECT_EQ(PageA().RateField()->text(), "500");
    EXPECT_EQ(PageA().Table()->item(0, RangeUnitsPage::kGain)->text(), "");
    actions.DropOnto(0, {folder.WriteSeries("c", 3, 256)});
    EXPECT_EQ(PageA().Table()->rowCount(), 3) << "another series";
    EXPECT_EQ(PageA().RateField()->text(), "");
}

TEST_F(UnitsWindowTest, EscAndCtrlWCloseIt)
{
    for (const QKeySequence& keys : {QKeySequence(Qt::Key_Escape), QKeySequence("Ctrl+W")}) {
        // Opens again what the first pass closed. The pointer from the constructor is used
        // throughout, so it must be the same window each time.
        actions.OpenUnits();
        units->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(units));
        QTest::keySequence(units, keys);
        EXPECT_FALSE(units->isVisible()) << keys.toString().toStdString();
    }
}

// A window that keeps its settings in a file of the test's own: each run is a new one.
struct KeptRun {
    // The settings are passed by address and must outlive the run; the blocks below declare them
    // first.
    explicit KeptRun(Settings& settings) : actions(window, store, &settings) { window.show(); }

    ChannelStore store;
    TMainForm window{store};
    WindowActions actions;
};

TEST(SeriesUnitsTest, UnitsComeBackWithTheirSeries)
{
    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    QTemporaryDir dir;
    const QString path = dir.filePath("orvalis.ini");
    const QString a = folder.WriteSeries("a", 2, 512);
    const QString b = folder.WriteSeries("b", 1, 512);
    {
        // This block and the two after it are one run each. At the end of a block the window goes
        // first and the settings after it, and the next block reads the same file again.
        Settings settings(path);
        KeptRun run(settings);
        run.actions.DropOnto(0, {a});
        run.window.SetRate(0, 10000);
        run.window.Calibrate(0, 1, {0.5, -1, "V"});
        run.actions.DropOnto(0, {b});
        EXPECT_FALSE(run.store.Units[0].rate) << "another series starts without them";
        // Range B gets the rate without being given one: units are kept by series, not by range.
        run.actions.DropOnto(1, {a});
        EXPECT_EQ(run.store.Units[1].rate, 10000) << "the series in another range";
        run.actions.DropOnto(0, {a});
        EXPECT_EQ(run.store.Units[0].rate, 10000) << "dropped again";
        run.actions.Reload();
        EXPECT_EQ(run.store.Units[0].rate, 10000) << "reloaded";
        ASSERT_NE(run.store.Units[0].CalibrationOf(1), nullptr);
        EXPECT_EQ(run.store.Units[0].CalibrationOf(1)->unit, "V");
    }
    {
        Settings settings(path);
        KeptRun next(settings);
        next.actions.DropOnto(2, {a});
        EXPECT_EQ(next.store.Units[2].rate, 10000) << "the next run";
        ASSERT_NE(next.store.Units[2].CalibrationOf(1), nullptr);
        // Channel 0 was never calibrated and comes back without a calibration, not with some
        // neutral gain.
        EXPECT_EQ(next.store.Units[2].CalibrationOf(0), nullptr);
        // Taken away in the window, they are gone for the next run too.
        next.window.SetUnits(2, std::nullopt, {});
    }
    {
        Settings settings(path);
        KeptRun last(settings);
        last.actions.DropOnto(0, {a});
        EXPECT_FALSE(last.store.Units[0].rate);
        EXPECT_FALSE(last.store.Units[0].AnyCalibration());
    }
    {
        // Stores a rate of 250 in the file, so that there is something to read; the run on
        // settings without a path must not see it.
        Settings(path).SetSeriesUnits(a, {250, {}});
        Settings none; // --no-settings
        KeptRun run(none);
        run.actions.DropOnto(0, {a});
        EXPECT_FALSE(run.store.Units[0].rate) << "--no-settings reads nothing";
    }
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join("; ").toStdString();
}

struct FieldCase {
    const char* text;
    double value; // NaN: not a number
};

// FieldNumber has three outcomes besides a finite number: no value for blank text, NaN for text
// that is not wholly a number, and infinity for one too large.
TEST(FieldNumberTest, ReadsTheWholeFieldInTheCLocale)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const FieldCase cases[] = {
        {"10000", 10000}, {" 2.5e3 ", 2500}, {"-0.00015259", -0.00015259},
        {"1,5", nan},     {"12 V", nan},     {"0x10", nan},
        {"1e400", inf},   {"-1e400", inf},
    };
    EXPECT_FALSE(FieldNumber("  ")) << "empty: none";
    for (const auto& c : cases) {
        const auto value = FieldNumber(QString::fromLatin1(c.text));
        ASSERT_TRUE(value) << c.text;
        // NaN equals nothing, itself included, so it needs a check of its own. For infinity the
        // sign is not compared: -1e400 is listed with inf.
        if (std::isnan(c.value))
            EXPECT_TRUE(std::isnan(*value)) << c.text;
        else if (std::isinf(c.value))
            EXPECT_TRUE(std::isinf(*value)) << c.text;
        else
            EXPECT_EQ(*value, c.value) << c.text;
    }
}

} // namespace
} // namespace orvalis
