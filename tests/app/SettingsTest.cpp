#include "Settings.h"

#include "CommandLine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <unistd.h>

namespace orvalis {

void PrintTo(const RecentEntry& entry, std::ostream* out)
{
    *out << entry.path.toStdString() << " onto " << entry.range;
}

namespace {

// A folder of its own for one test's settings file, and the warnings given.
class SettingsTest : public testing::Test {
protected:
    QString Write(const QByteArray& content)
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QByteArray Content() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    std::unique_ptr<Settings> Open()
    {
        return std::make_unique<Settings>(path, [this](const QString& text) { warnings << text; });
    }
    static void ChangeAll(Settings& settings)
    {
        settings.SetFolder("range0", "/data");
        settings.AddRecent({"/data/a0.txt", 0});
        settings.SetGeometry("overview", "geometry");
        settings.SetPlayRate(40);
        settings.SetSeriesUnits("/data/a0.txt", kVolts);
    }
    // A rate and channel 1's calibration, with a unit a key or list would split.
    inline static const KeptUnits kVolts{10000,
                                         {std::nullopt, Calibration{0.00015259, -5, "V;°C, x"}}};

    QTemporaryDir dir;
    QString path = dir.filePath("orvalis/orvalis.ini");
    QStringList warnings;
};

TEST_F(SettingsTest, KeptValuesComeBackInTheNextRun)
{
    {
        const auto first = Open();
        EXPECT_TRUE(first->Recent().isEmpty());
        EXPECT_EQ(first->PlayRate(1, 1000), std::nullopt);
        ChangeAll(*first);
    }
    ASSERT_TRUE(QFileInfo::exists(path)) << "written at once, its folder made";
    const auto second = Open();
    EXPECT_EQ(second->Folder("range0"), "/data");
    EXPECT_EQ(second->Folder("range1"), "");
    EXPECT_EQ(second->Recent(), (QList<RecentEntry>{{"/data/a0.txt", 0}}));
    EXPECT_EQ(second->Geometry("overview"), "geometry");
    EXPECT_EQ(second->PlayRate(1, 1000), 40);
    const auto units = second->SeriesUnits("/data/a0.txt");
    ASSERT_TRUE(units);
    EXPECT_EQ(units->rate, 10000);
    ASSERT_EQ(units->calibrations.size(), 2u);
    EXPECT_FALSE(units->calibrations[0]);
    ASSERT_TRUE(units->calibrations[1]);
    EXPECT_EQ(units->calibrations[1]->gain, 0.00015259) << "the same double";
    EXPECT_EQ(units->calibrations[1]->offset, -5);
    EXPECT_EQ(units->calibrations[1]->unit, "V;°C, x");
    EXPECT_FALSE(second->SeriesUnits("/data/a1.txt")) << "by channel 0's path only";
    second->SetSeriesUnits("/data/a0.txt", {});
    EXPECT_FALSE(Open()->SeriesUnits("/data/a0.txt")) << "empty units are forgotten";
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    EXPECT_TRUE(Content().contains("version=1"));
}

TEST_F(SettingsTest, RecentListIsNewestFirstWithoutCopiesAndAtMostTen)
{
    const auto settings = Open();
    for (int i = 0; i < 12; ++i)
        settings->AddRecent({QStringLiteral("/s/%1_0.txt").arg(i), i % 3});
    settings->AddRecent({"/s/5_0.txt", 2});  // 5 went to range 2: the same entry, now first
    settings->AddRecent({"/s/11_0.txt", 0}); // the same file onto another range: a new one
    QList<RecentEntry> expected = {{"/s/11_0.txt", 0}, {"/s/5_0.txt", 2}, {"/s/11_0.txt", 2}};
    for (int i = 10; i >= 3; --i)
        if (i != 5)
            expected.push_back({QStringLiteral("/s/%1_0.txt").arg(i), i % 3});
    ASSERT_EQ(expected.size(), Settings::kMaxRecent);
    EXPECT_EQ(settings->Recent(), expected);
    EXPECT_EQ(Open()->Recent(), expected) << "the file holds the same";
    settings->ClearRecent();
    EXPECT_TRUE(Open()->Recent().isEmpty());
}

// A file as the window has always written it keeps its list, and a shorter list written
// over a longer one leaves none of the old entries in the file.
TEST_F(SettingsTest, ExistingFileKeepsItsRecentList)
{
    QDir().mkpath(QFileInfo(path).path());
    Write("[General]\nversion=1\n\n[recent]\n1\\path=/s/b0.txt\n1\\range=2\n"
          "2\\path=/s/a0.txt\n2\\range=0\n3\\path=/t/c0.txt\n3\\range=1\nsize=3\n");
    const auto settings = Open();
    const QList<RecentEntry> kept = {{"/s/b0.txt", 2}, {"/s/a0.txt", 0}, {"/t/c0.txt", 1}};
    EXPECT_EQ(settings->Recent(), kept);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();

    settings->AddRecent({"/s/a0.txt", 0});
    EXPECT_EQ(Open()->Recent(), (QList<RecentEntry>{kept[1], kept[0], kept[2]}));
    settings->ClearRecent();
    settings->AddRecent({"/u/d0.txt", 1});
    EXPECT_EQ(Open()->Recent(), (QList<RecentEntry>{{"/u/d0.txt", 1}}));
    EXPECT_FALSE(Content().contains("2\\path")) << Content().toStdString();
}

struct BadFileCase {
    const char* name;
    QByteArray content;
    const char* warning; // the start of the warning, after the path is taken out
    bool replacedOnChange;
};

// Whatever is wrong with the file, the defaults hold, one warning names it, and the
// program goes on; a file that is only broken is replaced, one that may be another
// version's or another's to read is left as it is.
TEST_F(SettingsTest, FileThatCannotBeUsedIsIgnoredWithAWarning)
{
    const BadFileCase cases[] = {
        {"binary garbage", QByteArray("\x01\x02\xff[[[\nno equals\n\0\0", 18),
         "the settings in PATH are not valid", true},
        {"an unclosed section", "[General\nversion=1\nrecent/size=1\n",
         "the settings in PATH are not valid", true},
        {"no version", "[dialogs]\nrange0=/data\n", "the settings in PATH are not valid", true},
        {"a newer version", "[General]\nversion=7\n[dialogs]\nrange0=/data\n",
         "the settings in PATH are of a newer version (7)", false},
    };
    for (const BadFileCase& c : cases) {
        warnings.clear();
        QDir().mkpath(QFileInfo(path).path());
        Write(c.content);
        const auto settings = Open();
        ASSERT_EQ(warnings.size(), 1) << c.name;
        EXPECT_TRUE(QString(warnings[0]).replace(path, "PATH").startsWith(c.warning))
            << c.name << ": " << warnings[0].toStdString();
        EXPECT_EQ(settings->Folder("range0"), "") << c.name;
        EXPECT_TRUE(settings->Recent().isEmpty()) << c.name;
        ChangeAll(*settings);
        EXPECT_EQ(settings->Folder("range0"), "/data") << c.name << ": kept for this run";
        if (c.replacedOnChange) {
            EXPECT_EQ(Open()->Recent(), (QList<RecentEntry>{{"/data/a0.txt", 0}})) << c.name;
            EXPECT_EQ(warnings.size(), 1) << c.name << ": the new file is valid";
        } else {
            EXPECT_EQ(Content(), c.content) << c.name;
        }
    }
}

TEST_F(SettingsTest, UnreadableFileIsIgnoredAndLeftAlone)
{
    // root reads any file: a folder in the file's place cannot be read by anyone.
    ASSERT_TRUE(QDir().mkpath(path));
    Open();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], "cannot read the settings in " + path +
                               " (a folder); starting with the defaults, nothing is saved");
    ASSERT_TRUE(QDir().rmdir(path));

