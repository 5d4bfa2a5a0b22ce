/*
 * Checks how raw files of interleaved 16-bit samples are opened: first the dialog that asks for
 * their format, then the way the window uses its answer. The dialog tests type into its fields and
 * read back the messages, the choice and the preview. The window tests replace the file and format
 * dialogs by functions that note what they were asked and return an answer set beforehand, so the
 * menu entry runs through without a user. They follow the format from there into the loaded range,
 * the settings, F5, the command line and follow.
 */
#include "AppTestSupport.h"
#include "CommandLine.h"
#include "DropPanels.h"
#include "MainUnit.h"
#include "RangeFollower.h"
#include "RawSamplesDialog.h"
#include "RecentSeries.h"
#include "ScanTrackBar.h"
#include "Settings.h"
#include "WindowActions.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvalis {
namespace {

// Limit for a wait on the follower, in milliseconds; a wait ends as soon as its condition holds.
constexpr int kPatienceMs = 30'000;

// Frames of 16-bit samples, little- or big-endian, as a card writes them.
QByteArray Frames(const std::vector<std::vector<int>>& frames, bool bigEndian = false)
{
    QByteArray bytes;
    for (const auto& frame : frames)
        for (const int v : frame) {
            // Negative values wrap to their two's complement bits: -1 becomes 0xFFFF and -32768
            // becomes 0x8000. One helper thus serves signed and unsigned formats.
            const auto u = static_cast<std::uint16_t>(v);
            const char lo = char(u & 0xFF), hi = char(u >> 8);
            // The length is given because a byte may be zero, which would end a C string. 258 is
            // 0x0102: bytes 02 01 little-endian, 01 02 big-endian.
            bytes += bigEndian ? QByteArray{&hi, 1} + QByteArray{&lo, 1}
                               : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
    return bytes;
}

// Copies the samples into the element type of the expected lists, so that EXPECT_EQ can compare
// them and print both on a failure.
std::vector<std::uint16_t> SamplesOf(const TGraphData& channel)
{
    return {channel.Samples.begin(), channel.Samples.end()};
}

// The text typed into each field, and whether a message must then stand beside it.
struct FieldCase {
    const char* name;
    const char* channels;
    const char* skip;
    bool channelsRefused;
    bool skipRefused;
};

// Each value is taken or refused with a message beside its own field, and the file
// opens only while none is refused.
TEST(RawSamplesDialogTest, RefusesWhatCannotBeReadBesideItsField)
{
    test::SeriesFolder folder;
    const QString path = folder.Write("cap.bin", Frames({{1, 2}}));
    // The rows sit on both sides of each limit: 4096 channels are taken and 4097 refused, and a
    // skip of 18446744073709551615, the largest 64-bit number, is taken while one more is refused.
    const FieldCase cases[] = {
        {"both taken", "4", "44", false, false},
        {"most channels", "4096", "0", false, false},
        {"no channel", "0", "0", true, false},
        {"too many channels", "4097", "0", true, false},
        {"not a number", "x", "0", true, false},
        {"empty", "", "0", true, false},
        {"negative skip", "2", "-1", false, true},
        {"fractional skip", "2", "1.5", false, true},
        {"skip past 64 bits", "2", "18446744073709551616", false, true},
        {"largest skip", "2", "18446744073709551615", false, false},
        {"both refused", "-2", "x", true, true},
    };
    RawSamplesDialog dialog(path, {});
    auto* channels = dialog.findChild<QLineEdit*>("RawChannels");
    auto* skip = dialog.findChild<QLineEdit*>("RawSkip");
    auto* channelsProblem = dialog.findChild<QLabel*>("RawChannelsProblem");
    auto* skipProblem = dialog.findChild<QLabel*>("RawSkipProblem");
    QPushButton* open = dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
    ASSERT_TRUE(channels && skip && channelsProblem && skipProblem && open);
    // One dialog goes through all the rows, so a message must also go away again: the largest skip
    // is taken right after one that was refused.
    for (const FieldCase& c : cases) {
        channels->setText(c.channels);
        skip->setText(c.skip);
        EXPECT_EQ(channelsProblem->text().isEmpty(), !c.channelsRefused) << c.name;
        EXPECT_EQ(skipProblem->text().isEmpty(), !c.skipRefused) << c.name;
        const bool refused = c.channelsRefused || c.skipRefused;
        // No choice and a disabled button go together, whichever of the two fields is at fault.
        EXPECT_EQ(dialog.Choice().has_value(), !refused) << c.name;
        EXPECT_EQ(open->isEnabled(), !refused) << c.name;
    }
    channels->setText("0");
    EXPECT_EQ(channelsProblem->text(), "a whole number from 1 to 4096");
    skip->setText("-1");
    EXPECT_EQ(skipProblem->text(), "a whole number of bytes, 0 or more");
}

// The dialog starts on the preset, and gives back what its fields say.
TEST(RawSamplesDialogTest, GivesThePresetBackAndEveryChoice)
{
    test::SeriesFolder folder;
    const QString path = folder.Write("cap.bin", Frames({{1, 2}}));
    // The format reads channels, big-endian, signed, bytes to skip; the 2 after it is the range.
    // This preset is thus three big-endian unsigned channels behind 12 bytes.
    const ActionDialogs::RawChoice preset{RawFormat{3, true, false, 12}, 2};
    RawSamplesDialog dialog(path, preset);
    ASSERT_TRUE(dialog.Choice());
    EXPECT_EQ(dialog.Choice()->format, preset.format);
    EXPECT_EQ(dialog.Choice()->range, 2);
    // Index 0 is little-endian here and signed in the next box. Each of the five fields is set to
    // something other than the preset, so a field that was ignored would show.
    dialog.findChild<QComboBox*>("RawByteOrder")->setCurrentIndex(0);
    dialog.findChild<QComboBox*>("RawSignedness")->setCurrentIndex(0);
    // Blanks around the number do not matter: " 7 " is taken as 7.
    dialog.findChild<QLineEdit*>("RawChannels")->setText(" 7 ");
    dialog.findChild<QLineEdit*>("RawSkip")->setText("0");
    dialog.findChild<QComboBox*>("RawRange")->setCurrentIndex(1);
    ASSERT_TRUE(dialog.Choice());
    EXPECT_EQ(dialog.Choice()->format, (RawFormat{7, false, true, 0}));
    EXPECT_EQ(dialog.Choice()->range, 1);
}

// The preview shows the values each channel would load, and follows every field.
TEST(RawSamplesDialogTest, PreviewShowsTheFirstSamplesAsTheyWouldLoad)
{
    test::SeriesFolder folder;
    // Two frames of two channels after a 2-byte header; a tail that is no whole frame.
    const QString path = folder.Write("cap.bin", "HD" + Frames({{-32768, 1}, {-1, 258}}) + "z");
    RawSamplesDialog dialog(path, {RawFormat{2, false, true, 2}, 0});
    // Signed values are shifted up by 32768 to fit the unsigned samples: -32768 shows as 0, -1 as
    // 32767, 1 as 32769 and 258 as 33026. The lone "z" at the end adds nothing.
    EXPECT_EQ(dialog.PreviewText(), "cap.bin:0      0 32767\n"
                                    "cap.bin:1  32769 33026");
    dialog.findChild<QComboBox*>("RawSignedness")->setCurrentIndex(1);
    // Read as unsigned the same bits need no shift: 0x8000 is 32768 and 0xFFFF is 65535.
    EXPECT_EQ(dialog.PreviewText(), "cap.bin:0  32768 65535\n"
                                    "cap.bin:1      1   258");
    dialog.findChild<QComboBox*>("RawByteOrder")->setCurrentIndex(1);
    // With the bytes swapped, 0x8000 becomes 0x0080, or 128, 1 becomes 256 and 258 becomes 0x0201,
    // or 513. 0xFFFF reads the same both ways.
    EXPECT_EQ(dialog.PreviewText(), "cap.bin:0    128 65535\n"
                                    "cap.bin:1    256   513");
    // The file has 11 bytes: 2 of header, 8 of frames and the tail. A skip of 100 is a valid
    // number, so the preview and not the field says that nothing is left.
    dialog.findChild<QLineEdit*>("RawSkip")->setText("100");
    EXPECT_EQ(dialog.PreviewText(), "No whole frame after the bytes skipped");
    // A field that is refused leaves no format to read with, so the preview is empty.
    dialog.findChild<QLineEdit*>("RawSkip")->setText("x");
    EXPECT_EQ(dialog.PreviewText(), "");
    // At most the first frames, for every channel.
    std::vector<std::vector<int>> frames(100, std::vector<int>(3, 5));
    const QString longer = folder.Write("long.bin", Frames(frames));
    RawSamplesDialog three(longer, {RawFormat{3, false, false, 0}, 0});
    const QStringList lines = three.PreviewText().split('\n');
    ASSERT_EQ(lines.size(), 3);
    // The last channel stands for all three: each value takes six columns, and the line stops
    // after kPreviewFrames of the 100 frames.
    EXPECT_EQ(lines[2],
              "long.bin:2 " + QString("     5").repeated(RawSamplesDialog::kPreviewFrames));
    QFile::remove(longer);
    // A file that cannot be opened does not keep the dialog from being built; the preview carries
    // the message.
    RawSamplesDialog gone(longer, {RawFormat{3, false, false, 0}, 0});
    EXPECT_EQ(gone.PreviewText(), "Cannot open file " + longer);
}

// "Open raw samples..." through its dialogs, F5, follow and the command line.
class OpenRawTest : public testing::Test {
protected:
    OpenRawTest()
    {
        // Stands in for the file dialog: notes the folder it would start in and returns the path
        // the test put into chosen.
        actions.ChooseOpenFile = [this](QWidget*, const QString&, const QString& start) {
            starts << start;
            return chosen;
        };
        // Stands in for the format dialog: notes the path and the preset offered. An empty answer
        // means the user cancelled.
        actions.ChooseRawFormat = [this](QWidget*, const QString& path,
                                         const ActionDialogs::RawChoice& preset) {
            asked << path;
            presets.push_back(preset);
            return answer;
        };
        window.show();
        QCoreApplication::processEvents();
    }
    // Runs before any member is destroyed, so the window closes while the actions, store and
    // settings still exist.
    ~OpenRawTest() override { window.close(); }

    // Goes through a newly built context menu, as a user would. The dialogs answer at once, so the
    // file is loaded or the choice cancelled when this returns; chosen and answer must be set
    // before.
    void OpenRaw()
    {
        const auto menu = actions.ContextMenu();
        for (QAction* action : menu->actions())
            if (action->text() == "Open raw samples...") {
                action->trigger();
                return;
            }
        ADD_FAILURE() << "no \"Open raw samples...\"";
    }
    // Checks that a range holds exactly these channels, each named after the file with its number
    // behind a colon, such as cap.bin:1.
    void ExpectRange(int range, const QString& name,
                     const std::vector<std::vector<std::uint16_t>>& channels)
    {
        const TGraphList& list = store.GraphData[std::size_t(range)];
        // Must stop here on a mismatch, since the loop uses the positions of list to index
        // channels.
        ASSERT_EQ(list.size(), channels.size());
        for (std::size_t k = 0; k < list.size(); ++k) {
            EXPECT_EQ(list[k].FileName, (name + ":" + QString::number(k)).toStdString());
            EXPECT_EQ(SamplesOf(list[k]), channels[k]) << k;
        }
    }

    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    // The order of these members matters: settings needs the folder of config, and actions is
    // built on window, store and settings.
    QTemporaryDir config;
    Settings settings{config.filePath("orvalis.ini")};
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store, &settings};
    QString chosen;
    std::optional<ActionDialogs::RawChoice> answer;
    QStringList starts, asked;
    std::vector<ActionDialogs::RawChoice> presets;
};

// The format chosen for a file is offered again for the next file of its folder, and
// only there; the file dialog starts where the last raw file was.
TEST_F(OpenRawTest, LoadsTheChoiceAndRemembersItPerFolder)
{
    chosen = folder.Write("cap.bin", Frames({{-32768, 10}, {32767, 20}}, true));
    const QString chosenFolder = QFileInfo(chosen).absolutePath();
    answer = ActionDialogs::RawChoice{RawFormat{2, true, true, 0}, 1};
    OpenRaw();
    EXPECT_EQ(asked, QStringList{chosen});
    // Nothing is remembered yet, so the format offered is the default one.
    EXPECT_EQ(presets.at(0).format, RawFormat{});
    // Signed and big-endian: channel 0 holds -32768 and 32767, loaded as 0 and 65535; channel 1
    // holds 10 and 20, loaded as 32778 and 32788.
    ExpectRange(1, "cap.bin", {{0, 65535}, {32778, 32788}});
    EXPECT_TRUE(store.GraphData[0].empty());
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();

    // Cancelled: nothing changes, nothing is remembered.
    const QString other = folder.Write("other.bin", Frames({{1}}));
    chosen = other;
    answer.reset();
    OpenRaw();
    ExpectRange(1, "cap.bin", {{0, 65535}, {32778, 32788}});

    answer = ActionDialogs::RawChoice{RawFormat{1, false, false, 0}, 2};
    OpenRaw();
    // Preset 1 belongs to the cancelled dialog and preset 2 to the one just answered. Both still
    // offer the format of cap.bin, so the cancel stored nothing.
    EXPECT_EQ(presets.at(1).format, (RawFormat{2, true, true, 0}));
    EXPECT_EQ(presets.at(1).range, 1);
    EXPECT_EQ(presets.at(2).format, (RawFormat{2, true, true, 0}));
    ExpectRange(2, "other.bin", {{1}});
    EXPECT_EQ(starts.last(), chosenFolder);

    // A folder without a remembered format gets the default format again, but the range offered is
    // still the last one used: the range is not kept per folder.
    QTemporaryDir elsewhere;
    chosen = elsewhere.filePath("far.bin");
    {
        // The block closes the file, so its bytes are on disk before it is opened as raw samples.
        QFile file(chosen);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Frames({{3}}));
    }
    OpenRaw();
    EXPECT_EQ(presets.back().format, RawFormat{});
    EXPECT_EQ(presets.back().range, 2);

