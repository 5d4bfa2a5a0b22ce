#pragma once

#include "ScanSpan.h"
#include "SpanStatistics.h"

#include <QWidget>

#include <vector>

class QLabel;
class QTableWidget;

namespace orvalis {

struct ChannelStore;

// The window "Statistics": one row per channel (range A's, B's, then Mixed Range's) of
// the span's first sample, number of samples, min, max, peak-to-peak, mean, RMS and
// standard deviation; Copy (Ctrl+C) puts the table on the clipboard as tab-separated
// text with a header row. store must outlive it.
class StatisticsWindow : public QWidget {
public:
    StatisticsWindow(const ChannelStore& store, QWidget* parent = nullptr);

    // Measures `span` of the store anew (the span or the store changed).
    void Show(ScanSpan span);
    void CopyTable() const;

    const std::vector<StatisticsRow>& Rows() const { return rows_; }
    QTableWidget* Table() const { return table_; }
    // "Whole log" or "Scans FROM to TO".
    QString SpanText() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const ChannelStore& store_;
    ScanSpan span_;
    std::vector<StatisticsRow> rows_;
    QLabel* spanLabel_ = nullptr;
    QTableWidget* table_ = nullptr;
};

} // namespace orvalis
