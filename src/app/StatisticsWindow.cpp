/*
 * Shows statistics of each channel over a span of scans in a table that can be copied as text.
 * Show does the work: it computes the rows at once, keeps them in rows_ and rebuilds the columns
 * and cells from them. CopyTable makes its text from the same rows_, so it needs no new
 * computation and does not read the cells.
 */
#include "StatisticsWindow.h"

#include "ChannelStore.h"
#include "ToolWindowKeys.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <limits>

namespace orvalis {

// The table starts without rows; Show must be called to fill it.
StatisticsWindow::StatisticsWindow(const ChannelStore& store, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , store_(store)
{
    setWindowTitle(QStringLiteral("Statistics"));
    CloseByKeys(*this);
    spanLabel_ = new QLabel(this);
    table_ = new QTableWidget(0, int(kStatisticsColumns), this);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The view would copy its current cell alone.
    table_->installEventFilter(this);
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    auto* copyKey = new QAction(this);
    copyKey->setShortcut(QKeySequence::Copy);
    addAction(copyKey);
    connect(copy, &QPushButton::clicked, this, [this] { CopyTable(); });
    connect(copyKey, &QAction::triggered, this, [this] { CopyTable(); });

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(spanLabel_, 1);
    bottom->addWidget(copy);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(table_);
    layout->addLayout(bottom);
    resize(900, 300);
}

QString StatisticsWindow::SpanText() const
{
    if (span_.Whole())
        return QStringLiteral("Whole log");
    // The largest value of size_t marks an open end and must not be printed as a number: first 100
    // with that end reads "Scans 100 to the end".
    if (span_.last == std::numeric_limits<std::size_t>::max())
        return QStringLiteral("Scans %1 to the end").arg(span_.first);
    return QStringLiteral("Scans %1 to %2").arg(span_.first).arg(span_.last);
}

void StatisticsWindow::Show(ScanSpan span)
{
    span_ = span;
    rows_ = SpanStatistics(store_, span);
    spanLabel_->setText(SpanText());
    // The time and unit columns only while some channel has a rate or a calibration.
    const bool units = AnyUnits(rows_);
    QStringList header;
    for (const char* title : kStatisticsHeader)
        header << QString::fromLatin1(title);
    if (units)
        for (const char* title : kUnitsHeader)
            header << QString::fromLatin1(title);
    // Set anew at each call, as the unit columns can come and go between two spans.
    table_->setColumnCount(int(header.size()));
    table_->setHorizontalHeaderLabels(header);
    table_->setRowCount(int(rows_.size()));
    for (std::size_t r = 0; r < rows_.size(); ++r) {
        std::vector<std::string> fields = StatisticsFields(rows_[r]);
        if (units)
            for (std::string& field : UnitsFields(rows_[r]))
                fields.push_back(std::move(field));
        for (std::size_t c = 0; c < fields.size(); ++c) {
            // File names as the platform decodes them; numbers are ASCII, units UTF-8.
            const QString text = c == 1 ? QFile::decodeName(QByteArray::fromStdString(fields[c]))
                                        : QString::fromUtf8(fields[c].c_str());
            auto* item = new QTableWidgetItem(text);
            // The first two columns stay left-aligned; the others line up at the right so that
            // their digits can be compared.
            if (c >= 2)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // The table takes ownership of the item and deletes the one it replaces.
            table_->setItem(int(r), int(c), item);
        }
    }
    table_->resizeColumnsToContents();
}

bool StatisticsWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The type is tested before the cast, which is valid only for key events. Returning true keeps
    // the key from the table's own handling; other events pass on.
    if (watched == table_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
        CopyTable();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void StatisticsWindow::CopyTable() const
{
    QGuiApplication::clipboard()->setText(
        QFile::decodeName(QByteArray::fromStdString(StatisticsText(rows_))));
}

} // namespace orvalis
