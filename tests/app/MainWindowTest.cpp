/*
 * Checks the main window from the outside: first its geometry, texts and fonts, then what drops on
 * the range panels do to the store, slider, header text and error box, and last the painted
 * pixels. The layout tests build their own store and window, while the later ones share a fixture
 * that shows the window first. A drop fills the store and moves the slider before it returns, but
 * an error box and the ordinary repaint wait for the event loop. That is why processEvents stands
 * between a drop and the checks on those two.
 */
#include "AppTestSupport.h"
#include "DropPanels.h"
#include "GraphArea.h"
#include "GraphPainter.h"
#include "MainUnit.h"
#include "ScanBitmaps.h"
#include "ScanTrackBar.h"

#include <QCoreApplication>
#include <QDir>
#include <QDropEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace orvalis {
namespace {

// One widget, found by its object name, and where it must sit while the window is 804 wide and 924
// high.
struct PlaceCase {
    const char* name;
    // Relative to the parent widget, as QWidget::geometry() gives it, so MainPaint at 2,2 is
    // measured inside DrawScroll and not from the window's corner.
    QRect at804;
    bool followsWidth; // the right edge keeps its distance to the window's
};

TEST(MainWindowLayoutTest, PlacesEveryComponentAsDesigned)
{
    static const PlaceCase cases[] = {
        {"DropPanel", {0, 0, 804, 129}, true},      {"Label1", {0, 0, 804, 17}, true},
        {"lbHeaderData", {344, 72, 457, 57}, true}, {"Edit1", {12, 48, 256, 21}, false},
        {"Edit2", {276, 48, 256, 21}, false},       {"Edit3", {540, 48, 256, 21}, false},
        {"tbScanToGraph", {0, 84, 337, 45}, false}, {"DrawScroll", {0, 129, 804, 795}, true},
        {"MainPaint", {2, 2, 800, 791}, true},      {"RangePanel0", {12, 16, 256, 32}, false},
        {"RangePanel1", {276, 16, 256, 32}, false}, {"RangePanel2", {540, 16, 256, 32}, false},
    };
    ChannelStore store;
    TMainForm window(store);
    EXPECT_EQ(window.size(), QSize(804, 924));
    // Geometry is read only after the window is shown and its pending events are handled, so that
    // the layout has been applied.
    window.show();
    QCoreApplication::processEvents();
    for (const auto& c : cases) {
        const auto* widget = window.findChild<QWidget*>(c.name);
        ASSERT_NE(widget, nullptr) << c.name;
        EXPECT_EQ(widget->geometry(), c.at804) << c.name;
    }

    // Wider and lower at once: the width grows by 1000 - 804 = 196 and the height shrinks from 924
    // to 700. lbHeaderData, for example, goes from 457 to 653 wide with its left edge still at
    // 344.
    window.resize(1000, 700);
    QCoreApplication::processEvents();
    for (const auto& c : cases) {
        const auto* widget = window.findChild<QWidget*>(c.name);
        QRect expected = c.at804;
        if (c.followsWidth)
            expected.setWidth(expected.width() + 196);
        // The band above stays 129 high, so the scroll area takes the whole loss of height: 700 -
        // 129 = 571.
        if (QStringLiteral("DrawScroll") == c.name)
            expected.setHeight(700 - 129);
        // MainPaint keeps two pixels free on each side of the scroll area, hence 4 less than its
        // height: 567.
        if (QStringLiteral("MainPaint") == c.name)
            expected.setHeight(700 - 129 - 4);
        EXPECT_EQ(widget->geometry(), expected) << c.name << " at 1000 wide";
    }
}

TEST(MainWindowLayoutTest, DropTargetsSitOnTheBandInOrder)
{
    ChannelStore store;
    TMainForm window(store);
    const char* captions[] = {"Range A", "Range B", "Mixed Range"};
    for (int i = 0; i < 3; ++i) {
        TDropPanel* panel = window.RangePanels()[i];
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->parentWidget(), window.DropPanel());
        EXPECT_EQ(panel->Tag(), i);
        EXPECT_EQ(panel->Caption(), QString::fromLatin1(captions[i]));
        // Panels are 256 wide with a gap of 8, a step of 264, which puts them at x = 12, 276 and
        // 540.
        EXPECT_EQ(panel->geometry(), QRect(12 + 264 * i, 16, 256, 32));
        EXPECT_TRUE(panel->acceptDrops());
    }
}

