#pragma once

#include "ActionDialogs.h"
#include "GraphLayout.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <memory>

class QAction;
class QMenu;

namespace orvalis {

class ActionTable;
struct ChannelStore;
class ChildWindows;
struct CommandLine;
class FileActions;
class HelpWindow;
class MeasureActions;
class OverviewWindow;
class RangeFollower;
class RememberedPlaces;
class ScanPlayer;
class SeriesUnits;
class SpectrumWindow;
class Settings;
class UnitsWindow;
class TMainForm;
class ViewActions;

// The ways into and out of the window that its layout has no room for, through
// shortcuts, the graph area's context menu and tooltips, by concern: files
// (FileActions), what the graph area shows (ViewActions), the span to measure
// (MeasureActions) and the windows opened beside it (ChildWindows). Every way in is a
// drop onto a target (its errors shown as a drop's are); every way out is the picture
// on screen. Every action is made from its row in WindowKeys (ActionTable). window,
// store and settings must outlive this object; the dialogs come from ActionDialogs.
class WindowActions : public QObject, public ActionDialogs {
    Q_OBJECT

public:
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
    // Drops each range's last dropped paths again (a raw file as raw samples in the same
    // format), ranges in order; keeps the scan position.
    void Reload();
    // Asks ChooseSaveFile for a name and saves the whole graph area there as PNG, as
    // orvalis-render --png does; an error goes to the error box.
    void SavePicture();
    // The tooltip at a point of the graph area's view: the file name, the sample's index
    // in its channel and its value, and the scan's baseline and span; empty where no
    // sample is drawn.
    QString ReadoutAt(QPoint viewPoint) const;

    // Draws strips `height` tall and checks its menu entry (none for a height not offered).
    void SetStripHeight(StripHeight height);
    // Opens the "Overview" window, or raises it when open.
    void OpenOverview();
    // The open "Overview" window; null before F2.
    OverviewWindow* Overview() const;
    // The open "Spectrum" window; null before F4.
    SpectrumWindow* Spectrum() const;
    // Asks ChooseScan for a scan and moves the scan selector there as the slider does;
    // FROM-TO also sets the marks to that span.
    void GoToScan();
    // The open "Keys and mouse" window; null before F1.
    HelpWindow* Help() const;
    // Opens the "Units" window, or raises it; the open one, null before.
    void OpenUnits();
    UnitsWindow* Units() const;

    // The marks, statistics and find of the span to measure.
    MeasureActions& Measure() { return *measure_; }
    // Asks ChooseCsvExport for a name and columns and writes the span (the whole log without marks)
    // there as CSV.
    void ExportCsv();

    RangeFollower& Follower();
    ScanPlayer& Player();
    // "Follow changes", checkable; toggling it turns following on or off.
    QAction& FollowAction();
    // "Slider covers every range", checkable; triggering it switches and remembers it.
    QAction& CoversAllAction();
    // The graph area's context menu, as it opens (the recent series read anew).
    std::unique_ptr<QMenu> ContextMenu() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TMainForm& window_;
    std::unique_ptr<Settings> ownSettings_; // when none was given
    Settings& settings_;
    std::unique_ptr<RememberedPlaces> places_;
    std::unique_ptr<ActionTable> table_;
    std::unique_ptr<MeasureActions> measure_;
    std::unique_ptr<FileActions> files_;
    std::unique_ptr<ViewActions> view_;
    std::unique_ptr<ChildWindows> windows_;
    std::unique_ptr<SeriesUnits> seriesUnits_;
};

} // namespace orvalis
