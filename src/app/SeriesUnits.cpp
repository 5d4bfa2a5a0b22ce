/*
 * Carries units between the session and the settings in both directions. StoreChanged compares
 * each range's series with the one last seen and applies the kept units of a new one; UnitsChanged
 * writes the units that were set. restoring_ keeps the first from triggering a write through the
 * second.
 */
#include "SeriesUnits.h"

#include "Settings.h"
#include "ViewSession.h"

#include <QFile>

#include <algorithm>

namespace orvalis {

namespace {

QString SeriesPath(const std::string& path)
{
    return QFile::decodeName(QByteArray::fromStdString(path));
}

} // namespace

SeriesUnits::SeriesUnits(ViewSession& session, Settings& settings)
    : session_(session)
    , settings_(settings)
{
}

void SeriesUnits::StoreChanged()
{
    const ChannelStore& store = session_.Store();
    for (int range = 0; range < kRangeCount; ++range) {
        const std::string& series = store.Units[std::size_t(range)].series;
        const std::size_t channels = store.GraphData[std::size_t(range)].size();
        // An empty range is passed over without touching series_, so the same series coming back
        // to it later is not taken as new.
        if (series == series_[std::size_t(range)] || series.empty() || channels == 0)
            continue;
        series_[std::size_t(range)] = series;
        std::optional<KeptUnits> kept = settings_.SeriesUnits(SeriesPath(series));
        if (!kept)
            continue;
        // A series that has lost channels since keeps the calibrations of those it has.
        kept->calibrations.resize(std::min(kept->calibrations.size(), channels));
        // While this is set, UnitsChanged returns at once; otherwise the list just cut to the
        // present channels could overwrite the longer one kept.
        restoring_ = true;
        try {
            session_.SetUnits(range, kept->rate, kept->calibrations);
        } catch (const EUnitsError&) {
            // The settings checked every value; nothing else can refuse them.
        }
        restoring_ = false;
    }
}

void SeriesUnits::UnitsChanged(int range)
{
    if (restoring_)
        return;
    const RangeUnits& units = session_.Store().Units[std::size_t(range)];
    if (units.series.empty())
        return;
    series_[std::size_t(range)] = units.series;
    settings_.SetSeriesUnits(SeriesPath(units.series), {units.rate, units.calibrations});
}

} // namespace orvalis
