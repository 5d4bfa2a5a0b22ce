/*
 * Checks that a range of the window keeps up with its files on disk while follow is on. The
 * fixture shows a window, switches follow on, drops one file of a three-channel series onto range
 * A and leaves the slider at scan 5. The tests then grow, rewrite, replace or remove files in the
 * fixture's folder, or switch follow itself, and run the Qt event loop so that the follower can
 * act. The range is mostly judged against a second load of the same files into a separate store,
 * so the expected samples need not be spelled out.
 */
#include "RangeFollower.h"
#include "AppTestSupport.h"
#include "ChannelLoader.h"
#include "DropPanels.h"
#include "GraphArea.h"
#include "MainUnit.h"
#include "OverviewWindow.h"
#include "ScanTrackBar.h"
#include "WindowActions.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

namespace orvalis {
namespace {

// Generous: a loaded machine running the sanitizers may take long, a working one never.
constexpr int kPatienceMs = 30'000;

// Lets a load run without a window: what the loader tells its host is dropped, and only the store
// it fills is looked at.
class NoWindow : public LoaderHost {
public:
    void SetScanMax(std::int32_t) override {}
    void RequestRepaint() override {}
    void SetGraphHeight(std::int32_t) override {}
};

// The range as a fresh drop of path loads it.
TGraphList FreshLoad(const QString& path)
{
    // The store ends with this function, so the caller gets a copy of the list. Each call reads
    // the files again, as they are at that moment.
    ChannelStore fresh;
    NoWindow host;
    LoadChannelSet(fresh, host, 0, {QFile::encodeName(path).toStdString()});
    return fresh.GraphData[0];
}

// Scans are compared by number only; names, samples and spans by value. The sizes come first
// because the loop indexes b with the positions of a.
bool SameChannels(const TGraphList& a, const TGraphList& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (a[i].FileName != b[i].FileName || a[i].Samples != b[i].Samples ||
            a[i].Span != b[i].Span || a[i].Scans.size() != b[i].Scans.size())
            return false;
    return true;
}

void Append(const QString& path, const QByteArray& text)
{
    // Opened without the Text flag, so "\r\n" and a lone "\r" reach the file as given on every
    // platform. The file closes as the function returns, so the bytes are written out before the
    // caller starts to wait.
    QFile file(path);
    // A failed open ends this helper only; the test that called it goes on.
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write(text);
}

class RangeFollowerTest : public testing::Test {
protected:
    RangeFollowerTest()
    {
        window.show();
        QCoreApplication::processEvents();
        actions.FollowAction().setChecked(true);
        first = folder.WriteSeries("run", 3, 2560);
        // One file stands for its series: run1.txt alone is dropped, yet range A is compared with
        // a load of the whole series.
        test::DropPaths(*window.RangePanels()[0], {folder.Path("run1.txt")});
        // 2560 lines are ten scans of 256, numbered 0 to 9. Scan 5 is neither end, so a position
        // that was kept can be told from one reset to 0 or moved to the last scan.
        window.tbScanToGraph()->SetPosition(5);
    }

