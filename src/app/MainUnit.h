#pragma once

#include "ChannelLoader.h"
#include "ChannelStore.h"
#include "GraphPainter.h"
#include "ViewSession.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class QLabel;
class QPainter;

namespace Ui {
class MainForm;
}

namespace orvalis {

class CentredPlacement;
class DropNote;
class GraphArea;
class LoadWatch;
class ScanTrackBar;
class TDropPanel;
class TScanBitmap;

// The viewer window: the top band DropPanel with the instruction, the three drop
// targets "Range A", "Range B", "Mixed Range" and their notes fields, the scan selector
// tbScanToGraph and the header label lbHeaderData; below it the graph area DrawScroll.
// It shows its view session in these widgets; store must outlive it.
class TMainForm : public QWidget, public ViewSession {
    Q_OBJECT

public:
    explicit TMainForm(ChannelStore& store, QWidget* parent = nullptr);
    ~TMainForm() override;

    // Loads the series of DropFile[0] into range Sender->Tag(); errors are thrown
    // with their messages (see the core loader).
    void LoadChannelSet(TDropPanel* Sender, const QStringList& DropFile);
    // Loads the channels from firstChannel on of the series of DropFile[0] into range
    // Sender->Tag(), which holds the channels before it already, as a load does.
    void LoadNewChannels(TDropPanel* Sender, const QStringList& DropFile,
                         std::int32_t firstChannel);
    // The next drop loads through loader, which may have been prepared for it.
    void UsePreparedLoader(std::unique_ptr<ChannelLoader> loader) { prepared_ = std::move(loader); }

    std::int32_t ScanPosition() const override;
    void SetScanMax(std::int32_t max) override;
    void RequestRepaint() override;
    bool LoadPulse(const LoadProgress& progress) override;

    // True while a load runs: the window then paints but takes no input (see LoadWatch).
    bool IsLoading() const;
    LoadWatch& Loading() const { return *loadWatch_; }

    // Paints every strip `height` tall from now on: the graph area's height and line
    // step follow, and the strip at the top of the view stays there. Raises EIntOverflow
    // (the height then stays as it was) when the new graph height does not fit.
    void SetStripHeight(StripHeight height) override;

    // Places the window in the middle of its screen's available area, its frame wholly
    // inside it: a window larger than that area is first made as small as the area.
    // Placed again when shown, and once more when a window manager's frame appears.
    void CenterOnScreen();

    QWidget* DropPanel() const;
    ScanTrackBar* tbScanToGraph() const;
    GraphArea* DrawScroll() const;
    QLabel* lbHeaderData() const;
    // Index = range number = Tag.
    const std::array<TDropPanel*, kRangeCount>& RangePanels() const { return rangePanels_; }
    TScanBitmap* GraphBitmap() { return &Bitmap(); }
    // The note of a drop that loaded nothing, shown on its target.
    DropNote& Note() const { return *note_; }

signals:
    // After the slider's change handler has repainted.
    void ScanChanged();
    // As a load starts, before the store changes.
    void LoadStarting();
    // When a load or an append has changed the store, whether or not it failed.
    void StoreChanged();
    // The rate or a calibration of range was set.
    void UnitsChanged(int range);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

    void ShowGraphHeight(std::int32_t height) override;
    void ShowHeader() override;
    void BeforeStoreChange() override;
    void AfterStoreChange() override;
    void AfterUnitsChange(int range) override;
    void DropPath(int range, const std::string& path) override;
    void NoChannelZero(const std::string& channel0) override;

private:
    void FormCreate();
    void FormDestroy();
    void MainPaintPaint(QPainter& painter, QPoint origin, const IntRect& clip);
    void tbScanToGraphChange();
    void SetLineStep();
    // DropPanel, Label1 and DrawScroll take the window's width, lbHeaderData stretches
    // with DropPanel, DrawScroll takes the height below the band.
    void ArrangeComponents();
    void RunLoad(TDropPanel* Sender, const QStringList& DropFile, std::int32_t firstChannel);

    std::unique_ptr<Ui::MainForm> ui_;
    std::unique_ptr<ChannelLoader> prepared_;
    std::unique_ptr<LoadWatch> loadWatch_;
    bool closeWhenLoaded_ = false;
    std::array<TDropPanel*, kRangeCount> rangePanels_{};
    std::unique_ptr<CentredPlacement> placement_;
    DropNote* note_ = nullptr;            // a child of DropPanel
    TDropPanel* loadingTarget_ = nullptr; // the target of the load that runs
};

} // namespace orvalis
