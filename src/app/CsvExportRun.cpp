/*
 * Writes a span of the store to a CSV file while the window's load watch shows the progress. A
 * cancel ends quietly; another failure is reported once the watch has ended.
 */
#include "CsvExportRun.h"

#include "CsvFile.h"
#include "ErrorBox.h"
#include "LoadWatch.h"
#include "MainUnit.h"

#include <QFileInfo>

#include <exception>

namespace orvalis {

void RunCsvExport(TMainForm& window, const ChannelStore& store, ScanSpan span, const QString& path,
                  const CsvOptions& options)
{
    // The export borrows the watch that loading uses, so it does not start during a load.
    if (window.IsLoading())
        return;
    LoadWatch& watch = window.Loading();
    const QFileInfo file(path);
    watch.BeginTask(QStringLiteral("Exporting CSV"),
                    QStringLiteral("Writing %1\nin %2").arg(file.fileName(), file.absolutePath()));
    const std::string name = QFile::encodeName(path).toStdString();
    std::exception_ptr error;
    try {
        SaveCsv(
            store, span, name,
            [&watch](double share) {
                LoadProgress progress;
                // The share is passed as thousandths: 0.25 becomes 250 of 1000. Pulse's answer
                // goes back to SaveCsv.
                progress.seriesBytes = 1000;
                progress.doneBytes = static_cast<std::uint64_t>(share * 1000);
                return watch.Pulse(progress);
            },
            options);
    } catch (const ECsvCancelled&) {
    } catch (...) {
        // Kept until after End, so the error box does not open while the task is still showing.
        error = std::current_exception();
    }
    watch.End();
    if (error)
        ReportError(ErrorMessage(error), ErrorDetail(error));
}

} // namespace orvalis
