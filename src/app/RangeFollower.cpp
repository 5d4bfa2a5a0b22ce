/*
 * Reloads a range's last drop when its channel files change on disk. Watcher signals lead to
 * MarkPending, which flags the range and starts one shared timer; its timeout runs ReloadPending,
 * which rearms the watches and loads each flagged range through the window. Rearm records a
 * range's folder and file states and takes old watches off, and WatchExactly then brings the
 * watcher in line with the records of all ranges, so the two are called in that order. A load
 * already running puts the reload off by another timer period.
 */
#include "RangeFollower.h"

#include "DropPanels.h"
#include "ErrorBox.h"
#include "Errors.h"
#include "MainUnit.h"
#include "ScanTrackBar.h"
#include "SeriesNames.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <exception>

namespace orvalis {

namespace {

QString LastDroppedPath(const TMainForm& window, int range)
{
    const QStringList& paths = window.RangePanels()[range]->DropFiles();
    return paths.isEmpty() ? QString() : paths.first();
}

SeriesName SeriesOf(const QString& path)
{
    return SplitSeriesName(QFile::encodeName(path).toStdString());
}

QString ChannelFilePath(const SeriesName& series, std::int32_t n)
{
    return QFile::decodeName(QByteArray::fromStdString(ChannelFileName(series, n)));
}

} // namespace

RangeFollower::RangeFollower(TMainForm& window, QObject* parent) : QObject(parent), window_(window)
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &RangeFollower::ReloadPending);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &RangeFollower::FileChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &RangeFollower::FolderChanged);
}

void RangeFollower::SetOn(bool on)
{
    if (on == on_)
        return;
    on_ = on;
    // Pending flags are cleared along with the timer, so no earlier change is loaded after a
    // switch. When switching off, the records stay but WatchExactly wants nothing and removes
    // every watch.
    settle_.stop();
    for (int r = 0; r < static_cast<int>(ranges_.size()); ++r) {
        ranges_[r].pending = false;
        if (on_)
            Rearm(r);
    }
    WatchExactly();
}

void RangeFollower::Dropped(int range)
{
    // Done even while off, so an error seen before this drop is shown again if it recurs once
    // following is on.
    ranges_[range].lastError.reset();
    if (!on_)
        return;
    Rearm(range);
    WatchExactly();
}

QString RangeFollower::SeriesFolder(int range) const
{
    const QString dropped = LastDroppedPath(window_, range);
    if (dropped.isEmpty())
        return {};
    // Built from channel 0 whether or not that file exists, so the folder is still known, and the
    // file's return can be noticed, after the file is gone.
    return QFileInfo(ChannelFilePath(SeriesOf(dropped), 0)).absolutePath();
}

std::vector<RangeFollower::FileState> RangeFollower::SeriesFiles(int range) const
{
    std::vector<FileState> files;
    const QString dropped = LastDroppedPath(window_, range);
    if (dropped.isEmpty())
        return files;
    // The channels the loader reads: 0, 1, 2, ... up to the first that is not a file.
    const SeriesName series = SeriesOf(dropped);
    // The first gap ends the list: with channels 0, 1 and 3 present only 0 and 1 are recorded, and
    // once 2 appears the list becomes 0 to 3.
    for (std::int32_t n = 0;; ++n) {
        const QFileInfo info(ChannelFilePath(series, n));
        if (!info.exists() || info.isDir())
            break;
        files.push_back({info.filePath(), info.size(), info.lastModified().toMSecsSinceEpoch(),
                         info.metadataChangeTime().toMSecsSinceEpoch()});
    }
    return files;
}

void RangeFollower::Rearm(int range)
{
    Followed& followed = ranges_[range];
    // Holds the paths of the old record and the new one, so files that have left the series lose
    // their watch too.
    QStringList stale;
    for (const FileState& file : followed.files)
        stale.append(file.path);
    followed.folder = SeriesFolder(range);
    followed.files = SeriesFiles(range);
    for (const FileState& file : followed.files)
        stale.append(file.path);
    stale = QStringList(QSet<QString>(stale.begin(), stale.end()).values());
    const QStringList watched = watcher_.files();
    QStringList drop;
    for (const QString& path : stale)
        if (watched.contains(path))
            drop.append(path);
    // Leaves these files unwatched until WatchExactly runs. A file shared with another range is
    // dropped as well, and comes back because that call goes through all ranges.
    if (!drop.isEmpty())
        watcher_.removePaths(drop);
}

