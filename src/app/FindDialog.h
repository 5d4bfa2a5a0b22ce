#pragma once

#include "ScanFind.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace orvalis {

struct ChannelStore;

// The dialog "Find": a channel (or "any channel"), a condition ("above" or "below") and
// a value (in the channel's unit where it has a calibration); "Find next" (F3) and "Find previous"
// (Shift+F3) are the window's, "Not found" shows in its status. store must outlive it.
class FindDialog : public QDialog {
public:
    FindDialog(const ChannelStore& store, QWidget* parent = nullptr);

    // The store changed: the channel list follows it, the choice kept where it can be.
    void Reload();
    FindQuery Query() const;
    void ShowStatus(const QString& text);
    QString Status() const;

    QComboBox* ChannelBox() const { return channel_; }
    QComboBox* ConditionBox() const { return condition_; }
    QSpinBox* ValueBox() const { return value_; }
    // The value in the chosen channel's unit, shown in place of ValueBox while the channel
    // has a calibration.
    QDoubleSpinBox* UnitValueBox() const { return unitValue_; }
    QPushButton* NextButton() const { return next_; }
    QPushButton* PreviousButton() const { return previous_; }

private:
    // The chosen channel's calibration; null for "any channel" or a channel without one.
    const Calibration* ChosenCalibration() const;
    void ShowValueBox();

    const ChannelStore& store_;
    QDoubleSpinBox* unitValue_ = nullptr;
    QComboBox* channel_ = nullptr;
    QComboBox* condition_ = nullptr;
    QSpinBox* value_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* previous_ = nullptr;
};

} // namespace orvalis
