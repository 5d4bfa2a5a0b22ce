#include "AppTestSupport.h"

#include "ChannelLoader.h"
#include "ChannelStore.h"
#include "DropPanels.h"
#include "ErrorOf.h"
#include "GraphArea.h"
#include "LoadWatch.h"
#include "MainUnit.h"
#include "ScanTrackBar.h"

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QProgressDialog>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::SeriesFolder;
using Clock = std::chrono::steady_clock;

// Counts the paint events a widget is served.
class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return QObject::eventFilter(watched, event);
    }
};

// A load slowed by its pulses: the window keeps painting, refuses input, shows its
// progress once the load has run 0.4 s, and Cancel ends it as a failure.
TEST(LoadProgress, SlowLoadPaintsRefusesInputShowsProgressAndCancels)
{
    SeriesFolder folder;
    const QString first = folder.WriteSeries("slow", 3, 60'000);
    const QString other = folder.WriteSeries("other", 1, 300);
    ChannelStore store;
    TMainForm window(store);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Small chunks and no helper thread: the load pulses often, on this thread,
    // converting in turn (helpers would count and convert most of it between pulses).
    window.UsePreparedLoader(std::make_unique<ChannelLoader>(64, 16, 4096, 1));
    PaintCounter counter;
    window.DrawScroll()->viewport()->installEventFilter(&counter);
    const std::int32_t position = window.tbScanToGraph()->Position();

    LoadWatch& watch = window.Loading();
    const Clock::time_point start = Clock::now();
    Clock::time_point shown{};
    int paintsBefore = -1;
    int pulsesAfterCancel = -1;
    bool busyCursor = false;
    const QMetaObject::Connection pulse = QObject::connect(&watch, &LoadWatch::Pulsed, [&] {
        if (pulsesAfterCancel >= 0) {
            ++pulsesAfterCancel;
            return;
        }
        busyCursor = busyCursor || QApplication::overrideCursor() != nullptr;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        QProgressDialog* progress = watch.ProgressWindow();
        if (!progress || !progress->isVisible())
            return;
        if (shown == Clock::time_point{}) {
            shown = Clock::now();
            paintsBefore = counter.paints;
            window.DrawScroll()->viewport()->update(); // an expose, to be served
            test::DropPaths(*window.RangePanels()[1], {other});
            QTest::keyClick(window.tbScanToGraph(), Qt::Key_End);
            return;
        }
        if (counter.paints == paintsBefore)
            return;
        EXPECT_EQ(progress->windowTitle(), "Loading");
        EXPECT_TRUE(progress->labelText().contains("slow")) << progress->labelText().toStdString();
        QTest::keyClick(progress, Qt::Key_Escape);
        pulsesAfterCancel = 0;
    });
    const std::string error =
        ErrorOf([&] { window.LoadChannelSet(window.RangePanels()[0], {first}); });
    QObject::disconnect(pulse);

    EXPECT_EQ(error, "Loading cancelled");
    EXPECT_TRUE(busyCursor);
    ASSERT_NE(shown, Clock::time_point{}) << "no progress window";
    EXPECT_GE(shown - start, kShowProgressAfter);
    EXPECT_GT(counter.paints, paintsBefore) << "no paint served during the load";
    EXPECT_LE(pulsesAfterCancel, 2) << "the load went on after Cancel";
    // Refused: nothing dropped onto "Range B", the slider left where it was.
    EXPECT_TRUE(store.GraphData[1].empty());
    EXPECT_EQ(window.tbScanToGraph()->Position(), position);
    EXPECT_FALSE(window.IsLoading());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(watch.ProgressWindow(), nullptr);
}

// A modal box opened while a load runs (an error shown from the event loop) can still be
// answered; the window under it cannot.
TEST(LoadProgress, ModalBoxOpenedDuringALoadTakesInput)
{
    ChannelStore store;
    TMainForm window(store);
    window.show();
    QDialog box(&window);
    box.setModal(true);
    auto* answer = new QLineEdit(&box);
    LoadWatch& watch = window.Loading();
    watch.Begin();
    box.show();
    const std::int32_t position = window.tbScanToGraph()->Position();
    window.tbScanToGraph()->SetMax(10);
    QTest::keyClick(answer, Qt::Key_A);
    QTest::keyClick(window.tbScanToGraph(), Qt::Key_End);
    watch.End();
    EXPECT_EQ(answer->text(), "a");
    EXPECT_EQ(window.tbScanToGraph()->Position(), position);
}

// A load that ends within 0.4 s shows no progress window.
TEST(LoadProgress, QuickLoadShowsNoProgressWindow)
{
    SeriesFolder folder;
    const QString first = folder.WriteSeries("quick", 2, 3000);
    ChannelStore store;
    TMainForm window(store);
    bool sawProgress = false;
    QObject::connect(&window.Loading(), &LoadWatch::Pulsed,
                     [&] { sawProgress = sawProgress || window.Loading().ProgressWindow(); });
    window.LoadChannelSet(window.RangePanels()[0], {first});
    EXPECT_FALSE(sawProgress);
    EXPECT_EQ(store.GraphData[0].size(), 2u);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace orvalis
