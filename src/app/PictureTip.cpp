/*
 * Answers a widget's tooltip event with a text computed for the point under the mouse.
 */
#include "PictureTip.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QWidget>

namespace orvalis {

bool ShowPictureTip(QWidget& widget, QEvent* event, const std::function<QString(QPoint)>& tipAt)
{
    if (event->type() != QEvent::ToolTip)
        return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString tip = tipAt(help->pos());
    if (tip.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), tip, &widget);
    // True for an empty tip too: hiding the old tip has dealt with the event.
    return true;
}

} // namespace orvalis
