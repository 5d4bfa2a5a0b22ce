/*
 * Drives a drop target with synthetic drag, leave and drop events and checks what it reports and
 * how it looks. Drops go through the shared helpers, which play the whole drag, and the fixture
 * records each FilesDropped signal; single drag events are sent directly where acceptance or
 * highlighting is the point. The painting tests render the panel into an image and compare pixels
 * with its palette, so they depend on the panel size of 256 x 32 and on its edge being two pixels
 * wide.
 */
#include "AppTestSupport.h"
#include "DropPanels.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QUrl>
#include <QVariant>

#include <gtest/gtest.h>

#include <new>
#include <vector>

namespace orvalis {
namespace {

// Rectangles are given as left, top, right, bottom, with right and bottom just outside the area.
struct CaptionCase {
    const char* name;
    IntRect inner;
    int textHeight;
    IntRect expected;
};

TEST(DropPanelCaptionTest, CentresOneLineBand)
{
    // The top is inner.Top plus half the spare height. First case: 28 - 13 = 15, halved to 7, so 9
    // to 22. Second: 6 - 13 = -7, halved to -3 and not -4, so -1 to 12: a band taller than its
    // space sticks out on both sides. Third: 29 - 13 = 16, halved to 8, so 10 to 23.
    static const CaptionCase cases[] = {
        {"32 px target", {2, 2, 254, 30}, 13, {2, 9, 254, 22}},
        {"10 px target truncates toward zero", {2, 2, 254, 8}, 13, {2, -1, 254, 12}},
        {"odd remainder rounds down", {2, 2, 254, 31}, 13, {2, 10, 254, 23}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TDropPanel::CaptionRect(c.inner, c.textHeight), c.expected) << c.name;
}

// One emission of the signal, with the list copied as it was at that moment.
struct DropRecord {
    TDropPanel* sender;
    QStringList files;
};

class DropPanelTest : public testing::Test {
protected:
    DropPanelTest()
    {
        QObject::connect(&panel, &TDropPanel::FilesDropped,
                         [this](TDropPanel* sender, const QStringList& files) {
                             drops.push_back({sender, files});
                         });
    }

    TDropPanel panel;
    std::vector<DropRecord> drops;
};

// The list holds a folder, a repeated path and no sorted order, so filtering, merging or sorting
// would show.
TEST_F(DropPanelTest, RaisesOnceWithEveryPathInOrder)
{
    const QStringList paths{"/data/b/run3.txt", "/data/a/run0.txt", "/data/a", "/data/a/run0.txt"};
    test::DropPaths(panel, paths);

    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].sender, &panel);
    EXPECT_EQ(drops[0].files, paths);
    // The panel keeps the list after the signal, for callers that ask later.
    EXPECT_EQ(panel.DropFiles(), paths);
}

TEST_F(DropPanelTest, SecondDropReplacesTheList)
{
    test::DropPaths(panel, {"/x/one0.txt", "/x/one1.txt"});
    test::DropPaths(panel, {"/y/two5.txt"});

    ASSERT_EQ(drops.size(), 2u);
    EXPECT_EQ(drops[1].files, QStringList{"/y/two5.txt"});
    EXPECT_EQ(panel.DropFiles(), QStringList{"/y/two5.txt"});
}

// The web address is left out without spoiling the drop: the local file beside it still arrives.
TEST_F(DropPanelTest, NonLocalUrlsAreNotPaths)
{
    QMimeData data;
    data.setUrls({QUrl("https://example.org/run0.txt"), QUrl::fromLocalFile("/d/run1.txt")});
    test::DeliverDrop(panel, data, Qt::CopyAction);

    ASSERT_EQ(drops.size(), 1u);
    EXPECT_EQ(drops[0].files, QStringList{"/d/run1.txt"});
}

// Nothing is connected to the signal here; the panel must still keep the list.
TEST(DropPanelNoHandlerTest, CollectsOnly)
{
    TDropPanel panel;
    test::DropPaths(panel, {"/d/run0.txt"});
    EXPECT_EQ(panel.DropFiles(), QStringList{"/d/run0.txt"});
}

// Mime data whose content cannot be read: collecting fails.
class UnreadableMimeData : public QMimeData {
protected:
    // The URL format is still listed, so the drag looks like one of files; the exception comes
    // when the content is fetched.
    QVariant retrieveData(const QString&, QMetaType) const override { throw std::bad_alloc(); }
};

// The first drop fills the list, so finding it empty afterwards proves that the failed one cleared
// it. The signal is still raised, with no files.
TEST_F(DropPanelTest, FailedCollectingRaisesWithEmptyList)
{
    test::DropPaths(panel, {"/d/run0.txt"});
    UnreadableMimeData data;
    data.setUrls({QUrl::fromLocalFile("/d/run1.txt")});
    test::DeliverDrop(panel, data, Qt::CopyAction);

    ASSERT_EQ(drops.size(), 2u);
    EXPECT_TRUE(drops[1].files.isEmpty());
    EXPECT_TRUE(panel.DropFiles().isEmpty());
}

struct DragCase {
    const char* name;
    bool withUrls;
    Qt::DropActions offered;
    bool accepted;
    Qt::DropAction action;
};

// Copy is taken where it is offered and link where only that is; a move alone is refused, as is
// data without URLs. The action is compared only for accepted drags.
TEST(DropPanelDragTest, AcceptsFilesAsCopyOnly)
{
    static const DragCase cases[] = {
        {"copy or move offered", true, Qt::CopyAction | Qt::MoveAction, true, Qt::CopyAction},
        {"link only", true, Qt::LinkAction, true, Qt::LinkAction},
        {"move only", true, Qt::MoveAction, false, Qt::MoveAction},
        {"text, no urls", false, Qt::CopyAction, false, Qt::CopyAction},
    };
    for (const auto& c : cases) {
        TDropPanel panel;
        QMimeData data;
        if (c.withUrls)
            data.setUrls({QUrl::fromLocalFile("/d/run0.txt")});
        else
            data.setText("run0.txt");
        QDragEnterEvent enter(QPoint(5, 5), c.offered, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared first, so that acceptance can only come from the panel's own handling.
        enter.setAccepted(false);
        QCoreApplication::sendEvent(&panel, &enter);
        EXPECT_EQ(enter.isAccepted(), c.accepted) << c.name;
        if (c.accepted) {
            EXPECT_EQ(enter.dropAction(), c.action) << c.name;
        }
    }
}

// While files are dragged over it the target shows its face in the highlight colour,
// and only then; text it would not take leaves it as it is.
TEST(DropPanelDragTest, HighlightsWhileFilesAreDraggedOverIt)
{
    TDropPanel panel;
    panel.resize(256, 32);
    panel.SetCaption("Range A");
    const QRgb face = panel.palette().color(QPalette::Window).rgb();
    const QRgb highlight = panel.palette().color(QPalette::Highlight).rgb();
    // With equal colours the pixel checks below could not tell the two states apart.
    ASSERT_NE(face, highlight);
    const auto faceShown = [&] {
        QImage image(panel.size(), QImage::Format_RGB32);
        panel.render(&image);
        // This point lies inside the two-pixel edge and far from the short centred caption, so it
        // shows the plain face.
        return image.pixel(6, 6);
    };
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile("/d/run0.txt")});
    QMimeData text;
    text.setText("run0.txt");

