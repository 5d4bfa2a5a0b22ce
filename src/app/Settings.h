#pragma once

#include "RangeUnits.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace orvalis {

struct CommandLine;

// One series in the recent list: the path that was dropped and the range it went to.
struct RecentEntry {
    QString path;
    int range = 0;
    bool operator==(const RecentEntry&) const = default;
};

// A series' rate and calibrations by channel number, as the settings keep them.
struct KeptUnits {
    std::optional<double> rate;
    std::vector<std::optional<Calibration>> calibrations;

    bool Empty() const;
};

// What the window keeps between runs, in Qt's INI form: the folder each file dialog
// last used, the recent series, the places of added windows, the play rate, each series' units.
// Nothing that changes the picture at start is kept. A file that cannot be read, is not valid or
// comes from a newer version is ignored with a warning: the defaults hold, and the file is left
// alone (an invalid one is replaced when a setting changes). Every change is written at once; the
// file is locked and replaced whole while it is written, so two windows at once never leave it
// broken, and the recent list merges theirs.
class Settings {
public:
    // The version written into the file; a file of a larger one is left alone.
    static constexpr int kVersion = 1;
    static constexpr int kMaxRecent = 10;
    // Gets every warning; the default prints "orvalis: <text>" on standard error.
    using Warner = std::function<void(const QString& text)>;

    // Defaults only; nothing is read or written (--no-settings).
    Settings();
    // The settings of the file at path (missing: defaults, created at the first change).
    explicit Settings(const QString& path, Warner warn = {});
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // $XDG_CONFIG_HOME/orvalis/orvalis.ini (~/.config/orvalis/orvalis.ini).
    static QString DefaultPath();
    // The settings the command line asks for: in memory for --no-settings, else the
    // file at DefaultPath().
    static std::unique_ptr<Settings> For(const CommandLine& line, Warner warn = {});

    // False when changes stay in memory (--no-settings, a file ignored and left alone).
    bool Writes() const { return file_ != nullptr || replaceFile_; }

    // The folder a file dialog last used ("range0", "savePicture", ...); empty: none.
    QString Folder(const QString& dialog) const;
    void SetFolder(const QString& dialog, const QString& folder);

    // How a raw file of folder was last opened, as --raw takes it; empty: never.
    QString RawFormatOf(const QString& folder) const;
    void SetRawFormatOf(const QString& folder, const QString& format);

    // The recent series, newest first, at most kMaxRecent.
    QList<RecentEntry> Recent();
    // Puts entry first (a copy further down goes) and keeps the newest kMaxRecent,
    // merged with what another window wrote meanwhile.
    void AddRecent(const RecentEntry& entry);
    void ClearRecent();

    // A window's place and size as QWidget::saveGeometry gives it; empty: none kept.
    QByteArray Geometry(const QString& window) const;
    void SetGeometry(const QString& window, const QByteArray& geometry);

    // The play rate in scans a second; none when not kept or outside min..max.
    std::optional<int> PlayRate(int min, int max) const;
    void SetPlayRate(int rate);

    // The units kept for the series whose channel 0 has the full path series; none when
    // none are kept, or when they are not valid (said once a run for each series).
    std::optional<KeptUnits> SeriesUnits(const QString& series) const;
    // Keeps units for series; empty ones are forgotten.
    void SetSeriesUnits(const QString& series, const KeptUnits& units);
    // "Export CSV..."'s column "sample"; off when not kept.
    bool CsvIndex() const;
    void SetCsvIndex(bool on);

    // "Slider covers every range"; off when not kept.
    bool SliderCoversAll() const;
    void SetSliderCoversAll(bool on);

private:
    void Open();
    // A kept true or false; false when not kept or neither (then a warning names it).
    bool Switch(const QString& key, const QString& name) const;
    void SetSwitch(const QString& key, bool on);
    QVariant Get(const QString& key) const;
    void Set(const QString& key, const QVariant& value);
    void RemoveGroup(const QString& group);
    QStringList KeysIn(const QString& group) const;
    void ReplaceInvalidFile();
    void WriteRecent(const QList<RecentEntry>& entries);
    void Written();
    void Warn(const QString& text) const;

    QString path_;
    Warner warn_;
    std::unique_ptr<QSettings> file_; // null: in memory only
    bool replaceFile_ = false;        // an invalid file, replaced at the first change
    bool writeWarned_ = false;
    mutable QSet<QString> unitsWarned_; // series whose kept units were said to be invalid
    QVariantMap memory_;
    QList<RecentEntry> memoryRecent_;
};

} // namespace orvalis
