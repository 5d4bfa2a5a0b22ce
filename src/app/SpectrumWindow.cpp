/*
 * Computes the spectra of the checked channels and shows them as curves and a table. A new span, a
 * changed store, a toggled channel or a new segment length leads to Start, which replaces the run
 * under way with a new SpectrumRun. stepTimer_ then calls StepRun, which arms it again until the
 * run is done, fails or is dropped. Finish stores the result, and ShowResult fills the table and
 * the view from it. Copy and export build their text from that stored result, not from the
 * widgets.
 */
#include "SpectrumWindow.h"

#include "ToolWindowKeys.h"

#include "ChannelStore.h"
#include "CsvExport.h"
#include "ErrorBox.h"
#include "PictureTip.h"

#include <QAction>
#include <QCheckBox>
#include <QClipboard>
#include <QEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <exception>

namespace orvalis {

namespace {

// The order of the fields that ShowResult puts in a row; a new column needs a value in both of its
// branches, for channels with a curve and for those too short for one.
const char* const kTableHeader[] = {"Channel",        "Samples",         "Segments",
                                    "Peak frequency", "Peak level (dB)", "RMS"};

QString FromStd(const std::string& text)
{
    return QString::fromLocal8Bit(QByteArray::fromStdString(text));
}

} // namespace

SpectrumView::SpectrumView(QWidget* parent) : QWidget(parent)
{
    setMouseTracking(true);
    setMinimumSize(320, 200);
    setAccessibleName(QStringLiteral("Spectrum"));
}

void SpectrumView::SetData(SpectrumPlotData values)
{
    data_ = std::move(values);
    plot_.reset();
    update();
}

// The picture is cached, so painting and hovering share one drawing. SetData drops it, and a
// changed widget size makes it stale. A redraw replaces the object that earlier references point
// to.
const SpectrumPlot& SpectrumView::Plot()
{
    if (!plot_ || plot_->image.size() != size())
        plot_ = DrawSpectrum(data_, width(), height());
    return *plot_;
}

void SpectrumView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.drawImage(0, 0, Plot().image);
}

bool SpectrumView::event(QEvent* event)
{
    // The picture is painted unscaled at the widget's origin, so the mouse position can be used in
    // it directly.
    if (ShowPictureTip(*this, event, [this](QPoint at) { return Plot().TipAt(at.x(), at.y()); }))
        return true;
    return QWidget::event(event);
}

