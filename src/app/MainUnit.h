#pragma once

#include "ChannelLoader.h"
#include "ChannelStore.h"
#include "GraphPainter.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QLabel;
class QPainter;

namespace Ui {
class MainForm;
}

namespace orvalis {

class GraphArea;
class LoadWatch;
class ScanTrackBar;
class TDropPanel;
class TScanBitmap;

// The viewer window: the top band DropPanel with the instruction, the three drop
// targets "Range A", "Range B", "Mixed Range" and their notes fields, the scan selector
// tbScanToGraph and the header label lbHeaderData; below it the graph area DrawScroll.
// It reads and writes store, which must outlive it.
class TMainForm : public QWidget, public LoaderHost {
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
    // Applies appends read for range's files since its ReadMarks (see ApplyAppends); the
    // store then holds what a load of the files as they are now would hold. Errors are
    // thrown; the range's marks are then forgotten, so that only a load follows them.
    void ApplyAppends(int range, std::vector<ChannelAppend>& appends);
    // Where the loads and appends of range left each of its files; empty when the last
    // one failed.
    const SeriesReadMarks& ReadMarks(int range) const { return readMarks_[range]; }
    const ChannelStore& Store() const { return store_; }
    // For the rates and calibrations kept beside the store; the loader writes the rest.
    ChannelStore& UnitsStore() { return store_; }
    // The next drop loads through loader, which may have been prepared for it.
    void UsePreparedLoader(std::unique_ptr<ChannelLoader> loader) { prepared_ = std::move(loader); }

    void SetScanMax(std::int32_t max) override;
    void RequestRepaint() override;
    // With a fitted strip height the graph area takes its own height, not the loader's.
    void SetGraphHeight(std::int32_t height) override;
    std::int32_t LabelBandHeight() override;
    bool LoadPulse(const LoadProgress& progress) override;

    // True while a load runs: the window then paints but takes no input (see LoadWatch).
    bool IsLoading() const;
    LoadWatch& Loading() const { return *loadWatch_; }

    StripHeight Strips() const { return stripHeight_; }
    // Paints every strip `height` tall from now on: the graph area's height and line
    // step follow, and the strip at the top of the view stays there. Raises EIntOverflow
    // (the height then stays as it was) when the new graph height does not fit.
    void SetStripHeight(StripHeight height);

    // Called after the slider's change handler has repainted.
    std::function<void()> OnScanChanged;
    // Called as a load starts, before the store changes.
    std::function<void()> OnLoadStarting;
    // Called when a load has changed the store, whether or not it failed.
    std::function<void()> OnStoreChanged;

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
    // The header text as the latest paint built it, lines separated by CR LF.
    const QString& HeaderText() const { return header_; }
    TScanBitmap* GraphBitmap() const { return graphBitmap_.get(); }

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FormCreate();
    void FormDestroy();
    void MainPaintPaint(QPainter& painter, QPoint origin, const IntRect& clip);
    void tbScanToGraphChange();
    void ShowHeader();
    void SetLineStep();
    // Names and descriptions for screen readers; the graph area's description is the
    // header text, kept current by ShowHeader.
    void DescribeForAssistiveTools();
    // DropPanel, Label1 and DrawScroll take the window's width, lbHeaderData stretches
    // with DropPanel, DrawScroll takes the height below the band.
    void ArrangeComponents();
    void PlaceOnScreen();
    // Places the window again once a window manager's frame has appeared around it.
    void PlaceWhenFramed();
    void RunLoad(TDropPanel* Sender, const QStringList& DropFile, std::int32_t firstChannel);

    std::unique_ptr<Ui::MainForm> ui_;
    ChannelStore& store_;
    std::unique_ptr<ChannelLoader> prepared_;
    std::unique_ptr<TScanBitmap> graphBitmap_;
    std::unique_ptr<LoadWatch> loadWatch_;
    bool closeWhenLoaded_ = false;
    std::array<TDropPanel*, kRangeCount> rangePanels_{};
    std::array<SeriesReadMarks, kRangeCount> readMarks_;
    QString header_;
    bool placeWhenShown_ = false;
    StripHeight stripHeight_;
    bool heightFromStore_ = false; // a load has set the graph area's height
    bool placeWhenFramed_ = false;
};

} // namespace orvalis
