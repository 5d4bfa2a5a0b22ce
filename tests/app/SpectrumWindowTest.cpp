/*
 * Runs the spectrum window on channels with known tones and checks its result, table, segment
 * field, plot, cancelling and export. A request only starts the work: the steps run on the event
 * loop and are held back while the window's callback returns true. A test therefore makes a
 * request, lets the loop run until Computing is false, and then reads Result. The last test goes
 * through the main window instead, where moved marks and dropped files bring the new requests.
 */
#include "SpectrumWindow.h"

#include "AppTestSupport.h"
#include "MainUnit.h"
#include "MeasureActions.h"
#include "ScanMarks.h"
#include "ScanTrackBar.h"
#include "SeriesFolder.h"
#include "TestChannels.h"
#include "WindowActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>

namespace orvalis {
namespace {

using test::Channel;

// How long a spectrum may take before the test calls it a hang: a guard, not a speed
// check (a slow machine, the sanitizers, another process busy).
constexpr int kHangGuardMs = 5 * 60 * 1000;

// A sine of the given level around 30000 plus a ripple of 0 to 100 that is the same on every run:
// its first values are 0, 41, 82 and 22. With level 3000 the samples stay between 27000 and 33100;
// the level has to be small enough for the sum to fit 16 bits. At 1/16 cycle a sample, one period
// takes 16 samples.
std::vector<std::uint16_t> Tone(std::size_t n, double cycles, int level)
{
    std::vector<std::uint16_t> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<std::uint16_t>(
            30000 + std::lround(level * std::sin(2 * 3.14159265358979 * cycles * double(i))) +
            static_cast<int>(i * 7919 % 101));
    return v;
}

// a0: a tone at 1/16 cycle a sample, a1 at 1/8, over 40 scans; m0 of 40 samples.
class SpectrumWindowTest : public testing::Test {
public:
    // The window member is already built on the empty store when these channels are added, so it
    // has to pick them up on Show. Its rows come in range order: a0, a1, m0.
    SpectrumWindowTest()
    {
        store.GraphData[0].push_back(Channel("a0.txt", Tone(40 * 256, 1.0 / 16, 3000)));
        store.GraphData[0].push_back(Channel("a1.txt", Tone(40 * 256, 1.0 / 8, 1000)));
        store.GraphData[2].push_back(Channel("m0.txt", Tone(40, 0.25, 10)));
        test::UpdateMaxSpan(store);
    }

    // Runs the event loop until the request is finished, and then requires that it left a result,
    // which a cancelled first request does not.
    void WaitForResult()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!window.Computing(), kHangGuardMs);
        ASSERT_NE(window.Result(), nullptr);
    }

    ChannelStore store;
    bool loading = false;
    // The callback reads loading through this, so a test can hold or release the computation by
    // setting the flag.
    SpectrumWindow window{store, [this] { return loading; }};
};

TEST_F(SpectrumWindowTest, ShowsWhatTheCoreComputesForTheCheckedChannels)
{
    // An empty span stands for the whole recording, here 40 scans or 10,240 samples of a0.
    window.Show({});
    EXPECT_TRUE(window.Computing()) << "computed on the event loop, not in Show";
    WaitForResult();
    const SpanSpectrumResult& r = *window.Result();
    // m0 holds fewer than 64 samples: a0 and a1 set the default, 4096.
    EXPECT_EQ(r.segment, 4096u);
    ASSERT_EQ(r.rows.size(), 3u);
    // The same spectrum computed directly with the segment length spelled out. The tolerance below
    // is relative to each value, since densities at the tone and away from it differ widely in
    // size.
    const SpanSpectrumResult core = SpanSpectrum(store, {}, {4096, {}, 0});
    for (std::size_t i = 0; i < 3; ++i) {
        ASSERT_EQ(r.rows[i].spectrum.psd.size(), core.rows[i].spectrum.psd.size());
        for (std::size_t k = 0; k < core.rows[i].spectrum.psd.size(); ++k)
            EXPECT_NEAR(r.rows[i].spectrum.psd[k], core.rows[i].spectrum.psd[k],
                        1e-12 * core.rows[i].spectrum.psd[k]);
    }
    EXPECT_EQ(window.Table()->rowCount(), 3);
    // The tone of 1/16 cycle falls exactly on a frequency of the spectrum, 256/4096, so the text
    // is the round 0.0625. The short m0 keeps its row and gives the reason instead of a figure.
    EXPECT_EQ(window.Table()->item(0, 3)->text(), "0.0625 cycles/sample");
    EXPECT_EQ(window.Table()->item(2, 3)->text(), "fewer than 4096 samples");
    EXPECT_TRUE(window.Status()->text().contains("fewer than 4096 samples"))
        << window.Status()->text().toStdString();

    // Copy: the table as tab-separated text.
    window.CopyTable();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(),
              SpectrumTable(r, {"a0.txt", "a1.txt", "m0.txt"}, '\t'));

    // Unchecking a channel leaves it out, and the default follows the checked ones.
    window.Channels()->item(0)->setCheckState(Qt::Unchecked);
    WaitForResult();
    ASSERT_EQ(window.Result()->rows.size(), 2u);
    EXPECT_EQ(window.Result()->rows[0].fileName, "a1.txt");

    // A span: scans 10 to 19 hold 2,560 samples, so the default is 2,048.
    window.Show({10, 19});
    WaitForResult();
    EXPECT_EQ(window.Result()->segment, 2048u);
    EXPECT_EQ(window.Result()->rows[0].spectrum.samples, 2560u);
}

