#pragma once

#include "GraphLayout.h"

#include <QObject>
#include <QPoint>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>

class QAction;
class QActionGroup;
class QEvent;

namespace orvalis {

struct ActionDialogs;
class ActionTable;
class MeasureActions;
class ScanPlayer;
class Settings;
class TMainForm;

// The actions that choose what the graph area shows: "Strip height" and its keys, "Go
// to scan...", play, and the readout of the sample under the mouse. window, settings,
// dialogs and measure must outlive it.
class ViewActions : public QObject {
public:
    // The heights the menu offers, Exact first; Ctrl+Minus and Ctrl+Plus step through
    // them from 32 up to Exact, the tallest for the logs that need fitting.
    static constexpr std::array<std::int32_t, 5> kMenuStripHeights = {0, 32, 64, 128, 256};

    ViewActions(TMainForm& window, Settings& settings, const ActionDialogs& dialogs,
                MeasureActions& measure, ActionTable& table);
    ~ViewActions() override;

    // See WindowActions.
    void SetStripHeight(StripHeight height);
    // The strips' scale and joined samples, the entries checked to match.
    void SetStripStyle(StripStyle style);
    void SwitchStripScale();
    // "Slider covers every range" on or off; keep: remembered for the next start (not so
    // for --slider-covers-all, which is this run's).
    void SetSliderCoversAll(bool on, bool keep = true);
    QAction& CoversAllAction() { return *coversAll_; }
    void ShorterStrips();
    void TallerStrips();
    void GoToScan();
    QString ReadoutAt(QPoint viewPoint) const;
    // The tooltip of a QEvent::ToolTip on the graph area's view.
    bool ShowReadout(QEvent* event);

    ScanPlayer& Player() { return *player_; }
    // The scan moved: a move that is not the player's own stops playing.
    void ScanChanged();

private:
    void ShowPlayState();

    TMainForm& window_;
    Settings& settings_;
    const ActionDialogs& dialogs_;
    MeasureActions& measure_;
    std::unique_ptr<ScanPlayer> player_;
    QActionGroup* stripGroup_ = nullptr;
    std::array<QAction*, kMenuStripHeights.size()> stripActions_{};
    QAction* scanScale_ = nullptr;
    QAction* channelScale_ = nullptr;
    QAction* join_ = nullptr;
    QAction* play_ = nullptr;
    QAction* coversAll_ = nullptr;
    QAction* rate_ = nullptr; // shows the rate; does nothing
};

} // namespace orvalis
