#include "TextLayouts.h"

#include <QFontMetrics>

#include <gtest/gtest.h>

namespace orvalis {
namespace {

QFont PixelFont(int pixels)
{
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(pixels);
    return font;
}

// A layout kept from one font must never stand for the same text in another.
TEST(TextLayouts, AFontChangeLaysTheTextOutAgain)
{
    TextLayouts layouts;
    const QString text = QStringLiteral("a12.txt  baseline 300");
    const QFont small = PixelFont(8);
    const QFont large = PixelFont(24);
    ASSERT_NE(QFontMetrics(small).horizontalAdvance(text),
              QFontMetrics(large).horizontalAdvance(text));
    for (const QFont& font : {small, large, small}) {
        const TextLayouts::LaidOut& laidOut = layouts.LayOut(text, font);
        EXPECT_EQ(laidOut.width, QFontMetrics(font).horizontalAdvance(text));
        EXPECT_EQ(laidOut.text.text(), text);
    }
}

// Past the limit the cache starts again rather than growing; each text still comes back
// as its own.
TEST(TextLayouts, StaysWithinItsLimitAndKeepsEachTextItsOwn)
{
    TextLayouts layouts;
    const QFont font = PixelFont(8);
    for (qsizetype i = 0; i < 3 * TextLayouts::kMaxTexts; ++i) {
        const QString text = QString::number(i);
        ASSERT_EQ(layouts.LayOut(text, font).text.text(), text);
        ASSERT_LE(layouts.Size(), TextLayouts::kMaxTexts);
    }
    EXPECT_EQ(layouts.LayOut(QStringLiteral("7"), font).text.text(), QStringLiteral("7"));
}

} // namespace
} // namespace orvalis
