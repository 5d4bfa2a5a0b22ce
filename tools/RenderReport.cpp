/*
 * Turns a render session and its overview picture into JSON objects for scripts. The session
 * report walks the store range by range and channel by channel, then adds the header lines and the
 * errors; the overview report walks the picture's bands and looks up each band's channel in the
 * same store. Small helpers fix how text is decoded and how a missing value becomes null. Optional
 * keys such as rates and calibrations appear depending on what the store holds, so a reader must
 * expect them to be absent.
 */
#include "RenderReport.h"

#include "ChannelRead.h"
#include "Overview.h"
#include "RenderSession.h"

#include <QFile>
#include <QJsonArray>

#include <algorithm>
#include <optional>

namespace orvalis {

// Empty parts are kept: "a\r\nb\r\n" gives "a", "b" and "", and an empty header gives one empty
// line. A lone LF does not split.
QStringList HeaderLines(const QString& header)
{
    return header.split(QStringLiteral("\r\n"));
}

namespace {

// Stored names are bytes in the file system's encoding, so they are decoded with QFile rather than
// as UTF-8.
QString FileName(const TGraphData& channel)
{
    return QFile::decodeName(QByteArray::fromStdString(channel.FileName));
}

QJsonValue OrNull(std::optional<double> value)
{
    return value ? QJsonValue(*value) : QJsonValue(QJsonValue::Null);
}

// Units are decoded as UTF-8, unlike file names and error messages. Passing the size keeps the
// text whole even with a zero byte inside.
QString UnitText(const std::string& unit)
{
    return QString::fromUtf8(unit.data(), static_cast<qsizetype>(unit.size()));
}

// A null pointer stands for a channel without calibration and becomes JSON null.
QJsonValue CalibrationToJson(const Calibration* calibration)
{
    if (!calibration)
        return QJsonValue::Null;
    return QJsonObject{{"gain", calibration->gain},
                       {"offset", calibration->offset},
                       {"unit", UnitText(calibration->unit)}};
}

// One range with a rate is enough for SessionToJson to write "rates" for all ranges.
bool AnyRate(const ChannelStore& store)
{
    return std::any_of(store.Units.begin(), store.Units.end(),
                       [](const RangeUnits& u) { return u.RateInUse().has_value(); });
}

bool AnyCalibration(const ChannelStore& store)
{
    return std::any_of(store.Units.begin(), store.Units.end(),
                       [](const RangeUnits& u) { return u.AnyCalibration(); });
}

// Sizes are cast to qint64 because QJsonValue has no constructor for std::size_t.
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
        // The band names its channel by range and index, used here unchecked, so the store must
        // still hold the channels the overview was made from.
        const TGraphData& channel =
            store.GraphData[static_cast<std::size_t>(band.range)][band.channel];
        QJsonArray envelope;
        // Empty columns are written as null rather than skipped, so that an entry's index remains
        // its column. Bounds of -3 and 7 give [-3, 7].
        for (const ScanBounds& bounds : band.envelope)
            envelope.append(bounds.Empty() ? QJsonValue(QJsonValue::Null)
                                           : QJsonValue(QJsonArray{bounds.min, bounds.max}));
        bands.append(QJsonObject{{"fileName", FileName(channel)},
                                 {"range", band.range},
                                 {"top", band.top},
                                 {"height", band.height},
                                 {"envelope", envelope}});
    }
    QJsonObject json{{"width", overview.Width()},
                     {"height", overview.image.height()},
                     {"left", overview.left},
                     {"scansPerColumn", overview.ScansPerColumn()},
                     {"firstScan", static_cast<qint64>(overview.firstScan)},
                     {"endScan", static_cast<qint64>(overview.endScan)},
                     {"bands", bands}};
    if (overview.samples) {
        json.insert("firstSample", static_cast<qint64>(overview.samples->first));
        json.insert("endSample", static_cast<qint64>(overview.samples->end));
        json.insert("samplesPerColumn", overview.SamplesPerColumn());
    }
    return json;
}

QJsonObject SessionToJson(const RenderSession& session, const std::vector<RenderError>& errors)
{
    const ChannelStore& store = session.Store();
    // Units show only once set, so that without them the state is as it always was.
    const bool calibrations = AnyCalibration(store);
    QJsonArray ranges;
    QJsonArray rates;
    for (std::size_t r = 0; r < store.GraphData.size(); ++r) {
        QJsonArray channels;
        for (std::size_t c = 0; c < store.GraphData[r].size(); ++c) {
            QJsonObject json = ChannelToJson(store.GraphData[r][c]);
            // The flag covers the whole store: once any channel is calibrated, every channel gets
            // the key, null where it has none itself.
            if (calibrations)
                json.insert("calibration", CalibrationToJson(store.Units[r].CalibrationOf(c)));
            channels.append(json);
        }
        ranges.append(channels);
        // One entry for each range, null included, keeps the index equal to the range number: a
        // rate of 1000 on range 1 alone gives [null, 1000, null].
        rates.append(OrNull(store.Units[r].RateInUse()));
    }
    QJsonArray errorTexts;
    QJsonArray errorPlaces;
    // Both arrays grow together, so entry i of "errorPlaces" belongs to entry i of "errors".
    for (const RenderError& error : errors) {
        errorTexts.append(QString::fromLocal8Bit(error.message));
        errorPlaces.append(ErrorPlaceToJson(error));
    }

    QJsonObject state{
        {"scanSelector", QJsonObject{{"max", session.Selector().Max()},
                                     {"position", session.Selector().Position()}}},
        {"graphHeight", session.GraphHeight()},
        {"maxSpan", store.MaxSpan},
        {"ranges", ranges},
        {"header", QJsonArray::fromStringList(HeaderLines(session.Header()))},
        {"errors", errorTexts},
        {"errorPlaces", errorPlaces},
    };
    if (AnyRate(store))
        state.insert("rates", rates);
    return state;
}

} // namespace orvalis
