/*
 * Checks that saving the graph to a PNG in bands of rows gives the same picture as painting the
 * whole area at once, and that a save which fails leaves the folder's files as they were. The
 * tests take their channels from MixedStore, save into a temporary folder of their own, and then
 * look at the file, its mode and the folder's entries. PaintedWhole is the reference for the
 * pixels. Tests that change a folder's mode or the process's file size limit put it back before
 * they end.
 */
#include "GraphPicture.h"
#include "Errors.h"
#include "GraphPainter.h"
#include "ScanBitmaps.h"
#include "TestChannels.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include <csignal>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalis {
namespace {

using test::Channel;
using test::UpdateMaxSpan;
using test::Wave;

constexpr QRgb kBackground = 0xFF3366CC; // not a colour the painter uses

// Strips of several heights in all three columns, at scan 1: a channel whose samples end
// inside the scan, one without scan 1, one whose samples are all equal.
ChannelStore MixedStore()
{
    // A scan is 256 samples, so scan 1 is samples 256 to 511: a1.txt with 300 samples ends 44
    // samples into it, and b0.txt with 200 never reaches it.
    ChannelStore store;
    store.GraphData[0] = {Channel("a0.txt", Wave(512, 40)), Channel("a1.txt", Wave(300, 13)),
                          Channel("a2.txt", std::vector<std::uint16_t>(400, 7)),
                          Channel("a3.txt", Wave(700, 27, 50))};
    store.GraphData[1] = {Channel("b0.txt", Wave(200, 33))};
    store.GraphData[2] = {Channel("m0.txt", Wave(600, 19, 9)), Channel("m1.txt", Wave(520, 8))};
    // Comes after the last channel is in, since GraphHeight and the painter take the strip height
    // from MaxSpan.
    UpdateMaxSpan(store);
    return store;
}

// As the loader sizes the graph area: the fullest range's strips and the margins.
std::int32_t GraphHeight(const ChannelStore& store)
{
    TScanBitmap probe;
    // The 4 is the number of channels in the first range of MixedStore, the fullest one. A channel
    // added there has to be counted here too.
    return 4 * (store.MaxSpan + LabelBandHeight(probe) + 8) + 16;
}

// Today's picture: the whole area painted at once onto an image of the background colour.
QImage PaintedWhole(const ChannelStore& store, std::int32_t scan, std::int32_t height)
{
    QImage image(kGraphWidth, height, QImage::Format_RGB32);
    image.fill(kBackground);
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    QString header;
    QPainter painter(&image);
    PaintGraph(store, scan, IntRect{}, painter, QPoint(0, 0), bitmap, header);
    return image;
}

// The first pixel where the two differ, or "" when they are the same picture.
std::string FirstDifference(const QImage& expected, const QImage& actual)
{
    // The sizes come first, so that the loops never ask for a pixel outside the smaller picture.
    if (expected.size() != actual.size())
        return "size " + std::to_string(actual.width()) + " x " + std::to_string(actual.height());
    // RGB_MASK drops the alpha byte, so only red, green and blue are compared.
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if ((expected.pixel(x, y) & RGB_MASK) != (actual.pixel(x, y) & RGB_MASK))
                return "pixel (" + std::to_string(x) + "," + std::to_string(y) + ")";
    return "";
}

// A file "graph.png" in folder holding kOldPicture; its path.
constexpr const char* kOldPicture = "old picture";
QString WriteOldPicture(const QTemporaryDir& folder)
{
    const QString path = QDir(folder.path()).filePath("graph.png");
    QFile old(path);
    // EXPECT rather than ASSERT: a failed ASSERT returns without a value, which a function
    // returning a path does not allow.
    EXPECT_TRUE(old.open(QIODevice::WriteOnly));
    old.write(kOldPicture);
    // The file is closed when old goes out of scope, so its content is in place before the caller
    // saves over it.
    return path;
}

QStringList Entries(const QString& folder)
{
    // Hidden entries count as well, so a leftover temporary file whose name begins with a dot is
    // noticed. Sorting by name lets a test compare the list with a fixed one.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden,
                                  QDir::Name);
}

struct BandCase {
    const char* name;
    std::int32_t bandRows;
    // 0 asks for RGB from the start; 3 is a palette too small for the picture.
    int paletteColours;
    PngEncoding::Filter filter;
};

// Bands of 7 and 13 rows cut strips, their labels and the gaps between them at many places.
const BandCase kBandCases[] = {
    {"OneRowAtATime", 1, 256, PngEncoding::Filter::None},
    {"SevenRows", 7, 256, PngEncoding::Filter::None},
    {"ThirteenRowsFilterUp", 13, 256, PngEncoding::Filter::Up},
    {"OneBandForAll", kGraphPictureBandRows, 256, PngEncoding::Filter::None},
    {"RgbAlways", 7, 0, PngEncoding::Filter::None},
    {"RgbAfterThePaletteOverflows", 7, 3, PngEncoding::Filter::Up},
};

