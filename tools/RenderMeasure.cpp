#include "RenderMeasure.h"

#include "CsvFile.h"
#include "ScanFind.h"

#include <QFile>
#include <QJsonObject>

#include <exception>

namespace orvalis {

ScanSpan SpanOf(const CommandLine& options)
{
    if (!options.span)
        return {};
    return {static_cast<std::size_t>(options.span->first),
            static_cast<std::size_t>(options.span->last)};
}

QJsonValue FindAndMove(RenderSession& session, const FindOption& find)
{
    const FindQuery query{find.anyChannel, find.range, static_cast<std::size_t>(find.channel),
                          find.above ? FindQuery::Condition::Above : FindQuery::Condition::Below,
                          find.value};
    const ScanSelector& selector = session.Selector();
    // Only scans the selector can move to.
    if (selector.Max() < 0)
        return QJsonValue::Null;
    const auto found =
        FindNextScan(session.Store(), query, static_cast<std::size_t>(selector.Position()),
                     static_cast<std::size_t>(selector.Max()));
    if (!found)
        return QJsonValue::Null;
    session.MoveScan(static_cast<std::int32_t>(*found));
    return static_cast<qint64>(*found);
}

void ExportCsv(const RenderSession& session, const CommandLine& options,
               const RenderSession::ErrorSink& report)
{
    try {
        SaveCsv(session.Store(), SpanOf(options), *options.exportCsvPath, {},
                CsvOptions{options.csvIndex});
    } catch (...) {
        report(RenderError::From(std::current_exception()));
    }
}

QJsonArray StatisticsToJson(const std::vector<StatisticsRow>& rows)
{
    QJsonArray array;
    for (const StatisticsRow& row : rows) {
        const ChannelStatistics& s = row.stats;
        const bool some = s.samples > 0;
        const auto number = [some](auto value) {
            return some ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
        };
        array.append(QJsonObject{
            {"range", row.range},
            {"channel", static_cast<qint64>(row.channel)},
            {"fileName", QFile::decodeName(QByteArray::fromStdString(row.fileName))},
            {"firstSample", number(static_cast<qint64>(s.firstSample))},
            {"samples", static_cast<qint64>(s.samples)},
            {"min", number(int{s.min})},
            {"max", number(int{s.max})},
            {"peakToPeak", number(s.PeakToPeak())},
            {"mean", number(s.mean)},
            {"rms", number(s.rms)},
            {"std", number(s.std)},
        });
    }
    return array;
}

} // namespace orvalis
