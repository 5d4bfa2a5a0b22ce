#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include "GraphLayout.h"
#include "ScanSpan.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QAction;
class QActionGroup;
class QMenu;
class QWidget;

namespace orvalis {

struct ChannelStore;
struct CommandLine;
class HelpWindow;
class MeasureActions;
class OverviewWindow;
class RangeFollower;
class RecentSeries;
class RememberedPlaces;
class SpectrumWindow;
class ScanMarks;
class ScanPlayer;
class Settings;
struct RecentEntry;
class TDropPanel;
class TMainForm;

// The ways into and out of the window that its layout has no room for, through
// shortcuts, the graph area's context menu and tooltips. Every way in is a drop onto a
// target (its errors shown as a drop's are); every way out is the picture on screen.
//   Ctrl+1, Ctrl+2, Ctrl+3, double-click on a target, Enter or Space on a focused
//   target: open a file onto that target
//   F5: drop each range's last drop again        "Follow changes": see RangeFollower
//   Ctrl+S: save the whole graph area as PNG     Ctrl+C: copy the visible graph area
//   Ctrl+Shift+C: copy the header text           tooltip: the sample under the mouse
//   "Strip height", Ctrl+Minus / Ctrl+Plus / Ctrl+0: how tall strips are drawn
//   F2: the "Overview" window                    Ctrl+G: "Go to scan"
//   Space (graph area): play or pause            ] / [ (graph area): play faster / slower
//   M / Shift+M (graph area): mark the span's first / last scan; "Clear marks"
//   Ctrl+I: the "Statistics" window              "Export CSV...": the span as CSV
//   Ctrl+F: "Find..."                            F3 / Shift+F3: find next / previous
//   "Open recent": see RecentSeries              F1: "Keys and mouse", see HelpWindow
// Every action is made from its row in WindowKeys. window, store and settings must
// outlive this object.
class WindowActions : public QObject {
    Q_OBJECT

public:
    // Asks the user for a file; an empty result cancels. folder: where to start.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& folder)>;
    // What "Go to scan" was given: a scan, or FROM-TO, a span whose first scan it is.
    struct ScanChoice {
        ScanChoice(std::int32_t s) : scan(s) {}
        ScanChoice(ScanSpan s)
            : scan(static_cast<std::int32_t>(std::min<std::size_t>(s.first, INT32_MAX)))
            , span(s)
        {
        }
        std::int32_t scan;
        std::optional<ScanSpan> span;
    };
    // Asks the user for a scan from 0 to max (or FROM-TO), `current` offered first; none
    // cancels.
    using ScanChooser = std::function<std::optional<ScanChoice>(
        QWidget* parent, std::int32_t current, std::int32_t max)>;

    // The heights the menu offers, Exact first; Ctrl+Minus and Ctrl+Plus step through
    // them from 32 up to Exact, the tallest for the logs that need fitting.
    static constexpr std::array<std::int32_t, 5> kMenuStripHeights = {0, 32, 64, 128, 256};

    // Keeps what it remembers in settings; without, in settings of its own that no file holds.
    WindowActions(TMainForm& window, const ChannelStore& store, Settings* settings = nullptr);
    ~WindowActions() override;

    // Sets the strip height, turns following on for --follow, then acts on the drops
    // and scan moves in order; a PATH that is not an existing file is reported as
    // "Cannot open file <path>" in its place, and PATHs beyond the third are listed in
    // the error box after the rest.
    void ActOnCommandLine(const CommandLine& line);
    // The same, once the event loop runs (the window shown first).
    void ActOnCommandLineLater(const CommandLine& line);

    // Drops paths onto the target of range, as a drop from a file manager does.
    void DropOnto(int range, const QStringList& paths);
    // Asks ChooseOpenFile for a file, starting in the folder of the file last dropped or
    // opened onto that target (else onto any), and drops it onto the target of range.
    void OpenInto(int range);
    // Drops each range's last dropped paths again, ranges in order; keeps the scan position.
    void Reload();
    // Asks ChooseSaveFile for a name and saves the whole graph area there as PNG, as
    // orvalis-render --png does; an error goes to the error box.
    void SavePicture();
    // The visible part of the graph area as an image, to the clipboard.
    void CopyPicture();
    // The header text, one line per line, to the clipboard.
    void CopyHeaderText();
    // The tooltip at a point of the graph area's view: the file name, the sample's index
    // in its channel and its value, and the scan's baseline and span; empty where no
    // sample is drawn.
    QString ReadoutAt(QPoint viewPoint) const;

