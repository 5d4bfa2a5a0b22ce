/*
 * Gives a tool window its close shortcuts and its place over another window; both functions act
 * once on the window passed in and keep no state.
 */
#include "ToolWindowKeys.h"

#include "WindowKeys.h"

#include <QAction>
#include <QKeySequence>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace orvalis {

void CloseByKeys(QWidget& window)
{
    const KeyRow& row = WindowKeyRow(QStringLiteral("Close"));
    auto* close = new QAction(row.text, &window);
    close->setShortcuts(row.keys);
    // The tool window's own: the main window's shortcuts stay as they are.
    close->setShortcutContext(Qt::WindowShortcut);
    QObject::connect(close, &QAction::triggered, &window, &QWidget::close);
    window.addAction(close);
}

void CentreOver(QWidget& window, const QWidget& over, bool fit)
{
    if (fit)
        window.adjustSize();
    const QRect frame = over.frameGeometry();
    QRect placed(QPoint(0, 0), window.frameGeometry().size());
    placed.moveCenter(frame.center());
    if (const QScreen* screen = over.screen()) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps clamp's upper bound from falling below its lower one. On an area
        // from 0 to 1919, a window 2000 wide gives 1919 - 2000 + 1 = -80, raised to 0, so its left
        // edge stays visible.
        placed.moveLeft(std::clamp(placed.left(), area.left(),
                                   std::max(area.left(), area.right() - placed.width() + 1)));
        placed.moveTop(std::clamp(placed.top(), area.top(),
                                  std::max(area.top(), area.bottom() - placed.height() + 1)));
    }
    window.move(placed.topLeft());
}

} // namespace orvalis