struct TextCase {
    const char* name;
    const char* text;
};

TEST(MainWindowLayoutTest, ShowsItsTextsExactly)
{
    static const TextCase labels[] = {
        {"Label1", "Drag-and-drop log files from the ranges onto the \"buttons\" below. All "
                   "channels will be loaded."},
        {"lbHeaderData", "lbHeaderData"},
    };
    static const TextCase edits[] = {
        {"Edit1", "Notes, like \"Range Bip x1\""},
        {"Edit2", "Notes, like \"Range Bip x10\""},
        {"Edit3", "Notes, like \"x1 x10 x1 x10 bip\""},
    };
    ChannelStore store;
    TMainForm window(store);
    EXPECT_EQ(window.windowTitle(), QStringLiteral("MainForm"));
    for (const auto& c : labels)
        EXPECT_EQ(window.findChild<QLabel*>(c.name)->text(), QString::fromUtf8(c.text)) << c.name;
    for (const auto& c : edits)
        EXPECT_EQ(window.findChild<QLineEdit*>(c.name)->text(), QString::fromUtf8(c.text))
            << c.name;
    EXPECT_TRUE(window.findChild<QLabel*>("Label1")->alignment() & Qt::AlignHCenter);
}

TEST(MainWindowLayoutTest, FontsAndBitmapAsCreated)
{
    ChannelStore store;
    TMainForm window(store);
    EXPECT_EQ(window.font().pointSize(), 8);
    const QFont header = window.lbHeaderData()->font();
    EXPECT_EQ(header.pointSize(), 6);
    const QFontMetrics metrics(header);
    // Four narrow letters take as much room as four wide ones only in a fixed-pitch font, so this
    // tests the font that was really found and not just the name asked for.
    EXPECT_EQ(metrics.horizontalAdvance("iiii"), metrics.horizontalAdvance("MMMM")) << "monospace";

    ASSERT_NE(window.GraphBitmap(), nullptr);
    EXPECT_EQ(window.GraphBitmap()->Width(), 256);
    EXPECT_EQ(window.GraphBitmap()->Height(), 256);
    EXPECT_EQ(window.GraphBitmap()->Canvas().BrushColor(), clBlack);
    // The content height while the store is still empty.
    EXPECT_EQ(window.DrawScroll()->ContentHeight(), 185);
}

// Gives each test a shown window over an empty store, a folder for series files and a recorder
// that collects error messages in place of a box.
class MainWindowTest : public testing::Test {
protected:
    MainWindowTest()
    {
        window.show();
        QCoreApplication::processEvents();
    }

    // The range is 0, 1 or 2 and is not checked here.
    TDropPanel& Target(int range) { return *window.RangePanels()[range]; }
    const TGraphList& Range(int range) const { return store.GraphData[range]; }

    // Members are destroyed in reverse order, so the window goes first and the store it was built
    // on outlives it.
    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    ChannelStore store;
    TMainForm window{store};
};

TEST_F(MainWindowTest, DropLoadsTheSeriesOfTheFirstPathIntoThatTargetsRange)
{
    const QString run = folder.WriteSeries("run", 3, 300);
    const QString other = folder.WriteSeries("other", 2, 300);

    // The first path names channel 2 of the series, yet loading starts at channel 0 and takes all
    // three files. The second path belongs to another series and loads nothing, but the panel
    // still lists it in DropFiles.
    test::DropPaths(Target(1), {folder.Path("run2.txt"), other});
    QCoreApplication::processEvents();

    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join("; ").toStdString();
    EXPECT_TRUE(Range(0).empty());
    EXPECT_TRUE(Range(2).empty());
    ASSERT_EQ(Range(1).size(), 3u);
    EXPECT_EQ(Range(1)[0].FileName, "run0.txt");
    EXPECT_EQ(Range(1)[2].FileName, "run2.txt");
    EXPECT_EQ(Target(1).DropFiles(), (QStringList{folder.Path("run2.txt"), other}));
    // Each channel adds a strip of MaxSpan, its label band and 8 pixels; 16 more are added once.
    // With a span of 100 and a band of 15, three channels would give 3 * 123 + 16 = 385.
    EXPECT_EQ(window.DrawScroll()->ContentHeight(),
              3 * (store.MaxSpan + LabelBandHeight(*window.GraphBitmap()) + 8) + 16);
}

