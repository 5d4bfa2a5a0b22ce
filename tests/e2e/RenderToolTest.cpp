#include "GraphPainter.h"
#include "RenderRun.h"
#include "ScanBitmaps.h"
#include "SeriesFolder.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvalis::e2e {
namespace {

using test::SeriesFolder;

constexpr int kGraphWidth = 800;
constexpr QRgb kBlack = 0xff000000;
constexpr QRgb kLime = 0xff00ff00;
constexpr QRgb kFuchsia = 0xffff00ff;

QJsonObject Channel(const QString& fileName, int samples, int scans, int baseline, int span)
{
    return {{"fileName", fileName},
            {"samples", samples},
            {"scans", scans},
            {"baseline", baseline},
            {"span", span}};
}

// A channel whose load ended after `read` of its lines.
QJsonObject Read(QJsonObject channel, int read)
{
    channel.insert("samplesRead", read);
    return channel;
}

// A state without errors.
QJsonObject State(int max, int position, int graphHeight, int maxSpan, const QJsonArray& ranges,
                  const QStringList& header)
{
    return {{"scanSelector", QJsonObject{{"max", max}, {"position", position}}},
            {"graphHeight", graphHeight},
            {"maxSpan", maxSpan},
            {"ranges", ranges},
            {"header", QJsonArray::fromStringList(header)},
            {"errors", QJsonArray{}},
            {"errorPlaces", QJsonArray{}}};
}

// The painter's label band B, from the same fonts as the tool's.
int Band()
{
    TScanBitmap bitmap;
    return LabelBandHeight(bitmap);
}

// One entry of the JSON's errorPlaces; line 0: none, and no file either when file is empty.
QJsonObject Place(const QString& message, const QString& file = {}, int line = 0)
{
    return {{"message", message},
            {"file", file.isEmpty() ? QJsonValue() : QJsonValue(file)},
            {"line", line > 0 ? QJsonValue(line) : QJsonValue()}};
}

// A failure's line on standard error: "orvalis-render: FILE:LINE: MESSAGE", without
// LINE or FILE where there is none.
QString ErrLine(const QString& message, const QString& file = {}, int line = 0)
{
    QString place = file;
    if (line > 0)
        place += ":" + QString::number(line);
    return "orvalis-render: " + (place.isEmpty() ? message : place + ": " + message);
}

// The graph area's height: strips advance by MaxSpan + B + 8.
int GraphHeight(int channels, int maxSpan)
{
    return channels * (maxSpan + Band() + 8) + 16;
}

// Scan 0 runs through every value 10..70: baseline 10, span 60.
template <class Case>
std::string CaseName(const testing::TestParamInfo<Case>& row)
{
    return row.param.name;
}

// Names the row in test listings instead of dumping its bytes.
template <class Case>
void PrintCase(const Case& row, std::ostream* os)
{
    *os << row.name;
}

int Span60(int, int i)
{
    return 10 + (i * 7) % 61;
}

TEST(RenderTool, NormalLoadGivesTheDocumentedState)
{
    SeriesFolder folder;
    const QString runA = folder.WriteSeries("run", 2, 300, [](int channel, int i) {
        return channel == 0 ? Span60(0, i) : 100 + i % 20;
    });
    const QString mixed = folder.WriteSeries("mix", 1, 512, [](int, int i) { return 5 + i % 3; });

    const RenderRun run = RunRender({"--range-a", runA, "--range-b", mixed, "--json"});

    const QStringList header = {"Scan 0", "CH0 baseline:10 DataSpan:60",
                                "CH1 baseline:100 DataSpan:19", "CH0 baseline:5 DataSpan:2"};
    const QJsonArray ranges = {
        QJsonArray{Channel("run0.txt", 300, 2, 10, 60), Channel("run1.txt", 300, 2, 100, 19)},
        QJsonArray{Channel("mix0.txt", 512, 2, 5, 2)}, QJsonArray{}};
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.Json(), State(1, 0, GraphHeight(2, 60), 60, ranges, header));

    const RenderRun plain = RunRender({"--range-a", runA, "--range-b", mixed});
    EXPECT_EQ(plain.exitCode, 0);
    EXPECT_EQ(plain.out, header.join(u'\n').toUtf8() + '\n');

    // Progress shows only for loads over 0.4 s: these print nothing more.
    const RenderRun quiet = RunRender({"--progress", "--range-a", runA, "--range-b", mixed});
    EXPECT_EQ(quiet.exitCode, 0);
    EXPECT_EQ(quiet.err, "");
    EXPECT_EQ(quiet.out, plain.out);
}

// A file too long to convert as it is counted is converted in its turn, with progress
// reported as it goes: whatever the load's time, a progress line shown is ended by the
// load, and is not shown at all for a load under 0.4 s.
TEST(RenderTool, ProgressLineIsEndedByItsLoad)
{
    SeriesFolder folder;
    QByteArray lines;
    for (int j = 0; j < (4 << 20) + 300; ++j)
        lines += "1\r\n";
    const QString path = folder.Write("long0.txt", lines);
    const RenderRun run = RunRender({"--progress", "--range-a", path});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.err.isEmpty() || run.err.endsWith('\n')) << run.err.toStdString();
    for (const QString& line : run.ErrLines())
        EXPECT_TRUE(line.startsWith(u'\r')) << line.toStdString();
}

