#include "MainUnit.h"

#include "DropNote.h"
#include "DropPanels.h"
#include "ErrorBox.h"
#include "GraphArea.h"
#include "GraphLayout.h"
#include "LoadWatch.h"
#include "ScanBitmaps.h"
#include "ScanTrackBar.h"
#include "WindowPlacement.h"
#include "ui_MainUnit.h"

#include <QCloseEvent>
#include <QFile>
#include <QFontDatabase>
#include <QLabel>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <algorithm>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace orvalis {

namespace {

constexpr int kClientWidth = 804;
constexpr int kHeaderLeft = 344;
constexpr int kHeaderTop = 72;
constexpr int kHeaderRightGap = 3;
constexpr int kHeaderFontPoints = 6;

constexpr int kTargetLeft = 12;
constexpr int kTargetPitch = kColumnPitch; // each target stands above its column
constexpr int kTargetTop = 16;
constexpr int kTargetWidth = kStripWidth;
constexpr int kTargetHeight = 32;

const char* const kTargetCaptions[kRangeCount] = {"Range A", "Range B", "Mixed Range"};

QFont HeaderFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(kHeaderFontPoints);
    return font;
}

} // namespace

TMainForm::TMainForm(ChannelStore& store, QWidget* parent)
    : QWidget(parent)
    , ViewSession(store)
    , ui_(std::make_unique<Ui::MainForm>())
    , loadWatch_(std::make_unique<LoadWatch>(*this))
    , placement_(std::make_unique<CentredPlacement>(*this))
{
    ui_->setupUi(this);
    // A close asked for while a load or an export ran comes once it has ended.
    connect(loadWatch_.get(), &LoadWatch::Ended, this, [this] {
        if (closeWhenLoaded_)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    });
    ui_->lbHeaderData->setFont(HeaderFont());
    connect(ui_->tbScanToGraph, &ScanTrackBar::Changed, this, &TMainForm::tbScanToGraphChange);
    ui_->DrawScroll->OnPaint = [this](QPainter& painter, QPoint origin, const IntRect& clip) {
        MainPaintPaint(painter, origin, clip);
    };
    connect(ui_->DrawScroll, &GraphArea::ScanStep, this, [this](int steps) {
        ScanTrackBar& bar = *ui_->tbScanToGraph;
        const std::int64_t wanted = std::int64_t(bar.Position()) + steps;
        bar.SetPosition(std::int32_t(std::clamp<std::int64_t>(wanted, bar.Min(), bar.Max())));
    });
    FormCreate();
}

TMainForm::~TMainForm()
{
    FormDestroy();
}

void TMainForm::FormCreate()
{
    resize(kClientWidth, height());

    for (int i = 0; i < kRangeCount; ++i) {
        TDropPanel* panel = rangePanels_[i] = new TDropPanel(ui_->DropPanel);
        panel->setGeometry(kTargetLeft + kTargetPitch * i, kTargetTop, kTargetWidth, kTargetHeight);
        panel->SetTag(i);
        panel->SetCaption(QString::fromLatin1(kTargetCaptions[i]));
        panel->setObjectName(QStringLiteral("RangePanel%1").arg(i));
        panel->setAccessibleDescription(
            QStringLiteral("Drop a file of a log series here to load all its channels into "
                           "%1; Enter or Space chooses a file.")
                .arg(panel->Caption()));
        connect(panel, &TDropPanel::FilesDropped, this,
                [this](TDropPanel* sender, const QStringList& files) {
                    // The drop source waits until the drop is handled: the box opens after it.
                    try {
                        LoadChannelSet(sender, files);
                    } catch (...) {
                        const std::exception_ptr error = std::current_exception();
                        ReportErrorLater(ErrorMessage(error), ErrorDetail(error));
                    }
                });
    }
    note_ = new DropNote(ui_->DropPanel);
    // Reading order: the targets' row, the notes under them, the slider, the graph.
    QWidget* const chain[] = {rangePanels_[0],    rangePanels_[1], rangePanels_[2],
                              ui_->Edit1,         ui_->Edit2,      ui_->Edit3,
                              ui_->tbScanToGraph, ui_->DrawScroll};
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i)
        setTabOrder(chain[i], chain[i + 1]);
    // The window opens on the first of them, as the eye reads it.
    chain[0]->setFocus();
    // For screen readers beside the names of MainUnit.ui; the graph area's description
    // is the header text, kept current by ShowHeader.
    ui_->DrawScroll->setAccessibleDescription(ui_->lbHeaderData->text());
    ui_->lbHeaderData->setAccessibleDescription(ui_->lbHeaderData->text());
}

