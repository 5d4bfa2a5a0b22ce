#include "RenderReport.h"

#include "ChannelRead.h"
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
    QJsonObject json{
        {"fileName", FileName(channel)},
        {"samples", static_cast<qint64>(channel.Samples.size())},
        {"scans", static_cast<qint64>(channel.Scans.size())},
        {"baseline", channel.Baseline},
        {"span", channel.Span},
    };
    // Only a load that ended early leaves fewer lines read than the store's samples.
    if (ReadSampleCount(channel) != channel.Samples.size())
        json.insert("samplesRead", static_cast<qint64>(ReadSampleCount(channel)));
    return json;
}

QJsonObject ErrorPlaceToJson(const RenderError& error)
{
    const QString message = QString::fromLocal8Bit(error.message);
    if (error.file.empty())
        return {{"message", message}, {"file", QJsonValue::Null}, {"line", QJsonValue::Null}};
    const QJsonValue line =
        error.line > 0 ? QJsonValue(static_cast<qint64>(error.line)) : QJsonValue(QJsonValue::Null);
    QJsonObject place{{"message", message},
                      {"file", QFile::decodeName(QByteArray::fromStdString(error.file))},
                      {"line", line}};
    if (error.column > 0)
        place.insert("column", static_cast<qint64>(error.column));
    return place;
}

} // namespace

QJsonObject OverviewToJson(const Overview& overview, const ChannelStore& store)
{
    QJsonArray bands;
    for (const OverviewBand& band : overview.bands) {
        const TGraphData& channel =
            store.GraphData[static_cast<std::size_t>(band.range)][band.channel];
        QJsonArray envelope;
        for (const ScanBounds& bounds : band.envelope)
            envelope.append(bounds.Empty() ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(QJsonArray{bounds.min, bounds.max}));
        bands.append(QJsonObject{{"fileName", FileName(channel)},
                                 {"range", band.range},
                                 {"top", band.top},
                                 {"height", band.height},
                                 {"envelope", envelope}});
    }
    return {{"width", overview.Width()},
            {"height", overview.image.height()},
            {"left", overview.left},
            {"scansPerColumn", overview.ScansPerColumn()},
            {"firstScan", static_cast<qint64>(overview.firstScan)},
            {"endScan", static_cast<qint64>(overview.endScan)},
            {"bands", bands}};
}

QJsonObject SessionToJson(const RenderSession& session, const std::vector<RenderError>& errors)
{
    QJsonArray ranges;
    for (std::size_t r = 0; r < session.Store().GraphData.size(); ++r) {
        QJsonArray channels;
        // A range is an array of its channels: each carries the range's rate.
        const double rate = session.Store().SampleRate[r];
        for (const TGraphData& channel : session.Store().GraphData[r]) {
            QJsonObject json = ChannelToJson(channel);
            if (rate > 0)
                json.insert("sampleRate", rate);
            channels.append(json);
        }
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