// Builds the widgets and fills the channel list but computes nothing: the first spectrum comes
// with a later request. The widgets have a Qt parent, which deletes them.
SpectrumWindow::SpectrumWindow(const ChannelStore& store, std::function<bool()> loading,
                               QWidget* parent)
    : QWidget(parent, Qt::Window)
    , store_(store)
    , loading_(std::move(loading))
{
    setWindowTitle(QStringLiteral("Spectrum"));
    CloseByKeys(*this);
    channels_ = new QListWidget(this);
    channels_->setAccessibleName(QStringLiteral("Channels"));
    logAxis_ = new QCheckBox(QStringLiteral("Logarithmic frequency"), this);
    segment_ = new QLineEdit(this);
    segment_->setPlaceholderText(QStringLiteral("default"));
    segment_->setAccessibleName(QStringLiteral("Segment length"));
    segmentMessage_ = new QLabel(this);
    status_ = new QLabel(this);
    cancel_ = new QPushButton(QStringLiteral("Cancel"), this);
    cancel_->hide();
    auto* copy = new QPushButton(QStringLiteral("Copy"), this);
    auto* exportCsv = new QPushButton(QStringLiteral("Export CSV..."), this);
    table_ = new QTableWidget(0, int(std::size(kTableHeader)), this);
    QStringList header;
    for (const char* title : kTableHeader)
        header << QString::fromLatin1(title);
    table_->setHorizontalHeaderLabels(header);
    table_->verticalHeader()->hide();
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_ = new SpectrumView(this);

    auto* copyKey = new QAction(this);
    copyKey->setShortcut(QKeySequence::Copy);
    addAction(copyKey);
    connect(copy, &QPushButton::clicked, this, [this] { CopyTable(); });
    connect(copyKey, &QAction::triggered, this, [this] { CopyTable(); });
    connect(exportCsv, &QPushButton::clicked, this, [this] {
        if (OnExportCsv)
            OnExportCsv();
    });
    connect(cancel_, &QPushButton::clicked, this, [this] { Cancel(); });
    // The axis changes only the drawing, so the stored result is shown again without a new run.
    connect(logAxis_, &QCheckBox::toggled, this, [this] { ShowResult(); });
    connect(segment_, &QLineEdit::editingFinished, this, [this] { SegmentEdited(); });
    connect(channels_, &QListWidget::itemChanged, this, [this] { Start(); });

    // Single-shot, so a further step comes only when Start or StepRun arms the timer again.
    stepTimer_.setSingleShot(true);
    stepTimer_.setInterval(0);
    connect(&stepTimer_, &QTimer::timeout, this, [this] { StepRun(); });
    followTimer_.setSingleShot(true);
    connect(&followTimer_, &QTimer::timeout, this, [this] { Start(); });

    auto* controls = new QHBoxLayout;
    controls->addWidget(new QLabel(QStringLiteral("Segment:"), this));
    controls->addWidget(segment_);
    controls->addWidget(segmentMessage_, 1);
    controls->addWidget(logAxis_);
    auto* left = new QWidget(this);
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    leftLayout->addWidget(channels_);
    auto* splitter = new QSplitter(Qt::Horizontal, this);
    splitter->addWidget(left);
    splitter->addWidget(view_);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({180, 720});
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(cancel_);
    bottom->addWidget(copy);
    bottom->addWidget(exportCsv);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(splitter, 3);
    layout->addWidget(table_, 1);
    layout->addLayout(bottom);
    resize(960, 620);
    FillChannels();
}

SpectrumWindow::~SpectrumWindow() = default;

void SpectrumWindow::Show(ScanSpan span)
{
    span_ = span;
    Start();
}

// A burst of changes shares one run: while followTimer_ waits, further calls leave it alone. A
// change 100 ms after the last Start waits another 150 ms; one after 250 ms or more, or before any
// Start, waits only for the event loop.
void SpectrumWindow::StoreChanged()
{
    FillChannels();
    // Appends come often while following: a new spectrum at most every kFollowMs.
    if (!followTimer_.isActive())
        followTimer_.start(sinceStart_.isValid() && sinceStart_.elapsed() < kFollowMs
                               ? int(kFollowMs - sinceStart_.elapsed())
                               : 0);
}

void SpectrumWindow::FillChannels()
{
    std::vector<std::pair<QString, bool>> before;
    for (int i = 0; i < channels_->count(); ++i)
        before.emplace_back(channels_->item(i)->text(),
                            channels_->item(i)->checkState() == Qt::Checked);
    // Setting an item's flags or check state emits itemChanged, which is connected to Start, and
    // Start calls this method. The blocker breaks that circle.
    const QSignalBlocker block(channels_);
    channels_->clear();
    for (const std::string& name : CsvChannelNames(store_)) {
        const QString text = FromStd(name);
        auto* item = new QListWidgetItem(text, channels_);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        const auto kept = std::find_if(before.begin(), before.end(),
                                       [&](const auto& b) { return b.first == text; });
        // A channel whose name was not in the list before starts checked.
        item->setCheckState(kept == before.end() || kept->second ? Qt::Checked : Qt::Unchecked);
    }
}

std::vector<bool> SpectrumWindow::Picked() const
{
    std::vector<bool> picked;
    for (int i = 0; i < channels_->count(); ++i)
        picked.push_back(channels_->item(i)->checkState() == Qt::Checked);
    return picked;
}