    // Sent first, while the panel is still plain, so a highlight could only come from this text
    // drag.
    QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &enterText);
    EXPECT_FALSE(panel.Highlighted());
    EXPECT_EQ(faceShown(), face);

    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&panel, &enter);
    EXPECT_TRUE(panel.Highlighted());
    EXPECT_EQ(faceShown(), highlight);

    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&panel, &leave);
    EXPECT_FALSE(panel.Highlighted());
    EXPECT_EQ(faceShown(), face);

    // Ends the drag with a drop instead of a leave, the other way in which the highlight must go.
    test::DropPaths(panel, {"/d/run0.txt"});
    EXPECT_FALSE(panel.Highlighted()) << "still highlighted after the drop";
    EXPECT_EQ(faceShown(), face);
}

// Rows and columns where the caption put pixels of another colour than the panel's.
struct InkBounds {
    // Starts as empty bounds, so the first pixel found sets all four sides; bottom stays -1 when
    // there is none.
    int top = 1 << 30, bottom = -1, left = 1 << 30, right = -1;
};

InkBounds CaptionInk(TDropPanel& panel)
{
    QImage image(panel.size(), QImage::Format_RGB32);
    panel.render(&image);
    const QRgb face = panel.palette().color(QPalette::Window).rgb();
    InkBounds ink;
    // Skips the two-pixel edge on each side, whose colours differ from the face and would count as
    // ink.
    for (int y = 2; y < image.height() - 2; ++y)
        for (int x = 2; x < image.width() - 2; ++x)
            if (image.pixel(x, y) != face) {
                ink.top = std::min(ink.top, y);
                ink.bottom = std::max(ink.bottom, y);
                ink.left = std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
            }
    return ink;
}

TEST(DropPanelPaintTest, CaptionCentredInItsBandInsideARaisedEdge)
{
    TDropPanel panel;
    panel.resize(256, 32);
    panel.SetCaption("Range A");
    const int h = QFontMetrics(panel.font()).height();
    const IntRect band = TDropPanel::CaptionRect({2, 2, 254, 30}, h);

    const InkBounds ink = CaptionInk(panel);
    // Must stop here: without ink the bounds hold their start values and the checks below mean
    // nothing.
    ASSERT_GE(ink.bottom, 0) << "no caption drawn";
    EXPECT_GE(ink.top, band.Top);
    EXPECT_LT(ink.bottom, band.Bottom);
    // Columns 0 to 255 have their middle at 127.5. Two pixels of tolerance allow for the space
    // that glyphs leave at their sides.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 127.5, 2.0);

    QImage image(panel.size(), QImage::Format_RGB32);
    panel.render(&image);
    const QPalette& pal = panel.palette();
    // Opposite corners are enough to tell the light sides from the dark ones: (0, 0) and (255, 31)
    // for the outer ring, one pixel further in for the inner.
    EXPECT_EQ(image.pixel(0, 0), pal.color(QPalette::Light).rgb()) << "outer light edge";
    EXPECT_EQ(image.pixel(255, 31), pal.color(QPalette::Shadow).rgb()) << "outer dark edge";
    EXPECT_EQ(image.pixel(1, 1), pal.color(QPalette::Midlight).rgb()) << "inner light edge";
    EXPECT_EQ(image.pixel(254, 30), pal.color(QPalette::Dark).rgb()) << "inner dark edge";
}

// The band is one line high, so ink from the second or third line, or a block of three centred as
// a whole, would fall outside it.
TEST(DropPanelPaintTest, CaptionClippedToOneLine)
{
    TDropPanel panel;
    panel.resize(256, 32);
    panel.SetCaption("Range A\nsecond line\nthird line");
    const int h = QFontMetrics(panel.font()).height();
    const IntRect band = TDropPanel::CaptionRect({2, 2, 254, 30}, h);

    const InkBounds ink = CaptionInk(panel);
    EXPECT_GE(ink.top, band.Top);
    EXPECT_LT(ink.bottom, band.Bottom);
}

} // namespace
} // namespace orvalis