TEST(RenderTool, StartsAsANewWindow)
{
    const RenderRun run = RunRender({"--json"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.Json(),
              State(118, 0, 185, 0, {QJsonArray{}, QJsonArray{}, QJsonArray{}}, {"Scan 0"}));
}

// The viewer's --no-settings is taken, and changes nothing: the tool keeps no settings.
TEST(RenderTool, NoSettingsIsTakenAndChangesNothing)
{
    SeriesFolder folder;
    const QString a = folder.WriteSeries("a", 2, 600);
    const RenderRun with = RunRender({"--no-settings", "--range-a", a, "--json"});
    const RenderRun without = RunRender({"--range-a", a, "--json"});
    EXPECT_EQ(with.exitCode, 0) << with.err.toStdString();
    EXPECT_EQ(with.out, without.out);
    EXPECT_EQ(with.err, without.err);
}

TEST(RenderTool, FileNamesAreDecodedAsThePlatformDoes)
{
    SeriesFolder folder;
    const QString path =
        folder.WriteSeries(QString::fromUtf8("r\u00e9"), 1, 3, [](int, int i) { return i; });
    const QJsonObject state = RunRender({"--mixed", path, "--json"}).Json();
    EXPECT_EQ(state["ranges"][2][0]["fileName"].toString(), QString::fromUtf8("r\u00e90.txt"));
}

struct ScanCase {
    const char* name;
    int samples;      // of the one-channel series "s", 0 for none
    QStringList args; // "@" stands for the series' path
    int max;
    int position;
    const char* channelLine; // the header's strip line, when one is expected
};

// Scan k of the 2,560-sample series has baseline 10k and span 4.
int Stepped(int, int i)
{
    return (i / 256) * 10 + i % 5;
}

void PrintTo(const ScanCase& row, std::ostream* os)
{
    PrintCase(row, os);
}

class ScanSelectorTest : public testing::TestWithParam<ScanCase> {};

TEST_P(ScanSelectorTest, ClampsAndRepaintsAsTheSliderDoes)
{
    const ScanCase& c = GetParam();
    SeriesFolder folder;
    const QString series = c.samples ? folder.WriteSeries("s", 1, c.samples, Stepped) : "";
    QStringList args = c.args;
    args.replaceInStrings("@", series);

    const RenderRun run = RunRender(args << "--json");
    const QJsonObject state = run.Json();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(state["scanSelector"]["max"].toInt(), c.max);
    EXPECT_EQ(state["scanSelector"]["position"].toInt(), c.position);
    EXPECT_EQ(state["header"][0].toString(), "Scan " + QString::number(c.position));
    if (c.channelLine) {
        EXPECT_EQ(state["header"][1].toString(), c.channelLine);
    }
}

const ScanCase kScanCases[] = {
    {"WithinRange", 0, {"--scan", "5"}, 118, 5, nullptr},
    {"BelowMinimum", 0, {"--scan", "-3"}, 118, 0, nullptr},
    {"AboveMaximum", 0, {"--scan", "1000"}, 118, 118, nullptr},
    {"Beyond32Bits", 0, {"--scan", "99999999999"}, 118, 118, nullptr},
    {"RepeatedLastWins", 0, {"--scan", "7", "--scan", "+2"}, 118, 2, nullptr},
    {"ToMaximumOfLoad",
     2560,
     {"--range-a", "@", "--scan", "50"},
     9,
     9,
     "CH0 baseline:90 DataSpan:4"},
    {"LoadLowersPosition",
     2560,
     {"--scan", "40", "--range-a", "@"},
     9,
     9,
     "CH0 baseline:90 DataSpan:4"},
    {"ShortFileKeepsMaximum", 100, {"--range-a", "@", "--scan", "3"}, 118, 3, nullptr},
    {"ScanOfLoadedData",
     2560,
     {"--range-a", "@", "--scan", "4"},
     9,
     4,
     "CH0 baseline:40 DataSpan:4"},
};

INSTANTIATE_TEST_SUITE_P(RenderTool, ScanSelectorTest, testing::ValuesIn(kScanCases),
                         CaseName<ScanCase>);

struct FailureCase {
    const char* name;
    std::optional<QByteArray> content; // of channel 1; none: a FIFO, which cannot be read as a file
    const char* message;               // "%1": the channel file's full name
    std::optional<QJsonObject> entry;  // channel 1 as the failure leaves it
    int line;                          // of the error in channel 1: 0 none, -1 not in the file
};

void PrintTo(const FailureCase& row, std::ostream* os)
{
    PrintCase(row, os);
}

class LoaderFailureTest : public testing::TestWithParam<FailureCase> {};

// A complete drop, then a drop onto the same range whose channel 1 fails: channel 0 of the
// new series is in, channel 1 is as far as the load got, the selector keeps what the
// complete drop gave it, and MaxSpan and the height follow what the range now holds.
TEST_P(LoaderFailureTest, LeavesStateReportsMessageAndFails)
{
    const FailureCase& c = GetParam();
    SeriesFolder folder;
    const QString good = folder.WriteSeries("good", 3, 300, Span60);
    const QString bad = folder.Write("bad0.txt", "20\n40\n");
    const QString channel1 = folder.Path("bad1.txt");
    if (c.content)
        folder.Write("bad1.txt", *c.content);
    else
        ASSERT_EQ(mkfifo(QFile::encodeName(channel1).constData(), 0600), 0);

    const RenderRun run = RunRender({"--range-a", good, "--range-a", bad, "--json"});

    const QString message = QString::fromUtf8(c.message).arg(channel1);
    QJsonArray rangeA = {Channel("bad0.txt", 2, 1, 20, 20)};
    if (c.entry)
        rangeA.append(*c.entry);
    const QString file = c.line >= 0 ? channel1 : QString();
    const QJsonObject state = run.Json();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.ErrLines(), QStringList{ErrLine(message, file, c.line)});
    EXPECT_EQ(state["errors"].toArray(), QJsonArray{message});
    EXPECT_EQ(state["errorPlaces"].toArray(), QJsonArray{Place(message, file, c.line)});
    EXPECT_EQ(state["ranges"].toArray(), (QJsonArray{rangeA, QJsonArray{}, QJsonArray{}}));
    EXPECT_EQ(state["maxSpan"].toInt(), 20);
    EXPECT_EQ(state["graphHeight"].toInt(), GraphHeight(int(rangeA.size()), 20));
    EXPECT_EQ(state["scanSelector"].toObject(), (QJsonObject{{"max", 0}, {"position", 0}}));
    EXPECT_EQ(state["header"][0].toString(), "Scan 0");
    EXPECT_EQ(state["header"][1].toString(), "CH0 baseline:20 DataSpan:20");
}

