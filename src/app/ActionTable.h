#pragma once

#include <QAction>
#include <QObject>
#include <QString>

#include <functional>
#include <map>
#include <memory>

class QMenu;
class QWidget;

namespace orvalis {

// The window's actions, each made from its row in WindowKeys: its text, its keys where
// the row says they act, and its place in the graph area's context menu. A concern's
// actions are made here and handled in its own file. window and graphArea must outlive
// the table; the actions are children of owner.
class ActionTable {
public:
    ActionTable(QWidget& window, QWidget& graphArea, QObject& owner);

    // The action of text's row (std::logic_error when there is none: the table decides).
    QAction* Add(const QString& text);
    template <class Receiver, class Slot>
    QAction* Add(const QString& text, const Receiver* receiver, Slot slot)
    {
        QAction* action = Add(text);
        QObject::connect(action, &QAction::triggered, receiver, slot);
        return action;
    }
    // What stands at text's place in the context menu, in place of its action alone (a
    // submenu, the action and those that go with it).
    void SetMenuEntry(const QString& text, std::function<void(QMenu& menu)> entry);

    // The graph area's context menu: the rows' entries by their MenuSpot.
    std::unique_ptr<QMenu> ContextMenu(QWidget* parent) const;

private:
    QWidget& window_;
    QWidget& graphArea_;
    QObject& owner_;
    std::map<QString, std::function<void(QMenu&)>> entries_;
};

} // namespace orvalis
