/*
 * Connects the file commands to the window's targets, dialogs and settings. Commands that load end
 * in a drop on a target, whose FilesDropped signal leads back to AfterDrop; there the follower,
 * the remembered folders and the recent list are brought up to date in one place. Commands that
 * write take the picture from the store or the view, the header from its label, and leave the CSV
 * to MeasureActions. A cancelled dialog ends its command before any setting is written.
 */
#include "FileActions.h"

#include "ActionDialogs.h"
#include "ActionTable.h"
#include "DropPanels.h"
#include "ErrorBox.h"
#include "Errors.h"
#include "GraphArea.h"
#include "GraphPicture.h"
#include "MainUnit.h"
#include "MeasureActions.h"
#include "RangeFollower.h"
#include "RecentSeries.h"
#include "ScanTrackBar.h"
#include "SeriesNames.h"
#include "Settings.h"

#include <QAction>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <algorithm>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace orvalis {

namespace {

// The key under which settings keep a target's folder, "range0" for range 0. Changing its form
// would lose the folders already remembered.
QString TargetDialog(int range)
{
    return QStringLiteral("range%1").arg(range);
}

const QString kSaveDialog = QStringLiteral("savePicture");
const QString kRawDialog = QStringLiteral("rawSamples");

} // namespace

// The captions are read once, here, for the recent list, so the window's targets must have theirs
// before this object is built.
FileActions::FileActions(TMainForm& window, const ChannelStore& store, Settings& settings,
                         const ActionDialogs& dialogs, MeasureActions& measure, ActionTable& table)
    : window_(window)
    , store_(store)
    , settings_(settings)
    , dialogs_(dialogs)
    , measure_(measure)
    , recent_(std::make_unique<RecentSeries>(
          settings_, std::array<QString, 3>{window.RangePanels()[0]->Caption(),
                                            window.RangePanels()[1]->Caption(),
                                            window.RangePanels()[2]->Caption()}))
    , follower_(std::make_unique<RangeFollower>(window))
{
    // Qt calls slots in the order they were connected. The window must have connected its load
    // before this loop runs, or AfterDrop would come ahead of it.
    for (TDropPanel* target : window_.RangePanels()) {
        // Every drop, whatever its way in, tells the follower and the file dialog once
        // the window has loaded it.
        connect(target, &TDropPanel::FilesDropped, this,
                [this](TDropPanel* sender) { AfterDrop(sender->Tag()); });
        // The filter lets this object handle keys and double-clicks on the targets without the
        // panel class knowing about file dialogs.
        target->installEventFilter(this);
        const int range = target->Tag();
        // Never in a menu: the text names the row.
        connect(table.Add(QStringLiteral("Open into ") + target->Caption()), &QAction::triggered,
                this, [this, range] { OpenInto(range); });
    }
    table.Add(QStringLiteral("Open raw samples..."), this, &FileActions::OpenRaw);
    table.Add(QStringLiteral("Reload"), this, &FileActions::Reload);
    follow_ = table.Add(QStringLiteral("Follow changes"));
    follow_->setCheckable(true);
    // toggled comes for a change made by code as well as for a click, so checking the action
    // through FollowAction() switches the follower too.
    connect(follow_, &QAction::toggled, this, [this](bool on) { follower_->SetOn(on); });
    // The entry says "at the end" only while the view sticks to the end.
    const auto showFollow = [this] {
        follow_->setText(FollowsAtEnd(window_, *follower_)
                             ? QStringLiteral("Follow changes (at the end)")
                             : QStringLiteral("Follow changes"));
    };
    // The text depends on the follower, the scan shown and the store, so a change in any of the
    // three works it out afresh.
    connect(follower_.get(), &RangeFollower::Switched, this, showFollow);
    connect(&window_, &TMainForm::ScanChanged, this, showFollow);
    connect(&window_, &TMainForm::StoreChanged, this, showFollow);
    table.SetMenuEntry(QStringLiteral("Open recent"),
                       [this](QMenu& menu) { recent_->AddMenuTo(menu); });
    recent_->OnOpen = [this](const RecentEntry& entry) { OpenRecent(entry); };
    table.Add(QStringLiteral("Save picture..."), this, &FileActions::SavePicture);
    table.Add(QStringLiteral("Copy picture"), this, &FileActions::CopyPicture);
    table.Add(QStringLiteral("Copy header text"), this, &FileActions::CopyHeaderText);
    table.Add(QStringLiteral("Export CSV..."), this, &FileActions::ExportCsv);
}