const FailureCase kFailureCases[] = {
    {"BadLine", "5\n6\nabc\n7\n", "'abc' is not a valid integer value",
     Read(Channel("bad1.txt", 4, 1, 0, 0), 2), 3},
    {"TrailingSpace", "5\n6 \n", "'6 ' is not a valid integer value",
     Read(Channel("bad1.txt", 2, 1, 0, 0), 1), 2},
    {"ValueAboveRange", "5\n65536\n", "Range check error", Read(Channel("bad1.txt", 2, 1, 0, 0), 1),
     2},
    {"NegativeValue", "-1\n", "Range check error", Read(Channel("bad1.txt", 1, 1, 0, 0), 0), 1},
    {"EmptyFile", "", "Range check error", Channel("bad1.txt", 0, 0, 0, 0), 0},
    {"Unreadable", std::nullopt, "Cannot open file %1", std::nullopt, -1},
};

INSTANTIATE_TEST_SUITE_P(RenderTool, LoaderFailureTest, testing::ValuesIn(kFailureCases),
                         CaseName<FailureCase>);

struct NoChannelZeroCase {
    const char* name;
    const char* dropped; // in the folder: good0..2, late1.txt, dir5.txt, a folder named dir0.txt
    const char* target;
    const char* looked; // the channel 0 the note names
};

void PrintTo(const NoChannelZeroCase& row, std::ostream* os)
{
    PrintCase(row, os);
}

class NoChannelZeroTest : public testing::TestWithParam<NoChannelZeroCase> {};

TEST_P(NoChannelZeroTest, KeepsTheRangeAndIsNoFailure)
{
    const NoChannelZeroCase& c = GetParam();
    SeriesFolder folder;
    const QString good = folder.WriteSeries("good", 3, 300, Span60);
    folder.Write("late1.txt", "1\n2\n");
    ASSERT_TRUE(QDir().mkpath(folder.Path("dir0.txt")));
    folder.Write("dir5.txt", "1\n");

    const RenderRun run =
        RunRender({"--range-a", good, c.target, folder.Path(c.dropped), "--json"});

    const QJsonObject state = run.Json();
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err,
              QString("orvalis-render: No %1: a series starts at channel 0\n").arg(c.looked));
    EXPECT_EQ(state["ranges"][0].toArray().size(), 3);
    EXPECT_EQ(state["ranges"][1].toArray().size(), 0);
    EXPECT_EQ(state["graphHeight"].toInt(), GraphHeight(3, 60));
}

const NoChannelZeroCase kNoChannelZeroCases[] = {
    {"SeriesStartsAtOne", "late1.txt", "--range-b", "late0.txt"},
    {"ChannelZeroIsAFolder", "dir5.txt", "--range-a", "dir0.txt"},
};

INSTANTIATE_TEST_SUITE_P(RenderTool, NoChannelZeroTest, testing::ValuesIn(kNoChannelZeroCases),
                         CaseName<NoChannelZeroCase>);

TEST(RenderTool, ActionsAfterAFailureGoOnAndErrorsKeepTheirOrder)
{
    SeriesFolder folder;
    const QString badLine = folder.Write("x0.txt", "1\nq\n");
    const QString good = folder.WriteSeries("good", 3, 300, Span60);
    const QString empty = folder.Write("e0.txt", "");

    const RenderRun run =
        RunRender({"--range-a", badLine, "--range-b", good, "--mixed", empty, "--json"});

    const QStringList errors = {"'q' is not a valid integer value", "Range check error"};
    const QJsonObject state = run.Json();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.ErrLines(),
              (QStringList{ErrLine(errors[0], badLine, 2), ErrLine(errors[1], empty)}));
    EXPECT_EQ(state["errors"].toArray(), QJsonArray::fromStringList(errors));
    EXPECT_EQ(state["errorPlaces"].toArray(),
              (QJsonArray{Place(errors[0], badLine, 2), Place(errors[1], empty)}));
    EXPECT_EQ(state["ranges"][1].toArray().size(), 3);
    EXPECT_EQ(state["maxSpan"].toInt(), 60);
}

struct UsageCase {
    const char* name;
    QStringList args;
};

void PrintTo(const UsageCase& row, std::ostream* os)
{
    PrintCase(row, os);
}

class UsageErrorTest : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageErrorTest, ExitsWithTwoAndTheUsageBeforeAnyAction)
{
    const RenderRun run = RunRender(GetParam().args);
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.contains("Usage: orvalis-render")) << run.err.toStdString();
}