// GoogleTest finds this overload by the argument's type and prints the case's name instead of the
// bytes of the struct.
void PrintTo(const BandCase& c, std::ostream* out)
{
    *out << c.name;
}

class GraphPictureBands : public testing::TestWithParam<BandCase> {};

TEST_P(GraphPictureBands, EqualsTheWholeAreaPaintedAtOnce)
{
    const BandCase& c = GetParam();
    const ChannelStore store = MixedStore();
    QTemporaryDir folder;
    const std::string path = QDir(folder.path()).filePath("graph.png").toStdString();
    PngEncoding encoding;
    encoding.paletteColours = c.paletteColours;
    encoding.filter = c.filter;
    // A height that cuts the last strip of the fullest column as well.
    for (const std::int32_t height : {GraphHeight(store), 3 * (store.MaxSpan + 20) + 30}) {
        SCOPED_TRACE("height " + std::to_string(height));
        // Both heights use the same path, so the second save also has to replace the picture of
        // the first.
        SaveGraphPicture(store, 1, height, kBackground, path, c.bandRows, encoding);
        const QImage written(QString::fromStdString(path));
        ASSERT_FALSE(written.isNull());
        EXPECT_EQ(FirstDifference(PaintedWhole(store, 1, height), written), "");
        EXPECT_EQ(Entries(folder.path()), QStringList{"graph.png"});
    }
}

// Serves both case tables, since each row type has a name field. GoogleTest needs these names to
// be unique and without spaces or punctuation, hence the joined words in the tables.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& row)
{
    return row.param.name;
}

INSTANTIATE_TEST_SUITE_P(GraphPicture, GraphPictureBands, testing::ValuesIn(kBandCases),
                         CaseName<BandCase>);

TEST(GraphPicture, ReplacesAnExistingFileKeepingItsPermissions)
{
    QTemporaryDir folder;
    const QString path = WriteOldPicture(folder);
    // 0640 differs from the 0600 usual for temporary files and from the 0644 of a new file under
    // the common umask 022, so it can only have come from the old file.
    ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0640), 0);

    const ChannelStore store = MixedStore();
    SaveGraphPicture(store, 0, GraphHeight(store), kBackground, path.toStdString());

    struct stat written {};
    ASSERT_EQ(stat(QFile::encodeName(path).constData(), &written), 0);
    // st_mode also holds the file type; the mask leaves the permission bits.
    EXPECT_EQ(written.st_mode & 07777, 0640u);
    EXPECT_EQ(QImageReader(path).size(), QSize(kGraphWidth, GraphHeight(store)));
    EXPECT_EQ(Entries(folder.path()), QStringList{"graph.png"});
}

// The link is kept and its target, in another folder, gets the picture (and keeps its mode).
TEST(GraphPicture, WritesThroughASymbolicLinkToItsTarget)
{
    QTemporaryDir folder;
    QTemporaryDir elsewhere;
    const QString target = WriteOldPicture(elsewhere);
    ASSERT_EQ(chmod(QFile::encodeName(target).constData(), 0640), 0);
    const QString link = QDir(folder.path()).filePath("link.png");
    ASSERT_TRUE(QFile::link(target, link));

    const ChannelStore store = MixedStore();
    SaveGraphPicture(store, 0, GraphHeight(store), kBackground, link.toStdString());

    // A save that renamed its new file onto the link would turn the link into a plain file and
    // fail here.
    EXPECT_EQ(QFileInfo(link).symLinkTarget(), target);
    struct stat written {};
    ASSERT_EQ(stat(QFile::encodeName(target).constData(), &written), 0);
    EXPECT_EQ(written.st_mode & 07777, 0640u);
    EXPECT_EQ(QImageReader(target).size(), QSize(kGraphWidth, GraphHeight(store)));
    EXPECT_EQ(Entries(folder.path()), QStringList{"link.png"});
    EXPECT_EQ(Entries(elsewhere.path()), QStringList{"graph.png"});
}

struct WriteFailureCase {
    const char* name;
    const char* relativePath; // inside a fresh folder holding a folder "sub" and a file "note"
    std::int32_t height;
    // The text expected after the path: the system's words for the error, or the encoder's
    // complaint about a size with no rows.
    const char* reason;
};

