#pragma once

#include "ScanSpan.h"
#include "SpanSpectrum.h"
#include "SpectrumPlot.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTableWidget;

namespace orvalis {

struct ChannelStore;

// The curves' picture at the widget's size, with the hover text of a point.
class SpectrumView : public QWidget {
public:
    explicit SpectrumView(QWidget* parent = nullptr);

    void SetData(SpectrumPlotData values);
    // The picture as last drawn (drawn now when the data or the size changed).
    const SpectrumPlot& Plot();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    SpectrumPlotData data_;
    std::optional<SpectrumPlot> plot_;
};

// The "Spectrum" window: each checked channel's power spectral density over the span (the
// whole log without marks), computed a step at a time on the window's event loop, so
// input and painting wait at most a step; a new request drops the one under way, and
// progress with Cancel shows after 0.4 s. store must outlive it.
class SpectrumWindow : public QWidget {
public:
    // `loading` says whether a load runs: no step is taken then.
    SpectrumWindow(const ChannelStore& store, std::function<bool()> loading,
                   QWidget* parent = nullptr);
    ~SpectrumWindow() override;

    // Computes `span` anew (the marks moved).
    void Show(ScanSpan span);
    // The store changed: the channel list follows (checks kept by name), then the
    // spectrum, at most a few times a second.
    void StoreChanged();

    void CopyTable() const;
    // Writes the table as CSV to path, as the CSV export writes; an error goes to the
    // error box.
    void ExportCsv(const QString& path);
    // "Export CSV..." was pressed: the owner asks for a file and calls ExportCsv.
    std::function<void()> OnExportCsv;

    // Finished: the last spectrum; null while one is computed or before any.
    const SpanSpectrumResult* Result() const { return result_ ? &*result_ : nullptr; }
    bool Computing() const { return run_ != nullptr; }
    // The table as text (Copy's), separated by `separator`.
    std::string TableText(char separator) const;

    QListWidget* Channels() const { return channels_; }
    QCheckBox* LogAxis() const { return logAxis_; }
    QLineEdit* Segment() const { return segment_; }
    QLabel* SegmentMessage() const { return segmentMessage_; }
    QLabel* Status() const { return status_; }
    QPushButton* CancelButton() const { return cancel_; }
    QTableWidget* Table() const { return table_; }
    SpectrumView* View() const { return view_; }

    // How long one step may take: input waits no longer than this.
    static constexpr int kStepMs = 8;
    // Progress shows once a spectrum has taken this long.
    static constexpr int kProgressMs = 400;
    // Recomputed after a change of the store at most this often.
    static constexpr int kFollowMs = 250;

private:
    void FillChannels();
    void Start();
    void StepRun();
    void Finish();
    void Cancel();
    void ShowResult();
    void SegmentEdited();
    std::vector<bool> Picked() const;
    std::vector<std::string> PickedNames() const;

    const ChannelStore& store_;
    std::function<bool()> loading_;
    ScanSpan span_;
    std::optional<std::size_t> segmentChosen_; // none: the default rule
    std::unique_ptr<SpectrumRun> run_;
    std::optional<SpanSpectrumResult> result_;
    std::vector<std::string> resultNames_;
    std::size_t stepSegments_ = 16;
    QElapsedTimer runClock_;
    QElapsedTimer sinceStart_;
    QTimer stepTimer_;
    QTimer followTimer_;

    QListWidget* channels_ = nullptr;
    QCheckBox* logAxis_ = nullptr;
    QLineEdit* segment_ = nullptr;
    QLabel* segmentMessage_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QTableWidget* table_ = nullptr;
    SpectrumView* view_ = nullptr;
};

} // namespace orvalis
