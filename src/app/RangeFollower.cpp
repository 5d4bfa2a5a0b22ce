/*
 * Keeps the loaded ranges in step with their files on disk. Watcher signals mark a range pending
 * and start settle_, whose timeout takes the file states anew and queues the range; step_ then
 * works the queue off, a piece per turn of the event loop. A range whose read marks allow it is
 * updated through job_, which collects one append per channel before they are applied together;
 * otherwise the range is loaded again. Both timers wait while the window is loading. One range
 * index picks the entry of ranges_, the drop panel, the read marks and the store's graph list
 * alike.
 */
#include "RangeFollower.h"

#include "DropPanels.h"
#include "ErrorBox.h"
#include "Errors.h"
#include "FileChannels.h"
#include "MainUnit.h"
#include "ScanTrackBar.h"
#include "SeriesNames.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <exception>

namespace orvalis {

namespace {

// A load runs (in its pulse, the event loop turns): try again after it.
constexpr int kBusyRetryMs = 50;
// Samples copied a turn when a channel's array must grow for an append: a few ms.
constexpr std::size_t kRoomStep = std::size_t{1} << 20;

QString LastDroppedPath(const TMainForm& window, int range)
{
    const QStringList& paths = window.RangePanels()[range]->DropFiles();
    return paths.isEmpty() ? QString() : paths.first();
}

SeriesName SeriesOf(const QString& path)
{
    return SplitSeriesName(QFile::encodeName(path).toStdString());
}

// Undoes the encoding made in SeriesOf: the series functions work on encoded file names, while
// QFileInfo and the watcher take QString.
QString ChannelFilePath(const SeriesName& series, std::int32_t n)
{
    return QFile::decodeName(QByteArray::fromStdString(ChannelFileName(series, n)));
}

} // namespace

RangeFollower::RangeFollower(TMainForm& window, QObject* parent) : QObject(parent), window_(window)
{
    // Single shot, so that isActive() tells MarkPending whether an update is already due.
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &RangeFollower::ReloadPending);
    // Single shot as well: each step decides whether another follows and after what delay.
    step_.setSingleShot(true);
    connect(&step_, &QTimer::timeout, this, &RangeFollower::Step);
    connect(&watcher_, &QFileSystemWatcher::fileChanged, this, &RangeFollower::FileChanged);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, &RangeFollower::FolderChanged);
}

void RangeFollower::SetOn(bool on)
{
    if (on == on_)
        return;
    on_ = on;
    // Updates queued or half read are dropped in both directions; switching on takes the files as
    // they are now.
    settle_.stop();
    step_.stop();
    queue_.clear();
    job_.reset();
    for (int r = 0; r < static_cast<int>(ranges_.size()); ++r) {
        ranges_[r].pending = false;
        if (on_)
            Rearm(r);
    }
    // While off, nothing is wanted, so this removes the watches. It also has to follow Rearm,
    // which leaves the files unwatched.
    WatchExactly();
    emit Switched(on_);
}

void RangeFollower::Dropped(int range)
{
    ranges_[range].lastError.reset();
    // The drop has loaded the range as it is now: an update under way is moot.
    queue_.erase(std::remove(queue_.begin(), queue_.end(), range), queue_.end());
    if (job_ && job_->range == range)
        job_.reset();
    // Nothing is lost by leaving here: SetOn rearms the ranges when following starts.
    if (!on_)
        return;
    Rearm(range);
    WatchExactly();
}

// The folder is watched besides the files because a channel file that is new, or comes back, has
// no watch of its own yet.
QString RangeFollower::SeriesFolder(int range) const
{
    const QString dropped = LastDroppedPath(window_, range);
    if (dropped.isEmpty())
        return {};
    return QFileInfo(ChannelFilePath(SeriesOf(dropped), 0)).absolutePath();
}

