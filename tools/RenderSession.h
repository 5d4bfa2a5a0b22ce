#pragma once

#include "ChannelLoader.h"
#include "ChannelStore.h"
#include "GraphLayout.h"
#include "ScanBitmaps.h"
#include "ScanSelector.h"
#include "ViewSession.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>

class QPainter;

namespace orvalis {

// A failed action's message and where it arose: the file's full name (empty: none)
// and its 1-based line (0: none).
struct RenderError {
    std::string message;
    std::string file;
    std::int64_t line = 0;

    static RenderError From(std::exception_ptr error);
    // "FILE:LINE: MESSAGE", "FILE: MESSAGE" or "MESSAGE", after what the error carries.
    std::string Placed() const;
};

// The store that a render session holds: made before the session that reads it.
struct OwnedStore {
    ChannelStore store;
};

// The main window's view session without the window: the scan selector in place of
// the slider, acted on as a user acting on the window. Every error ends its action
// only; it is handed to the error sink and the session goes on.
class RenderSession : private OwnedStore, public ViewSession {
public:
    using ErrorSink = std::function<void(const RenderError& error)>;

    // Drops load through loader, which may have been prepared for the first of them.
    RenderSession(ErrorSink onError, ChannelLoader& loader);

    // One drop of `path` onto range 0, 1 or 2, exactly as the window's drop target passes it on.
    void Drop(std::int32_t range, const std::string& path);
    // A drop of a path typed by the user (see ViewSession::DropTyped).
    void DropTyped(std::int32_t range, const std::string& path);
    // The rate and calibrations of what range holds now (see ViewSession::SetRate and
    // ViewSession::Calibrate); an error goes to the sink.
    void SetRate(std::int32_t range, double hz);
    void Calibrate(std::int32_t range, std::optional<std::size_t> channel,
                   const Calibration& calibration);
    // Moves the selector as the slider does (clamped); a change repaints at once.
    void MoveScan(std::int32_t position);
    // Paints the whole graph area, nothing clipped, onto a one-pixel surface: what
    // outlasts it is Header() and the strip bitmap. An error goes to the sink.
    void Repaint();

    const ScanSelector& Selector() const { return selector_; }
    const QString& Header() const { return HeaderText(); }

    std::int32_t ScanPosition() const override { return selector_.Position(); }
    void SetScanMax(std::int32_t max) override;
    void RequestRepaint() override {}
    bool LoadPulse(const LoadProgress& progress) override;
    // Says so on standard error: the drop is no failure, the exit status stays.
    void NoChannelZero(const std::string& channel0) override;

    // Loads that run over 0.4 s show one line of progress on standard error, rewritten
    // in place, ended when the load ends.
    void ShowProgress(bool show) { showProgress_ = show; }

protected:
    void DropPath(int range, const std::string& path) override { Drop(range, path); }

private:
    template <class Action>
    void Guarded(Action&& action);

    ErrorSink onError_;
    ChannelLoader& loader_;
    ScanSelector selector_;
    bool showProgress_ = false;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point loadStarted_;
    std::chrono::steady_clock::time_point progressPrinted_;
};

} // namespace orvalis
