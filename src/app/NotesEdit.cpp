/*
 * Keeps dropped URLs out of a line edit: each of the three drag handlers runs the same test and
 * ignores a match, while other drags go on to QLineEdit.
 */
#include "NotesEdit.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace orvalis {

namespace {

bool CarriesFiles(const QDropEvent* event)
{
    // Matches any URL list, so a dragged web link is refused too.
    return event->mimeData() && event->mimeData()->hasUrls();
}

} // namespace

NotesEdit::NotesEdit(QWidget* parent) : QLineEdit(parent) {}

void NotesEdit::dragEnterEvent(QDragEnterEvent* event)
{
    if (CarriesFiles(event))
        event->ignore();
    else
        QLineEdit::dragEnterEvent(event);
}

void NotesEdit::dragMoveEvent(QDragMoveEvent* event)
{
    if (CarriesFiles(event))
        event->ignore();
    else
        QLineEdit::dragMoveEvent(event);
}

void NotesEdit::dropEvent(QDropEvent* event)
{
    if (CarriesFiles(event))
        event->ignore();
    else
        QLineEdit::dropEvent(event);
}

} // namespace orvalis