std::vector<RangeFollower::FileState> RangeFollower::SeriesFiles(int range) const
{
    std::vector<FileState> files;
    const QString dropped = LastDroppedPath(window_, range);
    if (dropped.isEmpty())
        return files;
    // A sound file, a table or a raw file holds every channel itself: it is the whole series.
    if (window_.RangePanels()[range]->DropRaw() ||
        FileKindOf(QFile::encodeName(dropped).toStdString()) != FileKind::Series) {
        const QFileInfo info(dropped);
        // Listed without asking whether the file exists, so the path stays wanted while the file
        // is gone. The metadata change time is kept because a replacement can have the same size
        // and modification time.
        files.push_back({info.filePath(), info.size(), info.lastModified().toMSecsSinceEpoch(),
                         info.metadataChangeTime().toMSecsSinceEpoch()});
        return files;
    }
    // The channels the loader reads: 0, 1, 2, ... up to the first that is not a file.
    const SeriesName series = SeriesOf(dropped);
    // With channels 0, 1, 2 and 4 on disk the list holds three files; channel 4 counts only once 3
    // exists.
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
    QStringList stale;
    // The old paths and the new ones: a file that left the series may still be watched, and one
    // that stayed needs a fresh watch. WatchExactly must run afterwards to add the wanted ones
    // again, including those another range shares.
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
    if (!drop.isEmpty())
        watcher_.removePaths(drop);
}

// Watches the files and folders of every followed range and nothing else.
void RangeFollower::WatchExactly()
{
    // A set over the ranges together, so that a file or folder two ranges share stays watched as
    // long as one of them needs it.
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
    // Still holds the paths just removed, which does no harm: those are not in wanted.
    const QSet<QString> already(watched.begin(), watched.end());
    QStringList missing;
    for (const QString& path : wanted)
        if (!already.contains(path))
            missing.append(path);
    // Qt does not add a path that does not exist; while wanted, it counts as missing again at the
    // next call.
    if (!missing.isEmpty())
        watcher_.addPaths(missing);
}

// The search goes on after a match, since the same file may belong to several ranges.
void RangeFollower::FileChanged(const QString& path)
{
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
    // With the timer started at 0 ms, changes at 100 and 200 ms only set flags, and one update at
    // 300 ms covers them.
    ranges_[range].pending = true;
    // Not restarted by later changes: a file written every 100 ms is still followed.
    if (!settle_.isActive())
        settle_.start();
}

void RangeFollower::ReloadPending()
{
    if (!on_)
        return;
    // The pending flags stay set, so the next timeout finds the same ranges.
    if (window_.IsLoading()) {
        settle_.start(); // updated once the load that runs has ended
        return;
    }
    for (int r = 0; r < static_cast<int>(ranges_.size()); ++r) {
        if (!ranges_[r].pending)
            continue;
        ranges_[r].pending = false;
        // Watched before reading, so that a change made meanwhile starts another update.
        Rearm(r);
        WatchExactly();
        // A range waiting in the queue is not added twice. One whose job is running has already
        // left the queue, so it is added and gets another update for the later change.
        if (std::find(queue_.begin(), queue_.end(), r) == queue_.end())
            queue_.push_back(r);
    }
    // A step already due is left alone, which also keeps a running busy wait at its full length.
    if (!step_.isActive())
        step_.start(0);
}

bool RangeFollower::CanAppend(int range) const
{
    if (window_.RangePanels()[range]->DropFiles().isEmpty())
        return false;
    const SeriesReadMarks& marks = window_.ReadMarks(range);
    // all_of is true for an empty list, so a range without read marks must be refused separately.
    return !marks.empty() && std::all_of(marks.begin(), marks.end(),
                                         [](const ChannelReadMark& m) { return m.followable; });
}

// Each call does one piece of work. With two channels the turns are: read 0, make room for 0, read
// 1, make room for 1, finish; making room takes more turns while MakeRoom returns false.
void RangeFollower::Step()
{
    if (!on_)
        return;
    // Inside a load's pulse the store is the load's.
    if (window_.IsLoading()) {
        step_.start(kBusyRetryMs);
        return;
    }
    if (!job_) {
        // The queue can be empty here when Dropped took the last range out after step_ was
        // started.
        if (queue_.empty())
            return;
        const int range = queue_.front();
        queue_.erase(queue_.begin());
        if (!CanAppend(range)) {
            LoadAgain(range);
            NextStep();
            return;
        }
        job_ = AppendJob{range, {}};
    }
    // A copy, because job_ is reset below before the range is loaded again.
    const int range = job_->range;
    const SeriesReadMarks& marks = window_.ReadMarks(range);
    const std::size_t n = job_->appends.size();
    if (n > 0 && !job_->roomMade) {
        // The channel's array grows only when an append does not fit: copied in turns.
        const TGraphList& list = window_.Store().GraphData[std::size_t(range)];
        try {
            // The append read last belongs to channel n - 1. If the list has no such channel there
            // is no array to grow, and the test also keeps the index in bounds.
            job_->roomMade =
                n > list.size() || MakeRoom(list[n - 1], job_->appends.back(), kRoomStep);
        } catch (...) {
            job_.reset();
            LoadAgain(range);
        }
    } else if (n < marks.size()) {
        const SeriesName series = SeriesOf(window_.RangePanels()[range]->DropFiles().first());
        job_->appends.push_back(
            ReadAppend(ChannelFileName(series, static_cast<std::int32_t>(n)), marks[n], buffer_));
        // Sends the next turn to the room step before another file is read.
        job_->roomMade = false;
        // One channel that cannot be appended makes the appends read so far useless, as the range
        // is then loaded whole.
        if (job_->appends.back().kind == ChannelAppend::Kind::Reload) {
            job_.reset();
            LoadAgain(range);
        }
    } else {
        FinishAppend();
    }
    NextStep();
}