const UsageCase kUsageCases[] = {
    {"UnknownOption", {"--bogus"}},
    {"StrayArgument", {"run0.txt"}},
    {"MissingPath", {"--json", "--range-a"}},
    {"EmptyPath", {"--mixed", ""}},
    {"MissingPng", {"--png"}},
    {"ScanNotANumber", {"--scan", "x"}},
    {"ScanTrailingText", {"--scan", "12x"}},
    {"ScanHexadecimal", {"--scan", "0x10"}},
    {"ErrorAfterValidActions", {"--scan", "3", "--json", "--oops"}},
};

INSTANTIATE_TEST_SUITE_P(RenderTool, UsageErrorTest, testing::ValuesIn(kUsageCases),
                         CaseName<UsageCase>);

struct TypedPathCase {
    const char* name;
    const char* typed; // in a folder holding good0..2 and a folder dir0.txt; "" the folder
    const char* named; // the path the message names
};

void PrintTo(const TypedPathCase& row, std::ostream* os)
{
    PrintCase(row, os);
}

class TypedPathTest : public testing::TestWithParam<TypedPathCase> {};

// A drop carries only files that exist; a typed path may name nothing or a folder. Its
// action fails and names it in full; the actions after it still run.
TEST_P(TypedPathTest, NotAnExistingFileFailsItsActionOnly)
{
    const TypedPathCase& c = GetParam();
    SeriesFolder folder;
    const QString good = folder.WriteSeries("good", 3, 600, Span60);
    ASSERT_TRUE(QDir().mkpath(folder.Path("dir0.txt")));
    const QString typed = c.typed[0] == '/' ? c.typed : folder.Path(c.typed);
    const QString named = c.named[0] == '/' ? c.named : folder.Path(c.named);

    const RenderRun run =
        RunRender({"--range-a", typed, "--range-b", good, "--scan", "1", "--json"});

    const QString message = "Cannot open file " + QDir::cleanPath(named);
    const QJsonObject state = run.Json();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.ErrLines(), QStringList{ErrLine(message)});
    EXPECT_EQ(state["errors"].toArray(), QJsonArray{message});
    EXPECT_EQ(state["errorPlaces"].toArray(), QJsonArray{Place(message)});
    EXPECT_EQ(state["ranges"][0].toArray().size(), 0);
    EXPECT_EQ(state["ranges"][1].toArray().size(), 3);
    EXPECT_EQ(state["scanSelector"]["position"].toInt(), 1);
}

const TypedPathCase kTypedPathCases[] = {
    {"NoSuchFile", "/nonexist.txt", "/nonexist.txt"},
    {"NoSuchFileOfASeries", "good7.txt", "good7.txt"},
    {"Folder", "dir0.txt", "dir0.txt"},
};

INSTANTIATE_TEST_SUITE_P(RenderTool, TypedPathTest, testing::ValuesIn(kTypedPathCases),
                         CaseName<TypedPathCase>);

