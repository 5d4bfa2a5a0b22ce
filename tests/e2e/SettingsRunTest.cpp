#include "RenderRun.h"
#include "SeriesFolder.h"

#include "ChannelStore.h"
#include "DropPanels.h"
#include "ErrorBox.h"
#include "MainUnit.h"
#include "Settings.h"
#include "WindowActions.h"

#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>

namespace orvalis::e2e {
namespace {

using test::SeriesFolder;

// The built viewer on Qt's offscreen platform with a config folder of the test's own.
class ViewerProcess {
public:
    ViewerProcess(const QString& configHome, const QStringList& args)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("XDG_CONFIG_HOME", configHome);
        process_.setProcessEnvironment(environment);
        process_.start(QStringLiteral(ORVALIS_VIEWER_PATH), args);
        EXPECT_TRUE(process_.waitForStarted());
    }
    ~ViewerProcess()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    // Waits until done() holds, while the program runs; false after the hang guard.
    bool WaitFor(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (process_.state() == QProcess::NotRunning || clock.elapsed() > kHangGuardMs)
                return false;
            process_.waitForFinished(50);
        }
        return true;
    }
    // SIGTERM, which the program answers as its close button; the exit code of a
    // normal end, -1 otherwise.
    int Quit()
    {
        process_.terminate();
        if (!process_.waitForFinished(kHangGuardMs))
            return -1;
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }
    QByteArray Err() { return process_.readAllStandardError(); }

private:
    QProcess process_;
};

class SettingsRunTest : public testing::Test {
protected:
    QByteArray Kept() const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void WriteKept(const QByteArray& content) const
    {
        QDir().mkpath(config.filePath("orvalis"));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    SeriesFolder folder;
    QTemporaryDir config;
    QString path = config.filePath("orvalis/orvalis.ini");
};

// A drop, quit, start again: the series is under "Open recent" and opens.
TEST_F(SettingsRunTest, RecentSeriesOutlastTheProgram)
{
    const QString a = folder.WriteSeries("a", 3, 600);
    {
        ViewerProcess first(config.path(), {"--range-b", a});
        ASSERT_TRUE(first.WaitFor([&] { return Kept().contains("a0.txt"); }));
        EXPECT_EQ(first.Quit(), 0);
        EXPECT_FALSE(first.Err().contains("orvalis:")) << "no warning on a fresh account";
    }
    QStringList errors;
    const ErrorReporter previous = SetErrorReporter([&](const QString& m) { errors << m; });
    Settings settings(path);
    ChannelStore store;
    TMainForm window(store);
    WindowActions actions(window, store, &settings);
    window.show();
    const auto menu = actions.ContextMenu();
    QMenu* recent = nullptr;
    for (QAction* action : menu->actions())
        if (action->text() == "Open recent")
            recent = action->menu();
    ASSERT_NE(recent, nullptr);
    ASSERT_GE(recent->actions().size(), 1);
    QAction* entry = recent->actions().first();
    EXPECT_TRUE(entry->text().startsWith("a0.txt")) << entry->text().toStdString();
    EXPECT_TRUE(entry->text().endsWith("\tRange B")) << entry->text().toStdString();
    entry->trigger();
    EXPECT_EQ(store.GraphData[1].size(), 3u);
    SetErrorReporter(previous);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

// A broken settings file never stops the program: it says so and starts afresh.
TEST_F(SettingsRunTest, InvalidSettingsFileIsReportedAndReplaced)
{
    WriteKept(QByteArray("\x01\x02[[[\n\xff\xfe", 8));
    const QString a = folder.WriteSeries("a", 1, 300);
    ViewerProcess viewer(config.path(), {a});
    ASSERT_TRUE(viewer.WaitFor([&] { return Kept().contains("a0.txt"); }));
    EXPECT_EQ(viewer.Quit(), 0);
    const QByteArray err = viewer.Err();
    EXPECT_TRUE(err.contains("orvalis: the settings in " + path.toLocal8Bit() +
                             " are not valid; starting with the defaults, the file is "
                             "replaced when a setting changes\n"))
        << err.toStdString();
    EXPECT_TRUE(Kept().startsWith("[General]\nversion=1\n")) << Kept().toStdString();
}

// --no-settings reads nothing (no warning of the invalid file) and writes nothing.
TEST_F(SettingsRunTest, NoSettingsLeavesTheFileAsItIs)
{
    const QByteArray broken("[General\nversion=1\n");
    WriteKept(broken);
    const QString a = folder.WriteSeries("a", 1, 300);
    // SIGTERM before the program listens for it ends it by the signal: try again later.
    int status = -1;
    for (int attempt = 1; attempt <= 20 && status != 0; ++attempt) {
        ViewerProcess viewer(config.path(), {"--no-settings", a});
        QThread::msleep(250 * attempt);
        status = viewer.Quit();
        if (status == 0) {
            EXPECT_FALSE(viewer.Err().contains("orvalis:"));
        }
    }
    EXPECT_EQ(status, 0);
    EXPECT_EQ(Kept(), broken);
}

} // namespace
} // namespace orvalis::e2e