    const TGraphList& RangeA() const { return store.GraphData[0]; }
    // Waits until range A is what a fresh load of the series gives.
    bool FollowsTheFiles()
    {
        // The condition loads the files anew at each try, so a range that is out of date cannot
        // pass. Between tries the event loop runs, which is what lets the follower work.
        return QTest::qWaitFor([&] { return SameChannels(RangeA(), FreshLoad(first)); },
                               kPatienceMs);
    }

    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    // The window is built on the store and the actions on both, so the three are declared in this
    // order and destroyed in the reverse one.
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store};
    QString first;
};

struct ChangeCase {
    const char* name;
    std::function<void(const test::SeriesFolder&)> change;
};

TEST_F(RangeFollowerTest, EveryKindOfChangeReloadsTheRangeAndKeepsTheScan)
{
    // The cases run in this order on one folder and build on each other: the file that replaced
    // run1.txt is the one grown next, and the run3.txt removed at the end is the channel that
    // appeared just before.
    const ChangeCase cases[] = {
        {"grown", [](const test::SeriesFolder& f) { Append(f.Path("run0.txt"), "17\r\n18\n"); }},
        {"changed in place",
         [](const test::SeriesFolder& f) {
             // ReadWrite keeps the content and writing starts at offset 0, so one byte is
             // overwritten and the size of the file stays the same.
             QFile file(f.Path("run2.txt"));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));
             file.write("4"); // the first line's first digit
         }},
        {"replaced by rename",
         [](const test::SeriesFolder& f) {
             // Written under another name first, so that run1.txt becomes a different file instead
             // of the old one with new content.
             f.WriteLines("run1.tmp", QStringList(3000, "5"));
             QFile::remove(f.Path("run1.txt")); // rename does not replace on every platform
             ASSERT_TRUE(QFile::rename(f.Path("run1.tmp"), f.Path("run1.txt")));
         }},
        {"grown after the replacement",
         [](const test::SeriesFolder& f) { Append(f.Path("run1.txt"), "6\n"); }},
        {"next channel appears",
         [](const test::SeriesFolder& f) { f.WriteSeries("run", 4, 2600); }},
        {"last channel removed",
         [](const test::SeriesFolder& f) { ASSERT_TRUE(QFile::remove(f.Path("run3.txt"))); }},
    };
    QSignalSpy reloads(&actions.Follower(), &RangeFollower::Reloaded);
    for (const auto& c : cases) {
        // Cleared before the change, so the count below starts from this case. At least one reload
        // is asked for, not exactly one, since a case may touch several files.
        reloads.clear();
        c.change(folder);
        EXPECT_TRUE(FollowsTheFiles()) << c.name;
        EXPECT_GE(reloads.count(), 1) << c.name;
        EXPECT_EQ(window.tbScanToGraph()->Position(), 5) << c.name;
    }
    // Holds for the replacement too, where run1.txt is missing for a moment between remove and
    // rename.
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join("; ").toStdString();

    // A shorter series lowers the maximum: the scan is clamped by the slider's rule.
    folder.WriteSeries("run", 3, 3 * 256);
    // 768 lines are three scans, numbered 0 to 2, so the 5 kept so far must come down to 2. The
    // position has a wait of its own, so the test does not depend on the slider moving together
    // with the samples.
    EXPECT_TRUE(FollowsTheFiles());
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return window.tbScanToGraph()->Position() == 2; }, kPatienceMs));
}

TEST_F(RangeFollowerTest, AnErrorIsShownOnceUntilTheFilesAreGoodAgain)
{
    QSignalSpy reloads(&actions.Follower(), &RangeFollower::Reloaded);
    Append(folder.Path("run1.txt"), "oops\n");
    // The spy's wait counts only signals that arrive after it starts. Append runs no event loop,
    // so the reload cannot slip in before.
    ASSERT_TRUE(reloads.wait(kPatienceMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.messages.isEmpty(); }, kPatienceMs));
    EXPECT_EQ(errors.messages, QStringList{"'oops' is not a valid integer value"});

    // Another file of the series changes; the same error comes back and is not shown.
    reloads.clear();
    Append(folder.Path("run0.txt"), "1\n");
    ASSERT_TRUE(reloads.wait(kPatienceMs));
    // Gives a message still in the queue its chance to be shown before the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages.size(), 1);

    // Writes all three files anew, which takes the bad line out of run1.txt and gives the good
    // reload after which the next error counts as new.
    folder.WriteSeries("run", 3, 2560);
    EXPECT_TRUE(FollowsTheFiles());
    Append(folder.Path("run2.txt"), "oops\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return errors.messages.size() == 2; }, kPatienceMs))
        << "after a good reload the error is news again";

    // The user's own drop shows its errors, as every drop does.
    test::DropPaths(*window.RangePanels()[0], {first});
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages.size(), 3);
}

// Channel 0 gone: a load would keep the old strips as if nothing had happened.
TEST_F(RangeFollowerTest, ASeriesThatIsGoneIsSaidOnceAndReloadedWhenBack)
{
    const QString gone = "Cannot open file " + folder.Path("run0.txt");
    ASSERT_TRUE(QFile::remove(folder.Path("run0.txt")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.messages.isEmpty(); }, kPatienceMs));
    ASSERT_TRUE(QFile::remove(folder.Path("run1.txt")));
    // No event marks that nothing was said, so there is no condition to wait for. Three settle
    // times leave room for a second message after run1.txt goes as well.
    QTest::qWait(3 * RangeFollower::kSettleMs);
    EXPECT_EQ(errors.messages, QStringList{gone}) << "said once";
    EXPECT_EQ(RangeA().size(), 3u) << "the strips stay";

    folder.WriteSeries("run", 2, 600);
    EXPECT_TRUE(FollowsTheFiles());
    EXPECT_EQ(RangeA()[1].Samples.size(), 600u);
    // Coming back is no error: the count is still the one message from before.
    EXPECT_EQ(errors.messages.size(), 1);

    ASSERT_TRUE(QFile::remove(folder.Path("run0.txt")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return errors.messages.size() == 2; }, kPatienceMs))
        << "gone again after it was back: news again";
    EXPECT_EQ(errors.messages.value(1), gone);
}

