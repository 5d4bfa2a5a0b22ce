#include "ActionDialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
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
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(rate ? QStringLiteral("[0-9.:ms -]{1,60}")
                                    : QStringLiteral(" *[0-9]{1,10} *(- *[0-9]{0,10} *)?")),
            edit));
        // Typing replaces the preset scan.
        QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const std::optional<ScanTarget> target =
            ParseScanTarget(dialog.textValue().toStdString(), rate);
        if (!target)
            continue;
        if (target->last)
            return ActionDialogs::ScanChoice(ScanSpan{target->first, *target->last});
        return ActionDialogs::ScanChoice(
            static_cast<std::int32_t>(std::min<std::size_t>(target->first, std::size_t(max))));
    }
}

std::optional<CsvOptions> DefaultCsvUnits(QWidget* parent, bool time, bool units)
{
    QDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Export CSV"));
    auto* timeBox = new QCheckBox(QStringLiteral("A first column time_s (seconds)"), &dialog);
    auto* unitsBox = new QCheckBox(QStringLiteral("Calibrated values in their units"), &dialog);
    timeBox->setChecked(time);
    unitsBox->setChecked(units);
    timeBox->setVisible(time);
    unitsBox->setVisible(units);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    auto* layout = new QVBoxLayout(&dialog);
    layout->addWidget(timeBox);
    layout->addWidget(unitsBox);
    layout->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    CsvOptions options;
    options.time = time && timeBox->isChecked();
    options.units = units && unitsBox->isChecked();
    return options;
}

} // namespace

ActionDialogs::ActionDialogs()
    : ChooseOpenFile(DefaultOpenFile)
    , ChooseSaveFile(DefaultSaveFile)
    , ChooseScan(DefaultScan)
    , ChooseCsvFile(DefaultCsvFile)
    , ChooseCsvUnits(DefaultCsvUnits)
{
}

} // namespace orvalis
