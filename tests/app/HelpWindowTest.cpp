/*
 * Compares the rows shown by the F1 window with the actions the main window really carries, in
 * both directions, then compares the key names in those rows with the ones in README.md and in the
 * manual page. The fixture brings up an active main window, opens the help with a key click and
 * turns both sides into plain strings that can be matched. The two documents are read from the
 * source tree and cut down to their key sections before one regular expression collects the keys.
 * A separate test holds the about text against the version, the license macros and the running Qt.
 */
#include "HelpWindow.h"

#include "AppTestSupport.h"
#include "CommandLine.h"
#include "GraphArea.h"
#include "MainUnit.h"
#include "OverviewWindow.h"
#include "WindowActions.h"
#include "WindowKeys.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <vector>

namespace orvalis {
namespace {

// A row of the help window as shown.
struct Shown {
    QString ways;   // "Keys and mouse"
    QString action; // "Action", quoted
};

// A file that cannot be opened fails the test but does not end it: the text is then empty, and the
// callers' search for their heading fails as well.
QString ReadSource(const QString& name)
{
    QFile file(QStringLiteral(ORVALIS_SOURCE_DIR "/") + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

// Keys with a modifier, and function keys: the ones a text can be searched for.
QSet<QString> KeysNamedIn(const QString& text)
{
    // A key with modifiers is taken whole, so "Shift+F2" gives one entry and no extra "F2".
    // "Ctrl++" gives nothing, because a plus sign is not accepted as the final key, and neither
    // does a bare word such as "Space".
    static const QRegularExpression key(
        QStringLiteral(R"((?:(?:Ctrl|Shift|Alt)\+)+(?:[A-Za-z0-9]+|[=\[\]])|\bF\d{1,2}\b)"));
    QSet<QString> keys;
    for (const auto& match : key.globalMatch(text))
        keys.insert(match.captured());
    return keys;
}

// The README's table of the window's keys, from its header to the blank line after it.
QString ReadmeKeyTable()
{
    const QString readme = ReadSource("README.md");
    const auto start = readme.indexOf("| in the window | does |");
    EXPECT_GE(start, 0);
    return readme.mid(start, readme.indexOf("\n\n", start) - start);
}

// The manual page's section "KEYS AND MOUSE", as plain text.
QString ManualKeySection()
{
    const QString page = ReadSource("data/man/orvalis.1.in");
    const auto start = page.indexOf(".SH \"KEYS AND MOUSE\"");
    EXPECT_GE(start, 0);
    QString section = page.mid(start, page.indexOf("\n.SH", start + 1) - start);
    // Font switches go first, since they can split a key name: "\fBCtrl\fR+G" has to become
    // "Ctrl+G" to be found. The quote escapes then become plain quotation marks, the form in which
    // entry names are searched for.
    section.replace(QRegularExpression(R"(\\f[BIRP])"), "").replace("\\&", "");
    return section.replace("\\-", "-").replace("\\(lq", "\"").replace("\\(rq", "\"");
}

class HelpWindowTest : public testing::Test {
protected:
    HelpWindowTest()
    {
        window.show();
        window.activateWindow();
        // Shortcuts answer only in the active window, so the key clicks have to wait for it.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    // F1, then the window's list as it shows it.
    std::vector<Shown> OpenHelp()
    {
        QTest::keyClick(&window, Qt::Key_F1);
        std::vector<Shown> rows;
        HelpWindow* help = actions.Help();
        EXPECT_NE(help, nullptr);
        // EXPECT_NE lets the function run on, and ASSERT_NE cannot stand in a function that
        // returns a value, so a missing window leaves here with no rows.
        if (!help)
            return rows;
        EXPECT_TRUE(help->isVisible());
        EXPECT_EQ(help->windowTitle(), "Keys and mouse");
        const QTreeWidget& list = *help->List();
        for (int i = 0; i < list.topLevelItemCount(); ++i)
            rows.push_back({list.topLevelItem(i)->text(1), list.topLevelItem(i)->text(2)});
        return rows;
    }

    // Every action the window has: its own, the graph area's, the context menu's and
    // its submenus', the overview's.
    std::vector<QAction*> Actions()
    {
        menu = actions.ContextMenu();
        std::vector<QAction*> all;
        // The same action can be reached from more than one list; it is kept once, so the count of
        // actions with keys is not inflated.
        const auto add = [&all](const QList<QAction*>& list) {
            for (QAction* action : list)
                if (!action->isSeparator() &&
                    std::find(all.begin(), all.end(), action) == all.end())
                    all.push_back(action);
        };
        add(window.actions());
        add(window.DrawScroll()->actions());
        // A stack of menus still to visit reaches submenus at any depth; an action that opens a
        // submenu is itself collected too.
        std::vector<QMenu*> menus = {menu.get()};
        while (!menus.empty()) {
            QMenu* next = menus.back();
            menus.pop_back();
            add(next->actions());
            for (QAction* action : next->actions())
                if (action->menu())
                    menus.push_back(action->menu());
        }
        // The overview has to be opened before its actions and those of its child widgets can be
        // read.
        actions.OpenOverview();
        add(actions.Overview()->actions());
        for (const QWidget* child : actions.Overview()->findChildren<QWidget*>())
            add(child->actions());
        return all;
    }

    // Joins several shortcuts with a comma and a blank, the form the help rows are expected to
    // begin with.
    static QString KeysOf(const QAction& action)
    {
        QStringList keys;
        for (const QKeySequence& key : action.shortcuts())
            keys << KeyText(key);
        return keys.join(", ");
    }

    test::ErrorRecorder errors;
    // The window refers to the store and the actions to both, so the order of these members
    // matters: they are built downwards and destroyed upwards.
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store};
    // The pointers returned by Actions() include this menu's entries, so the menu has to outlive
    // that call.
    std::unique_ptr<QMenu> menu;
};

TEST_F(HelpWindowTest, ListsEveryActionOfTheWindowWithItsKeys)
{
    const std::vector<Shown> shown = OpenHelp();
    const std::vector<QAction*> all = Actions();
    const auto rowOf = [&shown](const QString& text) {
        return std::find_if(shown.begin(), shown.end(),
                            [&](const Shown& row) { return row.action == '"' + text + '"'; });
    };
    int withKeys = 0;
    for (const QAction* action : all) {
        if (action->shortcuts().isEmpty())
            continue;
        ++withKeys;
        const auto row = rowOf(action->text());
        ASSERT_NE(row, shown.end()) << action->text().toStdString() << " is not listed";
        EXPECT_TRUE(row->ways.startsWith(KeysOf(*action))) << row->ways.toStdString();
    }
    // Without a lower bound, an empty list of actions would let the loop above succeed having
    // checked nothing.
    EXPECT_GE(withKeys, 16) << "the actions were found";
    for (const Shown& row : shown) {
        if (row.action.isEmpty())
            continue;
        const auto action = std::find_if(all.begin(), all.end(), [&](const QAction* a) {
            return '"' + a->text() + '"' == row.action;
        });
        ASSERT_NE(action, all.end()) << row.action.toStdString() << " is no action of the window";
        const QString keys = KeysOf(**action);
        // Stricter than the check above: a row "F10" starts with "F1" but is neither equal to it
        // nor followed by a comma. An action without keys matches a row whose ways are empty.
        EXPECT_TRUE(row.ways == keys || row.ways.startsWith(keys + ", ")) << row.ways.toStdString();
    }
    HelpWindow* help = actions.Help();
    QTest::keyClick(&window, Qt::Key_F1);
    EXPECT_EQ(actions.Help(), help) << "F1 again raises the same window";
}

// The README, the manual page and the help window name the same keys.
TEST_F(HelpWindowTest, ReadmeAndManualPageNameTheKeysItLists)
{
    // The line break keeps the last key of one row from running into the first of the next, as in
    // "Ctrl+GF1".
    QString listed;
    for (const Shown& row : OpenHelp())
        listed += row.ways + '\n';
    const QSet<QString> keys = KeysNamedIn(listed);
    // Three empty sets would also be equal, so some known keys must be found first.
    EXPECT_TRUE(keys.contains("Ctrl+Shift+C") && keys.contains("F1") &&
                keys.contains("Ctrl+Minus"));
    const QString readme = ReadmeKeyTable();
    const QString manual = ManualKeySection();
    EXPECT_EQ(KeysNamedIn(readme), keys) << readme.toStdString();
    EXPECT_EQ(KeysNamedIn(manual), keys) << manual.toStdString();
    // A menu entry without keys is found by its name.
    for (const KeyRow& row : WindowKeyRows())
        if (!row.text.isEmpty() && row.keys.isEmpty()) {
            EXPECT_TRUE(readme.contains('"' + row.text + '"')) << row.text.toStdString();
            EXPECT_TRUE(manual.contains('"' + row.text + '"')) << row.text.toStdString();
        }
}

TEST(AboutTest, SaysTheVersionTheLicenseAndQtsVersion)
{
    // Only the first word is dropped, after the outer white space: "name 1.2" gives "1.2".
    const QString version = QString::fromLatin1(VersionText()).trimmed().section(' ', 1);
    const QString text = AboutText();
    EXPECT_TRUE(text.startsWith("Orvalis " + version + "\n")) << text.toStdString();
    EXPECT_TRUE(text.contains("License: " ORVALIS_LICENSE)) << text.toStdString();
    // The programs link FFTW: their own license is the GPL's.
    EXPECT_TRUE(text.contains("distributed under " ORVALIS_BINARY_LICENSE)) << text.toStdString();
    // qVersion() names the Qt library loaded at run time, not the one compiled against.
    EXPECT_TRUE(text.contains(QStringLiteral("Qt ") + qVersion())) << text.toStdString();
}

} // namespace
} // namespace orvalis
