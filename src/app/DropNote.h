#pragma once

#include <QLabel>
#include <QTimer>

namespace orvalis {

// A short note on the target that received a drop which loaded nothing ("No run0.txt: a
// series starts at channel 0"), where the user is looking; the error box stays closed.
// It goes at the next action (a key, a click, a wheel turn, a drop) or after kShownMs.
// A screen reader hears it as an alert, its text as its name.
class DropNote : public QLabel {
public:
    static constexpr int kShownMs = 8000;

    explicit DropNote(QWidget* parent);
    ~DropNote() override;

    // Shows text over target (a sibling, or a widget of the same parent window).
    void ShowOn(const QWidget& target, const QString& text);
    void Dismiss();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QTimer timeout_;
    bool watching_ = false;
};

} // namespace orvalis
