#include "RenderReport.h"

#include "Overview.h"
#include "RenderSession.h"

#include <QFile>
#include <QJsonArray>

namespace orvalis {

QStringList HeaderLines(const QString& header)
{
    return header.split(QStringLiteral("\r\n"));
}

namespace {

QString FileName(const TGraphData& channel)
{
    return QFile::decodeName(QByteArray::fromStdString(channel.FileName));
}

QJsonObject ChannelToJson(const TGraphData& channel)
{
    return {
        {"fileName", FileName(channel)},
        {"samples", static_cast<qint64>(channel.Samples.size())},
        {"scans", static_cast<qint64>(channel.Scans.size())},
        {"baseline", channel.Baseline},
        {"span", channel.Span},
    };
}

} // namespace

QJsonObject OverviewToJson(const Overview& overview, const ChannelStore& store)
{
    QJsonArray bands;
    for (const OverviewBand& band : overview.bands) {
        const TGraphData& channel =
            store.GraphData[static_cast<std::size_t>(band.range)][band.channel];
        bands.append(QJsonObject{{"fileName", FileName(channel)},
                                 {"range", band.range},
                                 {"top", band.top},
                                 {"height", band.height}});
    }
    return {{"width", overview.Width()},
            {"scansPerColumn", overview.ScansPerColumn()},
            {"bands", bands}};
}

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
