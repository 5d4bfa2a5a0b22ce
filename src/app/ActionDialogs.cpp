/*
 * Supplies the stock dialogs behind ActionDialogs: choosing files to open or save, a scan or span,
 * the columns of a CSV export and the format of raw samples. Each is a plain function that the
 * constructor stores in a std::function member, so one can be replaced without touching the
 * others. Each blocks until the user answers and returns an empty string or nullopt on cancel,
 * which the caller must check before acting.
 */
#include "ActionDialogs.h"

#include "RawSamplesDialog.h"

#include <QCheckBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QStringList>
#include <QVBoxLayout>

#include <algorithm>
#include <string>

namespace orvalis {

namespace {

// What opens, by kind; a text series may have any name, so all files come first.
QString OpenFilters()
{
    // Qt splits the filters at ";;" and takes the patterns between the parentheses; the first one
    // is preselected.
    return QStringList{QStringLiteral("All files (*)"),
                       QStringLiteral("Text series (*.txt *.txt.gz *.txt.zst)"),
                       QStringLiteral("Sound files (*.wav *.rf64 *.w64 *.aif *.aiff *.flac *.caf)"),
                       QStringLiteral("Tables (*.csv *.tsv *.csv.gz *.csv.zst *.tsv.gz *.tsv.zst)"),
                       QStringLiteral("Compressed text (*.gz *.zst)")}
        .join(QStringLiteral(";;"));
}

QString DefaultOpenFile(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, OpenFilters());
}

QString DefaultSaveFile(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getSaveFileName(parent, caption, QDir(folder).filePath("graph.png"),
                                        QStringLiteral("PNG images (*.png)"));
}

QString DefaultCsvFile(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getSaveFileName(parent, caption, QDir(folder).filePath("samples.csv"),
                                        QStringLiteral("CSV files (*.csv)"));
}

// options is both preset and result. It is written only after the dialog is accepted, so a
// cancelled export leaves the caller's choices as they were.
QString DefaultCsvExport(QWidget* parent, const QString& caption, const QString& folder,
                         CsvOptions& options)
{
    // Qt's own dialog, for the room under its file list: a group of the columns added to
    // the channels' (the sample index now; more as they come).
    QFileDialog dialog(parent, caption, QDir(folder).filePath("samples.csv"),
                       QStringLiteral("CSV files (*.csv)"));
    dialog.setObjectName(QStringLiteral("ExportCsvDialog"));
    // Set before the layout is asked for below: the group box needs the widgets and grid of Qt's
    // own dialog to be added to.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet.
    dialog.setFileMode(QFileDialog::AnyFile);
    auto* columns = new QGroupBox(QStringLiteral("Columns before the channels'"), &dialog);
    auto* index = new QCheckBox(QStringLiteral("\"sample\": each row's sample index"), columns);
    index->setObjectName(QStringLiteral("CsvIndex"));
    index->setChecked(options.index);
    auto* list = new QVBoxLayout(columns);
    list->addWidget(index);
    // Offered where the preset has them: a range with a rate, a channel with a calibration.
    auto* time = new QCheckBox(QStringLiteral("\"time_s\": each row's time in seconds"), columns);
    time->setObjectName(QStringLiteral("CsvTime"));
    auto* units = new QCheckBox(QStringLiteral("Calibrated values in their units"), columns);
    units->setObjectName(QStringLiteral("CsvUnits"));
    // A column the preset lacks gets a box that is both unchecked and hidden, so it takes no room
    // and cannot be ticked.
    for (auto [box, on] : {std::pair{time, options.time}, std::pair{units, options.units}}) {
        box->setChecked(on);
        box->setVisible(on);
        list->addWidget(box);
    }
    // rowCount() is one past the last row, so the group lands below everything else, across all
    // columns. Another kind of layout just gets it appended.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(columns, grid->rowCount(), 0, 1, grid->columnCount());
    else if (dialog.layout())
        dialog.layout()->addWidget(columns);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    options.index = index->isChecked();
    // The preset says whether the column can be had at all, so it can be turned off here but not
    // on: with options.time false the result is false whatever the box holds.
    options.time = options.time && time->isChecked();
    options.units = options.units && units->isChecked();
    return dialog.selectedFiles().first();
}

std::optional<ActionDialogs::ScanChoice> DefaultScan(QWidget* parent, std::int32_t current,
                                                     std::int32_t max, std::optional<double> rate)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Go to scan"));
    dialog.setLabelText(
        rate ? QStringLiteral("Scan (0 to %1) or time (12.5s, 250ms, 1:02.5), or span FROM-TO:")
                   .arg(max)
             : QStringLiteral("Scan (0 to %1), or span FROM-TO:").arg(max));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(QString::number(current));
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        // The validator only limits what can be typed; the meaning is left to ParseScanTarget.
        // Without a rate, "12", "12-" and "12 - 40" pass; with one, the characters of times pass
        // too. The line edit owns the validator.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(rate ? QStringLiteral("[0-9.:ms -]{1,60}")
                                    : QStringLiteral(" *[0-9]{1,10} *(- *[0-9]{0,10} *)?")),
            edit));
        // Typing replaces the preset scan.
        QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    // Text that does not parse brings the same dialog back with the text still in it, so only a
    // cancel or a readable target ends the loop.
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const std::optional<ScanTarget> target =
            ParseScanTarget(dialog.textValue().toStdString(), rate);
        if (!target)
            continue;
        // A span is handed on as parsed; only a single scan is limited to max below.
        if (target->last)
            return ActionDialogs::ScanChoice(ScanSpan{target->first, *target->last});
        // The limit is applied in size_t, before narrowing, so a huge number cannot wrap: with max
        // 999, "5000" gives 999. max must not be negative, for as a size_t it would limit nothing.
        return ActionDialogs::ScanChoice(
            static_cast<std::int32_t>(std::min<std::size_t>(target->first, std::size_t(max))));
    }
}

std::optional<ActionDialogs::RawChoice> DefaultRawFormat(QWidget* parent, const QString& path,
                                                         const ActionDialogs::RawChoice& preset)
{
    RawSamplesDialog dialog(path, preset, parent);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.Choice();
}

} // namespace

ActionDialogs::ActionDialogs()
    : ChooseOpenFile(DefaultOpenFile)
    , ChooseSaveFile(DefaultSaveFile)
    , ChooseScan(DefaultScan)
    , ChooseCsvFile(DefaultCsvFile)
    , ChooseCsvExport(DefaultCsvExport)
    , ChooseRawFormat(DefaultRawFormat)
{
}

} // namespace orvalis