    // Draws strips `height` tall and checks its menu entry (none for a height not offered).
    void SetStripHeight(StripHeight height);
    // The next height of the menu's below (Ctrl+Minus) or above (Ctrl+Plus) the current one.
    void ShorterStrips();
    void TallerStrips();
    // Opens the "Overview" window, or raises it when open.
    void OpenOverview();
    // The open "Overview" window; null before F2.
    OverviewWindow* Overview() const { return overview_; }
    // Opens the "Spectrum" window of the span, or raises it when open.
    void OpenSpectrum();
    // The open "Spectrum" window; null before F4.
    SpectrumWindow* Spectrum() const { return spectrum_; }
    // Asks ChooseScan for a scan and moves the scan selector there as the slider does;
    // FROM-TO also sets the marks to that span.
    void GoToScan();
    // Opens the "Keys and mouse" window, or raises it when open.
    void OpenHelp();
    // The open "Keys and mouse" window; null before F1.
    HelpWindow* Help() const { return help_; }
    // The "About Orvalis" box.
    void ShowAbout();

    // The marks, statistics and find of the span to measure.
    MeasureActions& Measure() { return *measure_; }
    // Asks ChooseCsvFile for a name and writes the span (the whole log without marks)
    // there as CSV.
    void ExportCsv();

    RangeFollower& Follower() { return *follower_; }
    ScanPlayer& Player() { return *player_; }
    // "Follow changes", checkable; toggling it turns following on or off.
    QAction& FollowAction() { return *follow_; }
    // The graph area's context menu, as it opens (the recent series read anew).
    std::unique_ptr<QMenu> ContextMenu() const;

    // Where the file dialogs come from (tests choose without a dialog).
    FileChooser ChooseOpenFile;
    FileChooser ChooseSaveFile;
    ScanChooser ChooseScan;
    FileChooser ChooseCsvFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The action of text's row in WindowKeys, with the row's shortcuts where it acts;
    // keys is the row's first (std::logic_error otherwise: the table decides).
    QAction* AddAction(const QString& text, const QKeySequence& keys,
                       void (WindowActions::*slot)());
    void AddOpenActions();
    void AddHelpActions();
    void OpenRecent(const RecentEntry& entry);
    QString StartFolder(const QString& dialog) const;
    void AfterDrop(int range);
    void DropTyped(int range, const std::string& path);
    bool ShowReadout(QEvent* event);
    void AddStripHeightActions();
    void AddPlayActions();
    void AddMeasureActions();
    void ShowPlayState();
    void ScanChanged();
    void StoreChanged();
    // The overview's title says whether the window follows its files.
    void ShowFollowing();
    // The marks, drawn over the overview's bands.
    void ShowMarksInOverview();

    TMainForm& window_;
    const ChannelStore& store_;
    std::unique_ptr<Settings> ownSettings_; // when none was given
    Settings& settings_;
    std::unique_ptr<RecentSeries> recent_;
    std::unique_ptr<RememberedPlaces> places_;
    std::unique_ptr<RangeFollower> follower_;
    QAction* reload_ = nullptr;
    QAction* follow_ = nullptr;
    QAction* save_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* copyHeader_ = nullptr;
    QAction* overviewAction_ = nullptr;
    QAction* goTo_ = nullptr;
    QAction* play_ = nullptr;
    QAction* faster_ = nullptr;
    QAction* slower_ = nullptr;
    QAction* rate_ = nullptr; // shows the rate; does nothing
    QAction* keysHelp_ = nullptr;
    QAction* about_ = nullptr;
    QActionGroup* stripGroup_ = nullptr;
    std::array<QAction*, kMenuStripHeights.size()> stripActions_{};
    QAction* shorterStrips_ = nullptr;
    QAction* tallerStrips_ = nullptr;
    std::unique_ptr<ScanPlayer> player_;
    std::unique_ptr<MeasureActions> measure_;
    QAction* markFirst_ = nullptr;
    QAction* markLast_ = nullptr;
    QAction* clearMarks_ = nullptr;
    QAction* statisticsAction_ = nullptr;
    QAction* exportCsv_ = nullptr;
    QAction* findAction_ = nullptr;
    OverviewWindow* overview_ = nullptr; // a child of the window
    HelpWindow* help_ = nullptr;         // a child of the window
    SpectrumWindow* spectrum_ = nullptr; // a child of the window
    QAction* spectrumAction_ = nullptr;
    QString lastFolder_;
    bool reloading_ = false; // F5 drops again: nothing newly opened
    // The targets' drop handlers as the window set them, restored when this goes.
    std::array<std::function<void(TDropPanel*, const QStringList&)>, 3> windowDrops_;
};

} // namespace orvalis
