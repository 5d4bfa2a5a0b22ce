#pragma once

#include "CsvExport.h"

#include <QObject>
#include <QString>

#include <memory>

class QAction;

namespace orvalis {

class ActionTable;
struct ChannelStore;
class FindDialog;
class ScanMarks;
class StatisticsWindow;
class TMainForm;

// The span of scans to measure and what measures it: the marks (shown in the slider's
// tooltip), the "Statistics" window, the CSV export and the "Find" dialog. window and
// store must outlive it.
class MeasureActions : public QObject {
public:
    MeasureActions(TMainForm& window, const ChannelStore& store);
    ~MeasureActions() override;

    // The measure actions of the window's key table: the marks, "Statistics", "Find...",
    // "Find next" and "Find previous".
    void AddActions(ActionTable& table);

    // The span's marks, from the current scan.
    ScanMarks& Marks() { return *marks_; }
    void MarkFirst();
    void MarkLast();
    void ClearMarks();

    // Opens the "Statistics" window of the span, or raises it; null before.
    void OpenStatistics();
    StatisticsWindow* Statistics() const { return statistics_; }

    // Writes the span (the whole log without marks) as CSV to path, as the window
    // exports: an error goes to the error box.
    void ExportCsv(const QString& path, const CsvOptions& options = {});

    // Opens the "Find" dialog; null before. Its Next and Previous, and the keys `next`
    // and `previous` there, find as F3 and Shift+F3 do.
    void OpenFind();
    FindDialog* Find() const { return find_; }
    void SetFindKeys(QAction* next, QAction* previous);
    // The scan after (before) the current one that the dialog's question finds; "Not
    // found" in the dialog when there is none. Without a question yet, opens the dialog.
    void FindNext();
    void FindPrevious();

    // The store changed: the statistics and the find dialog's channels follow.
    void StoreChanged();

private:
    void MarksChanged();
    void FindFrom(bool forward);

    TMainForm& window_;
    const ChannelStore& store_;
    std::unique_ptr<ScanMarks> marks_;
    StatisticsWindow* statistics_ = nullptr; // a child of the window
    FindDialog* find_ = nullptr;             // a child of the window
    QAction* findNext_ = nullptr;
    QAction* findPrevious_ = nullptr;
};

} // namespace orvalis
