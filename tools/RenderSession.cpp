#include "RenderSession.h"

#include "Errors.h"
#include "SeriesNames.h"

#include <QImage>
#include <QPainter>

#include <cstdio>
#include <exception>
#include <utility>

namespace orvalis {

RenderError RenderError::From(std::exception_ptr error)
{
    RenderError placed{ErrorText(error), {}, 0, 0};
    try {
        std::rethrow_exception(error);
    } catch (const Exception& e) {
        placed.file = e.FileName();
        placed.line = placed.file.empty() ? 0 : e.LineNumber();
        placed.column = placed.line > 0 ? e.ColumnNumber() : 0;
    } catch (...) {
    }
    return placed;
}

std::string RenderError::Placed() const
{
    if (file.empty())
        return message;
    if (line <= 0)
        return file + ": " + message;
    if (column > 0)
        return file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + message;
    return file + ":" + std::to_string(line) + ": " + message;
}

RenderSession::RenderSession(ErrorSink onError, ChannelLoader& loader)
    : ViewSession(store)
    , onError_(std::move(onError))
    , loader_(loader)
{
    selector_.OnChange = [this] { Repaint(); };
}

// Like the window's event loop, which shows an error in its box and goes on.
template <class Action>
void RenderSession::Guarded(Action&& action)
{
    try {
        action();
    } catch (...) {
        onError_(RenderError::From(std::current_exception()));
    }
}

void RenderSession::Drop(std::int32_t range, const std::string& path, const std::string& raw)
{
    loadStarted_ = std::chrono::steady_clock::now();
    progressShown_ = false;
    Guarded([&] {
        // The progress line ends before an error of the load is printed.
        struct EndLine {
            bool& shown;
            ~EndLine()
            {
                if (shown)
                    std::fputc('\n', stderr);
            }
        } endLine{progressShown_};
        if (raw.empty())
            Load(loader_, range, {path}, 0);
        else
            LoadRaw(loader_, range, path, ParseRawFormat(raw).value());
    });
}

bool RenderSession::LoadPulse(const LoadProgress& progress)
{
    using namespace std::chrono_literals;
    if (!showProgress_)
        return false;
    const auto now = std::chrono::steady_clock::now();
    if (now - loadStarted_ < kShowProgressAfter ||
        (progressShown_ && now - progressPrinted_ < 100ms))
        return false;
    progressPrinted_ = now;
    progressShown_ = true;
    const double share = 100.0 * progress.Share();
    std::fprintf(stderr, "\rorvalis-render: loading %.*s, channel %d: %3.0f%%",
                 static_cast<int>(progress.fileName.size()), progress.fileName.data(),
                 progress.channel, share);
    std::fflush(stderr);
    return false;
}

void RenderSession::NoChannelZero(const std::string& channel0)
{
    std::fprintf(stderr, "orvalis-render: %s\n", MissingSeriesNote(channel0).c_str());
}

void RenderSession::DropTyped(std::int32_t range, const std::string& path, const std::string& raw)
{
    Guarded([&] {
        if (raw.empty()) {
            ViewSession::DropTyped(range, path);
            return;
        }
        // A drop carries only files that exist; a typed path may name nothing or a folder.
        if (!FileExists(path))
            throw EFOpenError(path);
        Drop(range, path, raw);
    });
}

void RenderSession::SetRate(std::int32_t range, double hz)
{
    Guarded([&] { ViewSession::SetRate(range, hz); });
}

void RenderSession::Calibrate(std::int32_t range, std::optional<std::size_t> channel,
                              const Calibration& calibration)
{
    Guarded([&] { ViewSession::Calibrate(range, channel, calibration); });
}

void RenderSession::MoveScan(std::int32_t position)
{
    selector_.SetPosition(position);
}

void RenderSession::SetScanMax(std::int32_t max)
{
    selector_.SetMax(CoveredScanMax(max));
}

// Also the slider's repaint when a load lowers the maximum below the position: its
// error is reported like any other and, as in the window, does not end the load. The
// picture itself is painted again as it is written.
void RenderSession::Repaint()
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    Guarded([&] { Paint(painter, QPoint(0, 0), IntRect{}); });
}

} // namespace orvalis
