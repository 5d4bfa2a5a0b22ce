#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include "FollowAppend.h"

#include <array>
#include <cstdint>
#include <exception>
#include <optional>
#include <vector>

namespace orvalis {

class TMainForm;

// Follows the channel files of the window's ranges, kSettleMs after the first change
// of a file of the series last dropped onto a range (later changes within that time
// join the same update). When its files only grew, what was appended is read and
// applied, one file per turn of the event loop, the store changed only once all are
// read, and a channel file that appeared after the last one is loaded on its own;
// anything else (a file changed in place, shrunk, replaced or removed, a bad line, more
// than kAppendMaxBytes appended) loads the range's last drop again, as a drop does.
// Either way the store ends as a new load of the files would leave it. The scan
// position is kept, clamped by the slider's rule; a view of the last scan moves on to
// the new last scan. A series whose channel 0 is gone is not loaded (the strips stay)
// but reported as "Cannot open file <channel 0>"; it is loaded again when that file is
// back. An error is shown once: the same error of that range is not shown again until
// an update of it succeeds or the user drops onto it.
class RangeFollower;

// True while follow mode is on and the view sticks to the end: the slider at its
// maximum, so that what a followed file gains comes into view.
bool FollowsAtEnd(const TMainForm& window, const RangeFollower& follower);

class RangeFollower : public QObject {
    Q_OBJECT

public:
    static constexpr int kSettleMs = 300;

    explicit RangeFollower(TMainForm& window, QObject* parent = nullptr);

    bool IsOn() const { return on_; }
    // Off forgets every watch and any reload not yet made.
    void SetOn(bool on);
    // After a drop onto range: follow its new series, show its errors again.
    void Dropped(int range);

signals:
    // The ranges whose files changed are up to date (with or without errors).
    void Reloaded();
    // On or off.
    void Switched(bool on);

private:
    // What is known of one file of a followed series, to tell a change of the folder
    // that concerns the series from one that does not.
    struct FileState {
        QString path;
        qint64 size = -1;
        qint64 modified = 0;
        qint64 changed = 0;
        friend bool operator==(const FileState&, const FileState&) = default;
    };
    struct Followed {
        QString folder;
        std::vector<FileState> files;
        bool pending = false;
        std::optional<QString> lastError;
    };

    std::vector<FileState> SeriesFiles(int range) const;
    QString SeriesFolder(int range) const;
    // Takes range's files as they are now and watches them afresh: a replaced file
    // keeps its name but is a new file, which the old watch does not see.
    void Rearm(int range);
    void WatchExactly();
    void FileChanged(const QString& path);
    void FolderChanged(const QString& folder);
    void MarkPending(int range);
    void ReloadPending();
    // One step of the updates queued: a file read, or a range applied or loaded again.
    void Step();
    // Steps on while anything is queued; else says that all is up to date.
    void NextStep();
    bool CanAppend(int range) const;
    void FinishAppend();
    void LoadAgain(int range);
    void Reload(int range);
    void Report(int range, const std::exception_ptr& error);

    // The update of one range by appending, read a file at a time.
    struct AppendJob {
        int range = -1;
        std::vector<ChannelAppend> appends; // one per channel read so far
        bool roomMade = true;               // for the last of them
    };

    TMainForm& window_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    QTimer step_;
    std::vector<int> queue_; // ranges to update, in order
    std::optional<AppendJob> job_;
    AppendBuffer buffer_; // the text of the last append read, room for the next
    bool on_ = false;
    std::array<Followed, 3> ranges_;
};

} // namespace orvalis