TEST_F(RangeFollowerTest, FollowsWhatWasDroppedLast)
{
    const QString other = folder.WriteSeries("other", 2, 300);
    test::DropPaths(*window.RangePanels()[0], {other});
    // FollowsTheFiles compares range A with a load of first, so first must name the series dropped
    // last.
    first = other;
    Append(folder.Path("other1.txt"), "3\n");
    EXPECT_TRUE(FollowsTheFiles());
    EXPECT_EQ(RangeA()[1].Samples.size(), 301u);
}

// What a logger does all day: lines appended, sometimes a line in two writes. Each
// update is an append, never a load (no busy cursor, no input refused), and leaves what
// a new load of the files leaves.
TEST_F(RangeFollowerTest, AppendsAreAppliedWithoutALoad)
{
    int loads = 0;
    // LoadStarting marks a load, while Reloaded comes for appends as well; counting the two apart
    // shows which way an update took.
    QObject::connect(&window, &TMainForm::LoadStarting, [&] { ++loads; });
    QSignalSpy updates(&actions.Follower(), &RangeFollower::Reloaded);
    // run1.txt starts with 2560 samples. "1" adds a sample 1, "9\r" turns that same sample into
    // 19, and "\n20" ends the line and adds 20: 2562 samples, the last one valid without a line
    // end.
    const std::pair<const char*, QByteArray> writes[] = {
        {"run0.txt", "17\r\n18\n"}, {"run1.txt", "1"}, {"run1.txt", "9\r"}, {"run1.txt", "\n20"}};
    for (const auto& [file, bytes] : writes) {
        updates.clear();
        Append(folder.Path(file), bytes);
        ASSERT_TRUE(updates.wait(kPatienceMs)) << bytes.toStdString();
        // Compared at once, without another wait: the range must be up to date when the update is
        // announced.
        EXPECT_TRUE(SameChannels(RangeA(), FreshLoad(first))) << bytes.toStdString();
    }
    EXPECT_EQ(loads, 0);
    EXPECT_EQ(RangeA()[1].Samples.size(), 2562u) << "19 in two writes is one sample";
    EXPECT_EQ(RangeA()[1].Samples.back(), 20);

    // An empty line is not a sample: the range is loaded again, and says so.
    Append(folder.Path("run2.txt"), QByteArray(256 * 6, '\n'));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.messages.isEmpty(); }, kPatienceMs));
    EXPECT_EQ(loads, 1);
    EXPECT_EQ(errors.messages.value(0), "'' is not a valid integer value");
}

TEST_F(RangeFollowerTest, AViewOfTheLastScanMovesOnWithNewScans)
{
    ScanTrackBar& slider = *window.tbScanToGraph();
    QSignalSpy updates(&actions.Follower(), &RangeFollower::Reloaded);
    // Adds whole scans of 256 samples to all three channels without running the event loop in
    // between, then waits for the first update. The checks after it rely on that update covering
    // all three files.
    const auto grow = [&](int scans) {
        updates.clear();
        for (int c = 0; c < 3; ++c)
            Append(folder.Path(QString("run%1.txt").arg(c)),
                   QByteArray("7\n").repeated(256 * scans));
        return updates.wait(kPatienceMs);
    };
    // Ten scans give a maximum of 9. One more scan makes it 10 and the two after that 12.
    ASSERT_EQ(slider.Max(), 9);
    ASSERT_TRUE(grow(1));
    EXPECT_EQ(slider.Max(), 10);
    EXPECT_EQ(slider.Position(), 5) << "away from the end: stays";

    slider.SetPosition(10);
    ASSERT_TRUE(grow(2));
    EXPECT_EQ(slider.Max(), 12);
    EXPECT_EQ(slider.Position(), 12) << "at the end: moves with it";
    EXPECT_TRUE(SameChannels(RangeA(), FreshLoad(first)));
}

