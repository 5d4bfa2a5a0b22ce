#pragma once

#include <QKeySequence>
#include <QList>
#include <QString>

#include <vector>

namespace orvalis {

// Where a row's keys act.
enum class KeyPlace {
    Window,    // anywhere in the main window
    Targets,   // on a drop target
    Slider,    // on the scan slider
    GraphArea, // in the graph area only: the notes fields take these keys as text
    Menu,      // an entry of the graph area's context menu, without keys
    Loading,   // in the "Loading" window
    Overview,  // in the "Overview" window
    Tool,      // in a tool window: "Statistics", "Overview", "Find", "Keys and mouse", ...
};

// The groups of the graph area's context menu, in its order, a separator between
// them; Strips is the "Strip height" submenu at the head of View.
enum class MenuGroup { None, Files, Strips, View, Output, Help };

// Where a row's action stands in the context menu: its group, and its place there.
struct MenuSpot {
    MenuGroup group = MenuGroup::None; // None: not in the menu
    int order = 0;
};

// One way in: an action of the window (text set) or a control's own keys and mouse
// (text empty). The window's actions are made from these rows, the help window lists
// them, so neither can name a key the other lacks.
struct KeyRow {
    QString text;             // the action's text, as a menu shows it; empty: no action
    QList<QKeySequence> keys; // its shortcuts, the first the one menus show
    KeyPlace place = KeyPlace::Window;
    QString description; // what it does, for the help window
    MenuSpot menu = {};  // its place in the graph area's context menu
    QString mouse = {};  // other ways in, in words ("double-click on a target")
};

// The main window's rows, in the order the help window lists them. A new action of
// the window is a new row here and a handler in its concern's actions.
const std::vector<KeyRow>& WindowKeyRows();
// The overview window's own rows; its keys and mouse are its own to handle.
const std::vector<KeyRow>& OverviewKeyRows();

// The row of the window's action `text`; throws std::logic_error when there is none,
// so that an action without a row fails every test that builds the window.
const KeyRow& WindowKeyRow(const QString& text);

// A key as the README and the manual page write it: "Ctrl+Shift+C", "Ctrl+Minus".
QString KeyText(const QKeySequence& key);

} // namespace orvalis
