#pragma once

#include "ScanFind.h"

#include <QDialog>

#include <optional>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace orvalis {

struct ChannelStore;

// The dialog "Find": a channel (or "any channel"), a condition ("above" or "below") and
// a value; "Find next" (F3) and "Find previous" (Shift+F3) are the window's, "Not found"
// shows in its status. store must outlive it.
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
    QPushButton* NextButton() const { return next_; }
    QPushButton* PreviousButton() const { return previous_; }

private:
    const ChannelStore& store_;
    QComboBox* channel_ = nullptr;
    QComboBox* condition_ = nullptr;
    QSpinBox* value_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* next_ = nullptr;
    QPushButton* previous_ = nullptr;
};

} // namespace orvalis
