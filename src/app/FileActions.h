#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <string>

class QAction;

namespace orvalis {

struct ActionDialogs;
class ActionTable;
struct ChannelStore;
class MeasureActions;
class RangeFollower;
class RecentSeries;
struct RecentEntry;
class Settings;
class TMainForm;

// The actions that open files into the targets and write what the window shows:
// "Open into", double-click and Enter on a target, "Open recent", "Reload", "Follow
// changes", the command line, "Save picture...", "Copy picture", "Copy header text" and
// "Export CSV...". Every way in is a drop onto a target (its errors shown as a drop's
// are). window, store, settings, dialogs and measure must outlive it.
class FileActions : public QObject {
public:
    FileActions(TMainForm& window, const ChannelStore& store, Settings& settings,
                const ActionDialogs& dialogs, MeasureActions& measure, ActionTable& table);
    ~FileActions() override;

    // See WindowActions.
    void DropOnto(int range, const QStringList& paths);
    void OpenInto(int range);
    // "Open raw samples...": a file, then how it holds its samples and its range.
    void OpenRaw();
    void Reload();
    void SavePicture();
    void CopyPicture();
    void CopyHeaderText();
    void ExportCsv();
    // A typed path's drop, as raw samples when raw (as --raw takes it) is not empty;
    // "Cannot open file <path>" in the error box when it is not an existing file.
    void DropTyped(int range, const std::string& path, const std::string& raw = {});

    RangeFollower& Follower() { return *follower_; }
    QAction& FollowAction() { return *follow_; }
    // Where an export's dialog starts: the folder of the last file opened, else the
    // current one.
    QString CsvFolder() const;

protected:
    // Double-click, Enter and Space on a target open a file into it.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenRecent(const RecentEntry& entry);
    QString StartFolder(const QString& dialog) const;
    void AfterDrop(int range);

    TMainForm& window_;
    const ChannelStore& store_;
    Settings& settings_;
    const ActionDialogs& dialogs_;
    MeasureActions& measure_;
    std::unique_ptr<RecentSeries> recent_;
    std::unique_ptr<RangeFollower> follower_;
    QAction* follow_ = nullptr;
    QString lastFolder_;
    bool reloading_ = false; // F5 drops again: nothing newly opened
    int rawRange_ = 0;       // where the last raw file went
};

} // namespace orvalis
