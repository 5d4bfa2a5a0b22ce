#pragma once

#include <QLineEdit>

namespace orvalis {

// A notes field: free text for the user that takes no dropped files, so a drop that
// misses its target does not paste a file's address into the notes. Other drags
// (text) are taken as by any line edit.
class NotesEdit : public QLineEdit {
public:
    explicit NotesEdit(QWidget* parent = nullptr);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
};

} // namespace orvalis
