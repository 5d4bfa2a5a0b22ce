/*
 * Stores a series' rate and calibrations as text under one group of settings keys, and reads them
 * back. The group name is made from the series' path, so reading and writing meet at the same
 * keys. Reading is all or nothing: each key is parsed and checked, and a single bad one drops the
 * whole set.
 */
#include "Settings.h"

#include "RangeUnits.h"

#include <QSettings>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

namespace orvalis {

namespace {

// A series' group: its path with every character a key could not hold percent-encoded.
QString UnitsGroup(const QString& series)
{
    // Slashes are encoded too, as a bare one would open a subgroup: "/a b" gives "units/%2Fa%20b".
    return QStringLiteral("units/") + QString::fromLatin1(QUrl::toPercentEncoding(series));
}

// More channels than any series could hold: not a kept value.
constexpr long kMaxKeptChannel = 1 << 20;

// from_chars ignores the locale, so the decimal mark is a point everywhere. The text must be a
// number to its last character: "2.5" is read, while "2.5x", " 2.5" and an empty text give none.
std::optional<double> ReadNumber(const QString& text)
{
    const std::string chars = text.toStdString();
    double value = 0;
    const auto [end, error] = std::from_chars(chars.data(), chars.data() + chars.size(), value);
    if (error != std::errc() || end != chars.data() + chars.size())
        return std::nullopt;
    return value;
}

// "GAIN;OFFSET;UNIT", the unit the rest of the text.
std::optional<Calibration> ReadCalibration(const QString& text)
{
    // "2;0.5;mV" splits at 1 and 5. Only the first two semicolons count, so a unit may hold more
    // of them.
    const qsizetype first = text.indexOf(';');
    const qsizetype second = first < 0 ? -1 : text.indexOf(';', first + 1);
    if (second < 0)
        return std::nullopt;
    const auto gain = ReadNumber(text.left(first));
    const auto offset = ReadNumber(text.mid(first + 1, second - first - 1));
    if (!gain || !offset)
        return std::nullopt;
    Calibration calibration{*gain, *offset, text.mid(second + 1).toStdString()};
    if (CalibrationProblem(calibration))
        return std::nullopt;
    return calibration;
}

QString CalibrationText(const Calibration& calibration)
{
    return QString::fromStdString(ShortestText(calibration.gain) + ';' +
                                  ShortestText(calibration.offset) + ';' + calibration.unit);
}

} // namespace

bool KeptUnits::Empty() const
{
    return !rate && std::none_of(calibrations.begin(), calibrations.end(),
                                 [](const auto& c) { return c.has_value(); });
}

std::optional<KeptUnits> Settings::SeriesUnits(const QString& series) const
{
    const QString group = UnitsGroup(series);
    const QStringList keys = KeysIn(group);
    if (keys.isEmpty())
        return std::nullopt;
    KeptUnits units;
    bool valid = true;
    for (const QString& key : keys) {
        const QString text = Get(group + '/' + key).toString();
        if (key == QStringLiteral("rate")) {
            units.rate = ReadNumber(text);
            valid = valid && units.rate && !RateProblem(*units.rate);
            continue;
        }
        bool numbered = false;
        const long channel =
            key.startsWith(QStringLiteral("channel")) ? key.mid(7).toLong(&numbered) : -1;
        const auto calibration = ReadCalibration(text);
        // The upper bound is checked before the resize below, so a key with a huge number cannot
        // make the vector grow to match.
        if (!numbered || channel < 0 || channel > kMaxKeptChannel || !calibration) {
            valid = false;
            continue;
        }
        // Keys may leave gaps: channel3 alone gives four entries, the first three empty.
        if (units.calibrations.size() <= std::size_t(channel))
            units.calibrations.resize(std::size_t(channel) + 1);
        units.calibrations[std::size_t(channel)] = calibration;
    }
    if (!valid) {
        if (unitsWarned_.contains(series))
            return std::nullopt;
        unitsWarned_.insert(series);
        Warn(QStringLiteral("%1: the units kept for %2 are not valid; the series is shown "
                            "without them")
                 .arg(path_, series));
        return std::nullopt;
    }
    return units;
}

void Settings::SetSeriesUnits(const QString& series, const KeptUnits& units)
{
    const QString group = UnitsGroup(series);
    // Without this, a channel that lost its calibration would keep its old key. For empty units
    // the removal is all that happens before Written.
    RemoveGroup(group);
    if (!units.Empty()) {
        if (units.rate)
            Set(group + QStringLiteral("/rate"), QString::fromStdString(ShortestText(*units.rate)));
        for (std::size_t c = 0; c < units.calibrations.size(); ++c)
            if (units.calibrations[c])
                Set(group + QStringLiteral("/channel%1").arg(c),
                    CalibrationText(*units.calibrations[c]));
    }
    Written();
}

} // namespace orvalis
