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

} // namespace

QJsonObject SessionToJson(const RenderSession& session, const std::vector<std::string>& errors)
{
    QJsonArray ranges;
    for (const TGraphList& range : session.Store().GraphData) {
        QJsonArray channels;
        for (const TGraphData& channel : range)
            channels.append(ChannelToJson(channel));
        ranges.append(channels);
    }
    QJsonArray errorTexts;
    for (const std::string& message : errors)
        errorTexts.append(QString::fromLocal8Bit(message));

    return {
        {"scanSelector", QJsonObject{{"max", session.Selector().Max()},
                                     {"position", session.Selector().Position()}}},
        {"graphHeight", session.GraphHeight()},
        {"maxSpan", session.Store().MaxSpan},
        {"ranges", ranges},
        {"header", QJsonArray::fromStringList(HeaderLines(session.Header()))},
        {"errors", errorTexts},
    };
}

} // namespace orvalis