std::vector<std::string> SpectrumWindow::PickedNames() const
{
    std::vector<std::string> names;
    const std::vector<std::string> all = CsvChannelNames(store_);
    const std::vector<bool> picked = Picked();
    // Both sizes bound the loop, as the list can lag behind the store until FillChannels runs
    // again.
    for (std::size_t i = 0; i < all.size() && i < picked.size(); ++i)
        if (picked[i])
            names.push_back(all[i]);
    return names;
}

void SpectrumWindow::SegmentEdited()
{
    const QString text = segment_->text().trimmed();
    // An empty field returns to the default length, which needs a new run only if another length
    // had been chosen.
    if (text.isEmpty()) {
        segmentMessage_->clear();
        if (segmentChosen_) {
            segmentChosen_.reset();
            Start();
        }
        return;
    }
    bool ok = false;
    const qulonglong length = text.toULongLong(&ok);
    // A refused text leaves the length chosen before, and any run under way, as they were.
    if (!ok || !ValidSpectrumSegment(static_cast<std::size_t>(length))) {
        segmentMessage_->setText(
            QStringLiteral("The segment length must be a power of two from 64 to 65536"));
        return;
    }
    segmentMessage_->clear();
    // editingFinished also comes when the field loses focus, so an unchanged length must not start
    // the work again.
    if (segmentChosen_ != static_cast<std::size_t>(length)) {
        segmentChosen_ = static_cast<std::size_t>(length);
        Start();
    }
}

void SpectrumWindow::Start()
{
    // The new run reads the store as it is now, which covers any change that followTimer_ was
    // still waiting to follow.
    followTimer_.stop();
    run_.reset();
    sinceStart_.start();
    cancel_->hide();
    // The list is the store's as it is now, its checks kept by name.
    FillChannels();
    // Read after FillChannels, so that the flags stand for the store's present channels.
    const std::vector<bool> picked = Picked();
    SpectrumOptions options;
    options.segment =
        segmentChosen_ ? *segmentChosen_ : DefaultSpectrumSegment(store_, span_, picked);
    options.rate = SpectrumRate(store_, picked);
    try {
        run_ = std::make_unique<SpectrumRun>(store_, span_, options, picked);
    } catch (...) {
        status_->setText(ErrorMessage(std::current_exception()));
        return;
    }
    resultNames_ = PickedNames();
    runClock_.start();
    stepTimer_.start();
}

void SpectrumWindow::StepRun()
{
    // The timer may still be armed for a dropped run when Start failed to make a new one.
    if (!run_)
        return;
    // The store is the loader's while it loads.
    if (loading_ && loading_()) {
        // The run is kept meanwhile, and the loader is asked again after 50 ms.
        stepTimer_.start(50);
        return;
    }
    QElapsedTimer step;
    step.start();
    try {
        if (run_->Step(stepSegments_)) {
            Finish();
            return;
        }
    } catch (...) {
        // The samples changed under the run: the store's change brings a new one.
        run_.reset();
        status_->setText(ErrorMessage(std::current_exception()));
        return;
    }
    // Steps of about kStepMs: as many segments as took that long.
    const double ms = std::max<double>(0.05, double(step.nsecsElapsed()) / 1e6);
    // The aim is 80% of kStepMs, 6.4 ms. If 16 segments took 2 ms, the factor is 3.2 and the next
    // step takes 51; at 1 ms the factor 6.4 is capped at 4, giving 64; at 64 ms it is 0.1, giving
    // 1. The cap keeps one quick step from making the next far too long, and the least time of
    // 0.05 ms rules out a division by zero. The size carries over to the next run.
    stepSegments_ = std::clamp<std::size_t>(
        std::size_t(double(stepSegments_) * std::min(4.0, kStepMs * 0.8 / ms)), 1, 1 << 20);
    if (runClock_.elapsed() >= kProgressMs) {
        // Rounded down, so a share of 0.999 reads 99% and not 100%.
        status_->setText(QStringLiteral("Computing the spectrum: %1%")
                             .arg(int(std::floor(run_->Share() * 100))));
        cancel_->show();
    }
    stepTimer_.start();
}