TEST_F(MainWindowTest, SecondDropReplacesTheRange)
{
    folder.WriteSeries("run", 4, 300);
    folder.WriteSeries("b", 2, 300);
    test::DropPaths(Target(0), {folder.Path("run0.txt")});
    // Two channels replace four, so leftovers of the longer series would show in the size. No
    // events run between the drops because the store is filled inside each of them.
    test::DropPaths(Target(0), {folder.Path("b1.txt")});

    ASSERT_EQ(Range(0).size(), 2u);
    EXPECT_EQ(Range(0)[0].FileName, "b0.txt");
    EXPECT_EQ(Range(0)[1].FileName, "b1.txt");
}

TEST_F(MainWindowTest, FolderPathReachesTheLoader)
{
    // A folder "ser7" beside ser0, ser1: the folder's own name names the series.
    folder.WriteLines("ser0", {"1", "2"});
    folder.WriteLines("ser1", {"3", "4"});
    ASSERT_TRUE(QDir(folder.Path("")).mkdir("ser7"));

    // The trailing digit is taken off the folder's name, which leaves the series name "ser", and
    // its channels are then looked for beside the folder, not inside it.
    test::DropPaths(Target(2), {folder.Path("ser7")});
    QCoreApplication::processEvents();

    EXPECT_TRUE(errors.messages.isEmpty());
    ASSERT_EQ(Range(2).size(), 2u);
    EXPECT_EQ(Range(2)[1].FileName, "ser1");
}

// The lines of a one-channel series and the exact message that loading it must give.
struct FailureCase {
    const char* name;
    QStringList lines;
    const char* message;
};

TEST_F(MainWindowTest, LoadErrorsReachTheErrorBoxAndTheWindowGoesOn)
{
    // A line must be a number as a whole, so the space inside "4 2" spoils it. 65536 is one above
    // the largest unsigned 16-bit value, and a file without any line is a range error too.
    static const FailureCase cases[] = {
        {"not a number", {"12", "4 2"}, "'4 2' is not a valid integer value"},
        {"out of range", {"12", "65536"}, "Range check error"},
        {"empty file", {}, "Range check error"},
    };
    for (const auto& c : cases) {
        errors.messages.clear();
        test::DropPaths(Target(0), {folder.WriteLines("bad0.txt", c.lines)});
        // The message must not appear before the drop has returned; it comes with the next round
        // of the event loop.
        EXPECT_TRUE(errors.messages.isEmpty()) << c.name << ": box opened inside the drop";
        QCoreApplication::processEvents();
        EXPECT_EQ(errors.messages, QStringList{QString::fromUtf8(c.message)}) << c.name;
    }

    errors.messages.clear();
    // A drop that carries an empty list of URLs has no first path, so taking index 0 fails and the
    // range stays as it was.
    QMimeData empty;
    empty.setUrls({});
    test::DeliverDrop(Target(1), empty, Qt::CopyAction);
    QCoreApplication::processEvents();
    EXPECT_EQ(errors.messages, QStringList{"List index out of bounds (0)"});
    EXPECT_TRUE(Range(1).empty());

    errors.messages.clear();
    // After all these failures the same panel must still load. 600 samples make two full scans of
    // 256, so scan 1 exists.
    test::DropPaths(Target(0), {folder.WriteSeries("good", 2, 600)});
    QCoreApplication::processEvents();
    EXPECT_TRUE(errors.messages.isEmpty());
    ASSERT_EQ(Range(0).size(), 2u);
    window.tbScanToGraph()->SetPosition(1);
    // No events run after SetPosition, so the header text must be up to date by the time that call
    // returns.
    EXPECT_TRUE(window.HeaderText().startsWith("Scan 1\r\nCH0 baseline:"))
        << window.HeaderText().toStdString();
}

