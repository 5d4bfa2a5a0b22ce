#pragma once

#include <QObject>

class QAction;

namespace orvalis {

class ActionTable;
struct ChannelStore;
class HelpWindow;
class MeasureActions;
class OverviewWindow;
class RangeFollower;
class RememberedPlaces;
class TMainForm;

// The windows that actions open beside the main window: "Overview" (F2), "Keys and
// mouse" (F1) and "About Orvalis"; each opens once and is raised after. A new window
// is an action here, kept where it was left by RememberedPlaces. Every argument must
// outlive it.
class ChildWindows : public QObject {
public:
    ChildWindows(TMainForm& window, const ChannelStore& store, RememberedPlaces& places,
                 RangeFollower& follower, MeasureActions& measure, ActionTable& table);
    ~ChildWindows() override;

    // See WindowActions.
    void OpenOverview();
    OverviewWindow* Overview() const { return overview_; }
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
    RangeFollower& follower_;
    MeasureActions& measure_;
    OverviewWindow* overview_ = nullptr; // a child of the window
    HelpWindow* help_ = nullptr;         // a child of the window
};

} // namespace orvalis