// Defined here, where RecentSeries and RangeFollower are complete types; the header only declares
// them, and unique_ptr needs the full type to delete.
FileActions::~FileActions() = default;

// range indexes RangePanels() unchecked, so the caller must pass a valid one. An exception thrown
// on the way ends in the error box instead of reaching the caller.
void FileActions::DropTyped(int range, const std::string& path, const std::string& raw)
{
    try {
        if (raw.empty()) {
            window_.DropTyped(range, path);
        } else {
            // A drop carries only files that exist; a typed path may name nothing or a folder.
            if (!FileExists(path))
                throw EFOpenError(path);
            // A raw text that does not parse makes value() throw, which the handler below reports
            // like the other errors.
            window_.RangePanels()[range]->DropRawFile(
                QFile::decodeName(QByteArray::fromStdString(path)), ParseRawFormat(raw).value());
        }
    } catch (...) {
        ReportErrorLater(ErrorMessage(std::current_exception()));
    }
}

void FileActions::DropOnto(int range, const QStringList& paths)
{
    window_.RangePanels()[range]->DropPaths(paths);
}

void FileActions::AfterDrop(int range)
{
    // Told before the check for an empty list, so the follower also hears of a drop that brought
    // no paths.
    follower_->Dropped(range);
    const QStringList& paths = window_.RangePanels()[range]->DropFiles();
    if (paths.isEmpty())
        return;
    // The folder that holds the first path: /data/run1/c0.txt gives /data/run1, while dropping the
    // folder /data/run1 itself gives /data.
    lastFolder_ = QFileInfo(paths.first()).absolutePath();
    settings_.SetFolder(TargetDialog(range), lastFolder_);
    // "Open recent" opens a series: a raw file is not one.
    if (!reloading_ && !window_.RangePanels()[range]->DropRaw())
        recent_->Opened(paths.first(), range);
}

void FileActions::OpenRecent(const RecentEntry& entry)
{
    // encodeName undoes the decodeName that turns typed paths into QString, so both ways in hand
    // over the path in the file system's encoding.
    DropTyped(entry.range, QFile::encodeName(entry.path).toStdString());
}

// Tries the dialog's own folder first, then the folder of the latest drop on any target, then the
// current directory.
QString FileActions::StartFolder(const QString& dialog) const
{
    // Remembered folders may be gone since.
    for (const QString& folder : {settings_.Folder(dialog), lastFolder_})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::currentPath();
}

void FileActions::OpenInto(int range)
{
    const TDropPanel& target = *window_.RangePanels()[range];
    const QString path =
        dialogs_.ChooseOpenFile(&window_, target.Caption(), StartFolder(TargetDialog(range)));
    // Made absolute so that a later reload finds the same file even if the current directory has
    // changed.
    if (!path.isEmpty())
        DropOnto(range, {QFileInfo(path).absoluteFilePath()});
}

void FileActions::OpenRaw()
{
    const QString chosen = dialogs_.ChooseOpenFile(&window_, QStringLiteral("Open raw samples"),
                                                   StartFolder(kRawDialog));
    if (chosen.isEmpty())
        return;
    const QFileInfo file(chosen);
    const QString folder = file.absolutePath();
    // The format is remembered per folder. A text that is missing or no longer parses gives the
    // default format instead of an error.
    const ActionDialogs::RawChoice preset{
        ParseRawFormat(settings_.RawFormatOf(folder).toStdString()).value_or(RawFormat{}),
        rawRange_};
    const std::optional<ActionDialogs::RawChoice> choice =
        dialogs_.ChooseRawFormat(&window_, file.absoluteFilePath(), preset);
    // The range comes from the dialog and is about to index RangePanels(), so one out of bounds is
    // treated like a cancel.
    if (!choice || choice->range < 0 || choice->range >= kRangeCount)
        return;
    settings_.SetFolder(kRawDialog, folder);
    settings_.SetRawFormatOf(folder, QString::fromStdString(RawFormatText(choice->format)));
    rawRange_ = choice->range;
    // The signal runs AfterDrop before this call returns, so the folder is also remembered for the
    // target's own dialog.
    window_.RangePanels()[choice->range]->DropRawFile(file.absoluteFilePath(), choice->format);
}

