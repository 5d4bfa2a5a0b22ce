/*
 * Chooses a rectangle by listing candidates and scoring them. Up to four start at the main
 * window's sides, cut to the room there; six more at full size lie along the screen's edges, so
 * the list is never empty. Candidates are pushed inside the screen before they are scored, and the
 * lowest score wins.
 */
#include "OverviewPlacement.h"

#include <algorithm>
#include <cstdint>
#include <tuple>
#include <vector>

namespace orvalis {

namespace {

std::int64_t Overlap(const QRect& a, const QRect& b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : std::int64_t(both.width()) * both.height();
}

// r moved (not resized) to lie inside screen as far as it can.
QRect Inside(QRect r, const QRect& screen)
{
    // The inner max keeps the upper bound from falling below the lower one when r is wider than
    // the screen; r then starts at the left edge. On a screen from 0 to 1919 a 400 wide r starts
    // at 1520 at most.
    r.moveLeft(std::clamp(r.left(), screen.left(),
                          std::max(screen.left(), screen.right() - r.width() + 1)));
    r.moveTop(std::clamp(r.top(), screen.top(),
                         std::max(screen.top(), screen.bottom() - r.height() + 1)));
    return r;
}

} // namespace

QRect PlaceOverview(const QRect& screen, const QRect& mainFrame, const QRect& graphArea,
                    QSize wanted, QSize least)
{
    const QSize full = wanted.boundedTo(screen.size());
    least = least.boundedTo(full);
    const int roomRight = screen.right() - mainFrame.right();
    const int roomLeft = mainFrame.left() - screen.left();
    const int roomBelow = screen.bottom() - mainFrame.bottom();
    const int roomAbove = mainFrame.top() - screen.top();

    std::vector<QRect> candidates;
    const auto beside = [&](int room, bool right) {
        // With the screen ending at 1919 and the main frame at 1399 the room is 520: a 700 wide
        // overview shrinks to 520, and is dropped if least is 600 wide.
        const int w = std::min(full.width(), room);
        if (w < least.width())
            return;
        const int x = right ? mainFrame.right() + 1 : mainFrame.left() - w;
        candidates.push_back(Inside(QRect(x, mainFrame.top(), w, full.height()), screen));
    };
    const auto over = [&](int room, bool below) {
        const int h = std::min(full.height(), room);
        if (h < least.height())
            return;
        const int y = below ? mainFrame.bottom() + 1 : mainFrame.top() - h;
        candidates.push_back(Inside(QRect(mainFrame.left(), y, full.width(), h), screen));
    };
    beside(roomRight, true);
    over(roomBelow, true);
    beside(roomLeft, false);
    over(roomAbove, false);
    // No room around the main window: somewhere inside the screen at full size.
    for (const QPoint corner :
         {screen.topRight(), screen.bottomRight(), screen.bottomLeft(), screen.topLeft()}) {
        QRect r(QPoint(0, 0), full);
        // Centred on the corner, r hangs partly outside; Inside then pushes it flush into that
        // corner.
        r.moveCenter(corner);
        candidates.push_back(Inside(r, screen));
    }
    for (const int y : {screen.top(), screen.bottom()})
        candidates.push_back(Inside(
            QRect(screen.center().x() - full.width() / 2, y, full.width(), full.height()), screen));

    // Tuples compare from the left, so less overlap with the graph area beats anything later; the
    // area is negated to let the larger rectangle win.
    const auto score = [&](const QRect& r) {
        return std::make_tuple(Overlap(r, graphArea), Overlap(r, mainFrame),
                               -std::int64_t(r.width()) * r.height());
    };
    // Ties keep the order above: beside, below, left, above, then the screen's corners.
    return *std::min_element(candidates.begin(), candidates.end(),
                             [&](const QRect& a, const QRect& b) { return score(a) < score(b); });
}

} // namespace orvalis
