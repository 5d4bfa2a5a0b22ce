#pragma once

#include "ChannelLoader.h"
#include "ChannelStore.h"
#include "GraphLayout.h"
#include "ScanBitmaps.h"
#include "ScanSelector.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>

class QPainter;

namespace orvalis {

// A failed action's message and where it arose: the file's full name (empty: none)
// and its 1-based line (0: none).
struct RenderError {
    std::string message;
    std::string file;
    std::int64_t line = 0;
    std::int64_t column = 0; // in a table

    static RenderError From(std::exception_ptr error);
    // "FILE:LINE:COLUMN: MESSAGE", "FILE:LINE: MESSAGE", "FILE: MESSAGE" or "MESSAGE", after what
    // the error carries.
    std::string Placed() const;
};

// The main window's state without the window: the store, the scan selector, the
// strip bitmap and the graph area's height, acted on as a user acting on the window.
// Every error ends its action only; it is handed to the error sink and the session goes on.
class RenderSession : public LoaderHost {
public:
    using ErrorSink = std::function<void(const RenderError& error)>;

    // Drops load through loader, which may have been prepared for the first of them.
    RenderSession(ErrorSink onError, ChannelLoader& loader);

    // One drop of `path` onto range 0, 1 or 2, exactly as the window's drop target passes it on.
    // raw: a --raw format (ParseRawFormat) to read path with; "": a drop.
    void Drop(std::int32_t range, const std::string& path, const std::string& raw = {});
    // A drop of a path typed by the user: one that is not an existing file (a folder,
    // nothing) fails with "Cannot open file <path>" and drops nothing.
    void DropTyped(std::int32_t range, const std::string& path, const std::string& raw = {});
    // Moves the selector as the slider does (clamped); a change repaints at once.
    void MoveScan(std::int32_t position);
    // How tall strips are painted from now on; before any drop, as the option does.
    void SetStripHeight(StripHeight height) { stripHeight_ = height; }
    StripHeight Strips() const { return stripHeight_; }
    // Paints the whole graph area, nothing clipped, onto a one-pixel surface: what
    // outlasts it is Header() and the strip bitmap. An error goes to the sink.
    void Repaint();

    const ChannelStore& Store() const { return store_; }
    const ScanSelector& Selector() const { return selector_; }
    std::int32_t GraphHeight() const { return graphHeight_; }
    const QString& Header() const { return header_; }

    void SetScanMax(std::int32_t max) override;
    void RequestRepaint() override {}
    // A fitted strip height replaces the loader's exact height with its own.
    void SetGraphHeight(std::int32_t height) override;
    std::int32_t LabelBandHeight() override;
    bool LoadPulse(const LoadProgress& progress) override;

    // Loads that run over 0.4 s show one line of progress on standard error, rewritten
    // in place, ended when the load ends.
    void ShowProgress(bool show) { showProgress_ = show; }

private:
    template <class Action>
    void Guarded(Action&& action);

    ErrorSink onError_;
    ChannelLoader& loader_;
    ChannelStore store_;
    ScanSelector selector_;
    TScanBitmap bitmap_;
    std::int32_t graphHeight_ = kInitialGraphHeight;
    StripHeight stripHeight_;
    QString header_;
    bool showProgress_ = false;
    bool progressShown_ = false;
    std::chrono::steady_clock::time_point loadStarted_;
    std::chrono::steady_clock::time_point progressPrinted_;
};

} // namespace orvalis