TEST_F(SpectrumWindowTest, SegmentLengthsAreCheckedAndTheAxisSwitches)
{
    window.Show({});
    WaitForResult();
    // 100 is no power of two, 32 and 131072 are powers of two outside the accepted lengths, and
    // the last two are no positive numbers.
    for (const char* bad : {"100", "32", "131072", "x", "-64"}) {
        window.Segment()->setText(bad);
        // setText does not emit editingFinished, which normally comes with Return or the loss of
        // focus, so the test emits it.
        emit window.Segment()->editingFinished();
        EXPECT_FALSE(window.SegmentMessage()->text().isEmpty()) << bad;
        EXPECT_FALSE(window.Computing()) << bad << ": nothing of it applied";
        EXPECT_EQ(window.Result()->segment, 4096u) << bad;
    }
    window.Segment()->setText("256");
    emit window.Segment()->editingFinished();
    EXPECT_TRUE(window.SegmentMessage()->text().isEmpty());
    WaitForResult();
    EXPECT_EQ(window.Result()->segment, 256u);
    // Segments overlap by half: (10,240 - 256) / 128 + 1 makes 79.
    EXPECT_EQ(window.Result()->rows[0].spectrum.segments, (40u * 256 - 256) / 128 + 1);

    window.resize(900, 600);
    window.show();
    window.LogAxis()->setChecked(true);
    const SpectrumPlot& plot = window.View()->Plot();
    EXPECT_TRUE(plot.data.logFrequency);
    // A logarithmic axis cannot show frequency 0, so it begins at the first one above it, 1/256.
    EXPECT_EQ(plot.lowFrequency, 1.0 / 256);
    // Goes from frequency to pixel and back. Cutting the pixel to a whole number must still find
    // the tone's own frequency, 16/256.
    const QString tip = plot.TipAt(static_cast<int>(plot.XOf(0.0625)), plot.area.center().y());
    EXPECT_TRUE(tip.startsWith("0.0625 cycles/sample\na0.txt: ")) << tip.toStdString();
}

TEST_F(SpectrumWindowTest, WaitsForALoadAndCancels)
{
    loading = true;
    window.Show({});
    // Gives the event loop time to take a step, which the held callback must prevent.
    QTest::qWait(100);
    EXPECT_TRUE(window.Computing()) << "no step while the loader owns the store";
    window.CancelButton()->click();
    EXPECT_FALSE(window.Computing());
    EXPECT_EQ(window.Status()->text(), "Cancelled");
    EXPECT_EQ(window.Result(), nullptr);

    loading = false;
    window.Show({});
    WaitForResult();
    // A new request drops the one under way.
    window.Show({0, 9});
    window.Show({});
    WaitForResult();
    EXPECT_EQ(window.Result()->rows[0].spectrum.samples, 40u * 256);
}

