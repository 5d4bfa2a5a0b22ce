/*
 * Opens the tool windows on first use and keeps them in step with the main window. Their pointers
 * stay null until then, so the update methods skip a window that was never opened, and opening one
 * must bring it up to date. Changes of scan, store, marks and following flow out to the windows; a
 * scan or span picked in the overview flows back to the slider and the marks.
 */
#include "ChildWindows.h"

#include "ActionDialogs.h"
#include "ActionTable.h"
#include "FileActions.h"
#include "GraphArea.h"
#include "HelpWindow.h"
#include "MainUnit.h"
#include "MeasureActions.h"
#include "OverviewWindow.h"
#include "RangeFollower.h"
#include "RememberedPlaces.h"
#include "ScanMarks.h"
#include "ScanTrackBar.h"
#include "SpectrumWindow.h"
#include "ToolWindowKeys.h"
#include "UnitsWindow.h"

#include <QAction>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

namespace orvalis {

namespace {

// Where it was left, or else over the main window, where the user looks: never the
// screen's corner.
void PlaceToolWindow(RememberedPlaces& places, QWidget& window, const QString& name,
                     const QWidget& over)
{
    if (!places.Keep(window, name))
        CentreOver(window, over, false);
}

} // namespace

ChildWindows::ChildWindows(TMainForm& window, const ChannelStore& store, RememberedPlaces& places,
                           FileActions& files, MeasureActions& measure, ActionDialogs& dialogs,
                           ActionTable& table)
    : window_(window)
    , store_(store)
    , places_(places)
    , files_(files)
    , follower_(files.Follower())
    , measure_(measure)
    , dialogs_(dialogs)
{
    table.Add(QStringLiteral("Overview"), this, &ChildWindows::OpenOverview);
    table.Add(QStringLiteral("Spectrum"), this, &ChildWindows::OpenSpectrum);
    table.Add(QStringLiteral("Units..."), this, &ChildWindows::OpenUnits);
    table.Add(QStringLiteral("Keys and mouse"), this, &ChildWindows::OpenHelp);
    table.Add(QStringLiteral("About Orvalis"), this, &ChildWindows::ShowAbout);
    // Safe to connect before the overview exists, as both slots return at once while overview_ is
    // null.
    connect(&follower_, &RangeFollower::Switched, this, &ChildWindows::ShowFollowing);
    connect(&measure_.Marks(), &ScanMarks::Changed, this, &ChildWindows::ShowMarksInOverview);
}

ChildWindows::~ChildWindows()
{
    // The windows hold callbacks that use this object, so they go with it instead of waiting for
    // their parent. Deleting a child also takes it off the parent's list, so it is not deleted
    // twice; but the main window must still be alive here, or it would have deleted them first.
    delete overview_;
    delete spectrum_;
    delete help_;
    delete units_;
}

void ChildWindows::ScanChanged()
{
    // Moving the scan can reach or leave the end, which the overview's title tells.
    ShowFollowing();
    if (overview_)
        overview_->ShowScan(window_.tbScanToGraph()->Position());
}

void ChildWindows::StoreChanged()
{
    ShowFollowing();
    if (spectrum_)
        spectrum_->StoreChanged();
    if (overview_) {
        // Reload comes first, so that the scan is shown against the new data.
        overview_->Reload();
        overview_->ShowScan(window_.tbScanToGraph()->Position());
    }
    if (units_)
        units_->Reload();
}

void ChildWindows::OpenOverview()
{
    if (!overview_) {
        overview_ = new OverviewWindow(store_, &window_);
        // The fallback place, set before Keep below so that a remembered one can replace it; that
        // is why Keep's result is not looked at there.
        overview_->PlaceBeside(window_, *window_.DrawScroll());
        // Exactly as the slider: its change handler repaints at once.
        connect(overview_, &OverviewWindow::ScanPicked, this,
                [this](std::int32_t scan) { window_.tbScanToGraph()->SetPosition(scan); });
        connect(overview_, &OverviewWindow::SpanSelected, this,
                [this](std::int32_t first, std::int32_t last) {
                    // The span goes to the marks, whose Changed signal is what brings it to the
                    // overview and the spectrum alike.
                    measure_.Marks().SetSpan(first, last);
                });
        places_.Keep(*overview_, QStringLiteral("overview"));
    }
    // Changes made before the window existed were skipped, so title, marks and scan are all set
    // here.
    ShowFollowing();
    ShowMarksInOverview();
    overview_->ShowScan(window_.tbScanToGraph()->Position());
    overview_->show();
    overview_->raise();
    overview_->activateWindow();
}

void ChildWindows::OpenSpectrum()
{
    if (!spectrum_) {
        // Loading is passed as a question, not a value, so the window gets the state at the moment
        // it asks.
        spectrum_ = new SpectrumWindow(
            store_, [this] { return window_.IsLoading(); }, &window_);
        spectrum_->OnExportCsv = [this] {
            // A cancelled chooser gives an empty path, which is passed on to ExportCsv as it is.
            spectrum_->ExportCsv(dialogs_.ChooseCsvFile(spectrum_, QStringLiteral("Export CSV"),
                                                        files_.CsvFolder()));
        };
        // With the window as context, the connection ends when the window is deleted.
        connect(&measure_.Marks(), &ScanMarks::Changed, spectrum_,
                [this] { spectrum_->Show(measure_.Marks().SpanOrWhole()); });
        PlaceToolWindow(places_, *spectrum_, QStringLiteral("spectrum"), window_);
        // Changed tells only of later changes, so the present span is shown once by hand.
        spectrum_->Show(measure_.Marks().SpanOrWhole());
    }
    spectrum_->show();
    spectrum_->raise();
    spectrum_->activateWindow();
}

void ChildWindows::ShowFollowing()
{
    if (!overview_)
        return;
    if (!follower_.IsOn())
        overview_->setWindowTitle(QStringLiteral("Overview"));
    else if (FollowsAtEnd(window_, follower_))
        overview_->setWindowTitle(QStringLiteral("Overview (following, at the end)"));
    else
        overview_->setWindowTitle(QStringLiteral("Overview (following)"));
}

void ChildWindows::ShowMarksInOverview()
{
    if (!overview_)
        return;
    const std::optional<ScanSpan> span = measure_.Marks().Span();
    if (!span) {
        overview_->ShowMarks(std::nullopt);
        return;
    }
    // Limited before the cast: a span's end may exceed what int64 holds, and with a 64-bit size_t
    // its largest value would otherwise turn into -1.
    constexpr auto kLast = std::size_t(std::numeric_limits<std::int64_t>::max());
    overview_->ShowMarks(std::pair{std::int64_t(std::min(span->first, kLast)),
                                   std::int64_t(std::min(span->last, kLast))});
}

void ChildWindows::OpenUnits()
{
    if (!units_) {
        units_ = new UnitsWindow(window_, &window_);
        PlaceToolWindow(places_, *units_, QStringLiteral("units"), window_);
    }
    // Done on each opening, not just the first, since the menu may have been opened over another
    // range.
    units_->ShowRange(menuRange_);
    units_->show();
    units_->raise();
    units_->activateWindow();
}

void ChildWindows::OpenHelp()
{
    if (!help_) {
        help_ = new HelpWindow(&window_);
        PlaceToolWindow(places_, *help_, QStringLiteral("keysAndMouse"), window_);
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void ChildWindows::ShowAbout()
{
    // Qualified because the plain name would find this member, which takes no argument, and hide
    // the free function.
    orvalis::ShowAbout(&window_);
}

} // namespace orvalis