void TMainForm::FormDestroy()
{
    ui_->DrawScroll->OnPaint = nullptr;
    disconnect(ui_->tbScanToGraph, nullptr, this, nullptr);
}

void TMainForm::LoadChannelSet(TDropPanel* Sender, const QStringList& DropFile)
{
    RunLoad(Sender, DropFile, 0);
}

void TMainForm::LoadNewChannels(TDropPanel* Sender, const QStringList& DropFile,
                                std::int32_t firstChannel)
{
    RunLoad(Sender, DropFile, firstChannel);
}

void TMainForm::RunLoad(TDropPanel* Sender, const QStringList& DropFile, std::int32_t firstChannel)
{
    if (IsLoading()) {
        // The follower asks only between loads.
        if (firstChannel > 0)
            return;
        // Asked for from inside another load's pulse: it waits for that load to end.
        QPointer<TDropPanel> target(Sender);
        QMetaObject::invokeMethod(
            this,
            [target, DropFile, raw = Sender->DropRaw()] {
                if (target && raw)
                    target->DropRawFile(DropFile.first(), *raw);
                else if (target)
                    target->DropPaths(DropFile);
            },
            Qt::QueuedConnection);
        return;
    }
    std::vector<std::string> paths;
    paths.reserve(static_cast<std::size_t>(DropFile.size()));
    for (const QString& path : DropFile)
        paths.push_back(QFile::encodeName(path).toStdString());
    // A loader of its own for each drop, so that one started from inside a host call
    // cannot disturb the outer one's buffers.
    std::unique_ptr<ChannelLoader> loader = std::move(prepared_);
    if (!loader)
        loader = std::make_unique<ChannelLoader>();
    emit LoadStarting();
    struct Watch {
        TMainForm& form;
        explicit Watch(TMainForm& f) : form(f) { form.loadWatch_->Begin(); }
        ~Watch() { form.loadWatch_->End(); }
    } watch(*this);
    const QScopedValueRollback<TDropPanel*> target(loadingTarget_, Sender);
    // A copy: a drop queued from inside the load's pulses replaces the target's own.
    if (const std::optional<RawFormat> raw = Sender->DropRaw(); raw && !paths.empty())
        LoadRaw(*loader, Sender->Tag(), paths.front(), *raw);
    else
        Load(*loader, Sender->Tag(), paths, firstChannel);
}

void TMainForm::BeforeStoreChange()
{
    ui_->DrawScroll->ResetPaintErrors();
}

void TMainForm::AfterStoreChange()
{
    emit StoreChanged();
}

void TMainForm::AfterUnitsChange(int range)
{
    emit UnitsChanged(range);
}

void TMainForm::DropPath(int range, const std::string& path)
{
    rangePanels_[std::size_t(range)]->DropPaths(
        {QFile::decodeName(QByteArray::fromStdString(path))});
}

void TMainForm::NoChannelZero(const std::string& channel0)
{
    if (loadingTarget_)
        note_->ShowOn(*loadingTarget_,
                      QFile::decodeName(QByteArray::fromStdString(MissingSeriesNote(channel0))));
}

bool TMainForm::LoadPulse(const LoadProgress& progress)
{
    return loadWatch_->Pulse(progress);
}

