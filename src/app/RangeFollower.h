#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace orvalis {

class TMainForm;

// Follows the channel files of the window's ranges: when a file of the series last
// dropped onto a range is changed, grown, replaced (written to a new name and renamed
// over) or removed, or the series' next channel file appears, that range's last drop
// is loaded again, kSettleMs after the first change (later changes within that time
// join the same reload). The scan position is kept, clamped by the slider's rule. A
// series whose channel 0 is gone is not loaded (the strips stay) but reported as
// "Cannot open file <channel 0>"; it is loaded again when that file is back. An error of
// such a reload is shown once: the same error of that range is not shown again until a
// reload of it succeeds or the user drops onto it.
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
    // A reload of the ranges whose files changed has been made (with or without errors).
    void Reloaded();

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
    void Reload(int range);

    TMainForm& window_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    bool on_ = false;
    std::array<Followed, 3> ranges_;
};

} // namespace orvalis