void FileActions::Reload()
{
    // The position is read before the first drop and put back after the last, whatever the loads
    // do to the selector in between.
    ScanTrackBar& selector = *window_.tbScanToGraph();
    const std::int32_t position = selector.Position();
    {
        // The drops below run AfterDrop directly, within this scope, so the flag keeps reloaded
        // files out of the recent list. It is restored even if a drop throws.
        const QScopedValueRollback<bool> reloading(reloading_, true);
        for (TDropPanel* target : window_.RangePanels()) {
            // A target without paths does nothing here and emits no signal.
            target->DropAgain();
        }
    }
    selector.SetPosition(position);
}

void FileActions::SavePicture()
{
    const QString path =
        dialogs_.ChooseSaveFile(&window_, QStringLiteral("Save picture"), StartFolder(kSaveDialog));
    if (path.isEmpty())
        return;
    // Stored before the picture is written, so the next dialog starts in this folder even when the
    // save fails.
    settings_.SetFolder(kSaveDialog, QFileInfo(path).absolutePath());
    const QWidget& view = *window_.DrawScroll()->viewport();
    try {
        // Takes the whole content height, unlike CopyPicture, which takes only the rows in view.
        SaveGraphPicture(store_, window_.tbScanToGraph()->Position(),
                         window_.DrawScroll()->ContentHeight(),
                         view.palette().color(view.backgroundRole()).rgb(),
                         QFile::encodeName(path).toStdString(), kGraphPictureBandRows, {},
                         window_.Strips(), window_.Style());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        ReportError(ErrorMessage(error), ErrorDetail(error));
    }
}

void FileActions::CopyPicture()
{
    const GraphArea& area = *window_.DrawScroll();
    QWidget& view = *area.viewport();
    // Below the graph area's last row the view shows only its background.
    const std::int64_t rows = std::int64_t(area.ContentHeight()) - area.ScrollOffset();
    // With a content height of 500, an offset of 300 and a view of 400 rows, 200 rows are copied;
    // a content height of 1000 would leave 700, cut to the view's 400. A negative remainder
    // becomes 0 and copies nothing.
    const int shown = static_cast<int>(std::clamp<std::int64_t>(rows, 0, view.height()));
    if (shown == 0 || view.width() == 0)
        return;
    QGuiApplication::clipboard()->setImage(view.grab(QRect(0, 0, view.width(), shown)).toImage());
}

void FileActions::CopyHeaderText()
{
    // The label shows the latest paint's header with plain line breaks.
    QGuiApplication::clipboard()->setText(window_.lbHeaderData()->text());
}

void FileActions::ExportCsv()
{
    CsvOptions options;
    options.index = settings_.CsvIndex();
    // The time and unit columns are offered, checked, only where there is a rate or a
    // calibration.
    for (std::size_t r = 0; r < store_.GraphData.size(); ++r)
        if (!store_.GraphData[r].empty()) {
            // One loaded range with a rate is enough to offer the column; later ranges without one
            // do not take it back. Units work the same way.
            options.time = options.time || store_.Units[r].RateInUse().has_value();
            options.units = options.units || store_.Units[r].AnyCalibration();
        }
    const QString path =
        dialogs_.ChooseCsvExport(&window_, QStringLiteral("Export CSV"), CsvFolder(), options);
    if (path.isEmpty())
        return;
    // The dialog's answer is in options by now, so the index choice is kept for the next export.
    settings_.SetCsvIndex(options.index);
    measure_.ExportCsv(path, options);
}

bool FileActions::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        // Enter on the keypad carries KeypadModifier, so that one is let through; with Ctrl, Shift
        // or Alt the key goes on to the target.
        const bool opens =
            press->modifiers() == Qt::NoModifier || press->modifiers() == Qt::KeypadModifier;
        const int key = press->key();
        if (opens && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            for (TDropPanel* target : window_.RangePanels())
                if (watched == target) {
                    OpenInto(target->Tag());
                    // True stops the event here, so the target does not handle the same key again.
                    return true;
                }
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        for (TDropPanel* target : window_.RangePanels())
            if (watched == target && click->button() == Qt::LeftButton) {
                OpenInto(target->Tag());
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}

QString FileActions::CsvFolder() const
{
    return lastFolder_.isEmpty() ? QDir::currentPath() : lastFolder_;
}

} // namespace orvalis
