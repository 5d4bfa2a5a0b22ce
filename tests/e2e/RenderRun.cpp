/*
 * Starts the built tool as a child process, waits for it and collects its exit code and both
 * outputs for the tests to examine. Failures to start or to end are recorded as test failures, and
 * the caller still gets a RenderRun back.
 */
#include "RenderRun.h"

#include <QGuiApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QPalette>
#include <QProcess>

#include <gtest/gtest.h>

#include <sys/resource.h>

namespace orvalis::e2e {

QJsonObject RenderRun::Json() const
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(out, &error);
    // A failed expectation does not stop the function: text that is not valid JSON yields an empty
    // object.
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString() << "\n"
                                                     << out.toStdString();
    EXPECT_TRUE(document.isObject());
    return document.object();
}

QStringList RenderRun::ErrLines() const
{
    QStringList lines = QString::fromLocal8Bit(err).split(u'\n');
    // "a\n" splits into "a" and an empty piece; output with no text gives one empty piece and so
    // ends as an empty list.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

RenderRun RunRender(const QStringList& args, std::uint64_t addressSpaceLimit)
{
    QProcess process;
    process.setProgram(QStringLiteral(ORVALIS_RENDER_PATH));
    process.setArguments(args);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The tool must choose the offscreen platform itself.
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(environment);
    if (addressSpaceLimit != 0) {
        // The modifier runs in the child before the tool is executed, so the limit does not touch
        // the test process.
        process.setChildProcessModifier([addressSpaceLimit] {
            const rlimit limit{addressSpaceLimit, addressSpaceLimit};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
    process.start();
    RenderRun run;
    if (!process.waitForStarted()) {
        ADD_FAILURE() << "cannot start " << ORVALIS_RENDER_PATH;
        return run;
    }
    if (!process.waitForFinished(kHangGuardMs)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "orvalis-render " << args.join(u' ').toStdString() << " did not end";
    }
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    // A crashed or killed run gets -1, which no normal exit gives.
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return run;
}

QRgb BackgroundColour()
{
    return QGuiApplication::palette().color(QPalette::Window).rgb();
}

} // namespace orvalis::e2e
