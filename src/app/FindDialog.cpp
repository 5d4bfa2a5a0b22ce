#include "FindDialog.h"

#include "ChannelStore.h"
#include "ToolWindowKeys.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace orvalis {

namespace {

// A channel's entry: its range and number, -1 for "any channel".
QVariant ChannelData(int range, int channel)
{
    return QVariant(QPoint(channel, range));
}

} // namespace

FindDialog::FindDialog(const ChannelStore& store, QWidget* parent) : QDialog(parent), store_(store)
{
    setWindowTitle(QStringLiteral("Find"));
    CloseByKeys(*this);
    channel_ = new QComboBox(this);
    condition_ = new QComboBox(this);
    condition_->addItems({QStringLiteral("above"), QStringLiteral("below")});
    value_ = new QSpinBox(this);
    value_->setRange(0, 65535);
    status_ = new QLabel(this);
    auto* buttons = new QDialogButtonBox(this);
    next_ = buttons->addButton(QStringLiteral("Find next"), QDialogButtonBox::ActionRole);
    previous_ = buttons->addButton(QStringLiteral("Find previous"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    next_->setDefault(true);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Channel:"), channel_);
    form->addRow(QStringLiteral("Condition:"), condition_);
    form->addRow(QStringLiteral("Value:"), value_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(status_);
    layout->addWidget(buttons);
    // A changed question has not been answered yet.
    const auto clear = [this] { status_->clear(); };
    connect(channel_, &QComboBox::currentIndexChanged, this, clear);
    connect(condition_, &QComboBox::currentIndexChanged, this, clear);
    connect(value_, &QSpinBox::valueChanged, this, clear);
    Reload();
}

void FindDialog::Reload()
{
    const QVariant chosen = channel_->currentData();
    channel_->clear();
    channel_->addItem(QStringLiteral("any channel"), ChannelData(-1, -1));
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
    const int again = channel_->findData(chosen);
    channel_->setCurrentIndex(again < 0 ? 0 : again);
}

FindQuery FindDialog::Query() const
{
    const QPoint where = channel_->currentData().toPoint();
    FindQuery query;
    query.anyChannel = where.y() < 0;
    query.range = query.anyChannel ? 0 : where.y();
    query.channel = query.anyChannel ? 0 : static_cast<std::size_t>(where.x());
    query.condition =
        condition_->currentIndex() == 0 ? FindQuery::Condition::Above : FindQuery::Condition::Below;
    query.value = value_->value();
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
