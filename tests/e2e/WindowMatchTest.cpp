/*
 * Checks that the main window paints the same pixels as the PNG written by a render run over the
 * same files, strip settings and scan number. Each comparison writes two sets of series files,
 * runs the renderer first, then drops those files onto the window's range panels. The graph area
 * is grabbed at its top and bottom scroll positions and compared with the matching rows of the
 * picture. The fixture diverts error reports into a list, which must still be empty before pixels
 * are compared.
 */
#include "RenderRun.h"
#include "SeriesFolder.h"

#include "ChannelStore.h"
#include "DropPanels.h"
#include "ErrorBox.h"
#include "GraphArea.h"
#include "MainUnit.h"
#include "ScanTrackBar.h"

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>

namespace orvalis::e2e {
namespace {

using test::SeriesFolder;

// A user's drop of one file onto target, as the shell delivers it.
void DropFile(QWidget& target, const QString& path)
{
    // Both events only point at this object; sendEvent delivers synchronously, so it outlives
    // their handling.
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint centre = target.rect().center();
    QDragEnterEvent enter(centre, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &enter);
    QDropEvent drop(QPointF(centre), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&target, &drop);
}

// Counts the pixels of the window's view that differ from the picture's rows
// [offset, offset + view height), over the part of the view that the graph area fills.
int DifferingPixels(const QImage& view, const QImage& picture, int offset, QString& first)
{
    const int width = std::min(view.width(), picture.width());
    // Near the bottom only the rows left below offset are compared. An offset at or past the
    // picture's end gives 0 differences, so callers assert the heights first.
    const int height = std::min(view.height(), picture.height() - offset);
    int differing = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // The mask drops alpha, so a grab and a PNG that differ only there count as equal.
            const QRgb seen = view.pixel(x, y) & RGB_MASK;
            const QRgb rendered = picture.pixel(x, y + offset) & RGB_MASK;
            // The counter is raised only for a differing pixel, and its old value is 0 just once,
            // so first keeps the topmost difference. Its row is the picture's: y 5 at offset 100
            // is reported as 105.
            if (seen != rendered && differing++ == 0)
                first = QString("(%1,%2): window %3, PNG %4")
                            .arg(x)
                            .arg(y + offset)
                            .arg(seen, 6, 16)
                            .arg(rendered, 6, 16);
        }
    return differing;
}

// Collects reported errors in errors_ while a test runs. The reporter captures this, so TearDown
// must put the previous one back before the fixture is destroyed.
class WindowMatchTest : public testing::Test {
protected:
    void SetUp() override
    {
        previousReporter_ = SetErrorReporter([this](const QString& m) { errors_ << m; });
    }
    void TearDown() override { SetErrorReporter(previousReporter_); }

    QStringList errors_;

private:
    ErrorReporter previousReporter_;
};

// The same drops and scan in the window and in orvalis-render: the graph area's view,
// scrolled to the top and to the bottom, shows the PNG's rows pixel for pixel.
void ExpectWindowShowsThePng(const QStringList& options, StripHeight strips,
                             const QStringList& errors, StripStyle style = {})
{
    SeriesFolder folder;
    // The modulus is 40 for c = 0 and 320 for c = 7, which gives the channels unlike spans. The
    // last term adds 7 from sample 256 and 14 from 512, so the scans differ too.
    const QString a = folder.WriteSeries("a", 8, 700, [](int c, int i) {
        return 1000 + c * 300 + (i * (37 + c)) % (40 + 40 * c) + (i / 256) * 7;
    });
    const QString mixed = folder.WriteSeries(
        "m", 3, 600, [](int c, int i) { return 20 + (i * 13 + c * 5) % (90 - 20 * c); });
    const QString png = folder.Path("graph.png");
    const RenderRun run = RunRender(options + QStringList{"--range-a", a, "--mixed", mixed,
                                                          "--scan", "1", "--png", png, "--json"});
    // A failed ASSERT leaves only this helper; a test that calls it twice still makes the second
    // call.
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());

