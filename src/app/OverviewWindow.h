#pragma once

#include "Overview.h"

#include <QScrollArea>

#include <cstdint>
#include <functional>
#include <vector>

namespace orvalis {

struct ChannelStore;

// The window "Overview": the overview picture of the store at the window's width,
// scrolling down when its bands are taller than the window. A click or drag on it
// picks the scan under the mouse. store must outlive it.
class OverviewWindow : public QScrollArea {
public:
    OverviewWindow(const ChannelStore& store, QWidget* parent = nullptr);

    // The store changed: reads its scan records again and draws anew (when next shown).
    void Reload();
    // Draws with scan `scan` marked.
    void ShowScan(std::int32_t scan);
    const Overview& Picture() const { return overview_; }
    // The widget that shows the picture, pixel for pixel from its top-left corner.
    QWidget* View() const { return widget(); }

    // A click or a drag, with the scan under the mouse.
    std::function<void(std::int32_t scan)> OnPickScan;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    class PictureView;

    // Draws now when shown, else when next shown: a closed window costs a slider step nothing.
    void Redraw();
    void Pick(int x);

    const ChannelStore& store_;
    std::vector<OverviewChannel> channels_;
    bool stale_ = true;        // the picture does not show the latest records or scan
    bool recordsStale_ = true; // channels_ are not the store's latest
    std::int32_t scan_ = 0;
    Overview overview_;
};

} // namespace orvalis