void SpectrumWindow::Finish()
{
    // The result must be taken before the run that holds it is dropped. result_ is set only here,
    // so a cancelled or failed run leaves the last finished spectrum in place.
    result_ = run_->Result();
    run_.reset();
    cancel_->hide();
    ShowResult();
}

void SpectrumWindow::Cancel()
{
    stepTimer_.stop();
    run_.reset();
    cancel_->hide();
    status_->setText(QStringLiteral("Cancelled"));
}

void SpectrumWindow::ShowResult()
{
    if (!result_)
        return;
    const SpanSpectrumResult& r = *result_;
    SpectrumPlotData plot;
    plot.frequencies = r.frequencies;
    plot.hertz = r.rate.has_value();
    plot.logFrequency = logAxis_->isChecked();
    plot.segment = r.segment;
    table_->setRowCount(int(r.rows.size()));
    int shortOnes = 0;
    for (std::size_t i = 0; i < r.rows.size(); ++i) {
        const ChannelSpectrum& s = r.rows[i].spectrum;
        const std::string name = i < resultNames_.size() ? resultNames_[i] : r.rows[i].fileName;
        // A channel too short for a segment still adds its empty curve, which keeps curve and row
        // indexes equal.
        plot.curves.push_back({name, s.psd});
        QStringList fields{FromStd(name), QString::number(s.samples), QString::number(s.segments)};
        if (s.psd.empty()) {
            ++shortOnes;
            // The two blanks fill the row to its six columns and overwrite what an earlier result
            // left there.
            fields << QStringLiteral("fewer than %1 samples").arg(r.segment) << QString()
                   << QString();
        } else {
            double db = 0;
            // A missing peak, or a level without a decibel value, is told in words instead of a
            // number.
            fields << (s.peakFrequency ? SpectrumFrequencyText(*s.peakFrequency, plot.hertz)
                                       : QStringLiteral("none"))
                   << (SpectrumDecibels(s.peakLevel, db) ? QString::number(db, 'f', 1)
                                                         : QStringLiteral("no power"))
                   << QString::number(s.rms, 'f', 3);
        }
        // The table owns the items and deletes the one that a new item replaces.
        for (int c = 0; c < fields.size(); ++c)
            table_->setItem(int(i), c, new QTableWidgetItem(fields[c]));
    }
    table_->resizeColumnsToContents();
    view_->SetData(std::move(plot));
    QString status =
        QStringLiteral("Segment %1, %2")
            .arg(r.segment)
            .arg(span_.Whole() ? QStringLiteral("whole log")
                               : QStringLiteral("scans %1 to %2").arg(span_.first).arg(span_.last));
    if (shortOnes > 0)
        status += QStringLiteral("; %1 channel(s) with fewer than %2 samples in the span")
                      .arg(shortOnes)
                      .arg(r.segment);
    status_->setText(status);
}

std::string SpectrumWindow::TableText(char separator) const
{
    return result_ ? SpectrumTable(*result_, resultNames_, separator) : std::string();
}

void SpectrumWindow::CopyTable() const
{
    // Before the first result the clipboard keeps what it had.
    if (result_)
        QGuiApplication::clipboard()->setText(QString::fromStdString(TableText('\t')));
}

void SpectrumWindow::ExportCsv(const QString& path)
{
    if (path.isEmpty() || !result_)
        return;
    // A failed save ends here: the caller learns nothing of it, only the user does.
    try {
        SaveSpectrumTable(TableText(','), QFile::encodeName(path).toStdString());
    } catch (...) {
        ReportError(ErrorMessage(std::current_exception()));
    }
}

} // namespace orvalis
