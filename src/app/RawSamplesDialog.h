#pragma once

#include "ActionDialogs.h"

#include <QDialog>
#include <QString>

#include <optional>

class QComboBox;
class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace orvalis {

// What "Open raw samples..." asks once the file is chosen: the channel count, byte
// order, signedness and bytes to skip, and the range to drop the file onto, with the
// first samples of each channel as they would load. A value that cannot be read is
// refused with a message beside its field, and the file cannot be opened until it is
// put right.
class RawSamplesDialog : public QDialog {
public:
    static constexpr int kPreviewFrames = 8;

    RawSamplesDialog(const QString& path, const ActionDialogs::RawChoice& preset,
                     QWidget* parent = nullptr);

    // The values as they stand; none while one is refused.
    std::optional<ActionDialogs::RawChoice> Choice() const;
    // A line per channel, "cap.bin:0  32768 32769 ...", or why there is nothing to show.
    QString PreviewText() const;

private:
    void Update();

    QString path_;
    QLineEdit* channels_ = nullptr;
    QLabel* channelsProblem_ = nullptr;
    QComboBox* order_ = nullptr;
    QComboBox* signedness_ = nullptr;
    QLineEdit* skip_ = nullptr;
    QLabel* skipProblem_ = nullptr;
    QComboBox* range_ = nullptr;
    QPlainTextEdit* preview_ = nullptr;
    QDialogButtonBox* buttons_ = nullptr;
};

} // namespace orvalis
