#include "RenderSession.h"

#include "Errors.h"
#include "GraphPainter.h"

#include <QImage>
#include <QPainter>

#include <exception>
#include <utility>

namespace orvalis {

RenderSession::RenderSession(ErrorSink onError) : onError_(std::move(onError))
{
    bitmap_.Canvas().SetBrushColor(clBlack);
    bitmap_.SetSize(256, 256);
    selector_.OnChange = [this] { RepaintInView(); };
}

// Like the window's event loop, which shows an error in its box and goes on.
template <class Action>
void RenderSession::Guarded(Action&& action)
{
    try {
        action();
    } catch (...) {
        onError_(ErrorText(std::current_exception()));
    }
}

void RenderSession::Drop(std::int32_t range, const std::string& path)
{
    Guarded([&] { LoadChannelSet(store_, *this, range, {path}); });
}

void RenderSession::MoveScan(std::int32_t position)
{
    selector_.SetPosition(position);
}

void RenderSession::SetScanMax(std::int32_t max)
{
    selector_.SetMax(max);
}

std::int32_t RenderSession::LabelBandHeight()
{
    return orvalis::LabelBandHeight(bitmap_);
}

void RenderSession::PaintWhole(QPainter& target)
{
    Guarded([&] {
        PaintGraph(store_, selector_.Position(), IntRect{}, target, QPoint(0, 0), bitmap_, header_);
    });
}

// The slider's repaint, also when a load lowers the maximum below the position. Its
// picture is replaced by the final paint, so a one-pixel surface is enough; what outlasts
// it is what it does to the bitmap and the header, and its error, reported like any
// other and not ending the load, as an error caught in the window's event loop would.
void RenderSession::RepaintInView()
{
    QImage scratch(1, 1, QImage::Format_RGB32);
    QPainter painter(&scratch);
    PaintWhole(painter);
}

} // namespace orvalis