    ChannelStore store;
    TMainForm window(store);
    // Low enough that the picture should not fit, which is asserted below; otherwise the second
    // scroll position would test nothing new.
    window.resize(window.width(), 500);
    window.SetStripHeight(strips);
    window.SetStripStyle(style);
    window.show();
    // Panels 0 and 2 take the files that the renderer got as --range-a and --mixed; the value 1
    // below matches --scan 1.
    DropFile(*window.RangePanels()[0], a);
    DropFile(*window.RangePanels()[2], mixed);
    window.tbScanToGraph()->setValue(1);
    // Lets posted events, such as layout and repaint requests, run before the area is measured.
    QCoreApplication::processEvents();
    // The list is passed by reference, so it includes messages reported by the drops above.
    ASSERT_EQ(errors, QStringList{});

    GraphArea& area = *window.DrawScroll();
    ASSERT_EQ(area.ContentHeight(), picture.height());
    ASSERT_LT(area.viewport()->height(), picture.height()) << "the view should scroll";
    // The second offset lines up the last rows: a picture of 900 rows in a view of 400 is compared
    // from row 500 to 899.
    for (const int offset : {0, picture.height() - area.viewport()->height()}) {
        area.verticalScrollBar()->setValue(offset);
        // A scroll bar clamps its value to its range, so this confirms that the requested offset
        // was reached.
        ASSERT_EQ(area.ScrollOffset(), offset);
        const QImage view = area.viewport()->grab().toImage();
        QString first;
        EXPECT_EQ(DifferingPixels(view, picture, offset, first), 0)
            << "scrolled to " << offset << ", first difference at " << first.toStdString();
    }
}

TEST_F(WindowMatchTest, FittedStripsShowThePixelsOfThePng)
{
    // The command-line options and the window's settings must name the same choice, or the two
    // pictures differ by design.
    ExpectWindowShowsThePng({"--strip-height", "32"}, StripHeight{32}, errors_);
}

TEST_F(WindowMatchTest, ChannelScaleAndJoinedSamplesShowThePixelsOfThePng)
{
    ExpectWindowShowsThePng({"--strip-height", "64", "--strip-scale", "channel", "--join-samples"},
                            StripHeight{64}, errors_, {StripScale::Channel, true});
    ExpectWindowShowsThePng({"--strip-scale", "channel"}, StripHeight{}, errors_,
                            {StripScale::Channel, false});
}

// No strip option or setter is used here, so this compares the defaults of both sides.
TEST_F(WindowMatchTest, GraphAreaShowsThePixelsOfThePng)
{
    SeriesFolder folder;
    // Spans differ by channel, so strips of several heights and gaps are compared.
    const QString a = folder.WriteSeries("a", 8, 700, [](int c, int i) {
        return 1000 + c * 300 + (i * (37 + c)) % (40 + 40 * c) + (i / 256) * 7;
    });
    const QString mixed = folder.WriteSeries(
        "m", 3, 600, [](int c, int i) { return 20 + (i * 13 + c * 5) % (90 - 20 * c); });
    const QString png = folder.Path("graph.png");
    const RenderRun run =
        RunRender({"--range-a", a, "--mixed", mixed, "--scan", "1", "--png", png, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage picture(png);
    ASSERT_FALSE(picture.isNull());

    ChannelStore store;
    TMainForm window(store);
    window.resize(window.width(), 924); // the designed client area
    window.show();
    DropFile(*window.RangePanels()[0], a);
    DropFile(*window.RangePanels()[2], mixed);
    window.tbScanToGraph()->setValue(1);
    QCoreApplication::processEvents();
    ASSERT_EQ(errors_, QStringList{});

    GraphArea& area = *window.DrawScroll();
    ASSERT_EQ(area.ContentHeight(), picture.height());
    ASSERT_LT(area.viewport()->height(), picture.height()) << "the view should scroll";
    // DifferingPixels clips to the narrower image, so a narrow view would leave columns on the
    // right uncompared without failing.
    ASSERT_GT(area.viewport()->width(), 536 + 200) << "all three columns should be in view";

    for (const int offset : {0, picture.height() - area.viewport()->height()}) {
        area.verticalScrollBar()->setValue(offset);
        ASSERT_EQ(area.ScrollOffset(), offset);
        const QImage view = area.viewport()->grab().toImage();
        QString first;
        EXPECT_EQ(DifferingPixels(view, picture, offset, first), 0)
            << "scrolled to " << offset << ", first difference at " << first.toStdString();
    }
}

} // namespace
} // namespace orvalis::e2e
