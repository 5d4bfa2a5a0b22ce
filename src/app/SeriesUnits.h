#pragma once

#include "ChannelStore.h"

#include <QObject>

#include <array>
#include <string>

namespace orvalis {

class Settings;
class ViewSession;

// Keeps each series' units in the settings, by the full path of its channel 0: what is
// set is written at once, and a range that starts another series gets that series' kept
// units back (the fileRate stays the file's). Both must outlive it.
class SeriesUnits : public QObject {
public:
    SeriesUnits(ViewSession& session, Settings& settings);

    // After a load or an append: a range holding another series than before takes its
    // kept units.
    void StoreChanged();
    // The units of range were set: they are kept for its series.
    void UnitsChanged(int range);

private:
    ViewSession& session_;
    Settings& settings_;
    std::array<std::string, kRangeCount> series_; // each range's, when last seen
    bool restoring_ = false;
};

} // namespace orvalis
