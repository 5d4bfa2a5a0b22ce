/*
 * Shows each range's sample rate and channel calibrations as editable text and writes them back
 * through the session. Reload carries values from the store to the fields; Apply carries them
 * back, parsing each text with FieldNumber and checking all of them before a single SetUnits call.
 * Both directions rely on table row c standing for channel c of the range. UnitsWindow holds one
 * page per range and passes its own Reload on to every page, then settles which tabs can be
 * chosen.
 */
#include "UnitsWindow.h"

#include "ToolWindowKeys.h"
#include "ViewSession.h"

#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QVBoxLayout>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace orvalis {

namespace {

const char* const kRangeTitles[kRangeCount] = {"Range A", "Range B", "Mixed Range"};

QString NumberText(double value)
{
    return QString::fromStdString(ShortestText(value));
}

QLabel* ProblemLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color: #b00000"));
    label->setWordWrap(true);
    return label;
}

// A cell without an item reads as empty text, so callers need no null check of their own.
QString CellText(const QTableWidget& table, int row, int column)
{
    const QTableWidgetItem* item = table.item(row, column);
    return item ? item->text() : QString();
}

} // namespace

std::optional<double> FieldNumber(const QString& text)
{
    const std::string typed = text.trimmed().toStdString();
    if (typed.empty())
        return std::nullopt;
    double value = 0;
    const char* end = typed.data() + typed.size();
    // from_chars ignores the locale and takes neither leading spaces nor a plus sign, hence the
    // trimming above and the test that ptr reached the end. "1.5" gives 1.5; "1,5" stops at the
    // comma and gives NaN, as does "+5". "1e999" is consumed whole but out of range and gives
    // infinity. NaN and infinity are returned as held values, not as none, so callers can tell a
    // bad entry from an empty one.
    const auto [ptr, error] = std::from_chars(typed.data(), end, value);
    // Past double's range (either way): refused as a value that is not finite.
    if (error == std::errc::result_out_of_range && ptr == end)
        return std::numeric_limits<double>::infinity();
    if (error != std::errc() || ptr != end)
        return std::numeric_limits<double>::quiet_NaN();
    return value;
}

RangeUnitsPage::RangeUnitsPage(ViewSession& session, int range, QWidget* parent)
    : QWidget(parent)
    , session_(session)
    , range_(range)
{
    rate_ = new QLineEdit(this);
    rateProblem_ = ProblemLabel(this);
    auto* rateRow = new QHBoxLayout;
    rateRow->addWidget(new QLabel(QStringLiteral("Sample rate (Hz):"), this));
    rateRow->addWidget(rate_);
    rateRow->addWidget(rateProblem_, 1);

    table_ = new QTableWidget(0, kColumns, this);
    table_->setHorizontalHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Gain"),
                                       QStringLiteral("Offset"), QStringLiteral("Unit"),
                                       QStringLiteral("Problem")});
    table_->verticalHeader()->hide();
    table_->horizontalHeader()->setStretchLastSection(true);

    everyGain_ = new QLineEdit(this);
    everyOffset_ = new QLineEdit(this);
    everyUnit_ = new QLineEdit(this);
    everyGain_->setPlaceholderText(QStringLiteral("gain"));
    everyOffset_->setPlaceholderText(QStringLiteral("offset"));
    everyUnit_->setPlaceholderText(QStringLiteral("unit"));
    auto* fill = new QPushButton(QStringLiteral("Every channel"), this);
    connect(fill, &QPushButton::clicked, this, [this] { FillEveryChannel(); });
    auto* everyRow = new QHBoxLayout;
    everyRow->addWidget(new QLabel(QStringLiteral("Same for every channel:"), this));
    everyRow->addWidget(everyGain_);
    everyRow->addWidget(everyOffset_);
    everyRow->addWidget(everyUnit_);
    everyRow->addWidget(fill);

    status_ = ProblemLabel(this);
    apply_ = new QPushButton(QStringLiteral("Apply"), this);
    connect(apply_, &QPushButton::clicked, this, [this] { Apply(); });
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(status_, 1);
    bottom->addWidget(apply_);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(rateRow);
    layout->addWidget(table_, 1);
    layout->addLayout(everyRow);
    layout->addWidget(new QLabel(QStringLiteral("value = raw × gain + offset; a row left "
                                                "empty has no calibration, an empty rate none"),
                                 this));
    layout->addLayout(bottom);
    // Comes last because it writes to the rate field, the table, both problem labels and the Apply
    // button, which must all exist by then.
    Reload();
}

void RangeUnitsPage::Reload()
{
    const ChannelStore& store = session_.Store();
    const TGraphList& channels = store.GraphData[std::size_t(range_)];
    const RangeUnits& units = store.Units[std::size_t(range_)];
    std::vector<std::string> files;
    for (const TGraphData& channel : channels)
        files.push_back(channel.FileName);
    // shownUnits_ starts without a value and so equals no units: the first call fills the fields
    // even for an empty range. Later calls return here unless a file name, the number or order of
    // channels, or the units differ, which keeps half-typed edits in place.
    if (shownUnits_ == units && shownFiles_ == files)
        return;
    shownUnits_ = units;
    shownFiles_ = std::move(files);
    rate_->setText(units.rate ? NumberText(*units.rate) : QString());
    rate_->setPlaceholderText(
        units.fileRate ? QStringLiteral("%1 (the file's)").arg(NumberText(*units.fileRate))
                       : QStringLiteral("none"));
    rateProblem_->clear();
    status_->clear();
    table_->setRowCount(int(channels.size()));
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const int row = int(c);
        auto* file = new QTableWidgetItem(
            QFile::decodeName(QByteArray::fromStdString(channels[c].FileName)));
        file->setFlags(file->flags() & ~Qt::ItemIsEditable);
        // The table takes ownership of each item and deletes the one it replaces, so refilling
        // rows that already exist leaks nothing.
        table_->setItem(row, kFile, file);
        // No calibration leaves gain, offset and unit empty, which Apply reads back as none; a
        // round trip therefore does not turn an uncalibrated channel into one with gain 1 and
        // offset 0.
        const Calibration* calibration = units.CalibrationOf(c);
        table_->setItem(
            row, kGain,
            new QTableWidgetItem(calibration ? NumberText(calibration->gain) : QString()));
        table_->setItem(
            row, kOffset,
            new QTableWidgetItem(calibration ? NumberText(calibration->offset) : QString()));
        table_->setItem(row, kUnit,
                        new QTableWidgetItem(calibration ? QString::fromStdString(calibration->unit)
                                                         : QString()));
        auto* problem = new QTableWidgetItem;
        problem->setFlags(problem->flags() & ~Qt::ItemIsEditable);
        problem->setForeground(QColor(0xb0, 0, 0));
        table_->setItem(row, kProblem, problem);
    }
    table_->resizeColumnsToContents();
    apply_->setEnabled(!channels.empty());
}

