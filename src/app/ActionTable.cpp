/*
 * Makes the window's actions from the rows of the key table and builds the context menu from the
 * same rows. Add files an entry under the row's text, SetMenuEntry replaces it, and ContextMenu
 * looks the entries up each time a menu is wanted. For one text, SetMenuEntry must come after Add,
 * which would overwrite the custom entry.
 */
#include "ActionTable.h"

#include "WindowKeys.h"

#include <QAction>
#include <QMenu>
#include <QWidget>

#include <algorithm>
#include <vector>

namespace orvalis {

ActionTable::ActionTable(QWidget& window, QWidget& graphArea, QObject& owner)
    : window_(window)
    , graphArea_(graphArea)
    , owner_(owner)
{
}

QAction* ActionTable::Add(const QString& text)
{
    const KeyRow& row = WindowKeyRow(text);
    auto* action = new QAction(text, &owner_);
    action->setShortcuts(row.keys);
    // Keys of the graph area only: the notes fields take them as text.
    if (row.place == KeyPlace::GraphArea) {
        // This context acts only while the focus is in the widget holding the action or in its
        // children, so the action has to be added to the graph area, not the window.
        action->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        graphArea_.addAction(action);
    } else {
        window_.addAction(action);
    }
    if (row.menu.group != MenuGroup::None)
        entries_[text] = [action](QMenu& menu) { menu.addAction(action); };
    return action;
}

void ActionTable::SetMenuEntry(const QString& text, std::function<void(QMenu& menu)> entry)
{
    entries_[WindowKeyRow(text).text] = std::move(entry);
}

std::unique_ptr<QMenu> ActionTable::ContextMenu(QWidget* parent) const
{
    std::vector<const KeyRow*> rows;
    for (const KeyRow& row : WindowKeyRows())
        if (row.menu.group != MenuGroup::None)
            rows.push_back(&row);
    // Rows equal in group and order keep their order in the table.
    std::stable_sort(rows.begin(), rows.end(), [](const KeyRow* a, const KeyRow* b) {
        return a->menu.group != b->menu.group ? a->menu.group < b->menu.group
                                              : a->menu.order < b->menu.order;
    });
    auto menu = std::make_unique<QMenu>(parent);
    QMenu* strips = nullptr;
    MenuGroup last = MenuGroup::None;
    for (const KeyRow* row : rows) {
        const MenuGroup group = row->menu.group;
        // The strip rows collapse into one submenu, which stands together with the View entries
        // that follow, so no separator goes between these two groups.
        if (last != MenuGroup::None && group != last &&
            !(last == MenuGroup::Strips && group == MenuGroup::View))
            menu->addSeparator();
        last = group;
        QMenu* into = menu.get();
        if (group == MenuGroup::Strips) {
            // Made at the first strip row, so the submenu takes that row's place and is absent
            // when there are no such rows.
            if (!strips)
                strips = menu->addMenu(QStringLiteral("Strip height"));
            into = strips;
        }
        // A row without its entry is missing from the menu; a test finds it.
        const auto entry = entries_.find(row->text);
        if (entry != entries_.end())
            entry->second(*into);
    }
    return menu;
}

} // namespace orvalis
