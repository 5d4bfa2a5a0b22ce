/*
 * Checks that the choices for extra CSV columns travel from the caller into the export dialog and
 * back, and from there into the file and the settings. The first two tests open the real file
 * dialog and operate it from a timer, since the call that shows it does not return until it
 * closes. The last replaces the dialog with a function and runs several exports in a row, each
 * depending on what the one before it left remembered.
 */
#include "ActionDialogs.h"
#include "AppTestSupport.h"
#include "MainUnit.h"
#include "SeriesFolder.h"
#include "Settings.h"
#include "WindowActions.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace orvalis {
namespace {

// The first line without its line end. If the file cannot be opened, the failure is recorded and
// the result is empty.
QByteArray HeaderOf(const QString& path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readLine().trimmed();
}

// The dialog's own check box: shown as the choice comes in, and what the user leaves
// it at goes out.
TEST(CsvExportDialogTest, TheDialogOffersTheSampleColumnAsRemembered)
{
    test::SeriesFolder folder;
    const ActionDialogs dialogs;
    for (const bool preset : {false, true}) {
        SCOPED_TRACE(preset);
        // Starts as the opposite of what is expected, so a missing dialog or check box fails the
        // comparison below.
        bool offered = !preset;
        // Queued before ChooseCsvExport blocks; the dialog's own event loop then runs it. The
        // captured locals outlive that call.
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = nullptr;
            (void)QTest::qWaitFor([&dialog] {
                // The assignment is intended: the wait ends as soon as the active modal widget is
                // a file dialog, and keeps the pointer to it.
                return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            });
            if (!dialog)
                return; // no dialog opened: nothing waits
            QCheckBox* index = dialog->findChild<QCheckBox*>(QStringLiteral("CsvIndex"));
            if (index) {
                offered = index->isChecked();
                // Flipped rather than set, so the value coming back differs from the preset in
                // both rounds.
                index->setChecked(!index->isChecked());
            }
            dialog->selectFile(folder.Path("chosen.csv"));
            // Called by name because QFileDialog declares accept as protected.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        CsvOptions options;
        options.index = preset;
        const QString path = dialogs.ChooseCsvExport(nullptr, QStringLiteral("Export CSV"),
                                                     folder.Path(""), options);
        EXPECT_EQ(offered, preset);
        EXPECT_EQ(options.index, !preset) << "the user's choice";
        EXPECT_TRUE(path.endsWith("chosen.csv")) << path.toStdString();
    }
}

// The time and unit columns are there only when the preset has them, checked; the user may
// turn either off.
TEST(CsvExportDialogTest, TimeAndUnitsAreOfferedOnlyWherePreset)
{
    test::SeriesFolder folder;
    const ActionDialogs dialogs;
    for (const bool preset : {false, true}) {
        SCOPED_TRACE(preset);
        // Both start opposite to the expected value, so a check box that is not found fails the
        // test.
        bool timeShown = !preset;
        bool unitsShown = !preset;
        QTimer::singleShot(0, [&] {
            QFileDialog* dialog = nullptr;
            (void)QTest::qWaitFor([&dialog] {
                return (dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
            });
            if (!dialog)
                return;
            auto* time = dialog->findChild<QCheckBox*>(QStringLiteral("CsvTime"));
            auto* units = dialog->findChild<QCheckBox*>(QStringLiteral("CsvUnits"));
            if (time && units) {
                // Measured relative to the dialog: a box can exist and still be hidden, which
                // counts as not offered.
                timeShown = time->isVisibleTo(dialog) && time->isChecked();
                unitsShown = units->isVisibleTo(dialog) && units->isChecked();
                // Only the units are turned off. With the preset on, time must come back true and
                // units false, which shows that the two boxes are read separately.
                units->setChecked(false);
            }
            dialog->selectFile(folder.Path("chosen.csv"));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        CsvOptions options;
        options.time = preset;
        options.units = preset;
        (void)dialogs.ChooseCsvExport(nullptr, QStringLiteral("Export CSV"), folder.Path(""),
                                      options);
        EXPECT_EQ(timeShown, preset);
        EXPECT_EQ(unitsShown, preset);
        EXPECT_EQ(options.time, preset);
        EXPECT_FALSE(options.units) << "turned off, or never offered";
    }
}

// The window exports what was chosen and offers it again, also at the next start; a
// cancelled dialog changes nothing.
TEST(CsvExportDialogTest, TheChoiceIsWrittenAndRemembered)
{
    test::ErrorRecorder errors;
    test::SeriesFolder folder;
    Settings settings{folder.Path("orvalis.ini")};
    ChannelStore store;
    TMainForm window{store};
    auto actions = std::make_unique<WindowActions>(window, store, &settings);
    // Gives the export one channel, whose column is headed a0.txt.
    actions->DropOnto(0, {folder.WriteSeries("a", 1, 300)});
    struct Step {
        bool choose;    // the user's choice
        QString target; // empty: cancelled
        bool offered;   // what the dialog was given
        const char* header;
    };
    // The order matters. Step one is offered the default, off, and turns it on; step two is
    // offered on, but cancels while choosing off; step three must therefore still be offered on.
    // It turns the column off, so step four is offered off and leaves it on for the final check.
    const Step steps[] = {
        {true, folder.Path("one.csv"), false, "sample,a0.txt"},
        {false, QString(), true, nullptr},
        {false, folder.Path("two.csv"), true, "a0.txt"},
        {true, folder.Path("three.csv"), false, "sample,a0.txt"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.target.toStdString());
        bool offered = !step.offered;
        actions->ChooseCsvExport = [&](QWidget*, const QString&, const QString&,
                                       CsvOptions& options) {
            offered = options.index;
            // Set on the cancelled step too, so the test notices if a choice is remembered without
            // a target path.
            options.index = step.choose;
            return step.target;
        };
        actions->ExportCsv();
        EXPECT_EQ(offered, step.offered);
        if (step.header) {
            EXPECT_EQ(HeaderOf(step.target), step.header);
        }
    }
    // A second Settings object on the same path stands for the next start; it must see the choice
    // of step four.
    EXPECT_TRUE(Settings(folder.Path("orvalis.ini")).CsvIndex()) << "kept for the next start";
    EXPECT_TRUE(errors.messages.isEmpty()) << errors.messages.join('\n').toStdString();
}

} // namespace
} // namespace orvalis