bool TMainForm::IsLoading() const
{
    return loadWatch_->Running();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    // Closing in the middle of a load would free what the load writes: it is cancelled,
    // and the window closes once it has ended.
    if (IsLoading()) {
        closeWhenLoaded_ = true;
        loadWatch_->Cancel();
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void TMainForm::SetScanMax(std::int32_t max)
{
    ui_->tbScanToGraph->SetMax(CoveredScanMax(max));
}

void TMainForm::RequestRepaint()
{
    ui_->DrawScroll->viewport()->update();
}

std::int32_t TMainForm::ScanPosition() const
{
    return ui_->tbScanToGraph->Position();
}

void TMainForm::ShowGraphHeight(std::int32_t height)
{
    ui_->DrawScroll->SetContentHeight(height);
    SetLineStep();
}

void TMainForm::SetLineStep()
{
    // One line of the graph area is one strip: arrows step a channel, a wheel notch three.
    constexpr std::int64_t kLargest = std::numeric_limits<std::int32_t>::max();
    ui_->DrawScroll->SetLineStep(std::int32_t(std::min(StripPitch(), kLargest)));
}

void TMainForm::SetStripHeight(StripHeight height)
{
    if (height == Strips())
        return;
    GraphArea& area = *ui_->DrawScroll;
    const std::int32_t B = LabelBandHeight();
    const std::int64_t oldPitch = orvalis::StripPitch(Store().MaxSpan, B, Strips());
    const std::int64_t newPitch = orvalis::StripPitch(Store().MaxSpan, B, height);
    const std::int32_t offset = area.ScrollOffset();
    ViewSession::SetStripHeight(height);
    SetLineStep();
    area.KeepTopStrip(offset, oldPitch, newPitch);
}

void TMainForm::MainPaintPaint(QPainter& painter, QPoint origin, const IntRect& clip)
{
    Paint(painter, origin, clip);
}

void TMainForm::tbScanToGraphChange()
{
    ui_->DrawScroll->ResetPaintErrors();
    // Paints now, inside the change, also in the middle of a load.
    ui_->DrawScroll->viewport()->repaint();
    emit ScanChanged();
}

void TMainForm::ShowHeader()
{
    QString shown = HeaderText();
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    ui_->lbHeaderData->setText(shown);
    // Assistive tools hear of a change: only when there is one, not at every paint.
    if (ui_->DrawScroll->accessibleDescription() != shown) {
        ui_->DrawScroll->setAccessibleDescription(shown);
        ui_->lbHeaderData->setAccessibleDescription(shown);
    }
}

void TMainForm::CenterOnScreen()
{
    placement_->Centre();
}

void TMainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    placement_->Shown();
}

bool TMainForm::event(QEvent* event)
{
    const bool handled = QWidget::event(event);
    placement_->Seen(event->type());
    return handled;
}

void TMainForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ArrangeComponents();
}

void TMainForm::ArrangeComponents()
{
    const int w = width();
    const int bandHeight = ui_->DropPanel->height();
    ui_->DropPanel->setGeometry(0, 0, w, bandHeight);
    ui_->Label1->setGeometry(0, 0, w, ui_->Label1->height());
    ui_->lbHeaderData->setGeometry(kHeaderLeft, kHeaderTop,
                                   std::max(w - kHeaderRightGap - kHeaderLeft, 0),
                                   std::max(bandHeight - kHeaderTop, 0));
    ui_->DrawScroll->setGeometry(0, bandHeight, w, std::max(height() - bandHeight, 0));
}

QWidget* TMainForm::DropPanel() const
{
    return ui_->DropPanel;
}
ScanTrackBar* TMainForm::tbScanToGraph() const
{
    return ui_->tbScanToGraph;
}
GraphArea* TMainForm::DrawScroll() const
{
    return ui_->DrawScroll;
}
QLabel* TMainForm::lbHeaderData() const
{
    return ui_->lbHeaderData;
}

} // namespace orvalis