// Watches the files and folders of every followed range and nothing else.
void RangeFollower::WatchExactly()
{
    QSet<QString> wanted;
    if (on_) {
        for (const Followed& followed : ranges_) {
            if (!followed.folder.isEmpty())
                wanted.insert(followed.folder);
            for (const FileState& file : followed.files)
                wanted.insert(file.path);
        }
    }
    QStringList unwanted;
    const QStringList watched = watcher_.files() + watcher_.directories();
    for (const QString& path : watched)
        if (!wanted.contains(path))
            unwanted.append(path);
    if (!unwanted.isEmpty())
        watcher_.removePaths(unwanted);
    const QSet<QString> already(watched.begin(), watched.end());
    QStringList missing;
    for (const QString& path : wanted)
        if (!already.contains(path))
            missing.append(path);
    if (!missing.isEmpty())
        watcher_.addPaths(missing);
}

void RangeFollower::FileChanged(const QString& path)
{
    // No early exit: several ranges can follow the same series, and each must be reloaded.
    for (int r = 0; r < static_cast<int>(ranges_.size()); ++r)
        for (const FileState& file : ranges_[r].files)
            if (file.path == path)
                MarkPending(r);
}

void RangeFollower::FolderChanged(const QString& folder)
{
    // Other files come and go in a logger's folder: only a change of the series counts.
    for (int r = 0; r < static_cast<int>(ranges_.size()); ++r)
        if (ranges_[r].folder == folder && SeriesFiles(r) != ranges_[r].files)
            MarkPending(r);
}

void RangeFollower::MarkPending(int range)
{
    ranges_[range].pending = true;
    // Not restarted by later changes: a file written every 100 ms is still followed.
    if (!settle_.isActive())
        settle_.start();
}

void RangeFollower::ReloadPending()
{
    if (!on_)
        return;
    if (window_.IsLoading()) {
        settle_.start(); // reloaded once the load that runs has ended
        return;
    }
    ScanTrackBar& selector = *window_.tbScanToGraph();
    // A load may set a new scan maximum, so the position is read once before the first load and
    // put back after the last.
    const std::int32_t position = selector.Position();
    for (int r = 0; r < static_cast<int>(ranges_.size()); ++r) {
        if (!ranges_[r].pending)
            continue;
        // Cleared before the load: a change noticed while it runs sets the flag again and starts
        // the timer for another pass.
        ranges_[r].pending = false;
        // Watched before reading, so that a change made during the load starts another.
        Rearm(r);
        WatchExactly();
        Reload(r);
    }
    selector.SetPosition(position);
    emit Reloaded();
}

void RangeFollower::Reload(int range)
{
    TDropPanel* target = window_.RangePanels()[range];
    if (target->DropFiles().isEmpty())
        return;
    Followed& followed = ranges_[range];
    try {
        // Without channel 0 a load leaves the old strips as they were, as if nothing had
        // happened: the user is told instead.
        const QString first = ChannelFilePath(SeriesOf(target->DropFiles().first()), 0);
        // Thrown into the handler below, so a lost channel 0 passes through the same repeat check
        // as a failed load.
        if (!FileExists(QFile::encodeName(first).toStdString()))
            throw EFOpenError(QFile::encodeName(first).toStdString());
        window_.LoadChannelSet(target, target->DropFiles());
        followed.lastError.reset();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        const QString message = ErrorMessage(error);
        const QString detail = ErrorDetail(error);
        const QString seen = message + QLatin1Char('\n') + detail;
        if (followed.lastError == seen)
            return;
        followed.lastError = seen;
        ReportErrorLater(message, detail);
    }
}

} // namespace orvalis