const WriteFailureCase kWriteFailures[] = {
    {"MissingFolder", "missing/graph.png", 100, "No such file or directory"},
    {"PathIsAFolder", "sub", 100, "Is a directory"},
    {"FolderIsAFile", "note/graph.png", 100, "Not a directory"},
    {"NoRows", "graph.png", 0, "a PNG picture cannot be 800 x 0 pixels"},
    {"NegativeHeight", "graph.png", -5, "a PNG picture cannot be 800 x -5 pixels"},
};

void PrintTo(const WriteFailureCase& c, std::ostream* out)
{
    *out << c.name;
}

class GraphPictureWriteFailure : public testing::TestWithParam<WriteFailureCase> {};

TEST_P(GraphPictureWriteFailure, NamesThePathAndLeavesNoFile)
{
    const WriteFailureCase& c = GetParam();
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir("sub"));
    QFile note(QDir(folder.path()).filePath("note"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    // Opening for writing and closing is enough to create the empty file.
    note.close();
    const std::string path = QDir(folder.path()).filePath(c.relativePath).toStdString();
    try {
        SaveGraphPicture(MixedStore(), 0, c.height, kBackground, path);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + path + ": " + c.reason);
    }
    EXPECT_EQ(Entries(folder.path()), QStringList({"note", "sub"}));
    // For the case whose path is "sub" itself, nothing may have been put inside that folder
    // either.
    EXPECT_EQ(Entries(folder.path() + "/sub"), QStringList{});
}

INSTANTIATE_TEST_SUITE_P(GraphPicture, GraphPictureWriteFailure, testing::ValuesIn(kWriteFailures),
                         CaseName<WriteFailureCase>);

TEST(GraphPicture, ReadOnlyFolderFailsBeforePainting)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind the superuser";
    QTemporaryDir folder;
    // Read and search stay allowed, but no file can be created in the folder.
    ASSERT_EQ(chmod(QFile::encodeName(folder.path()).constData(), 0555), 0);
    const std::string path = QDir(folder.path()).filePath("graph.png").toStdString();
    // A paint would overflow: the folder's error must come first.
    ChannelStore store = MixedStore();
    // Two strips of at least 2^30 rows put the top of the third at 2147483648 or more, past the
    // largest 32-bit integer, 2147483647.
    store.MaxSpan = 1 << 30;
    try {
        SaveGraphPicture(store, 0, 100, kBackground, path);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + path + ": Permission denied");
    }
    // Entries can be deleted only from a writable folder, so the mode is restored before
    // QTemporaryDir cleans up.
    chmod(QFile::encodeName(folder.path()).constData(), 0755);
}

// A write that fails inside the encoder (here at a file size limit, as on a full disk).
TEST(GraphPicture, WriteErrorWhileEncodingLeavesNoFile)
{
    QTemporaryDir folder;
    const std::string path = QDir(folder.path()).filePath("graph.png").toStdString();
    PngEncoding stored;
    stored.paletteColours = 0;
    stored.level = 0; // 800 x 3 bytes a row, uncompressed: 480 kB for 200 rows
    rlimit original{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &original), 0);
    // At 2400 bytes a row the limit is reached in the 42nd row, in the third band of 16. Only the
    // soft limit is lowered, so that it can be raised again without privileges.
    const rlimit small{100'000, original.rlim_max};
    // SIGXFSZ ends the process by default. Once it is ignored, the write that crosses the limit
    // fails with an error instead, so this has to come before the limit is set.
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    try {
        SaveGraphPicture(MixedStore(), 0, 200, kBackground, path, 16, stored);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "Cannot write " + path + ": File too large");
    }
    // The limit and the handler belong to the whole process; later tests would inherit them.
    setrlimit(RLIMIT_FSIZE, &original);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(Entries(folder.path()), QStringList{});
}

TEST(GraphPicture, PainterErrorPassesThroughAndKeepsTheOldFile)
{
    QTemporaryDir folder;
    const QString path = WriteOldPicture(folder);

    ChannelStore store = MixedStore();
    store.MaxSpan = 1 << 30; // the third strip's top overflows
    try {
        SaveGraphPicture(store, 0, 5000, kBackground, path.toStdString(), 64);
        ADD_FAILURE() << "no exception";
    } catch (const EIntOverflow& e) {
        // The painter's own message arrives without the "Cannot write" prefix that file errors
        // get.
        EXPECT_STREQ(e.what(), "Integer overflow");
    }
    QFile old(path);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    // The old bytes are still there, so the picture under way must not have been written over
    // them.
    EXPECT_EQ(old.readAll(), kOldPicture);
    EXPECT_EQ(Entries(folder.path()), QStringList{"graph.png"});
}

} // namespace
} // namespace orvalis
