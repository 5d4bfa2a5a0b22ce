#pragma once

#include <QObject>

class QAction;

namespace orvalis {

class ActionDialogs;
class ActionTable;
class FileActions;
struct ChannelStore;
class HelpWindow;
class MeasureActions;
class OverviewWindow;
class RangeFollower;
class RememberedPlaces;
class SpectrumWindow;
class UnitsWindow;
class TMainForm;

// The windows that actions open beside the main window: "Overview" (F2), "Spectrum"
// (F4), "Keys and mouse" (F1) and "About Orvalis"; each opens once and is raised after. A new
// window is an action here, kept where it was left by RememberedPlaces. Every argument must outlive
// it.
class ChildWindows : public QObject {
public:
    ChildWindows(TMainForm& window, const ChannelStore& store, RememberedPlaces& places,
                 FileActions& files, MeasureActions& measure, ActionDialogs& dialogs,
                 ActionTable& table);
    ~ChildWindows() override;

    // See WindowActions.
    void OpenOverview();
    OverviewWindow* Overview() const { return overview_; }
    // The "Spectrum" window of the span, opened or raised; null before F4.
    void OpenSpectrum();
    SpectrumWindow* Spectrum() const { return spectrum_; }
    // "Units", opened or raised, on the page of the range the context menu was opened
    // over (SetMenuRange); null before.
    void OpenUnits();
    void SetMenuRange(int range) { menuRange_ = range; }
    UnitsWindow* Units() const { return units_; }
    void OpenHelp();
    HelpWindow* Help() const { return help_; }
    void ShowAbout();

    // The scan moved, the store changed: the overview follows.
    void ScanChanged();
    void StoreChanged();

private:
    // The overview's title says whether the window follows its files.
    void ShowFollowing();
    // The marks, drawn over the overview's bands.
    void ShowMarksInOverview();

    TMainForm& window_;
    const ChannelStore& store_;
    RememberedPlaces& places_;
    FileActions& files_;
    RangeFollower& follower_;
    MeasureActions& measure_;
    ActionDialogs& dialogs_;
    OverviewWindow* overview_ = nullptr; // a child of the window
    SpectrumWindow* spectrum_ = nullptr; // a child of the window
    HelpWindow* help_ = nullptr;         // a child of the window
    UnitsWindow* units_ = nullptr;       // a child of the window
    int menuRange_ = -1;                 // -1: over no range
};

} // namespace orvalis
