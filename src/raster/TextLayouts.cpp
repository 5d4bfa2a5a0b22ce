/*
 * Looks up prepared text by string and lays it out on a miss; a returned reference holds only
 * until a later call changes the table.
 */
#include "TextLayouts.h"

#include <QFontMetrics>
#include <QTransform>

namespace orvalis {

const TextLayouts::LaidOut& TextLayouts::LayOut(const QString& text, const QFont& font)
{
    if (font != font_) {
        texts_.clear();
        font_ = font;
    }
    if (const auto it = texts_.constFind(text); it != texts_.constEnd())
        return *it;
    if (texts_.size() >= kMaxTexts)
        texts_.clear();
    LaidOut laidOut;
    laidOut.text = QStaticText(text);
    // Without this, text resembling markup would be drawn as rich text and not match the width
    // measured below.
    laidOut.text.setTextFormat(Qt::PlainText);
    laidOut.text.setPerformanceHint(QStaticText::AggressiveCaching);
    laidOut.text.prepare(QTransform(), font);
    laidOut.width = QFontMetrics(font).horizontalAdvance(text);
    return *texts_.insert(text, laidOut);
}

} // namespace orvalis
