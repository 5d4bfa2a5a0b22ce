/*
 * Checks what a TMainForm's controls report through QAccessible: roles, names, descriptions, the
 * slider's value and the panels' press action. The fixture builds the window over a fresh store,
 * drops one series on the third range panel and moves the slider to scan 3; the texts and values
 * the tests expect rest on that state. The tests reach a widget's interface through Of, then
 * either compare what it reports or act through it and look at the outcome.
 */
#include "AppTestSupport.h"
#include "DropPanels.h"
#include "GraphArea.h"
#include "MainUnit.h"
#include "ScanTrackBar.h"
#include "WindowActions.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <vector>

namespace orvalis {
namespace {

// What an assistive tool is told of the window, asked as it asks: through the
// accessible interfaces Qt hands to AT-SPI.
class AccessibilityTest : public testing::Test {
protected:
    AccessibilityTest()
    {
        // Stands in for the file dialog: it records the caption and returns a null string, as a
        // cancelled dialog does, so a press neither blocks the test nor loads a file.
        actions.ChooseOpenFile = [this](QWidget*, const QString& caption, const QString&) {
            dialogs.push_back(caption);
            return QString();
        };
        window.show();
        test::DropPaths(*window.RangePanels()[2], {folder.WriteSeries("mix", 2, 1300)});
        window.tbScanToGraph()->SetPosition(3);
        QCoreApplication::processEvents();
    }

    static QAccessibleInterface& Of(QWidget* widget)
    {
        // Qt owns and caches the interface, so callers use the reference without deleting it.
        QAccessibleInterface* face = QAccessible::queryAccessibleInterface(widget);
        EXPECT_NE(face, nullptr);
        return *face;
    }

    // Declaration order matters: errors is recording before the window exists, and store precedes
    // the window and actions that are given references to it and, destroyed in reverse order,
    // outlives them.
    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    ChannelStore store;
    TMainForm window{store};
    WindowActions actions{window, store};
    std::vector<QString> dialogs;
};

TEST_F(AccessibilityTest, EveryControlHasARoleANameAndADescription)
{
    struct Expected {
        QWidget* widget;
        QAccessible::Role role;
        const char* name;
        const char* described; // a part of the description
    };
    const auto& targets = window.RangePanels();
    const Expected controls[] = {
        {targets[0], QAccessible::Button, "Range A", "into Range A; Enter or Space"},
        {targets[1], QAccessible::Button, "Range B", "into Range B; Enter or Space"},
        {targets[2], QAccessible::Button, "Mixed Range", "into Mixed Range; Enter or Space"},
        {window.findChild<QLineEdit*>("Edit1"), QAccessible::EditableText, "Notes for Range A",
         "Range A"},
        {window.findChild<QLineEdit*>("Edit2"), QAccessible::EditableText, "Notes for Range B",
         "Range B"},
        {window.findChild<QLineEdit*>("Edit3"), QAccessible::EditableText, "Notes for Mixed Range",
         "Mixed Range"},
        {window.tbScanToGraph(), QAccessible::Slider, "Scan", "scan of 256 samples"},
        {window.lbHeaderData(), QAccessible::StaticText, "Scan and strips", "Scan 3\nCH0 "},
        {window.DrawScroll(), QAccessible::Client, "Strip graphs", "Scan 3\nCH0 "},
    };
    // The trace puts the control's name into a failure, since the checks share the same lines for
    // all rows.
    for (const Expected& c : controls) {
        SCOPED_TRACE(c.name);
        QAccessibleInterface& face = Of(c.widget);
        EXPECT_EQ(face.role(), c.role);
        EXPECT_EQ(face.text(QAccessible::Name), c.name);
        EXPECT_TRUE(face.text(QAccessible::Description).contains(c.described))
            << face.text(QAccessible::Description).toStdString();
    }
}

// The graph area's description is the header text; the slider's value is the scan, and
// setting it moves the scan.
TEST_F(AccessibilityTest, TheSlidersValueIsTheScanAndTheGraphIsDescribedByTheHeader)
{
    QAccessibleInterface& graph = Of(window.DrawScroll());
    QAccessibleValueInterface* value = Of(window.tbScanToGraph()).valueInterface();
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->currentValue().toInt(), 3);
    EXPECT_EQ(graph.text(QAccessible::Description), window.lbHeaderData()->text());

    // Moves the scan from 3 to 4 through the accessible interface, not SetPosition, so the checks
    // below cover the path from an assistive tool to the slider, the label and the graph's
    // description.
    value->setCurrentValue(4);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.tbScanToGraph()->Position(), 4);
    EXPECT_TRUE(graph.text(QAccessible::Description).startsWith("Scan 4\nCH0 baseline:"))
        << graph.text(QAccessible::Description).toStdString();
    EXPECT_EQ(graph.text(QAccessible::Description), window.lbHeaderData()->text());
}

TEST_F(AccessibilityTest, PressingATargetOpensItsFileDialog)
{
    for (TDropPanel* target : window.RangePanels()) {
        QAccessibleActionInterface* action = Of(target).actionInterface();
        ASSERT_NE(action, nullptr);
        ASSERT_TRUE(action->actionNames().contains(QAccessibleActionInterface::pressAction()));
        action->doAction(QAccessibleActionInterface::pressAction());
    }
    // Comparing the whole list also fails on a missing, repeated or misordered dialog: three
    // presses must give three captions in panel order.
    EXPECT_EQ(dialogs, (std::vector<QString>{"Range A", "Range B", "Mixed Range"}));
}

} // namespace
} // namespace orvalis