    if (::geteuid() == 0)
        return;
    Write("[General]\nversion=1\n[dialogs]\nrange0=/data\n");
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::WriteOwner));
    warnings.clear();
    const auto settings = Open();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].startsWith("cannot read the settings in " + path));
    ChangeAll(*settings);
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_EQ(Content(), "[General]\nversion=1\n[dialogs]\nrange0=/data\n");
}

// A value that is wrong is left out by itself; the rest of the file holds.
TEST_F(SettingsTest, BadValuesFallBackOneByOne)
{
    QDir().mkpath(QFileInfo(path).path());
    Write("[General]\nversion=1\n[player]\nrate=fast\n[dialogs]\nrange1=/b\n"
          "[recent]\nsize=3\n1\\path=/s/a0.txt\n1\\range=1\n2\\path=relative0.txt\n2\\range=0\n"
          "3\\path=/s/c0.txt\n3\\range=9\n");
    const auto settings = Open();
    EXPECT_EQ(settings->Folder("range1"), "/b");
    EXPECT_EQ(settings->Recent(), (QList<RecentEntry>{{"/s/a0.txt", 1}}));
    EXPECT_EQ(settings->PlayRate(1, 1000), std::nullopt);
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_EQ(warnings[0], path + ": 2 of the 3 recent series are not valid and are left out");
    EXPECT_EQ(warnings[1],
              path + ": the play rate 'fast' is not a number from 1 to 1000; the default holds");
    settings->SetPlayRate(2000 / 2);
    EXPECT_EQ(Open()->PlayRate(1, 100), std::nullopt) << "outside the range asked for";
}

struct KeptUnitsCase {
    const char* name;
    const char* lines; // below the series' group
};

