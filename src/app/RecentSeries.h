#pragma once

#include "Settings.h"

#include <QString>

#include <array>
#include <functional>

class QMenu;

namespace orvalis {

// "Open recent": the series last dropped, by any way in, newest first, kept in
// settings. An entry shows the file's name, its folder and its range; one whose file
// is gone is shown disabled. settings must outlive this object.
class RecentSeries {
public:
    // captions: the targets' captions, by range.
    RecentSeries(Settings& settings, std::array<QString, 3> captions);

    // A drop of path onto range, as its first path.
    void Opened(const QString& path, int range);
    // Adds the submenu "Open recent" to menu: the entries, then "Clear recent".
    void AddMenuTo(QMenu& menu);
    // The text of an entry's menu item.
    QString EntryText(const RecentEntry& entry) const;

    // A chosen entry, to be dropped onto its range again.
    std::function<void(const RecentEntry& entry)> OnOpen;

private:
    Settings& settings_;
    std::array<QString, 3> captions_;
};

} // namespace orvalis