void RangeUnitsPage::FillEveryChannel()
{
    // Only the table's text changes; nothing reaches the session until Apply. An "every channel"
    // field left empty empties its column in every row. The items are used without a null check
    // because Reload puts one in each column of every row.
    for (int row = 0; row < table_->rowCount(); ++row) {
        table_->item(row, kGain)->setText(everyGain_->text());
        table_->item(row, kOffset)->setText(everyOffset_->text());
        table_->item(row, kUnit)->setText(everyUnit_->text());
    }
}

// Works in two passes: every field is parsed and checked first, and the session is touched only
// when none was refused. Checking goes on after the first refusal, so one press marks all the bad
// fields at once.
bool RangeUnitsPage::Apply()
{
    bool refused = false;
    std::optional<double> rate = FieldNumber(rate_->text());
    rateProblem_->clear();
    // An empty rate skips the check and is handed to SetUnits as none; text that is no number
    // arrives here as NaN and is judged by RateProblem.
    if (rate)
        if (const auto problem = RateProblem(*rate)) {
            rateProblem_->setText(QString::fromStdString(*problem));
            refused = true;
        }
    // One entry per row, each starting as none; a row left empty is skipped below and stays that
    // way.
    std::vector<std::optional<Calibration>> calibrations(std::size_t(table_->rowCount()));
    for (int row = 0; row < table_->rowCount(); ++row) {
        const QString gainText = CellText(*table_, row, kGain);
        const QString offsetText = CellText(*table_, row, kOffset);
        const QString unit = CellText(*table_, row, kUnit).trimmed();
        table_->item(row, kProblem)->setText({});
        // A row left empty has none; a unit alone is a gain of 1 and an offset of 0.
        if (gainText.trimmed().isEmpty() && offsetText.trimmed().isEmpty() && unit.isEmpty())
            continue;
        Calibration calibration;
        // value_or fills in only for empty text. Gain "2" with an empty offset and unit "V"
        // becomes 2, 0 and "V", while gain "abc" stays NaN and goes on to CalibrationProblem
        // instead of quietly turning into 1.
        calibration.gain = FieldNumber(gainText).value_or(1);
        calibration.offset = FieldNumber(offsetText).value_or(0);
        calibration.unit = unit.toStdString();
        if (const auto problem = CalibrationProblem(calibration)) {
            table_->item(row, kProblem)->setText(QString::fromStdString(*problem));
            refused = true;
            continue;
        }
        calibrations[std::size_t(row)] = calibration;
    }
    table_->resizeColumnToContents(kProblem);
    if (refused) {
        status_->setText(QStringLiteral("Nothing applied: correct the fields marked"));
        return false;
    }
    // SetUnits can still refuse with EUnitsError after the field checks have passed. That message
    // belongs to no single field, so it goes to the status label.
    try {
        session_.SetUnits(range_, rate, calibrations);
    } catch (const EUnitsError& error) {
        status_->setText(QString::fromStdString(error.what()));
        return false;
    }
    status_->clear();
    return true;
}

UnitsWindow::UnitsWindow(ViewSession& session, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , session_(session)
{
    setWindowTitle(QStringLiteral("Units"));
    tabs_ = new QTabWidget(this);
    // Pages are added in range order, so a tab's index is also its range number; ShowRange and
    // Reload depend on this.
    for (int range = 0; range < kRangeCount; ++range) {
        pages_[std::size_t(range)] = new RangeUnitsPage(session, range, tabs_);
        tabs_->addTab(pages_[std::size_t(range)], QString::fromLatin1(kRangeTitles[range]));
    }
    CloseByKeys(*this);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs_);
    resize(640, 360);
    Reload();
}

void UnitsWindow::ShowRange(int range)
{
    if (range >= 0 && range < kRangeCount && tabs_->isTabEnabled(range))
        tabs_->setCurrentIndex(range);
}

void UnitsWindow::Reload()
{
    int firstHolding = -1;
    for (int range = 0; range < kRangeCount; ++range) {
        pages_[std::size_t(range)]->Reload();
        const bool holds = !session_.Store().GraphData[std::size_t(range)].empty();
        tabs_->setTabEnabled(range, holds);
        if (holds && firstHolding < 0)
            firstHolding = range;
    }
    // Moves off a disabled tab to the first range that holds channels. With Range A empty and the
    // other two filled, firstHolding is 1. When every range is empty it stays -1 and no tab is
    // chosen here.
    if (firstHolding >= 0 && !tabs_->isTabEnabled(tabs_->currentIndex()))
        tabs_->setCurrentIndex(firstHolding);
}

} // namespace orvalis