// Units that could not be set are ignored for their series alone, with one warning.
TEST_F(SettingsTest, InvalidUnitsAreIgnoredForTheirSeries)
{
    const KeptUnitsCase cases[] = {
        {"rate 0", "rate=0"},
        {"rate not a number", "rate=fast"},
        {"gain 0", "channel0=0;1;V"},
        {"offset not finite", "channel0=1;inf;V"},
        {"no offset", "channel0=2"},
        {"unit too long", "channel0=1;0;abcdefghijklmnopq"},
        {"values past double", "channel0=1e308;0;"},
        {"channel not a number", "channelx=1;0;V"},
        {"a channel no series has", "channel99999999=1;0;V"},
        {"a good rate beside a bad calibration", "rate=100\n%252Fs%252Fbad0.txt\\channel1=1;0;\\t"},
    };
    for (const auto& c : cases) {
        warnings.clear();
        QDir().mkpath(QFileInfo(path).path());
        // As the settings write them: the path percent-encoded, and then its % by the INI form.
        Write(QByteArray("[General]\nversion=1\n[units]\n%252Fs%252Fgood0.txt\\rate=250\n"
                         "%252Fs%252Fbad0.txt\\") +
              c.lines + "\n");
        const auto settings = Open();
        EXPECT_FALSE(settings->SeriesUnits("/s/bad0.txt")) << c.name;
        EXPECT_FALSE(settings->SeriesUnits("/s/bad0.txt")) << "opened again: " << c.name;
        ASSERT_EQ(warnings.size(), 1) << c.name;
        EXPECT_EQ(warnings[0], path + ": the units kept for /s/bad0.txt are not valid; the "
                                      "series is shown without them")
            << c.name;
        const auto good = settings->SeriesUnits("/s/good0.txt");
        ASSERT_TRUE(good) << c.name;
        EXPECT_EQ(good->rate, 250) << c.name;
    }
}

// The switches read back as written; a value that is neither true nor false is off, and
// said so once it is asked for.
TEST_F(SettingsTest, SwitchesReadBackAndABadOneIsOff)
{
    {
        const auto settings = Open();
        EXPECT_FALSE(settings->SliderCoversAll()) << "off when not kept";
        EXPECT_FALSE(settings->CsvIndex());
        settings->SetSliderCoversAll(true);
        settings->SetCsvIndex(true);
    }
    EXPECT_TRUE(Open()->SliderCoversAll());
    EXPECT_TRUE(Open()->CsvIndex());
    Open()->SetCsvIndex(false);
    EXPECT_FALSE(Open()->CsvIndex());
    EXPECT_TRUE(Open()->SliderCoversAll()) << "each switch by itself";
    Write("[General]\nversion=1\n[view]\nsliderCoversAll=1\n");
    warnings.clear();
    EXPECT_FALSE(Open()->SliderCoversAll());
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_EQ(warnings[0], path + ": \"Slider covers every range\" '1' is neither true nor "
                                  "false; the default holds");
}

TEST_F(SettingsTest, NoSettingsReadsAndWritesNothing)
{
    const QByteArray previous = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", dir.path().toLocal8Bit());
    EXPECT_EQ(Settings::DefaultPath(), path);
    QDir().mkpath(QFileInfo(path).path());
    Write("[General]\nversion=1\n[dialogs]\nrange0=/data\n");

    const char* args[] = {"orvalis", "--no-settings"};
    const auto none = Settings::For(ParseCommandLine(Program::Viewer, 2, args),
                                    [this](const QString& text) { warnings << text; });
    EXPECT_FALSE(none->Writes());
    EXPECT_EQ(none->Folder("range0"), "") << "defaults, not the file";
    ChangeAll(*none);
    EXPECT_EQ(none->Recent(), (QList<RecentEntry>{{"/data/a0.txt", 0}})) << "kept in memory";
    EXPECT_EQ(Content(), "[General]\nversion=1\n[dialogs]\nrange0=/data\n");

    const auto kept = Settings::For(ParseCommandLine(Program::Viewer, 1, args));
    EXPECT_TRUE(kept->Writes());
    EXPECT_EQ(kept->Folder("range0"), "/data");
    EXPECT_TRUE(warnings.isEmpty());
    qputenv("XDG_CONFIG_HOME", previous);
}

// Two windows write the file at once: it stays valid, and each one's own latest entry
// is in the list it reads back.
TEST_F(SettingsTest, TwoProcessesAtOnceLeaveAValidFile)
{
    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[w].start(QStringLiteral(ORVALIS_SETTINGS_WRITER),
                         {path, QString::number(w), QStringLiteral("40")});
    }
    for (QProcess& writer : writers) {
        ASSERT_TRUE(writer.waitForFinished(120'000));
        EXPECT_EQ(writer.exitCode(), 0);
    }
    const auto settings = Open();
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join('\n').toStdString();
    const QList<RecentEntry> recent = settings->Recent();
    EXPECT_EQ(recent.size(), Settings::kMaxRecent);
    const RecentEntry last[] = {{"/w0/s39_0.txt", 0}, {"/w1/s39_0.txt", 1}};
    EXPECT_TRUE(recent.contains(last[0]) || recent.contains(last[1]));
    EXPECT_EQ(settings->PlayRate(1, 1000).value_or(0) % 100, 39) << "a writer's last rate";
}

} // namespace
} // namespace orvalis
