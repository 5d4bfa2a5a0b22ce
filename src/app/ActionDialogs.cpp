#include "ActionDialogs.h"

#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QRegularExpressionValidator>

#include <string>

namespace orvalis {

namespace {

QString DefaultOpenFile(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getOpenFileName(parent, caption, folder);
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
                                                     std::int32_t max)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Go to scan"));
    dialog.setLabelText(QStringLiteral("Scan (0 to %1), or span FROM-TO:").arg(max));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(QString::number(current));
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral(" *[0-9]{1,10} *(- *[0-9]{0,10} *)?")), edit));
        // Typing replaces the preset scan.
        QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const std::string text = dialog.textValue().toStdString();
        if (const std::optional<ScanSpan> span = ParseScanSpan(text))
            return ActionDialogs::ScanChoice(*span);
        bool number = false;
        const qlonglong scan = dialog.textValue().trimmed().toLongLong(&number);
        if (number)
            return ActionDialogs::ScanChoice(
                static_cast<std::int32_t>(std::clamp<qlonglong>(scan, 0, max)));
    }
}

} // namespace

ActionDialogs::ActionDialogs()
    : ChooseOpenFile(DefaultOpenFile)
    , ChooseSaveFile(DefaultSaveFile)
    , ChooseScan(DefaultScan)
    , ChooseCsvFile(DefaultCsvFile)
{
}

} // namespace orvalis
