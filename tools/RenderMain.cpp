#include "CommandLine.h"
#include "RenderReport.h"
#include "RenderSession.h"

#include <QByteArray>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QJsonDocument>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>

#include <cstdio>
#include <string>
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
            session.Drop(action.range, AsDroppedPath(action.path));
        else
            session.MoveScan(action.position);
    }
}

// The final paint: into the picture when one is asked for and fits in memory, otherwise
// into a scratch surface, since the header text comes from this paint either way.
QImage PaintFinal(RenderSession& session, bool wantPicture, const RenderSession::ErrorSink& report)
{
    QImage picture;
    if (wantPicture) {
        picture = QImage(RenderSession::kGraphWidth, session.GraphHeight(), QImage::Format_RGB32);
        if (picture.isNull())
            report("Cannot allocate an image of " +
                             std::to_string(RenderSession::kGraphWidth) + " x " +
                             std::to_string(session.GraphHeight()) + " pixels");
        else
            picture.fill(QGuiApplication::palette().color(QPalette::Window));
    }
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(picture.isNull() ? &scratch : &picture);
    session.PaintWhole(painter);
    return picture;
}

// Through a temporary file, so that a failed write leaves no broken picture behind.
void SavePicture(const QImage& picture, const std::string& path,
                 const RenderSession::ErrorSink& report)
{
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    QString failure;
    if (!file.open(QIODevice::WriteOnly)) {
        failure = file.errorString();
    } else {
        QImageWriter writer(&file, "png");
        if (!writer.write(picture)) {
            failure = writer.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            failure = file.errorString();
        }
    }
    if (!failure.isEmpty())
        report("Cannot write " + path + ": " + failure.toStdString());
}

void PrintState(const RenderSession& session, bool json, const std::vector<std::string>& errors)
{
    if (json) {
        const QByteArray text = QJsonDocument(SessionToJson(session, errors)).toJson();
        std::fwrite(text.constData(), 1, static_cast<std::size_t>(text.size()), stdout);
        return;
    }
    for (const QString& line : HeaderLines(session.Header()))
        std::printf("%s\n", line.toLocal8Bit().constData());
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
    if (options.help) {
        std::fputs(Usage(Program::Render), stdout);
        return kSuccess;
    }

    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietQtMessages);
    // Our arguments are parsed already; Qt must not take a path for one of its own options.
    int qtArgc = 1;
    QGuiApplication app(qtArgc, argv);

    std::vector<std::string> errors;
    const RenderSession::ErrorSink report = [&errors](const std::string& message) {
        errors.push_back(message);
        std::fprintf(stderr, "%s\n", message.c_str());
    };

    RenderSession session(report);
    RunActions(session, options.actions);

    const QImage picture = PaintFinal(session, options.pngPath.has_value(), report);
    if (!picture.isNull())
        SavePicture(picture, *options.pngPath, report);

    PrintState(session, options.json, errors);
    return errors.empty() ? kSuccess : kActionFailed;
}
