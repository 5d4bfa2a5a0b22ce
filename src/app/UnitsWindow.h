#pragma once

#include "ChannelStore.h"
#include "RangeUnits.h"

#include <QString>
#include <QWidget>

#include <array>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;

namespace orvalis {

class ViewSession;

// One range's page of "Units": its sample rate, and a row per channel with gain, offset and
// unit; "Every channel" fills each row with the same values. Apply keeps all the fields or,
// when one is refused, none: each refused field's message stands next to it.
class RangeUnitsPage : public QWidget {
public:
    // Table columns.
    enum Column { kFile, kGain, kOffset, kUnit, kProblem, kColumns };

    RangeUnitsPage(ViewSession& session, int range, QWidget* parent = nullptr);

    // The fields anew from what the range holds, when its channels or units are not those
    // shown (edits not applied are then dropped): a followed file's appends leave them be.
    void Reload();
    // Applies the fields; false (nothing applied) when one is refused.
    bool Apply();
    // Gives every channel's row the values of the "Every channel" fields.
    void FillEveryChannel();

    QLineEdit* RateField() const { return rate_; }
    QLabel* RateProblemLabel() const { return rateProblem_; }
    QTableWidget* Table() const { return table_; }
    QLineEdit* EveryGainField() const { return everyGain_; }
    QLineEdit* EveryOffsetField() const { return everyOffset_; }
    QLineEdit* EveryUnitField() const { return everyUnit_; }
    QPushButton* ApplyButton() const { return apply_; }
    QLabel* StatusLabel() const { return status_; }

private:
    ViewSession& session_;
    int range_;
    // What the fields were made from.
    std::optional<RangeUnits> shownUnits_;
    std::vector<std::string> shownFiles_;
    QLineEdit* rate_ = nullptr;
    QLabel* rateProblem_ = nullptr;
    QTableWidget* table_ = nullptr;
    QLineEdit* everyGain_ = nullptr;
    QLineEdit* everyOffset_ = nullptr;
    QLineEdit* everyUnit_ = nullptr;
    QPushButton* apply_ = nullptr;
    QLabel* status_ = nullptr;
};

// The window "Units": a page per range ("Range A", "Range B", "Mixed Range"), those without
// channels disabled. Esc and Ctrl+W close it. session must outlive it.
class UnitsWindow : public QWidget {
public:
    UnitsWindow(ViewSession& session, QWidget* parent = nullptr);

    // The store or some units changed: every page shows what its range holds now.
    void Reload();
    // Shows range's page, when the range holds channels.
    void ShowRange(int range);
    RangeUnitsPage* Page(int range) const { return pages_[std::size_t(range)]; }
    QTabWidget* Tabs() const { return tabs_; }

private:
    ViewSession& session_;
    QTabWidget* tabs_ = nullptr;
    std::array<RangeUnitsPage*, kRangeCount> pages_{};
};

// A number typed into a field: the whole text (spaces around it aside) as a C-locale
// double; none when empty, NaN when it is not a number, infinite past double's range.
std::optional<double> FieldNumber(const QString& text);

} // namespace orvalis
