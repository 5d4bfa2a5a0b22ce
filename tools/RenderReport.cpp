#include "RenderReport.h"

#include "RenderSession.h"

#include <QFile>
#include <QJsonArray>

namespace orvalis {

QStringList HeaderLines(const QString& header)
{
    return header.split(QStringLiteral("\r\n"));
}

namespace {

QJsonObject ChannelToJson(const TGraphData& channel)
{
    return {
        {"fileName", QFile::decodeName(QByteArray::fromStdString(channel.FileName))},
        {"samples", static_cast<qint64>(channel.Samples.size())},
        {"scans", static_cast<qint64>(channel.Scans.size())},
        {"baseline", channel.Baseline},
        {"span", channel.Span},
    };
}

QJsonObject ErrorPlaceToJson(const RenderError& error)
{
    const QString message = QString::fromLocal8Bit(error.message);
    if (error.file.empty())
        return {{"message", message}, {"file", QJsonValue::Null}, {"line", QJsonValue::Null}};
    const QJsonValue line =
        error.line > 0 ? QJsonValue(static_cast<qint64>(error.line)) : QJsonValue(QJsonValue::Null);
    return {{"message", message},
            {"file", QFile::decodeName(QByteArray::fromStdString(error.file))},
            {"line", line}};
}

} // namespace

QJsonObject SessionToJson(const RenderSession& session, const std::vector<RenderError>& errors)
{
    QJsonArray ranges;
    for (const TGraphList& range : session.Store().GraphData) {
        QJsonArray channels;
        for (const TGraphData& channel : range)
            channels.append(ChannelToJson(channel));
        ranges.append(channels);
    }
    QJsonArray errorTexts;
    QJsonArray errorPlaces;
    for (const RenderError& error : errors) {
        errorTexts.append(QString::fromLocal8Bit(error.message));
        errorPlaces.append(ErrorPlaceToJson(error));
    }

    return {
        {"scanSelector", QJsonObject{{"max", session.Selector().Max()},
                                     {"position", session.Selector().Position()}}},
        {"graphHeight", session.GraphHeight()},
        {"maxSpan", session.Store().MaxSpan},
        {"ranges", ranges},
        {"header", QJsonArray::fromStringList(HeaderLines(session.Header()))},
        {"errors", errorTexts},
        {"errorPlaces", errorPlaces},
    };
}

} // namespace orvalis