    // A new run of the window reads the folder's choice back.
    Settings again(config.filePath("orvalis.ini"));
    // The settings keep the format as text, which ParseRawFormat turns back. other.bin was the
    // last file opened in this folder, so its format is the one found.
    EXPECT_EQ(ParseRawFormat(again.RawFormatOf(chosenFolder).toStdString()),
              (RawFormat{1, false, false, 0}));
    // "Open recent" opens series: a raw file is none.
    EXPECT_TRUE(again.Recent().isEmpty());
}

// F5 reads a raw range as raw again, in its format, beside a text series.
TEST_F(OpenRawTest, ReloadReadsItAsRawAgain)
{
    const QString text = folder.WriteSeries("run", 2, 2560);
    test::DropPaths(*window.RangePanels()[0], {text});
    chosen = folder.Write("cap.bin", "ab" + Frames({{1, 2, 3}}));
    answer = ActionDialogs::RawChoice{RawFormat{3, false, false, 2}, 2};
    OpenRaw();
    ExpectRange(2, "cap.bin", {{1}, {2}, {3}});
    // The same two-byte header and three channels, now with two frames. Channel 0 gets 4 and 7,
    // the first value of each.
    folder.Write("cap.bin", "ab" + Frames({{4, 5, 6}, {7, 8, 9}}));
    actions.Reload();
    ExpectRange(2, "cap.bin", {{4, 7}, {5, 8}, {6, 9}});
    // The reload treats each range in its own way: the text series beside the raw one still loads
    // as text, under plain file names.
    EXPECT_EQ(store.GraphData[0].size(), 2u);
    EXPECT_EQ(store.GraphData[0][0].FileName, "run0.txt");
    // The slider covering every range reaches past a raw range shorter than the rest.
    actions.CoversAllAction().trigger();
    ASSERT_TRUE(window.SliderCoversAll());
    folder.Write("cap.bin", "ab" + Frames(std::vector<std::vector<int>>(600, {1, 2, 3})));
    actions.Reload();
    EXPECT_EQ(store.GraphData[2][0].Samples.size(), 600u);
    // 600 samples do not fill three scans, while the 2560 of the text series make ten, so the
    // maximum of 9 comes from range A.
    EXPECT_EQ(window.tbScanToGraph()->Max(), 9);
    // A drop onto the range afterwards is a drop like any other again.
    test::DropPaths(*window.RangePanels()[2], {text});
    EXPECT_FALSE(window.RangePanels()[2]->DropRaw());
    // The raw format must not outlast the drop: read as raw, the name would end in a colon and a
    // channel number.
    actions.Reload();
    EXPECT_EQ(store.GraphData[2][0].FileName, "run0.txt");
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

// The viewer's --raw drops the next PATH as raw samples; follow reads it whole again
// when it changes, in its format, grown or rewritten.
TEST_F(OpenRawTest, CommandLineDropsRawAndFollowReadsItAgain)
{
    const QString path = folder.Write("cap.bin", Frames({{1, 2}, {3, 4}}));
    // Kept in a variable because args holds a bare pointer into it.
    const QByteArray local = QFile::encodeName(path);
    // 2:u16 reads as two channels of unsigned 16-bit samples; the frames are little-endian, and 1
    // and 3 load as they are.
    const char* args[] = {"orvalis", "--follow", "--raw", "2:u16", local.constData()};
    actions.ActOnCommandLine(ParseCommandLine(Program::Viewer, 5, args));
    ExpectRange(0, "cap.bin", {{1, 3}, {2, 4}});
    ASSERT_TRUE(actions.Follower().IsOn());

    QSignalSpy reloads(&actions.Follower(), &RangeFollower::Reloaded);
    {
        // The block closes the file, which writes the new frame out before the wait starts.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write(Frames({{5, 6}}));
    }
    // Waits for the number of samples: the third frame brings each channel to 3, and the rewrite
    // further down to 1.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return store.GraphData[0][0].Samples.size() == 3; }, kPatienceMs));
    ExpectRange(0, "cap.bin", {{1, 3, 5}, {2, 4, 6}});
    // The file gets shorter here, so what was read before cannot be kept and added to.
    folder.Write("cap.bin", Frames({{9, 8}}));
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return store.GraphData[0][0].Samples.size() == 1; }, kPatienceMs));
    ExpectRange(0, "cap.bin", {{9}, {8}});
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();

    // A raw PATH that is no file is said as a typed path's is.
    const char* missing[] = {"orvalis", "--raw", "2", "/nonexistent/cap.bin"};
    // A bare 2 is enough as a format; the complaint is about the path. Range A keeps what it had.
    actions.ActOnCommandLine(ParseCommandLine(Program::Viewer, 4, missing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.messages.isEmpty(); }, kPatienceMs));
    EXPECT_EQ(errors.messages.last(), "Cannot open file /nonexistent/cap.bin");
    ExpectRange(0, "cap.bin", {{9}, {8}});
}

} // namespace
} // namespace orvalis