// Reloaded comes once for the whole queue, not once per range.
void RangeFollower::NextStep()
{
    if (job_ || !queue_.empty())
        step_.start(0);
    else
        emit Reloaded();
}

void RangeFollower::FinishAppend()
{
    const int range = job_->range;
    // Taken out and the job ended first, so that after the returns below NextStep goes on to the
    // next range.
    std::vector<ChannelAppend> appends = std::move(job_->appends);
    job_.reset();
    TDropPanel* target = window_.RangePanels()[range];
    const QStringList files = target->DropFiles();
    // Channels count from 0, so after reading 0 to 2 this is 3, the number a new channel file
    // would have.
    const auto next = static_cast<std::int32_t>(appends.size());
    const bool grew = std::any_of(appends.begin(), appends.end(), [](const ChannelAppend& a) {
        return a.kind == ChannelAppend::Kind::Grown;
    });
    const bool added = FileExists(ChannelFileName(SeriesOf(files.first()), next));
    if (!grew && !added)
        return;
    ScanTrackBar& selector = *window_.tbScanToGraph();
    // Read before the store changes, since the maximum can move with it. If it rises from 99 to
    // 149, a slider at 99 goes to 149 and one at 40 stays there.
    const std::int32_t position = selector.Position();
    const bool atEnd = position == selector.Max();
    if (grew) {
        try {
            window_.ApplyAppends(range, appends);
        } catch (...) {
            LoadAgain(range); // what cannot be applied whole, a load sets right
            return;
        }
    }
    try {
        if (added)
            window_.LoadNewChannels(target, files, next);
        ranges_[range].lastError.reset();
    } catch (...) {
        // What was appended above stays applied, and the slider is still set below.
        Report(range, std::current_exception());
    }
    selector.SetPosition(atEnd ? selector.Max() : position);
}

bool FollowsAtEnd(const TMainForm& window, const RangeFollower& follower)
{
    const ScanTrackBar& selector = *window.tbScanToGraph();
    // A slider whose maximum lies below its minimum has no position to follow, even if Position
    // equals Max.
    return follower.IsOn() && selector.Max() >= selector.Min() &&
           selector.Position() == selector.Max();
}

void RangeFollower::LoadAgain(int range)
{
    ScanTrackBar& selector = *window_.tbScanToGraph();
    const std::int32_t position = selector.Position();
    const bool atEnd = position == selector.Max();
    // Reload catches the errors of the load, so the position is set again after a failed load too.
    Reload(range);
    selector.SetPosition(atEnd ? selector.Max() : position);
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
        const QString dropped = target->DropFiles().first();
        const QString first = ChannelFilePath(SeriesOf(dropped), 0);
        // The same test as in SeriesFiles. Such a file has no channel 0 beside it, so opening it
        // is left to the load.
        const bool wholeFile =
            target->DropRaw() ||
            FileKindOf(QFile::encodeName(dropped).toStdString()) != FileKind::Series;
        if (!wholeFile && !FileExists(QFile::encodeName(first).toStdString()))
            throw EFOpenError(QFile::encodeName(first).toStdString());
        window_.LoadChannelSet(target, target->DropFiles());
        followed.lastError.reset();
    } catch (...) {
        Report(range, std::current_exception());
    }
}

void RangeFollower::Report(int range, const std::exception_ptr& error)
{
    const QString message = ErrorMessage(error);
    const QString detail = ErrorDetail(error);
    // Message and detail together: the same message with another detail counts as a new error.
    const QString seen = message + QLatin1Char('\n') + detail;
    std::optional<QString>& last = ranges_[range].lastError;
    // An empty optional equals no text, so the first error after a reset is shown.
    if (last == seen)
        return;
    last = seen;
    ReportErrorLater(message, detail);
}

} // namespace orvalis