// A drop that fails after replacing channel 0 and removing channel 2 asks for no repaint
// of its own; the picture still shows what the store holds once the event loop runs.
TEST_F(MainWindowTest, FailedDropRepaintsWhatTheStoreHolds)
{
    test::DropPaths(Target(0), {folder.WriteSeries("good", 3, 300)});
    QCoreApplication::processEvents();
    // Each channel has its own line in the header, so counting the line starts counts the painted
    // channels.
    ASSERT_EQ(window.HeaderText().count("\r\nCH"), 3);

    folder.WriteLines("bad0.txt", {"20", "40"});
    folder.WriteLines("bad1.txt", {"5", "x"});
    test::DropPaths(Target(0), {folder.Path("bad0.txt")});
    QCoreApplication::processEvents();

    EXPECT_EQ(errors.messages, QStringList{"'x' is not a valid integer value"});
    // The load stopped at channel 1, yet the old third channel is already gone because the new
    // series has only two files.
    ASSERT_EQ(Range(0).size(), 2u);
    const QString header = window.HeaderText();
    EXPECT_EQ(header.count("\r\nCH"), 2) << header.toStdString();
    // Channel 0 now holds 20 and 40: the lowest value is the baseline and 40 - 20 = 20 is the
    // span.
    EXPECT_TRUE(header.contains("CH0 baseline:20 DataSpan:20")) << header.toStdString();
}

TEST_F(MainWindowTest, LoweredMaximumMovesTheScanAndPaintsDuringTheLoad)
{
    window.tbScanToGraph()->SetPosition(40);
    ASSERT_TRUE(window.HeaderText().startsWith("Scan 40"));
    const QString first = folder.WriteSeries("long", 2, 2560);

    // 2560 samples are ten scans of 256, numbered 0 to 9, so the maximum drops to 9 and pulls the
    // position down from 40.
    test::DropPaths(Target(0), {first});

    EXPECT_EQ(window.tbScanToGraph()->Max(), 9);
    EXPECT_EQ(window.tbScanToGraph()->Position(), 9);
    // The Qt slider's own value has to agree with Position(), or the handle would stand elsewhere
    // than the scan shown.
    EXPECT_EQ(window.tbScanToGraph()->value(), 9);
    // No event was processed since the drop: only the paint inside the load wrote this.
    EXPECT_TRUE(window.HeaderText().startsWith("Scan 9")) << window.HeaderText().toStdString();

    QCoreApplication::processEvents();
    EXPECT_TRUE(window.HeaderText().startsWith("Scan 9\r\nCH0 baseline:"));
    // The label shows the same text with plain line feeds. replace() changes the string it is
    // called on, hence the copy.
    EXPECT_EQ(window.lbHeaderData()->text(), QString(window.HeaderText()).replace("\r\n", "\n"));
}

TEST_F(MainWindowTest, ShortSeriesLeavesTheMaximumAlone)
{
    window.tbScanToGraph()->SetPosition(40);
    // 255 samples are one short of a full scan, so there is no last scan to set the maximum by,
    // and both maximum and position keep their values.
    test::DropPaths(Target(0), {folder.WriteSeries("short", 2, 255)});

    EXPECT_EQ(window.tbScanToGraph()->Max(), 118);
    EXPECT_EQ(window.tbScanToGraph()->Position(), 40);
}

// Whether some dpr x dpr block of device pixels inside the logical rectangle `logical`
// holds more than one colour: drawn at the device's resolution, not enlarged.
bool HasDeviceDetail(const QImage& shot, const QRect& logical, int dpr)
{
    // Compares every pixel of a block with its top left one. At dpr 2, d = 1, 2, 3 gives the
    // offsets (1,0), (0,1), (1,1); at dpr 1 the loop is empty and the result is false. The
    // rectangle must lie inside the image.
    for (int y = logical.top(); y <= logical.bottom(); ++y)
        for (int x = logical.left(); x <= logical.right(); ++x)
            for (int d = 1; d < dpr * dpr; ++d)
                if (shot.pixel(x * dpr + d % dpr, y * dpr + d / dpr) !=
                    shot.pixel(x * dpr, y * dpr))
                    return true;
    return false;
}

