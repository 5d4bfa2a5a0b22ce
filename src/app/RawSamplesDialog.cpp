/*
 * Asks how the bare samples of a file are laid out and which range they go into, and previews the
 * first frames read that way. The constructor fills the fields from a preset, and from then on a
 * change to a format field runs Update. Choice alone turns the fields into a result, and Update
 * takes both the state of the Open button and the preview from it, so that the preview shows the
 * format the caller will get. The range does not affect the preview, so changing it triggers
 * nothing.
 */
#include "RawSamplesDialog.h"

#include "ErrorBox.h"
#include "RawSamples.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QVBoxLayout>

#include <charconv>
#include <exception>
#include <string>

namespace orvalis {

namespace {

// The order matters: a name's position is the range number that Choice returns, and the
// constructor accepts presets 0 to 2 to match.
const char* const kRangeNames[] = {"Range A", "Range B", "Mixed Range"};

// Blanks around the number are dropped, then from_chars must use up the whole text: "12" passes,
// while "12x", "+5", an empty field and a value too large for T give none. A minus sign is read
// only for a signed T, so "-1" fails at once as a byte count but reaches the range check as a
// channel count.
template <class T>
std::optional<T> WholeNumber(const QString& text)
{
    const std::string digits = text.trimmed().toStdString();
    T value{};
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// A field and the message beside it that refuses what it holds.
QWidget* WithProblem(QLineEdit*& edit, QLabel*& problem, const QString& name, QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The row owns both widgets; the caller's pointers are set only so that it can read and update
    // them.
    edit = new QLineEdit(row);
    edit->setObjectName(name);
    problem = new QLabel(row);
    // The label beside RawSkip, for example, is named RawSkipProblem.
    problem->setObjectName(name + QStringLiteral("Problem"));
    problem->setStyleSheet(QStringLiteral("color: #b00000"));
    layout->addWidget(edit);
    layout->addWidget(problem, 1);
    return row;
}

} // namespace

RawSamplesDialog::RawSamplesDialog(const QString& path, const ActionDialogs::RawChoice& preset,
                                   QWidget* parent)
    : QDialog(parent)
    , path_(path)
{
    setObjectName(QStringLiteral("RawSamplesDialog"));
    setWindowTitle(QStringLiteral("Open raw samples"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("File:"), new QLabel(QFileInfo(path).fileName(), this));
    form->addRow(QStringLiteral("&Channels:"),
                 WithProblem(channels_, channelsProblem_, QStringLiteral("RawChannels"), this));
    order_ = new QComboBox(this);
    order_->setObjectName(QStringLiteral("RawByteOrder"));
    // Choice and the preset rely on these positions: 0 is little-endian, 1 big-endian.
    order_->addItems({QStringLiteral("Little-endian"), QStringLiteral("Big-endian")});
    form->addRow(QStringLiteral("&Byte order:"), order_);
    signedness_ = new QComboBox(this);
    signedness_->setObjectName(QStringLiteral("RawSignedness"));
    // Signed comes first here, so index 0 means signed. Adding 32768 maps -32768 to 0, 0 to 32768
    // and 32767 to 65535, which fills the unsigned 16-bit range.
    signedness_->addItems({QStringLiteral("Signed (s + 32768)"), QStringLiteral("Unsigned")});
    form->addRow(QStringLiteral("&Samples:"), signedness_);
    form->addRow(QStringLiteral("Bytes to s&kip:"),
                 WithProblem(skip_, skipProblem_, QStringLiteral("RawSkip"), this));
    range_ = new QComboBox(this);
    range_->setObjectName(QStringLiteral("RawRange"));
    for (const char* name : kRangeNames)
        range_->addItem(QString::fromLatin1(name));
    form->addRow(QStringLiteral("&Into:"), range_);

    preview_ = new QPlainTextEdit(this);
    preview_->setObjectName(QStringLiteral("RawPreview"));
    preview_->setReadOnly(true);
    preview_->setLineWrapMode(QPlainTextEdit::NoWrap);
    preview_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    buttons_ = new QDialogButtonBox(QDialogButtonBox::Open | QDialogButtonBox::Cancel, this);
    connect(buttons_, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(
        new QLabel(QStringLiteral("First samples of each channel, as loaded:"), this));
    layout->addWidget(preview_, 1);
    layout->addWidget(buttons_);

    // Filled in before the signals are connected, so that the preset does not run Update once per
    // field; the call at the end does it once for all.
    channels_->setText(QString::number(preset.format.channels));
    order_->setCurrentIndex(preset.format.bigEndian ? 1 : 0);
    signedness_->setCurrentIndex(preset.format.isSigned ? 0 : 1);
    skip_->setText(QString::number(preset.format.skip));
    // A preset outside 0 to 2, such as -1, falls back to the first range.
    range_->setCurrentIndex(preset.range >= 0 && preset.range < 3 ? preset.range : 0);
    connect(channels_, &QLineEdit::textChanged, this, &RawSamplesDialog::Update);
    connect(skip_, &QLineEdit::textChanged, this, &RawSamplesDialog::Update);
    connect(order_, &QComboBox::currentIndexChanged, this, &RawSamplesDialog::Update);
    connect(signedness_, &QComboBox::currentIndexChanged, this, &RawSamplesDialog::Update);
    Update();
}

std::optional<ActionDialogs::RawChoice> RawSamplesDialog::Choice() const
{
    const auto channels = WholeNumber<std::int32_t>(channels_->text());
    const auto skip = WholeNumber<std::uint64_t>(skip_->text());
    // The order of the tests matters: channels is read only once it is known to hold a number. The
    // skip is not compared with the file's size; one that leaves no whole frame shows up as a
    // message in the preview.
    if (!channels || *channels < 1 || *channels > kMaxRawChannels || !skip)
        return std::nullopt;
    return ActionDialogs::RawChoice{
        RawFormat{*channels, order_->currentIndex() == 1, signedness_->currentIndex() == 0, *skip},
        range_->currentIndex()};
}

QString RawSamplesDialog::PreviewText() const
{
    return preview_->toPlainText();
}

void RawSamplesDialog::Update()
{
    const auto channels = WholeNumber<std::int32_t>(channels_->text());
    // The same limits as in Choice; the two must change together, or Open would be disabled
    // without a message, or enabled beside one.
    channelsProblem_->setText(
        channels && *channels >= 1 && *channels <= kMaxRawChannels
            ? QString()
            : QStringLiteral("a whole number from 1 to %1").arg(kMaxRawChannels));
    skipProblem_->setText(WholeNumber<std::uint64_t>(skip_->text())
                              ? QString()
                              : QStringLiteral("a whole number of bytes, 0 or more"));
    const std::optional<ActionDialogs::RawChoice> choice = Choice();
    // Depends on the fields alone: a file that cannot be read shows its error in the preview and
    // leaves the button enabled.
    buttons_->button(QDialogButtonBox::Open)->setEnabled(choice.has_value());
    if (!choice) {
        // Otherwise the samples of the last valid format would stay beside a field that is
        // refused.
        preview_->setPlainText({});
        return;
    }
    QString text;
    try {
        const auto columns =
            FirstRawFrames(QFile::encodeName(path_).toStdString(), choice->format, kPreviewFrames);
        QStringList lines;
        const QString name = QFileInfo(path_).fileName();
        // Stops at the first channel without samples, so a file too short for one frame gives no
        // lines and gets the message below.
        for (std::size_t k = 0; k < columns.size() && !columns[k].empty(); ++k) {
            QString line = QStringLiteral("%1:%2 ").arg(name).arg(k);
            // Five places hold the largest value, 65535, so the numbers line up in the fixed-width
            // font.
            for (const std::uint16_t value : columns[k])
                line += QStringLiteral(" %1").arg(value, 5);
            lines << line;
        }
        text = lines.isEmpty() ? QStringLiteral("No whole frame after the bytes skipped")
                               : lines.join(QLatin1Char('\n'));
    } catch (...) {
        // The error becomes the preview's text, because an exception must not leave a slot and
        // pass through Qt's event loop.
        text = ErrorMessage(std::current_exception());
    }
    preview_->setPlainText(text);
}

} // namespace orvalis
