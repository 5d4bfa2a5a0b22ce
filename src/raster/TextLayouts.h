#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QString>

#include <cstdint>

namespace orvalis {

// Texts laid out once in one font, with their advance widths: strip labels and the
// overview's names and axis numbers repeat on every paint, and shaping them anew would
// cost more than the fill beneath them. Emptied whole when full, or when the font changes.
class TextLayouts {
public:
    // A paint uses tens of texts, so a clear costs only laying those out again; 512 holds
    // many paints' worth (the labels of every scan passed while scrolling, the overview's
    // axis numbers over many zooms) and keeps a cache well under a megabyte.
    static constexpr qsizetype kMaxTexts = 512;

    struct LaidOut {
        QStaticText text;
        std::int32_t width = 0;
    };

    const LaidOut& LayOut(const QString& text, const QFont& font);
    void Clear() { texts_.clear(); }
    qsizetype Size() const { return texts_.size(); }

private:
    QHash<QString, LaidOut> texts_;
    QFont font_;
};

} // namespace orvalis