// A long run: after 0.4 s its steps show the share done and Cancel, which ends it.
TEST(SpectrumWindowProgress, ShowsAfterAWhileAndCancels)
{
    ChannelStore store;
    store.GraphData[0].push_back(Channel("a0.txt", Tone(4000 * 256, 1.0 / 16, 3000)));
    // Held as by a load, then let through for one step at a time.
    int steps = 0;
    // True means held. With steps at 1 the first call lets one step through and leaves 0; the next
    // call holds again and leaves -1, so a negative count after that shows that the step has been
    // taken.
    SpectrumWindow window{store, [&steps] { return steps-- <= 0; }};
    window.Segment()->setText("64");
    emit window.Segment()->editingFinished();
    // Longer than the progress delay, yet nothing may appear: the status is written by a step, and
    // none has run.
    QTest::qWait(SpectrumWindow::kProgressMs + 100);
    EXPECT_TRUE(window.Status()->text().isEmpty());
    // The window is not shown in this test, so isVisible would be false either way; isVisibleTo
    // tells whether the button would appear with it.
    EXPECT_FALSE(window.CancelButton()->isVisibleTo(&window));
    steps = 1;
    QTRY_VERIFY_WITH_TIMEOUT(steps < 0, kHangGuardMs);
    // One step must not finish the 1,024,000 samples, or there would be nothing left to cancel.
    ASSERT_TRUE(window.Computing());
    EXPECT_TRUE(window.Status()->text().startsWith("Computing the spectrum: "))
        << window.Status()->text().toStdString();
    EXPECT_TRUE(window.CancelButton()->isVisibleTo(&window));
    window.CancelButton()->click();
    EXPECT_FALSE(window.Computing());
    EXPECT_FALSE(window.CancelButton()->isVisibleTo(&window));
    EXPECT_EQ(window.Status()->text(), "Cancelled");
}

TEST_F(SpectrumWindowTest, ExportWritesTheTableAsCsvAndReportsErrors)
{
    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    window.Show({});
    WaitForResult();
    const QString path = folder.Path("spectrum.csv");
    window.ExportCsv(path);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), window.TableText(','));
    window.ExportCsv(folder.Path("missing/spectrum.csv"));
    // Exactly one message: the export into the folder that does not exist failed, and the one
    // before it reported nothing.
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].startsWith("Cannot write ")) << errors.messages[0].toStdString();
}

// Through the window's actions: F4 opens it over the marks' span, and it follows them.
TEST(SpectrumWindowActions, F4OpensTheWindowWhichFollowsTheMarks)
{
    test::SeriesFolder folder;
    ChannelStore store;
    TMainForm main{store};
    WindowActions actions{main, store};
    main.show();
    main.activateWindow();
    // A window shortcut such as F4 only fires in the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&main));
    actions.DropOnto(0, {folder.WriteSeries("a", 2, 20 * 256, [](int c, int i) {
                         return 1000 + (c + 1) * (i % 16) * 40;
                     })});
    QTest::keyClick(&main, Qt::Key_F4);
    SpectrumWindow* spectrum = actions.Spectrum();
    ASSERT_NE(spectrum, nullptr);
    EXPECT_TRUE(spectrum->isVisible());
    // Result is null until the first computation ends, so both conditions are needed.
    QTRY_VERIFY_WITH_TIMEOUT(spectrum->Result() != nullptr && !spectrum->Computing(), kHangGuardMs);
    EXPECT_EQ(spectrum->Result()->rows.size(), 2u);
    EXPECT_EQ(spectrum->Result()->rows[0].spectrum.samples, 20u * 256);

    // Both marks count as part of the span: scans 4 to 7 are four scans, 1,024 samples starting at
    // sample 1,024.
    actions.Measure().Marks().SetFirst(4);
    actions.Measure().Marks().SetLast(7);
    QTRY_VERIFY_WITH_TIMEOUT(!spectrum->Computing(), kHangGuardMs);
    EXPECT_EQ(spectrum->Result()->rows[0].spectrum.samples, 4u * 256);
    EXPECT_EQ(spectrum->Result()->rows[0].spectrum.firstSample, 4u * 256);

    // A drop changes the store: the channel list and the spectrum follow.
    actions.DropOnto(1, {folder.WriteSeries("b", 1, 10 * 256, [](int, int i) { return i % 7; })});
    QTRY_COMPARE_WITH_TIMEOUT(spectrum->Channels()->count(), 3, kHangGuardMs);
    // Waits for the third row as well, since the earlier result with two rows may still stand
    // while nothing is being computed.
    QTRY_VERIFY_WITH_TIMEOUT(!spectrum->Computing() && spectrum->Result()->rows.size() == 3,
                             kHangGuardMs);
}

} // namespace
} // namespace orvalis
