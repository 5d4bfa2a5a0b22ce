#pragma once

#include <QString>
#include <QWidget>

class QTreeWidget;

namespace orvalis {

// The window "Keys and mouse": every row of WindowKeyRows() and OverviewKeyRows(), one
// line each: where it acts, its keys and mouse actions, its action, what it does.
class HelpWindow : public QWidget {
public:
    explicit HelpWindow(QWidget* parent = nullptr);

    // The list as shown; its columns are "Where", "Keys and mouse", "Action", "Does".
    QTreeWidget* List() const { return list_; }

private:
    QTreeWidget* list_;
};

// What "About Orvalis" says: the program and its version, the license, the Qt version.
QString AboutText();

// Opens the "About Orvalis" box over parent.
void ShowAbout(QWidget* parent);

} // namespace orvalis
