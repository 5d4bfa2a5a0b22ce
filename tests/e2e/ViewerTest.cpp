/*
 * Checks the viewer from outside and from inside. The command line tests start the built program
 * through RunViewer and compare its exit code and output streams with exact texts. The picture
 * test builds the window in this process, gives it parsed arguments, and compares the saved image
 * with one that RunRender made from the same series files.
 */
#include "RenderRun.h"
#include "SeriesFolder.h"

#include "ChannelStore.h"
#include "CommandLine.h"
#include "ErrorBox.h"
#include "GraphArea.h"
#include "MainUnit.h"
#include "WindowActions.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QProcess>

#include <gtest/gtest.h>

namespace orvalis::e2e {
namespace {

using test::SeriesFolder;

struct ViewerRun {
    // Stays -1 unless the process ends normally, so a crash or a timeout cannot match an expected
    // code of 0 or 2.
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built viewer where no display can be reached: a run that opened a window
// would fail.
ViewerRun RunViewer(const QStringList& args)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    // Set explicitly because an inherited platform such as offscreen would let a window open
    // without a display.
    environment.insert("QT_QPA_PLATFORM", "xcb");
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(ORVALIS_VIEWER_PATH), args);
    ViewerRun run;
    if (!process.waitForFinished(kHangGuardMs)) {
        process.kill();
        // Waits again so that the killed process is gone before its QProcess is destroyed.
        process.waitForFinished();
        ADD_FAILURE() << "orvalis " << args.join(u' ').toStdString() << " did not end";
        return run;
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

TEST(ViewerCommandLine, HelpAndVersionPrintWithoutADisplay)
{
    const ViewerRun help = RunViewer({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out, QByteArray(Usage(Program::Viewer)));
    EXPECT_EQ(help.err, "");

    const ViewerRun version = RunViewer({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, QByteArray("orvalis " ORVALIS_VERSION "\n"));
    EXPECT_EQ(version.err, "");
}

struct UsageCase {
    const char* name;
    QStringList args;
    const char* firstLine;
};

TEST(ViewerCommandLine, UsageErrorsExitWithTwoBeforeAnyWindow)
{
    const UsageCase cases[] = {
        {"unknown option", {"--png", "x.png"}, "orvalis: unknown argument '--png'"},
        {"missing value", {"a0.txt", "--scan"}, "orvalis: --scan needs a value"},
    };
    for (const auto& c : cases) {
        const ViewerRun run = RunViewer(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.name;
        EXPECT_EQ(run.out, "") << c.name;
        // Compares the whole stream: the error line, a line feed, then the same usage text that
        // --help prints to standard output.
        EXPECT_EQ(run.err, QByteArray(c.firstLine) + '\n' + Usage(Program::Viewer)) << c.name;
    }
}

// "Open with" of more files than targets: a terminal user learns which were not opened
// before the window is even tried (here it cannot open).
TEST(ViewerCommandLine, PathsAfterTheThirdAreNamedOnStandardError)
{
    // The first three paths fill the targets, leaving /d/d0.txt and e0.txt. The relative one is
    // reported in full, based on the working directory that the child inherits from this test.
    const ViewerRun run = RunViewer({"a0.txt", "/b/b0.txt", "c0.txt", "/d/d0.txt", "e0.txt"});
    const QString cwd = QDir::currentPath();
    // Only the start is compared, since the failing window may add its own messages after it.
    EXPECT_TRUE(run.err.startsWith("orvalis: Only three files can be opened at once; not "
                                   "opened:\n/d/d0.txt\n" +
                                   (cwd + "/e0.txt\n").toLocal8Bit()))
        << run.err.toStdString();
    EXPECT_NE(run.exitCode, 0);
}

// Save picture and orvalis-render --png write the same pixels for the same drops and scan.
TEST(ViewerSavePicture, SameAsTheRenderToolsPng)
{
    SeriesFolder folder;
    // Each channel gets its own band of values: channel 0 stays within 300 to 329, channel 4
    // starts at 1100. For c = 1 and i = 3 the sample is 500 + 96 % 80 = 516.
    const QString a = folder.WriteSeries(
        "a", 5, 900, [](int c, int i) { return 300 + c * 200 + (i * (31 + c)) % (30 + 50 * c); });
    const QString b =
        folder.WriteSeries("b", 2, 700, [](int c, int i) { return (i * 7 + c) % 90; });
    const QString rendered = folder.Path("render.png");
    const RenderRun run =
        RunRender({"--range-a", a, "--range-b", b, "--scan", "2", "--png", rendered});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();

    QStringList errors;
    // The lambda refers to the local `errors`, so the previous reporter must be back before this
    // test returns.
    const ErrorReporter previous = SetErrorReporter([&](const QString& m) { errors << m; });
    ChannelStore store;
    TMainForm window(store);
    WindowActions actions(window, store);
    window.show();
    // Named variables keep the bytes alive, as `args` holds only pointers into them.
    const QByteArray aPath = a.toLocal8Bit();
    const QByteArray bPath = b.toLocal8Bit();
    const char* args[] = {"orvalis", aPath.constData(), bPath.constData(), "--scan", "2"};
    // The 5 counts the program name as well and must match the length of `args`.
    actions.ActOnCommandLine(ParseCommandLine(Program::Viewer, 5, args));
    const QString saved = folder.Path("window.png");
    actions.ChooseSaveFile = [&](QWidget*, const QString&, const QString&) { return saved; };
    actions.SavePicture();
    QCoreApplication::processEvents();
    // Comes before the next ASSERT, which would leave the function on failure and skip the
    // restore.
    SetErrorReporter(previous);
    ASSERT_EQ(errors, QStringList{});

    const QImage fromTool(rendered);
    const QImage fromWindow(saved);
    // Two null images would compare equal, so the reference must have loaded.
    ASSERT_FALSE(fromTool.isNull());
    EXPECT_EQ(fromWindow.size(), fromTool.size());
    // Both are brought to one format because QImage equality also depends on the format, which may
    // differ between the files.
    EXPECT_EQ(fromWindow.convertToFormat(QImage::Format_RGB32),
              fromTool.convertToFormat(QImage::Format_RGB32));
}

} // namespace
} // namespace orvalis::e2e
