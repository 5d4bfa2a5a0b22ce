/*
 * Lets the user put a question to the channels: which one, above or below, and what threshold.
 * Reload fills the channel list from the store, and each entry carries only its range and number.
 * The chosen entry decides whether the threshold is typed in counts or in the channel's unit, and
 * Query reads whichever box applies. No search runs here: Query hands the question out and
 * ShowStatus takes the text of the answer, which a changed input clears.
 */
#include "FindDialog.h"

#include "ChannelStore.h"
#include "ToolWindowKeys.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvalis {

namespace {

// A channel's entry: its range and number, -1 for "any channel".
QVariant ChannelData(int range, int channel)
{
    // The point holds the channel in x and the range in y, so a negative y marks "any channel".
    return QVariant(QPoint(channel, range));
}

} // namespace

FindDialog::FindDialog(const ChannelStore& store, QWidget* parent) : QDialog(parent), store_(store)
{
    setWindowTitle(QStringLiteral("Find"));
    CloseByKeys(*this);
    channel_ = new QComboBox(this);
    condition_ = new QComboBox(this);
    // Query reads the condition by index, so "above" must stay first.
    condition_->addItems({QStringLiteral("above"), QStringLiteral("below")});
    value_ = new QSpinBox(this);
    value_->setRange(0, 65535);
    unitValue_ = new QDoubleSpinBox(this);
    unitValue_->hide();
    status_ = new QLabel(this);
    auto* buttons = new QDialogButtonBox(this);
    next_ = buttons->addButton(QStringLiteral("Find next"), QDialogButtonBox::ActionRole);
    previous_ = buttons->addButton(QStringLiteral("Find previous"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    // Close has the reject role, so pressing it arrives as rejected.
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    next_->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Channel:"), channel_);
    form->addRow(QStringLiteral("Condition:"), condition_);
    auto* values = new QHBoxLayout;
    values->addWidget(value_);
    values->addWidget(unitValue_);
    form->addRow(QStringLiteral("Value:"), values);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    // A changed question has not been answered yet.
    const auto clear = [this] { status_->clear(); };
    connect(channel_, &QComboBox::currentIndexChanged, this, clear);
    connect(channel_, &QComboBox::currentIndexChanged, this, [this] { ShowValueBox(); });
    connect(unitValue_, &QDoubleSpinBox::valueChanged, this, clear);
    connect(condition_, &QComboBox::currentIndexChanged, this, clear);
    connect(value_, &QSpinBox::valueChanged, this, clear);
    Reload();
}

// The entries are a snapshot of the store's lists, so this has to run again when the lists change.
// Refilling fires currentIndexChanged, which clears the status as well.
void FindDialog::Reload()
{
    const QVariant chosen = channel_->currentData();
    channel_->clear();
    channel_->addItem(QStringLiteral("any channel"), ChannelData(-1, -1));
    // Indexed by range, so it needs a name for each one up to kRangeCount.
    static const char* const kRangeNames[] = {"Range A", "Range B", "Mixed Range"};
    for (int r = 0; r < kRangeCount; ++r) {
        const TGraphList& list = store_.GraphData[static_cast<std::size_t>(r)];
        for (std::size_t c = 0; c < list.size(); ++c)
            channel_->addItem(
                QStringLiteral("%1 (%2)")
                    .arg(QFile::decodeName(QByteArray::fromStdString(list[c].FileName)))
                    .arg(QLatin1String(kRangeNames[r])),
                ChannelData(r, int(c)));
    }
    // The choice is found again by range and number, not by file name: channel 2 of Range A stays
    // chosen even if another file now holds that place. If the place is gone, the choice falls
    // back to "any channel".
    const int again = channel_->findData(chosen);
    channel_->setCurrentIndex(again < 0 ? 0 : again);
    // Called directly because setCurrentIndex emits nothing when the index stays the same, and the
    // channel's calibration may have changed.
    ShowValueBox();
}

const Calibration* FindDialog::ChosenCalibration() const
{
    const QPoint where = channel_->currentData().toPoint();
    // Covers "any channel", which has no single calibration, so its threshold is typed in counts.
    if (where.y() < 0 || where.y() >= kRangeCount)
        return nullptr;
    return store_.Units[static_cast<std::size_t>(where.y())].CalibrationOf(
        static_cast<std::size_t>(where.x()));
}

void FindDialog::ShowValueBox()
{
    const Calibration* calibration = ChosenCalibration();
    // Exactly one of the two boxes shows at a time.
    value_->setVisible(calibration == nullptr);
    unitValue_->setVisible(calibration != nullptr);
    if (!calibration)
        return;
    // Every threshold between the values of counts 0 and 65535, a tenth of a count apart.
    const double low = calibration->Value(0);
    const double high = calibration->Value(65535);
    // Decimals come before the range, because the spin box rounds its limits to the decimals in
    // force when they are set.
    unitValue_->setDecimals(ValueDecimals(calibration->gain) + 1);
    // The value of count 0 can be the higher one, as with a negative gain, so the two are put in
    // order first.
    unitValue_->setRange(std::min(low, high), std::max(low, high));
    unitValue_->setSingleStep(std::abs(calibration->gain));
    unitValue_->setSuffix(calibration->unit.empty()
                              ? QString()
                              : QStringLiteral(" ") + QString::fromStdString(calibration->unit));
}

FindQuery FindDialog::Query() const
{
    const QPoint where = channel_->currentData().toPoint();
    FindQuery query;
    query.anyChannel = where.y() < 0;
    // range and channel become 0 here instead of -1, since channel is unsigned; anyChannel tells
    // this case from channel 0 of range 0.
    query.range = query.anyChannel ? 0 : where.y();
    query.channel = query.anyChannel ? 0 : static_cast<std::size_t>(where.x());
    query.condition =
        condition_->currentIndex() == 0 ? FindQuery::Condition::Above : FindQuery::Condition::Below;
    query.value = value_->value();
    // With a calibration the count box is hidden and its value is stale, so the query is built
    // from the unit box instead.
    if (const Calibration* calibration = ChosenCalibration())
        return CalibratedQuery(query.range, query.channel, query.condition, unitValue_->value(),
                               *calibration);
    return query;
}

void FindDialog::ShowStatus(const QString& text)
{
    status_->setText(text);
}

QString FindDialog::Status() const
{
    return status_->text();
}

} // namespace orvalis
