/*
 * Turns the measuring options of the command line into work on the session's channels: a search
 * that moves the scan, a CSV export and the JSON form of statistics computed elsewhere. The search
 * and the export take an error sink, so a threshold that does not fit or a failed save is reported
 * there and does not end the run. The search changes the session's position, so whatever reads the
 * position afterwards sees the scan it found. The JSON builders only read the rows handed to them.
 */
#include "RenderMeasure.h"

#include "CsvFile.h"
#include "ScanFind.h"

#include <QFile>
#include <QJsonObject>

#include <algorithm>
#include <exception>
#include <string>

namespace orvalis {

ScanSpan SpanOf(const CommandLine& options)
{
    if (!options.span)
        return {};
    return {static_cast<std::size_t>(options.span->first),
            static_cast<std::size_t>(options.span->last)};
}

namespace {

// The query on counts: the threshold taken in the unit of a calibrated channel.
FindQuery QueryOf(const ChannelStore& store, const FindOption& find)
{
    const auto condition = find.above ? FindQuery::Condition::Above : FindQuery::Condition::Below;
    const auto channel = static_cast<std::size_t>(find.channel);
    // The channel's short name for the messages: range 2 with channel 3 gives "m3". The range
    // indexes the literal directly, so it must be 0, 1 or 2.
    const std::string name = std::string(1, "abm"[find.range]) + std::to_string(find.channel);
    // A search over any channel looks up no calibration, so its threshold has to be a plain count.
    const Calibration* calibration =
        find.anyChannel ? nullptr
                        : store.Units[static_cast<std::size_t>(find.range)].CalibrationOf(channel);
    if (calibration) {
        // A threshold given without a unit is taken in the calibration's own; one given with a
        // unit must match it exactly, as nothing is converted between units.
        if (!find.unit.empty() && find.unit != calibration->unit)
            throw EUnitsError("--find: " + name + " is calibrated in '" + calibration->unit +
                              "', not '" + find.unit + "'");
        return CalibratedQuery(find.range, channel, condition, find.threshold, *calibration);
    }
    // From here on the count in find.value is used, not find.threshold, so a number that did not
    // qualify as a count has to be refused first.
    if (!find.counts)
        throw EUnitsError("--find: " + name +
                          " has no calibration, so VALUE is a count from 0 to 65535");
    return {find.anyChannel, find.range, channel, condition, find.value};
}

} // namespace

QJsonValue FindAndMove(RenderSession& session, const FindOption& find,
                       const RenderSession::ErrorSink& report)
{
    FindQuery query;
    // Only the building of the query is guarded: an exception from the search or the move below
    // goes on to the caller.
    try {
        query = QueryOf(session.Store(), find);
    } catch (...) {
        report(RenderError::From(std::current_exception()));
        return QJsonValue::Null;
    }
    const ScanSelector& selector = session.Selector();
    // Only scans the selector can move to.
    if (selector.Max() < 0)
        return QJsonValue::Null;
    // Both casts rely on the check above: a maximum of -1 would turn into a huge unsigned bound.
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
    // The path is dereferenced unchecked, so call this only when the export option was given.
    try {
        SaveCsv(session.Store(), SpanOf(options), *options.exportCsvPath, {},
                CsvOptions{options.csvIndex, options.csvTime, options.csvUnits});
    } catch (...) {
        report(RenderError::From(std::current_exception()));
    }
}

namespace {

// The statistics in the unit, null for numbers where the channel has no sample.
QJsonObject CalibratedToJson(const StatisticsRow& row)
{
    // The row must have a calibration; AddUnits checks that before calling.
    const Calibration& calibration = *row.calibration;
    const bool some = row.stats.samples > 0;
    const CalibratedStatistics c = Calibrated(row.stats, calibration);
    const auto number = [some](double value) {
        return some ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
    };
    return {{"min", number(c.min)},
            {"max", number(c.max)},
            {"peakToPeak", number(c.peakToPeak)},
            {"mean", number(c.mean)},
            {"rms", number(c.rms)},
            {"std", number(c.std)},
            {"unit", QString::fromUtf8(calibration.unit.data(),
                                       static_cast<qsizetype>(calibration.unit.size()))}};
}

// Units show only once set: without them every object is as it always was.
void AddUnits(QJsonObject& json, const StatisticsRow& row, bool anyCalibration)
{
    // The time keys depend on this row's own rate, so rows of one array can differ in them. With a
    // rate but no samples the keys stay, holding null.
    const bool some = row.stats.samples > 0;
    if (row.rate) {
        const SpanTime time = TimeOf(row.stats, *row.rate);
        json.insert("firstTime", some ? QJsonValue(time.first) : QJsonValue(QJsonValue::Null));
        json.insert("duration", some ? QJsonValue(time.duration) : QJsonValue(QJsonValue::Null));
    }
    // Once one row is calibrated, every row gets the key, null where it has no calibration itself,
    // so a reader can tell the two apart.
    if (anyCalibration)
        json.insert("calibrated", row.calibration ? QJsonValue(CalibratedToJson(row))
                                                  : QJsonValue(QJsonValue::Null));
}

} // namespace

QJsonArray StatisticsToJson(const std::vector<StatisticsRow>& rows)
{
    // Settled over all rows before the first object is built, since a calibration in the last row
    // also changes the first one's keys.
    const bool anyCalibration = std::any_of(
        rows.begin(), rows.end(), [](const StatisticsRow& r) { return r.calibration.has_value(); });
    QJsonArray array;
    for (const StatisticsRow& row : rows) {
        const ChannelStatistics& s = row.stats;
        const bool some = s.samples > 0;
        // Generic because it takes 64-bit, int and double values alike. The sample count below
        // bypasses it, so an empty channel shows 0 there and null for the figures derived from
        // samples.
        const auto number = [some](auto value) {
            return some ? QJsonValue(value) : QJsonValue(QJsonValue::Null);
        };
        QJsonObject json{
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
        };
        AddUnits(json, row, anyCalibration);
        array.append(json);
    }
    return array;
}

} // namespace orvalis
