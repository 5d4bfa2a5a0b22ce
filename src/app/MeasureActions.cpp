/*
 * Turns the key table's actions into work on one span of scans: marks set at the slider's position
 * decide what the statistics show and what the CSV export writes. A change of the marks comes back
 * as a signal that refreshes the tooltip and an existing statistics window, so the mark methods
 * update nothing themselves. The statistics window and the find dialog are built on first use,
 * then kept and raised, and StoreChanged brings both up to date.
 */
#include "MeasureActions.h"

#include "ActionTable.h"
#include "CsvExportRun.h"
#include "FindDialog.h"
#include "MainUnit.h"
#include "ScanFind.h"
#include "ScanMarks.h"
#include "ScanTrackBar.h"
#include "StatisticsWindow.h"

#include <QAction>
#include <QPushButton>

#include <algorithm>
#include <cstddef>
#include <optional>

namespace orvalis {

MeasureActions::MeasureActions(TMainForm& window, const ChannelStore& store)
    : window_(window)
    , store_(store)
    , marks_(std::make_unique<ScanMarks>())
{
    connect(marks_.get(), &ScanMarks::Changed, this, &MeasureActions::MarksChanged);
}

MeasureActions::~MeasureActions()
{
    // Both are children of the window. Deleting a QObject child takes it off its parent's list, so
    // the window does not delete it again; one that was never opened is null, which delete
    // ignores.
    delete statistics_;
    delete find_;
}

void MeasureActions::AddActions(ActionTable& table)
{
    // M is a letter the notes fields take as text: its row makes it a graph area key.
    table.Add(QStringLiteral("Mark first scan"), this, &MeasureActions::MarkFirst);
    table.Add(QStringLiteral("Mark last scan"), this, &MeasureActions::MarkLast);
    table.Add(QStringLiteral("Clear marks"), this, &MeasureActions::ClearMarks);
    table.Add(QStringLiteral("Statistics"), this, &MeasureActions::OpenStatistics);
    table.Add(QStringLiteral("Find..."), this, &MeasureActions::OpenFind);
    SetFindKeys(table.Add(QStringLiteral("Find next"), this, &MeasureActions::FindNext),
                table.Add(QStringLiteral("Find previous"), this, &MeasureActions::FindPrevious));
}

void MeasureActions::MarkFirst()
{
    marks_->SetFirst(window_.tbScanToGraph()->Position());
}

void MeasureActions::MarkLast()
{
    marks_->SetLast(window_.tbScanToGraph()->Position());
}

void MeasureActions::ClearMarks()
{
    marks_->Clear();
}

void MeasureActions::MarksChanged()
{
    window_.tbScanToGraph()->setToolTip(marks_->Description());
    if (statistics_)
        statistics_->Show(marks_->SpanOrWhole());
}

void MeasureActions::OpenStatistics()
{
    if (!statistics_)
        statistics_ = new StatisticsWindow(store_, &window_);
    statistics_->Show(marks_->SpanOrWhole());
    statistics_->show();
    statistics_->raise();
    statistics_->activateWindow();
}

void MeasureActions::ExportCsv(const QString& path, const CsvOptions& options)
{
    if (!path.isEmpty())
        RunCsvExport(window_, store_, marks_->SpanOrWhole(), path, options);
}

void MeasureActions::SetFindKeys(QAction* next, QAction* previous)
{
    // OpenFind adds these to the dialog only as it builds it, so they have to be set before the
    // first opening; null leaves a key out.
    findNext_ = next;
    findPrevious_ = previous;
}

void MeasureActions::OpenFind()
{
    if (!find_) {
        find_ = new FindDialog(store_, &window_);
        // The keys work in the dialog as in the window.
        if (findNext_)
            find_->addAction(findNext_);
        if (findPrevious_)
            find_->addAction(findPrevious_);
        connect(find_->NextButton(), &QPushButton::clicked, this, &MeasureActions::FindNext);
        connect(find_->PreviousButton(), &QPushButton::clicked, this,
                &MeasureActions::FindPrevious);
    }
    find_->show();
    find_->raise();
    find_->activateWindow();
}

void MeasureActions::FindNext()
{
    FindFrom(true);
}

void MeasureActions::FindPrevious()
{
    FindFrom(false);
}

void MeasureActions::FindFrom(bool forward)
{
    // With no dialog there is no query to search with, so the first key press only opens it.
    if (!find_) {
        OpenFind();
        return;
    }
    ScanTrackBar& selector = *window_.tbScanToGraph();
    // The position is signed and the search index is not: -1 would turn into a huge index, so it
    // is raised to 0 first.
    const auto from = static_cast<std::size_t>(std::max(selector.Position(), 0));
    // Only scans the slider can move to.
    const std::optional<std::size_t> found =
        selector.Max() < 0 ? std::nullopt
        : forward
            ? FindNextScan(store_, find_->Query(), from, static_cast<std::size_t>(selector.Max()))
            : FindPreviousScan(store_, find_->Query(), from);
    if (!found) {
        find_->ShowStatus(QStringLiteral("Not found"));
        // A hidden dialog is shown again, as its status would otherwise stay unseen.
        find_->show();
        return;
    }
    find_->ShowStatus({});
    selector.SetPosition(static_cast<std::int32_t>(*found));
}

void MeasureActions::StoreChanged()
{
    if (statistics_)
        statistics_->Show(marks_->SpanOrWhole());
    if (find_)
        find_->Reload();
}

} // namespace orvalis