// The window's graph area shows what the painter draws headless, pixel for pixel,
// each logical pixel as a uniform block of device pixels whatever the screen's scale;
// only the strip labels are drawn at the screen's resolution, sharp.
TEST_F(MainWindowTest, StripsKeepTheirPixelsAtAnyDevicePixelRatio)
{
    test::DropPaths(Target(0), {folder.WriteSeries("dpr", 2, 600)});
    test::DropPaths(Target(2), {folder.WriteSeries("mix", 1, 600)});
    window.tbScanToGraph()->SetPosition(1);
    // The reference below is painted for scan 1, so a clamped position would make the comparison
    // meaningless.
    ASSERT_EQ(window.tbScanToGraph()->Position(), 1);
    QCoreApplication::processEvents();
    ASSERT_TRUE(errors.messages.isEmpty());

    QWidget* view = window.DrawScroll()->viewport();
    // Both images use one format, so that pixel() values can be compared directly.
    const QImage shot = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const int dpr = static_cast<int>(shot.devicePixelRatio());
    // Lets a run insist on its scale; otherwise a setup that fell back to ratio 1 would pass
    // without testing enlargement.
    if (const char* expected = std::getenv("ORVALIS_EXPECT_DPR")) {
        ASSERT_EQ(dpr, std::atoi(expected));
    }

    QImage reference(view->size(), QImage::Format_RGB32);
    reference.fill(view->palette().color(QPalette::Window));
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    {
        QPainter painter(&reference);
        // Below the content the viewport shows only its background, so the painter must leave the
        // filled colour there.
        painter.setClipRect(0, 0, reference.width(), window.DrawScroll()->ContentHeight());
        QString header;
        PaintGraph(store, 1, IntRect{}, painter, QPoint(0, 0), bitmap, header);
    }

    // The label cells of the three strips, in graph-area pixels.
    const int B = LabelBandHeight(bitmap);
    const QFontMetrics metrics(bitmap.Canvas().Font());
    std::vector<QRect> labels;
    for (int r = 0; r < 3; ++r)
        for (std::size_t j = 0; j < Range(r).size(); ++j) {
            const TGraphData& channel = Range(r)[j];
            const QString text = QString::fromStdString(channel.FileName) +
                                 ", span=" + QString::number(channel.Span);
            // Ranges are 264 apart and channels one strip apart, with the text 2 pixels inside its
            // strip. Range 2, channel 0 starts at x = 8 + 528 + 2 = 538 and y = 10.
            labels.emplace_back(8 + 264 * r + 2, 8 + int(j) * (store.MaxSpan + B + 8) + 2,
                                metrics.horizontalAdvance(text), B - 2);
        }
    // Were the list empty, the sharpness loop at the end would check nothing and still pass.
    ASSERT_EQ(labels.size(), 3u);
    const auto inLabel = [&](int x, int y) {
        return std::any_of(labels.begin(), labels.end(),
                           [&](const QRect& label) { return label.contains(x, y); });
    };

    int mismatches = 0;
    for (int y = 0; y < reference.height(); ++y)
        for (int x = 0; x < reference.width(); ++x) {
            // Above ratio 1 the label text has finer detail than the reference can hold. At ratio
            // 1 labels are compared like everything else.
            if (dpr > 1 && inLabel(x, y))
                continue;
            // At dpr 2 the logical pixel (10,3) covers device pixels 20 to 21 by 6 to 7, and all
            // four must equal the one reference pixel.
            for (int dy = 0; dy < dpr; ++dy)
                for (int dx = 0; dx < dpr; ++dx)
                    if (shot.pixel(x * dpr + dx, y * dpr + dy) != reference.pixel(x, y))
                        ++mismatches;
        }
    EXPECT_EQ(mismatches, 0);
    // On failure both pictures are written to the working directory to be compared by eye.
    if (mismatches) {
        shot.save("dpr-window.png");
        reference.save("dpr-reference.png");
    }
    if (dpr > 1) {
        for (const QRect& label : labels)
            EXPECT_TRUE(HasDeviceDetail(shot, label, dpr))
                << "label at " << label.x() << "," << label.y() << " is enlarged, not sharp";
        const QImage header = window.lbHeaderData()->grab().toImage();
        EXPECT_TRUE(HasDeviceDetail(header, QRect(0, 0, 200, 20), dpr)) << "header enlarged";
    }
}

} // namespace
} // namespace orvalis