TEST_F(RangeFollowerTest, TheOverviewSaysWhileItFollows)
{
    // Follow is on since the fixture. The same window stays open through the switches below, so
    // its title has to change while it is shown.
    actions.OpenOverview();
    EXPECT_EQ(actions.Overview()->windowTitle(), "Overview (following)");
    actions.FollowAction().setChecked(false);
    EXPECT_EQ(actions.Overview()->windowTitle(), "Overview");
    actions.FollowAction().setChecked(true);
    EXPECT_EQ(actions.Overview()->windowTitle(), "Overview (following)");
}

// A logger appends a line to every channel of a series every 100 ms; the window keeps
// reloading while it writes and, once it stops, shows what a fresh load shows.
TEST_F(RangeFollowerTest, KeepsUpWithALogger)
{
    const char* seconds = std::getenv("ORVALIS_FOLLOW_SECONDS");
    // Ten steps of 100 ms make a second, so the default of 3 seconds is 30 steps. The environment
    // variable allows a longer run.
    const int steps = 10 * (seconds ? std::atoi(seconds) : 3);
    const QString log = folder.WriteSeries("log", 4, 10);
    test::DropPaths(*window.RangePanels()[2], {log});
    window.tbScanToGraph()->SetPosition(0);
    QSignalSpy reloads(&actions.Follower(), &RangeFollower::Reloaded);

    // Written by the logger thread and read by this one, hence atomic.
    std::atomic<bool> done = false;
    std::thread logger([&] {
        for (int step = 0; step < steps; ++step) {
            for (int c = 0; c < 4; ++c) {
                // Opened and closed for each line, so every line reaches the disk by itself. If
                // the open fails the line is left out, which does no harm, as the range is
                // compared with whatever the files hold.
                QFile file(folder.Path(QString("log%1.txt").arg(c)));
                if (file.open(QIODevice::Append))
                    file.write(QByteArray::number(1000 + (step * 37 + c * 11) % 400) + "\r\n");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        done = true;
    });
    // The limit grows with the run: 30 steps give 3000 ms of sleep plus the usual patience. The
    // event loop runs meanwhile, so the follower reloads while the thread writes.
    const bool finished = QTest::qWaitFor([&] { return done.load(); }, steps * 100 + kPatienceMs);
    // Joined before the assertion, because ASSERT_TRUE may return from the test and destroying a
    // thread that was not joined ends the program.
    logger.join();
    ASSERT_TRUE(finished);
    // Taken before the wait below, so reloads that come during that wait are not counted.
    const int whileWriting = static_cast<int>(reloads.count());

    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            // FreshLoad fills range 0; this does the same for range 2, where the log series was
            // dropped.
            return SameChannels(store.GraphData[2], [&] {
                ChannelStore fresh;
                NoWindow host;
                LoadChannelSet(fresh, host, 2, {QFile::encodeName(log).toStdString()});
                return fresh.GraphData[2];
            }());
        },
        kPatienceMs));
    EXPECT_GT(whileWriting, 1) << "reloaded while the logger wrote";
    RecordProperty("reloadsWhileWriting", whileWriting);
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join("; ").toStdString();

    // A second window gets the same size, drops and scan position but has never followed anything.
    // Its picture, header and content height must match those of the window that went through all
    // the reloads.
    ChannelStore freshStore;
    TMainForm fresh(freshStore);
    fresh.resize(window.size());
    fresh.show();
    test::DropPaths(*fresh.RangePanels()[0], {first});
    test::DropPaths(*fresh.RangePanels()[2], {log});
    fresh.tbScanToGraph()->SetPosition(window.tbScanToGraph()->Position());
    // Lets both windows finish pending layout and painting before their pictures are taken.
    QCoreApplication::processEvents();
    EXPECT_EQ(window.DrawScroll()->viewport()->grab().toImage(),
              fresh.DrawScroll()->viewport()->grab().toImage());
    EXPECT_EQ(window.HeaderText(), fresh.HeaderText());
    EXPECT_EQ(window.DrawScroll()->ContentHeight(), fresh.DrawScroll()->ContentHeight());
}

} // namespace
} // namespace orvalis