// A relative path is named as a drop would name it: in full.
TEST(RenderTool, TypedRelativePathIsNamedInFull)
{
    const RenderRun run = RunRender({"--mixed", "no-such-file0.txt", "--json"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.Json()["errors"].toArray(),
              QJsonArray{"Cannot open file " + QDir::currentPath() + "/no-such-file0.txt"});
}

TEST(RenderTool, VersionPrintsTheViewersLine)
{
    const RenderRun run = RunRender({"--version", "--bogus"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.out, QByteArray("orvalis " ORVALIS_VERSION "\n"));
    EXPECT_EQ(run.err, "");
}

TEST(RenderTool, HelpPrintsUsageAndSucceeds)
{
    const RenderRun run = RunRender({"--range-a", "/nonexistent/x0.txt", "--help"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(run.out.startsWith("Usage: orvalis-render"));
    EXPECT_EQ(run.err, "");
}

// The first strip's height is Span + B + 1, B the label band: its column beyond the
// channel's samples (and the label) is black from the top row to the last.
int LabelBand(const QImage& image, int x, int top, int span)
{
    int y = top;
    while (y < image.height() && image.pixel(x, y) == kBlack)
        ++y;
    return y - top - span - 1;
}

TEST(RenderTool, PngShowsStripsPointsAndGapsOnTheWindowBackground)
{
    SeriesFolder folder;
    // 200 samples: scan 0 has baseline 10 and span 49; columns 200..255 hold no point.
    const auto sawtooth = [](int channel, int i) { return 10 + (i + channel) % 50; };
    const QString a = folder.WriteSeries("a", 2, 200, sawtooth);
    const QString b = folder.WriteSeries("b", 1, 200, sawtooth);
    const QString png = folder.Path("graph.png");

    const RenderRun run = RunRender({"--range-a", a, "--range-b", b, "--png", png, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const int height = run.Json()["graphHeight"].toInt();
    EXPECT_EQ(height, GraphHeight(2, 49));

    QImage image(png);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(kGraphWidth, height));
    const QRgb background = BackgroundColour();
    const int band = LabelBand(image, 8 + 250, 8, 49);
    ASSERT_GT(band, 2);
    EXPECT_EQ(band, Band());

    // Sample i lies on row (DataSpan - 1) - (v - Baseline) + B of its strip.
    const int pointRow = 8 + 48 + band; // i = 150: v = 10
    const int nextTop = 8 + 49 + band + 8;
    const struct {
        const char* what;
        int x, y;
        QRgb colour;
    } pixels[] = {
        {"lime point, range A", 8 + 150, pointRow, kLime},
        {"fuchsia point, range A", 8 + 151, pointRow - 1, kFuchsia},
        {"lime point, range B", 272 + 150, pointRow, kLime},
        {"fuchsia point of channel 1", 8 + 40, nextTop + 7 + band, kFuchsia}, // v = 51
        {"strip background", 8 + 150, pointRow - 10, kBlack},
        {"strip's last row", 8 + 250, 8 + 49 + band, kBlack},
        {"next strip's top row", 8 + 250, nextTop, kBlack},
        {"gap below a strip", 8 + 150, 8 + 49 + band + 1, background},
        {"gap above the next strip", 8 + 150, nextTop - 1, background},
        {"gap between columns", 268, pointRow, background},
        {"left margin", 3, pointRow, background},
        {"top margin", 8 + 150, 3, background},
        {"empty third column", 600, pointRow, background},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.what << " at " << p.x << "," << p.y;
}

// Every strip of a long range is in the picture, the last one whole with its gap below.
TEST(RenderTool, PngHoldsTheLastStripOfFortyChannels)
{
    SeriesFolder folder;
    const QString a = folder.WriteSeries("a", 40, 300, [](int, int i) { return 100 + i % 101; });
    const QString png = folder.Path("graph.png");

    const RenderRun run = RunRender({"--range-a", a, "--png", png, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QImage image(png);
    ASSERT_EQ(image.height(), GraphHeight(40, 100));

    // Column 8 + 255 of each strip is black but for one point: count the strips there.
    const int x = 8 + 255;
    int strips = 0;
    int lastBottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const bool inStrip = image.pixel(x, y) != BackgroundColour();
        if (inStrip && (y == 0 || image.pixel(x, y - 1) == BackgroundColour()))
            ++strips;
        if (inStrip)
            lastBottom = y;
    }
    EXPECT_EQ(strips, 40);
    EXPECT_EQ(lastBottom, 8 + 39 * (100 + Band() + 8) + 100 + Band());
    EXPECT_EQ(image.height() - 1 - lastBottom, 8 + 7);
}

TEST(RenderTool, PngThatCannotBeWrittenIsAnError)
{
    const QString png = "/nonexistent-folder/graph.png";
    const RenderRun run = RunRender({"--png", png, "--json"});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.ErrLines().size(), 1);
    EXPECT_TRUE(run.ErrLines()[0].startsWith("orvalis-render: Cannot write " + png))
        << run.err.toStdString();
    EXPECT_EQ(run.Json()["header"].toArray(), QJsonArray{"Scan 0"});
}

std::uint32_t BigEndian(const QByteArray& bytes, int at)
{
    return std::uint32_t(std::uint8_t(bytes[at])) << 24 |
           std::uint32_t(std::uint8_t(bytes[at + 1])) << 16 |
           std::uint32_t(std::uint8_t(bytes[at + 2])) << 8 |
           std::uint32_t(std::uint8_t(bytes[at + 3]));
}

// Beyond libpng's default limit of 1,000,000 rows, and 3.4 GB as one image: written band by
// band, within a memory limit that the one image would break. Only the file's ends are read:
// decoding a million rows would cost more than writing them.
TEST(RenderTool, PngTallerThanAMillionRowsIsWrittenInBoundedMemory)
{
    SeriesFolder folder;
    const QString tall = folder.WriteSeries("t", 16, 2, [](int, int i) { return i * 65535; });
    const QString png = folder.Path("tall.png");
#ifdef ORVALIS_SANITIZED
    const std::uint64_t limit = 0; // a memory limit and the sanitizers' shadow memory do not mix
#else
    const std::uint64_t limit = 1536ull << 20;
#endif

    const RenderRun run = RunRender({"--range-a", tall, "--png", png, "--json"}, limit);

    const int height = GraphHeight(16, 65535);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.Json()["graphHeight"].toInt(), height);
    EXPECT_EQ(run.Json()["header"].toArray().size(), 1 + 16);
    QFile file(png);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray head = file.read(24);
    ASSERT_EQ(head.size(), 24);
    EXPECT_EQ(head.left(8), QByteArray("\x89PNG\r\n\x1a\n", 8));
    EXPECT_EQ(head.mid(12, 4), "IHDR");
    EXPECT_EQ(BigEndian(head, 16), std::uint32_t(kGraphWidth));
    EXPECT_EQ(BigEndian(head, 20), std::uint32_t(height));
    ASSERT_TRUE(file.seek(file.size() - 12));
    EXPECT_EQ(file.read(12), QByteArray("\0\0\0\0IEND\xae\x42\x60\x82", 12));
}

} // namespace
} // namespace orvalis::e2e

namespace orvalis::e2e {
namespace {

TEST(RenderTool, StripHeightFitsEveryStripAndItsPoints)
{
    SeriesFolder folder;
    // Full range in every scan: sample 0 is 0, sample 1 is 65535, the rest 32768.
    const auto full = [](int, int i) { return i % 256 == 0 ? 0 : i % 256 == 1 ? 65535 : 32768; };
    const QString a = folder.WriteSeries("a", 3, 512, full);
    const QString png = folder.Path("fitted.png");
    const RenderRun run =
        RunRender({"--strip-height", "64", "--range-a", a, "--scan", "1", "--png", png, "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const int B = Band();
    const int pitch = 64 + B + 8;
    EXPECT_EQ(run.Json()["graphHeight"].toInt(), 3 * pitch + 16);
    EXPECT_EQ(run.Json()["maxSpan"].toInt(), 65535);
    EXPECT_FALSE(run.Json().contains("overview")) << "only with --overview";
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(kGraphWidth, 3 * pitch + 16));
    const struct {
        const char* what;
        int x, y;
        QRgb colour;
    } pixels[] = {
        {"smallest sample on the strip's last plot row", 8 + 0, 8 + 2 * pitch + B - 1 + 64, kLime},
        {"strip's last row", 8 + 200, 8 + 2 * pitch + 64 + B, kBlack},
        {"gap below", 8 + 200, 8 + 2 * pitch + 64 + B + 1, BackgroundColour()},
    };
    for (const auto& p : pixels)
        EXPECT_EQ(image.pixel(p.x, p.y), p.colour) << p.what;
    // 32767 units below the top of 65535 at 64 rows: row 31.9995, so nearly all on row 32.
    EXPECT_NE(image.pixel(8 + 200, 8 + B - 1 + 32), kBlack);
}

TEST(RenderTool, OverviewPictureAndItsJson)
{
    SeriesFolder folder;
    // Channel 0 varies only in scans 4 and 5 of 8; channel 1 has 2 scans and is constant.
    const QString a = folder.WriteSeries("a", 1, 8 * 256, [](int, int i) {
        return i / 256 == 4 || i / 256 == 5 ? 100 + i % 50 : 100;
    });
    const QString m = folder.WriteSeries("m", 1, 2 * 256, [](int, int) { return 7; });
    const QString png = folder.Path("overview.png");
    // The last drop sets the selector's maximum: range A's 8 scans.
    const RenderRun run = RunRender({"--mixed", m, "--range-a", a, "--scan", "6", "--overview", png,
                                     "--overview-width", "16", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject overview = run.Json()["overview"].toObject();
    EXPECT_EQ(overview["width"].toInt(), 16);
    EXPECT_EQ(overview["left"].toInt(), 0) << "too narrow for names";
    EXPECT_DOUBLE_EQ(overview["scansPerColumn"].toDouble(), 0.5);
    EXPECT_EQ(overview["firstScan"].toInt(), 0);
    EXPECT_EQ(overview["endScan"].toInt(), 8);
    for (const char* key : {"firstSample", "endSample", "samplesPerColumn"})
        EXPECT_FALSE(overview.contains(key)) << key << ": only for a picture of samples";
    const QJsonArray bands = overview["bands"].toArray();
    ASSERT_EQ(bands.size(), 2);
    const auto pair = [](int lo, int hi) { return QJsonValue(QJsonArray{lo, hi}); };
    QJsonArray a0;
    QJsonArray m0;
    for (int x = 0; x < 16; ++x) {
        a0.append(x / 2 == 4 || x / 2 == 5 ? pair(100, 149) : pair(100, 100));
        m0.append(x < 4 ? pair(7, 7) : QJsonValue(QJsonValue::Null));
    }
    EXPECT_EQ(
        bands[0].toObject(),
        (QJsonObject{
            {"fileName", "a0.txt"}, {"range", 0}, {"top", 2}, {"height", 16}, {"envelope", a0}}));
    EXPECT_EQ(
        bands[1].toObject(),
        (QJsonObject{
            {"fileName", "m0.txt"}, {"range", 2}, {"top", 20}, {"height", 16}, {"envelope", m0}}));

    const QImage image(png);
    const int axis = 16;
    ASSERT_EQ(image.size(), QSize(16, 38 + axis));
    EXPECT_EQ(overview["height"].toInt(), 38 + axis);
    const QRgb green = qRgb(0, 255, 0);
    EXPECT_EQ(image.pixel(8, 2), green) << "scan 4: its largest sample on the top row";
    EXPECT_EQ(image.pixel(8, 17), green) << "and its smallest on the bottom row";
    EXPECT_EQ(image.pixel(7, 17), green) << "scan 3: the channel's smallest, bottom row";
    EXPECT_EQ(image.pixel(7, 16), qRgb(0, 0, 0)) << "and nothing above it";
    EXPECT_EQ(image.pixel(12, 10), qRgb(255, 0, 0)) << "scan 6 marked";
    EXPECT_EQ(image.pixel(12, 0), qRgb(255, 0, 0)) << "across the bands";
    EXPECT_EQ(image.pixel(1, 20 + 7), green) << "a constant channel: its middle row";
    EXPECT_EQ(image.pixel(1, 20 + 6), qRgb(0, 0, 0));
    EXPECT_EQ(image.pixel(5, 28), qRgb(0x60, 0x60, 0x60)) << "past the channel's last scan";
}

// As in the window: with one rate for every range the overview's axis gives times, with
// none or two rates it counts scans; the bands are the same either way.
TEST(RenderTool, OverviewAxisInTimeWithOneRate)
{
    SeriesFolder folder;
    const QString a = folder.WriteSeries("a", 1, 8 * 256, [](int, int i) { return i % 300; });
    const QString b = folder.WriteSeries("b", 1, 4 * 256, [](int, int i) { return i % 70; });
    const auto render = [&](const QStringList& rates) {
        const QString png = folder.Path("o.png");
        QFile::remove(png);
        const RenderRun run =
            RunRender(QStringList{"--range-a", a, "--range-b", b, "--overview", png} + rates);
        EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
        return QImage(png);
    };
    const QImage scans = render({});
    const QImage time = render({"--rate", "a:1000", "--rate", "b:1000"});
    const QImage twoRates = render({"--rate", "a:1000", "--rate", "b:2000"});
    ASSERT_FALSE(scans.isNull());
    ASSERT_EQ(time.size(), scans.size());
    const int axisTop = scans.height() - 16;
    EXPECT_EQ(time.copy(0, 0, time.width(), axisTop), scans.copy(0, 0, scans.width(), axisTop));
    EXPECT_NE(time.copy(0, axisTop, time.width(), 16), scans.copy(0, axisTop, scans.width(), 16))
        << "the axis in time";
    EXPECT_EQ(twoRates, scans) << "two rates: no one time axis";
}

// Small series with known envelopes, read back from the JSON and from the pixels, at
// a given height and span.
TEST(RenderTool, OverviewEnvelopesOfKnownSeries)
{
    SeriesFolder folder;
    // 4 channels of 20 scans (channel 3: 10): a ramp over scans, a constant, one spike
    // of 9000 in scan 13 over 1000, and a shorter channel.
    const QString r = folder.WriteSeries("r", 3, 20 * 256, [](int c, int i) {
        return c == 0 ? i / 256 * 100 + i % 256 : c == 1 ? 500 : i == 13 * 256 + 7 ? 9000 : 1000;
    });
    QFile shorter(folder.Path("r3.txt"));
    ASSERT_TRUE(shorter.open(QIODevice::WriteOnly));
    for (int i = 0; i < 10 * 256; ++i)
        shorter.write(QByteArray::number(40000 + i % 2) + "\r\n");
    shorter.close();
    const QString png = folder.Path("scans.png");
    const RenderRun run =
        RunRender({"--range-a", r, "--overview", png, "--overview-width", "10", "--overview-height",
                   "200", "--overview-scans", "8-17", "--json"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    const QJsonObject overview = run.Json()["overview"].toObject();
    EXPECT_EQ(overview["firstScan"].toInt(), 8);
    EXPECT_EQ(overview["endScan"].toInt(), 18);
    EXPECT_DOUBLE_EQ(overview["scansPerColumn"].toDouble(), 1.0);
    const QJsonArray bands = overview["bands"].toArray();
    ASSERT_EQ(bands.size(), 4);
    const QImage image(png);
    ASSERT_EQ(image.size(), QSize(10, 200));
    struct Case {
        const char* name;
        int band, column;
        QJsonValue envelope;
    };
    const Case cases[] = {
        {"ramp: scan 8", 0, 0, QJsonArray{800, 1055}},
        {"ramp: scan 17", 0, 9, QJsonArray{1700, 1955}},
        {"constant", 1, 4, QJsonArray{500, 500}},
        {"spike: scan 13", 2, 5, QJsonArray{1000, 9000}},
        {"beside the spike", 2, 6, QJsonArray{1000, 1000}},
        {"shorter: its last scan", 3, 1, QJsonArray{40000, 40001}},
        {"shorter: past its end", 3, 2, QJsonValue(QJsonValue::Null)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QJsonObject band = bands[c.band].toObject();
        EXPECT_EQ(band["envelope"].toArray()[c.column], c.envelope);
        // The pixels: filled exactly from the row of the largest to that of the smallest.
        const int top = band["top"].toInt();
        const int height = band["height"].toInt();
        EXPECT_EQ(height, (200 - 16 - 2) / 4 - 2) << "the bands share the height";
        const int baseline = run.Json()["ranges"][0][c.band]["baseline"].toInt();
        const int span = run.Json()["ranges"][0][c.band]["span"].toInt();
        const auto rowOf = [&](int v) {
            return span == 0
                       ? top + (height - 1) / 2
                       : top + int(std::lround(double(baseline + span - v) * (height - 1) / span));
        };
        for (int y = top; y < top + height; ++y) {
            QRgb expected = qRgb(0x60, 0x60, 0x60);
            if (!c.envelope.isNull()) {
                const int from = rowOf(c.envelope[1].toInt());
                const int to = rowOf(c.envelope[0].toInt());
                expected = y >= from && y <= to ? qRgb(0, 255, 0) : qRgb(0, 0, 0);
            }
            EXPECT_EQ(image.pixel(c.column, y), expected) << "row " << y - top;
        }
    }
}

TEST(RenderTool, OverviewOptionsLeaveTheRestAsItWas)
{
    SeriesFolder folder;
    const QString a = folder.WriteSeries("a", 2, 300, [](int, int i) { return i; });
    const RenderRun plain = RunRender({"--range-a", a, "--json"});
    const RenderRun with = RunRender({"--range-a", a, "--json", "--overview", folder.Path("o.png"),
                                      "--overview-scans", "0-0", "--overview-height", "50"});
    ASSERT_EQ(with.exitCode, 0) << with.err.toStdString();
    QJsonObject state = with.Json();
    state.remove("overview");
    EXPECT_EQ(state, plain.Json());
    const RenderRun bad = RunRender({"--overview-scans", "5-2"});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_TRUE(bad.ErrLines().value(0).startsWith(
        "orvalis-render: --overview-scans needs FROM-TO, two scan numbers with FROM <= TO, "
        "not '5-2'"))
        << bad.err.toStdString();
    const RenderRun badSamples = RunRender({"--overview-samples", "7"});
    EXPECT_EQ(badSamples.exitCode, 2);
    EXPECT_TRUE(badSamples.ErrLines().value(0).startsWith(
        "orvalis-render: --overview-samples needs FROM-TO, two sample numbers with FROM <= TO, "
        "not '7'"))
        << badSamples.err.toStdString();
}

// Samples 300 to 307 of a0 (1000 + 7 i mod 50) at 2 columns a sample: each sample's
// column holds it alone, the column after it joins it to the next one; a1 stops at a
// bad line 304, so its samples from there on are past its end, not zeros.
TEST(RenderTool, OverviewOfSamplesAndItsJson)
{
    SeriesFolder folder;
    const auto value = [](int i) { return 1000 + i * 7 % 50; };
    const QString a = folder.WriteSeries("a", 1, 600, [&](int, int i) { return value(i); });
    QFile failing(folder.Path("a1.txt"));
    ASSERT_TRUE(failing.open(QIODevice::WriteOnly));
    for (int i = 0; i < 600; ++i)
        failing.write(i == 304 ? "abc\n" : QByteArray::number(value(i)) + "\n");
    failing.close();
    const QString png = folder.Path("samples.png");
    const RenderRun run = RunRender({"--range-a", a, "--overview", png, "--overview-width", "16",
                                     "--overview-samples", "300-307", "--json"});
    ASSERT_EQ(run.exitCode, 1) << "a1's load fails";
    const QJsonObject overview = run.Json()["overview"].toObject();
    EXPECT_EQ(overview["firstSample"].toInt(), 300);
    EXPECT_EQ(overview["endSample"].toInt(), 308);
    EXPECT_DOUBLE_EQ(overview["samplesPerColumn"].toDouble(), 0.5);
    EXPECT_EQ(overview["firstScan"].toInt(), 1);
    EXPECT_EQ(overview["endScan"].toInt(), 2);
    const QJsonArray bands = overview["bands"].toArray();
    ASSERT_EQ(bands.size(), 2);
    const auto pair = [](int lo, int hi) { return QJsonValue(QJsonArray{lo, hi}); };
    QJsonArray expected;
    for (int k = 0; k < 8; ++k) {
        const int v = value(300 + k);
        const int next = value(301 + k);
        expected.append(pair(v, v));
        expected.append(pair(std::min(v, next), std::max(v, next)));
    }
    EXPECT_EQ(bands[0].toObject()["envelope"].toArray(), expected);
    const QJsonArray failed = bands[1].toObject()["envelope"].toArray();
    EXPECT_EQ(failed[6], pair(value(303), value(303)));
    EXPECT_EQ(failed[7], QJsonValue(QJsonValue::Null)) << "no join to an unread sample";
    EXPECT_EQ(failed[8], QJsonValue(QJsonValue::Null)) << "sample 304 was not read";

    // The join of samples 300 (1000) and 301 (1007) fills the rows between theirs.
    const QImage image(png);
    const QJsonObject band = bands[0].toObject();
    const int top = band["top"].toInt();
    const int height = band["height"].toInt();
    const int baseline = run.Json()["ranges"][0][0]["baseline"].toInt();
    const int span = run.Json()["ranges"][0][0]["span"].toInt();
    ASSERT_EQ(span, 49);
    const auto rowOf = [&](int v) {
        return top + int(std::lround(double(baseline + span - v) * (height - 1) / span));
    };
    for (int y = top; y < top + height; ++y) {
        const bool in = y >= rowOf(1007) && y <= rowOf(1000);
        EXPECT_EQ(image.pixel(1, y), in ? qRgb(0, 255, 0) : qRgb(0, 0, 0)) << "row " << y - top;
    }

    // At 4 columns a sample each sample is a white point as well.
    const RenderRun points = RunRender({"--range-a", a, "--overview", png, "--overview-width", "32",
                                        "--overview-samples", "300-307", "--json"});
    EXPECT_EQ(points.Json()["overview"].toObject()["samplesPerColumn"].toDouble(), 0.25);
    const QImage pointed(png);
    EXPECT_EQ(pointed.pixel(4, rowOf(1007)), qRgb(255, 255, 255)) << "sample 301";
    EXPECT_EQ(pointed.pixel(4, rowOf(1007) - 2), qRgb(0, 0, 0)) << "three rows, no more";
}

TEST(RenderTool, OverviewThatCannotBeWrittenIsAnError)
{
    SeriesFolder folder;
    const QString a = folder.WriteSeries("a", 1, 300, [](int, int i) { return i; });
    const QString path = folder.Path("missing/overview.png");
    const RenderRun run = RunRender({"--range-a", a, "--overview", path});
    EXPECT_EQ(run.exitCode, 1);
    ASSERT_EQ(run.ErrLines().size(), 1);
    EXPECT_TRUE(run.ErrLines()[0].startsWith("orvalis-render: Cannot write " + path + ": "))
        << run.err.toStdString();
}

} // namespace
} // namespace orvalis::e2e

namespace orvalis::e2e {
namespace {

// The tool's selector covers every range as the window's does: a later --scan reaches
// the longest channel, the picture shows that scan, and a channel under 256 lines or a
// shorter range loaded last does not pull it back.
TEST(RenderTool, SliderCoversAllReachesTheLongestChannel)
{
    SeriesFolder folder;
    const QString big = folder.WriteSeries("big", 1, 20 * 256, Stepped);
    const QString small = folder.WriteSeries("small", 1, 3 * 256);
    const QString tiny = folder.WriteSeries("tiny", 1, 100);
    struct Case {
        QStringList args;
        int max;
        int position;
    };
    const Case cases[] = {
        {{"--range-a", big, "--mixed", small, "--scan", "15"}, 2, 2},
        {{"--slider-covers-all", "--range-a", big, "--mixed", small, "--scan", "15"}, 19, 15},
        {{"--range-a", big, "--mixed", small, "--range-b", tiny, "--scan", "15",
          "--slider-covers-all"},
         19,
         15},
        {{"--slider-covers-all", "--range-a", big, "--scan", "15", "--range-a", small}, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const RenderRun run = RunRender(QStringList(c.args) << "--json");
        ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
        const QJsonObject state = run.Json();
        EXPECT_EQ(state["scanSelector"]["max"].toInt(), c.max);
        EXPECT_EQ(state["scanSelector"]["position"].toInt(), c.position);
        EXPECT_EQ(state["header"][0].toString(), "Scan " + QString::number(c.position));
    }
}

} // namespace
} // namespace orvalis::e2e
