#include "CommandLine.h"
#include "RenderMeasure.h"
#include "RenderReport.h"
#include "RenderSession.h"
#include "RenderSpectrum.h"

#include "Errors.h"
#include "GraphPicture.h"
#include "Overview.h"
#include "ScanCanvas.h"
#include "SpanSpectrum.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QJsonDocument>
#include <QPalette>

#include <fontconfig/fontconfig.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace orvalis;

namespace {

enum ExitStatus { kSuccess = 0, kActionFailed = 1, kUsageError = 2 };

// Qt's own diagnostics (missing runtime folder, font fallbacks) would mix with the error
// messages that scripts read from standard error; only critical and fatal ones pass.
void QuietQtMessages(QtMsgType type, const QMessageLogContext&, const QString& message)
{
    if (type == QtCriticalMsg || type == QtFatalMsg)
        std::fprintf(stderr, "%s\n", qPrintable(message));
}

void RunActions(RenderSession& session, const std::vector<UserAction>& actions)
{
    for (const UserAction& action : actions) {
        if (action.kind == UserAction::Kind::Drop)
            session.DropTyped(action.range, AsDroppedPath(action.path), action.raw);
        else if (action.kind == UserAction::Kind::Rate)
            session.SetRate(action.range, action.rate);
        else if (action.kind == UserAction::Kind::Calibrate)
            session.Calibrate(action.range, action.channel, action.calibration);
        else
            session.MoveScan(action.position);
    }
}

// The final paint, onto a scratch surface: it yields the header text. The picture is
// painted again, band by band, as it is written. False when the paint failed.
bool PaintFinal(RenderSession& session, const std::vector<RenderError>& errors)
{
    const std::size_t before = errors.size();
    session.Repaint();
    return errors.size() == before;
}

void SavePicture(const RenderSession& session, const std::string& path,
                 const RenderSession::ErrorSink& report)
{
    try {
        SaveGraphPicture(session.Store(), session.Selector().Position(), session.GraphHeight(),
                         QGuiApplication::palette().color(QPalette::Window).rgb(), path,
                         kGraphPictureBandRows, {}, session.Strips(), session.Style());
    } catch (...) {
        report(RenderError::From(std::current_exception()));
    }
}

std::optional<Overview> SaveOverview(const RenderSession& session, const CommandLine& options,
                                     const RenderSession::ErrorSink& report)
{
    if (!options.overviewPath)
        return std::nullopt;
    try {
        // TO is inclusive; the largest one stands for the log's end (0).
        const auto endAfter = [](std::int64_t to) {
            return to == std::numeric_limits<std::int64_t>::max() ? 0 : to + 1;
        };
        const std::vector<OverviewChannel> channels = OverviewChannels(session.Store());
        const std::int32_t scan = session.Selector().Position();
        // The window's rule: with one rate for every range, the axis and tips speak time.
        const std::optional<double> rate = SpectrumRate(session.Store());
        Overview overview;
        if (const auto& samples = options.overviewSamples) {
            overview = DrawSampleOverview(channels, options.overviewWidth, scan,
                                          {samples->first, endAfter(samples->second)},
                                          options.overviewHeight, rate);
        } else {
            OverviewSpan span;
            if (const auto& scans = options.overviewScans)
                span = {scans->first, endAfter(scans->second)};
            overview = DrawOverview(channels, options.overviewWidth, scan, span,
                                    options.overviewHeight, rate);
        }
        try {
            SaveOverviewPicture(overview.image, *options.overviewPath);
        } catch (...) {
            report(RenderError::From(std::current_exception()));
        }
        return overview;
    } catch (...) {
        report(RenderError::From(std::current_exception()));
        return std::nullopt;
    }
}

// What --stats, --find and the like add to the state; none without them.
struct Measured {
    std::optional<std::vector<StatisticsRow>> statistics;
    std::optional<QJsonValue> found;
    std::optional<SpanSpectrumResult> spectrum;
};

void PrintState(const RenderSession& session, bool json, const std::optional<Overview>& overview,
                const std::vector<RenderError>& errors, const Measured& measured)
{
    if (json) {
        QJsonObject state = SessionToJson(session, errors);
        if (overview)
            state.insert("overview", OverviewToJson(*overview, session.Store()));
        if (measured.statistics)
            state.insert("statistics", StatisticsToJson(*measured.statistics));
        if (measured.found)
            state.insert("found", *measured.found);
        if (measured.spectrum)
            state.insert("spectrum", SpectrumToJson(*measured.spectrum));
        const QByteArray text = QJsonDocument(state).toJson();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        return;
    }
    for (const QString& line : HeaderLines(session.Header()))
        std::printf("%s\n", line.toLocal8Bit().constData());
    if (measured.statistics)
        std::fputs(StatisticsText(*measured.statistics).c_str(), stdout);
}

} // namespace

int main(int argc, char** argv)
{
    CommandLine options;
    try {
        options = ParseCommandLine(Program::Render, argc, argv);
    } catch (const UsageError& e) {
        std::fprintf(stderr, "orvalis-render: %s\n%s", e.what(), Usage(Program::Render));
        return kUsageError;
    }
    if (options.help || options.version) {
        std::fputs(options.help ? Usage(Program::Render) : VersionText(), stdout);
        return kSuccess;
    }

    // The first drop's first channels are read on other threads while Qt starts.
    ChannelLoader loader;
    if (const std::optional<std::string> path = FirstDropPath(options))
        loader.Prepare(*path);

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtMessages);
    // Our arguments are parsed already; Qt must not take a path for one of its own options.
    int qtArgc = 1;
    // Reading the fonts' configuration is most of what the first text costs: it is read
    // while Qt starts, and Qt's own FcInit finds it done (fontconfig sets it up once,
    // whichever thread comes first).
    std::thread fontConfig([] { FcInit(); });
    QGuiApplication app(qtArgc, argv);
    fontConfig.join();
    // The font is resolved while the first drop's channels are still being read.
    TScanCanvas::PrepareFont();

    std::vector<RenderError> errors;
    const RenderSession::ErrorSink report = [&errors](const RenderError& error) {
        errors.push_back(error);
        std::fprintf(stderr, "orvalis-render: %s\n", error.Placed().c_str());
    };

    RenderSession session(report, loader);
    session.ShowProgress(options.progress);
    session.SetStripHeight(StripHeight{options.stripHeight});
    session.SetStripStyle(
        {options.channelScale ? StripScale::Channel : StripScale::Scan, options.joinSamples});
    session.SetSliderCoversAll(options.sliderCoversAll);
    RunActions(session, options.actions);

    Measured measured;
    if (options.find)
        measured.found = FindAndMove(session, *options.find, report);
    if (options.stats)
        measured.statistics = SpanStatistics(session.Store(), SpanOf(options));
    if (options.exportCsvPath)
        ExportCsv(session, options, report);
    if (options.Spectrum())
        measured.spectrum = RenderSpectrum(session, options, report);

    // A paint that failed would fail the same way on the picture: its error stands alone.
    if (PaintFinal(session, errors) && options.pngPath)
        SavePicture(session, *options.pngPath, report);

    const std::optional<Overview> overview = SaveOverview(session, options, report);

    PrintState(session, options.json, overview, errors, measured);
    const int status = errors.empty() ? kSuccess : kActionFailed;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizers check the teardown: leaks, threads left running.
    return status;
#else
    // Everything is written: the store, Qt's plugins and the fonts go with the process,
    // and tearing them down one by one would only lengthen every run.
    std::fflush(stdout);
    std::_Exit(status);
#endif
}
