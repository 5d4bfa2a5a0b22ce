/*
 * Builds the parts that carry out the main window's actions, connects them to its signals and
 * forwards calls to the part in charge. Changes of scan, store and units come in as signals;
 * tooltips and menu requests come in through an event filter on the graph area and its viewport.
 * Command-line options run through the same parts as the user's own actions. The order in which
 * parts are built, connected and destroyed matters, since they hold references to one another.
 */
#include "WindowActions.h"

#include "ActionTable.h"
#include "ChildWindows.h"
#include "CommandLine.h"
#include "ErrorBox.h"
#include "FileActions.h"
#include "GraphArea.h"
#include "GraphLayout.h"
#include "MainUnit.h"
#include "MeasureActions.h"
#include "RangeFollower.h"
#include "RememberedPlaces.h"
#include "ScanTrackBar.h"
#include "SeriesUnits.h"
#include "Settings.h"
#include "ViewActions.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QFile>
#include <QMenu>

#include <string>
#include <vector>

namespace orvalis {

// Without settings from the caller it makes and owns a Settings object; settings_ refers to
// whichever is in use. Later parts are given references to earlier ones, such as *places_,
// *measure_ and *table_, so those members must be initialised first.
WindowActions::WindowActions(TMainForm& window, const ChannelStore& store, Settings* settings)
    : window_(window)
    , ownSettings_(settings ? nullptr : std::make_unique<Settings>())
    , settings_(settings ? *settings : *ownSettings_)
    , places_(std::make_unique<RememberedPlaces>(settings_))
    , table_(std::make_unique<ActionTable>(window, *window.DrawScroll(), *this))
    , measure_(std::make_unique<MeasureActions>(window, store))
    , files_(std::make_unique<FileActions>(window, store, settings_, *this, *measure_, *table_))
    , view_(std::make_unique<ViewActions>(window, settings_, *this, *measure_, *table_))
    , windows_(std::make_unique<ChildWindows>(window, store, *places_, *files_, *measure_, *this,
                                              *table_))
{
    measure_->AddActions(*table_);
    // Both objects are filtered because mouse events arrive at the viewport, while a menu request
    // from the keyboard arrives at the graph area itself.
    window_.DrawScroll()->viewport()->installEventFilter(this);
    window_.DrawScroll()->installEventFilter(this);
    connect(&window_, &TMainForm::ScanChanged, view_.get(), &ViewActions::ScanChanged);
    connect(&window_, &TMainForm::ScanChanged, windows_.get(), &ChildWindows::ScanChanged);
    // Kept units come back first, so that what follows the store shows them.
    seriesUnits_ = std::make_unique<SeriesUnits>(window_, settings_);
    // Qt calls slots in the order they were connected, so this connection has to stay ahead of
    // those of measure_ and windows_ below.
    connect(&window_, &TMainForm::StoreChanged, seriesUnits_.get(), &SeriesUnits::StoreChanged);
    connect(&window_, &TMainForm::UnitsChanged, seriesUnits_.get(), &SeriesUnits::UnitsChanged);
    connect(&window_, &TMainForm::StoreChanged, measure_.get(), &MeasureActions::StoreChanged);
    connect(&window_, &TMainForm::StoreChanged, windows_.get(), &ChildWindows::StoreChanged);
    // What shows a time or a unit follows a change of them as it follows the store.
    connect(&window_, &TMainForm::UnitsChanged, measure_.get(), &MeasureActions::StoreChanged);
    connect(&window_, &TMainForm::UnitsChanged, windows_.get(), &ChildWindows::StoreChanged);
}

WindowActions::~WindowActions()
{
    // Spelled out because the order matters: windows_ was given *measure_ and therefore goes
    // before it, and places_ has to go while the windows still exist.
    seriesUnits_.reset();
    places_.reset(); // keeps the places of the windows still open
    windows_.reset();
    measure_.reset();
}

namespace {

// --rate and --calibrate: to what the range holds now; an error shows in the box.
void SetUnits(TMainForm& window, const UserAction& action)
{
    // Every kind other than Rate is treated as a calibration, so callers must have dealt with
    // drops and scans first. After a refusal the function returns normally, and the remaining
    // command-line actions still run.
    try {
        if (action.kind == UserAction::Kind::Rate)
            window.SetRate(action.range, action.rate);
        else
            window.Calibrate(action.range, action.channel, action.calibration);
    } catch (const EUnitsError&) {
        ReportErrorLater(ErrorMessage(std::current_exception()));
    }
}

} // namespace

void WindowActions::ActOnCommandLine(const CommandLine& line)
{
    // Display options come first, then the actions in the order they were given. That order
    // counts: a rate or calibration applies to what the range holds at that moment, so it has to
    // follow the drop that fills the range.
    SetStripHeight(StripHeight{line.stripHeight});
    view_->SetStripStyle(
        {line.channelScale ? StripScale::Channel : StripScale::Scan, line.joinSamples});
    if (line.follow)
        FollowAction().setChecked(true);
    // The option can only turn this on; when it is absent, the value restored from the settings
    // stays in force.
    if (line.sliderCoversAll)
        view_->SetSliderCoversAll(true, false);
    for (const UserAction& action : line.actions) {
        if (action.kind == UserAction::Kind::Drop)
            files_->DropTyped(action.range, AsDroppedPath(action.path), action.raw);
        else if (action.kind == UserAction::Kind::Scan)
            window_.tbScanToGraph()->SetPosition(action.position);
        else
            SetUnits(window_, action);
    }
    // All unopened paths are gathered into one message, so several of them do not bring up a box
    // each.
    std::vector<std::string> unopened;
    for (const std::string& path : line.unopened)
        unopened.push_back(AsDroppedPath(path));
    if (!unopened.empty())
        ReportErrorLater(QFile::decodeName(QByteArray::fromStdString(UnopenedText(unopened))));
}

void WindowActions::ActOnCommandLineLater(const CommandLine& line)
{
    // Queued, so it runs once control is back in the event loop. The command line is captured by
    // copy because the caller's object may be gone by then, and with this as the context Qt drops
    // the call if the object is destroyed first.
    QMetaObject::invokeMethod(
        this, [this, line] { ActOnCommandLine(line); }, Qt::QueuedConnection);
}

void WindowActions::DropOnto(int range, const QStringList& paths)
{
    // This and the short methods after it, as far as ContextMenu, hold no logic: each passes its
    // call to the part that owns the work, so behaviour is changed there.
    files_->DropOnto(range, paths);
}

void WindowActions::OpenInto(int range)
{
    files_->OpenInto(range);
}

void WindowActions::Reload()
{
    files_->Reload();
}

void WindowActions::SavePicture()
{
    files_->SavePicture();
}

void WindowActions::ExportCsv()
{
    files_->ExportCsv();
}

RangeFollower& WindowActions::Follower()
{
    return files_->Follower();
}

QAction& WindowActions::FollowAction()
{
    return files_->FollowAction();
}

QAction& WindowActions::CoversAllAction()
{
    return view_->CoversAllAction();
}

QString WindowActions::ReadoutAt(QPoint viewPoint) const
{
    return view_->ReadoutAt(viewPoint);
}

void WindowActions::SetStripHeight(StripHeight height)
{
    view_->SetStripHeight(height);
}

void WindowActions::GoToScan()
{
    view_->GoToScan();
}

ScanPlayer& WindowActions::Player()
{
    return view_->Player();
}

void WindowActions::OpenOverview()
{
    windows_->OpenOverview();
}

OverviewWindow* WindowActions::Overview() const
{
    return windows_->Overview();
}

SpectrumWindow* WindowActions::Spectrum() const
{
    return windows_->Spectrum();
}

HelpWindow* WindowActions::Help() const
{
    return windows_->Help();
}

void WindowActions::OpenUnits()
{
    windows_->OpenUnits();
}

UnitsWindow* WindowActions::Units() const
{
    return windows_->Units();
}

std::unique_ptr<QMenu> WindowActions::ContextMenu() const
{
    // The caller owns the menu. In eventFilter it is a temporary that lives until exec returns,
    // that is, until the menu has closed.
    return table_->ContextMenu(&window_);
}

bool WindowActions::eventFilter(QObject* watched, QEvent* event)
{
    // The menu key and Shift+F10 ask the focused graph area, not its view, for the menu.
    if (watched == window_.DrawScroll() && event->type() == QEvent::ContextMenu &&
        static_cast<QContextMenuEvent*>(event)->reason() == QContextMenuEvent::Keyboard) {
        ContextMenu()->exec(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    }
    if (watched == window_.DrawScroll()->viewport()) {
        if (event->type() == QEvent::ToolTip)
            return view_->ShowReadout(event);
        if (event->type() == QEvent::ContextMenu) {
            const auto* request = static_cast<QContextMenuEvent*>(event);
            // "Units..." opens on the page of the range whose column the menu is over.
            const std::int64_t x =
                std::int64_t(request->pos().x()) + window_.DrawScroll()->HorizontalOffset();
            // Integer division gives the column: with a margin of 10 and a pitch of 100, x 250
            // falls in column 2. It also rounds towards zero, so x 5 would give column 0, which is
            // why the next line tests x against the margin separately.
            const std::int64_t column = (x - kMargin) / kColumnPitch;
            // -1 stands for no range: left of the first column or beyond the last. It is set
            // before the menu opens, so a choice made in it finds the range of this click.
            windows_->SetMenuRange(x >= kMargin && column < kRangeCount ? int(column) : -1);
            ContextMenu()->exec(request->globalPos());
            return true;
        }
    }
    // Everything not handled above goes on to its receiver as usual.
    return QObject::eventFilter(watched, event);
}

} // namespace orvalis
