#include "WindowActions.h"

#include "CommandLine.h"
#include "DropPanels.h"
#include "ErrorBox.h"
#include "GraphArea.h"
#include "GraphPainter.h"
#include "GraphPicture.h"
#include "HelpWindow.h"
#include "MainUnit.h"
#include "MeasureActions.h"
#include "OverviewWindow.h"
#include "RangeFollower.h"
#include "RecentSeries.h"
#include "RememberedPlaces.h"
#include "ScanMarks.h"
#include "ScanPlayer.h"
#include "ScanTrackBar.h"
#include "SeriesNames.h"
#include "Settings.h"
#include "WindowKeys.h"

#include "ChannelRead.h"
#include "Errors.h"

#include <QAction>
#include <QActionGroup>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpressionValidator>
#include <QScopedValueRollback>
#include <QSpinBox>
#include <QToolTip>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis {

namespace {

// What opens, by kind; a text series may have any name, so all files come first.
QString OpenFilters()
{
    return QStringList{QStringLiteral("All files (*)"),
                       QStringLiteral("Text series (*.txt *.txt.gz *.txt.zst)"),
                       QStringLiteral("Sound files (*.wav *.rf64 *.w64 *.aif *.aiff *.flac *.caf)"),
                       QStringLiteral("Tables (*.csv *.tsv *.csv.gz *.csv.zst *.tsv.gz *.tsv.zst)"),
                       QStringLiteral("Compressed text (*.gz *.zst)")}
        .join(QStringLiteral(";;"));
}

QString DefaultOpenFile(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getOpenFileName(parent, caption, folder, OpenFilters());
}

QString DefaultSaveFile(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getSaveFileName(parent, caption, QDir(folder).filePath("graph.png"),
                                        QStringLiteral("PNG images (*.png)"));
}

QString DefaultCsvFile(QWidget* parent, const QString& caption, const QString& folder)
{
    return QFileDialog::getSaveFileName(parent, caption, QDir(folder).filePath("samples.csv"),
                                        QStringLiteral("CSV files (*.csv)"));
}

std::optional<WindowActions::ScanChoice> DefaultScan(QWidget* parent, std::int32_t current,
                                                     std::int32_t max)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(QStringLiteral("Go to scan"));
    dialog.setLabelText(QStringLiteral("Scan (0 to %1), or span FROM-TO:").arg(max));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setTextValue(QString::number(current));
    if (auto* edit = dialog.findChild<QLineEdit*>()) {
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral(" *[0-9]{1,10} *(- *[0-9]{0,10} *)?")), edit));
        // Typing replaces the preset scan.
        QMetaObject::invokeMethod(edit, &QLineEdit::selectAll, Qt::QueuedConnection);
    }
    for (;;) {
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        const std::string text = dialog.textValue().toStdString();
        if (const std::optional<ScanSpan> span = ParseScanSpan(text))
            return WindowActions::ScanChoice(*span);
        bool number = false;
        const qlonglong scan = dialog.textValue().trimmed().toLongLong(&number);
        if (number)
            return WindowActions::ScanChoice(
                static_cast<std::int32_t>(std::clamp<qlonglong>(scan, 0, max)));
    }
}

QString StripHeightText(std::int32_t rows)
{
    return rows == 0 ? QStringLiteral("Exact") : QStringLiteral("%1 pixels").arg(rows);
}

// The keys of text's row where the row says they act.
void UseRow(QAction& action, const QString& text)
{
    const KeyRow& row = WindowKeyRow(text);
    action.setShortcuts(row.keys);
    if (row.place == KeyPlace::GraphArea)
        action.setShortcutContext(Qt::WidgetWithChildrenShortcut);
}

QString TargetDialog(int range)
{
    return QStringLiteral("range%1").arg(range);
}

const QString kSaveDialog = QStringLiteral("savePicture");

} // namespace

WindowActions::WindowActions(TMainForm& window, const ChannelStore& store, Settings* settings)
    : window_(window)
    , store_(store)
    , ownSettings_(settings ? nullptr : std::make_unique<Settings>())
    , settings_(settings ? *settings : *ownSettings_)
    , recent_(std::make_unique<RecentSeries>(
          settings_, std::array<QString, 3>{window.RangePanels()[0]->Caption(),
                                            window.RangePanels()[1]->Caption(),
                                            window.RangePanels()[2]->Caption()}))
    , places_(std::make_unique<RememberedPlaces>(settings_))
    , follower_(std::make_unique<RangeFollower>(window))
    , player_(std::make_unique<ScanPlayer>(*window.tbScanToGraph()))
    , measure_(std::make_unique<MeasureActions>(window, store))
{
    ChooseOpenFile = DefaultOpenFile;
    ChooseSaveFile = DefaultSaveFile;
    ChooseScan = DefaultScan;
    ChooseCsvFile = DefaultCsvFile;
    for (TDropPanel* target : window_.RangePanels()) {
        // Every drop, whatever its way in, tells the follower and the file dialog.
        auto& windowDrop = windowDrops_[target->Tag()];
        windowDrop = target->OnDropFiles;
        target->OnDropFiles = [this, &windowDrop](TDropPanel* sender, const QStringList& files) {
            if (windowDrop)
                windowDrop(sender, files);
            AfterDrop(sender->Tag());
        };
        target->installEventFilter(this);
    }
    window_.DrawScroll()->viewport()->installEventFilter(this);

    reload_ = AddAction(QStringLiteral("Reload"), QKeySequence(Qt::Key_F5), &WindowActions::Reload);
    follow_ = AddAction(QStringLiteral("Follow changes"), {}, nullptr);
    follow_->setCheckable(true);
    connect(follow_, &QAction::toggled, this, [this](bool on) { follower_->SetOn(on); });
    connect(follower_.get(), &RangeFollower::Switched, this, &WindowActions::ShowFollowing);
    save_ = AddAction(QStringLiteral("Save picture..."), QKeySequence(Qt::CTRL | Qt::Key_S),
                      &WindowActions::SavePicture);
    copy_ = AddAction(QStringLiteral("Copy picture"), QKeySequence(Qt::CTRL | Qt::Key_C),
                      &WindowActions::CopyPicture);
    copyHeader_ =
        AddAction(QStringLiteral("Copy header text"),
                  QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), &WindowActions::CopyHeaderText);
    AddOpenActions();
    AddStripHeightActions();
    overviewAction_ = AddAction(QStringLiteral("Overview"), QKeySequence(Qt::Key_F2),
                                &WindowActions::OpenOverview);
    goTo_ = AddAction(QStringLiteral("Go to scan..."), QKeySequence(Qt::CTRL | Qt::Key_G),
                      &WindowActions::GoToScan);
    AddPlayActions();
    AddMeasureActions();
    AddHelpActions();
    recent_->OnOpen = [this](const RecentEntry& entry) { OpenRecent(entry); };

    window_.OnScanChanged = [this] { ScanChanged(); };
    window_.OnLoadStarting = [this] { player_->Pause(); };
    window_.OnStoreChanged = [this] { StoreChanged(); };
}

WindowActions::~WindowActions()
{
    window_.OnScanChanged = nullptr;
    window_.OnLoadStarting = nullptr;
    window_.OnStoreChanged = nullptr;
    places_.reset(); // keeps the places of the windows still open
    delete overview_;
    measure_.reset();
    delete help_;
    for (TDropPanel* target : window_.RangePanels())
        target->OnDropFiles = windowDrops_[target->Tag()];
}

void WindowActions::AddOpenActions()
{
    for (TDropPanel* target : window_.RangePanels()) {
        const int range = target->Tag();
        // Never in a menu: the text names the row.
        auto* open = new QAction(QStringLiteral("Open into ") + target->Caption(), this);
        UseRow(*open, open->text());
        connect(open, &QAction::triggered, this, [this, range] { OpenInto(range); });
        window_.addAction(open);
    }
}

void WindowActions::AddHelpActions()
{
    keysHelp_ = AddAction(QStringLiteral("Keys and mouse"), QKeySequence(Qt::Key_F1),
                          &WindowActions::OpenHelp);
    about_ = AddAction(QStringLiteral("About Orvalis"), {}, &WindowActions::ShowAbout);
}

void WindowActions::AddStripHeightActions()
{
    stripGroup_ = new QActionGroup(this);
    stripGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (std::size_t k = 0; k < kMenuStripHeights.size(); ++k) {
        const std::int32_t rows = kMenuStripHeights[k];
        QAction* action = stripGroup_->addAction(StripHeightText(rows));
        action->setCheckable(true);
        connect(action, &QAction::triggered, this,
                [this, rows] { SetStripHeight(StripHeight{rows}); });
        stripActions_[k] = action;
    }
    stripActions_[0]->setChecked(true);
    UseRow(*stripActions_[0], stripActions_[0]->text());
    window_.addAction(stripActions_[0]);
    shorterStrips_ =
        AddAction(QStringLiteral("Shorter strips"), QKeySequence(Qt::CTRL | Qt::Key_Minus),
                  &WindowActions::ShorterStrips);
    // Its row adds Ctrl+=: Plus shares its key with "=" on many layouts.
    tallerStrips_ = AddAction(QStringLiteral("Taller strips"),
                              QKeySequence(Qt::CTRL | Qt::Key_Plus), &WindowActions::TallerStrips);
}

void WindowActions::AddPlayActions()
{
    // Keys of the graph area only: the notes fields take them as text.
    QWidget& area = *window_.DrawScroll();
    const auto addToArea = [this, &area](const QString& text, auto slot) {
        auto* action = new QAction(text, this);
        UseRow(*action, text);
        connect(action, &QAction::triggered, player_.get(), slot);
        area.addAction(action);
        return action;
    };
    play_ = addToArea(QStringLiteral("Play"), &ScanPlayer::Toggle);
    faster_ = addToArea(QStringLiteral("Faster"), &ScanPlayer::Faster);
    slower_ = addToArea(QStringLiteral("Slower"), &ScanPlayer::Slower);
    rate_ = new QAction(this);
    rate_->setEnabled(false);
    if (const auto rate = settings_.PlayRate(ScanPlayer::kMinRate, ScanPlayer::kMaxRate))
        player_->SetRate(*rate);
    player_->OnStateChanged = [this] {
        ShowPlayState();
        settings_.SetPlayRate(player_->Rate());
    };
    ShowPlayState();

    // Any input on the slider is the user's: playing gives way to it.
    ScanTrackBar& slider = *window_.tbScanToGraph();
    connect(&slider, &QSlider::sliderPressed, player_.get(), &ScanPlayer::Pause);
    connect(&slider, &QSlider::actionTriggered, player_.get(), &ScanPlayer::Pause);
}

void WindowActions::AddMeasureActions()
{
    MeasureActions& measure = *measure_;
    connect(&measure.Marks(), &ScanMarks::Changed, this, &WindowActions::ShowMarksInOverview);
    const auto add = [this, &measure](const QString& text, const QKeySequence& keys,
                                      void (MeasureActions::*slot)()) {
        QAction* action = AddAction(text, keys, nullptr);
        connect(action, &QAction::triggered, &measure, slot);
        return action;
    };
    // M is a letter the notes fields take as text: its row makes it a graph area key.
    markFirst_ =
        add(QStringLiteral("Mark first scan"), QKeySequence(Qt::Key_M), &MeasureActions::MarkFirst);
    markLast_ = add(QStringLiteral("Mark last scan"), QKeySequence(Qt::SHIFT | Qt::Key_M),
                    &MeasureActions::MarkLast);
    clearMarks_ = add(QStringLiteral("Clear marks"), {}, &MeasureActions::ClearMarks);
    statisticsAction_ = add(QStringLiteral("Statistics"), QKeySequence(Qt::CTRL | Qt::Key_I),
                            &MeasureActions::OpenStatistics);
    exportCsv_ = AddAction(QStringLiteral("Export CSV..."), {}, &WindowActions::ExportCsv);
    findAction_ = add(QStringLiteral("Find..."), QKeySequence(Qt::CTRL | Qt::Key_F),
                      &MeasureActions::OpenFind);
    QAction* next =
        add(QStringLiteral("Find next"), QKeySequence(Qt::Key_F3), &MeasureActions::FindNext);
    QAction* previous = add(QStringLiteral("Find previous"), QKeySequence(Qt::SHIFT | Qt::Key_F3),
                            &MeasureActions::FindPrevious);
    measure.SetFindKeys(next, previous);
}

void WindowActions::ShowMarksInOverview()
{
    if (!overview_)
        return;
    const std::optional<ScanSpan> span = measure_->Marks().Span();
    if (!span) {
        overview_->ShowMarks(std::nullopt);
        return;
    }
    constexpr auto kLast = std::size_t(std::numeric_limits<std::int64_t>::max());
    overview_->ShowMarks(std::pair{std::int64_t(std::min(span->first, kLast)),
                                   std::int64_t(std::min(span->last, kLast))});
}

void WindowActions::ExportCsv()
{
    const QString folder = lastFolder_.isEmpty() ? QDir::currentPath() : lastFolder_;
    measure_->ExportCsv(ChooseCsvFile(&window_, QStringLiteral("Export CSV"), folder));
}

void WindowActions::ShowPlayState()
{
    play_->setText(player_->Playing() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    rate_->setText(QStringLiteral("Rate: %1 scans a second").arg(player_->Rate()));
}

void WindowActions::ScanChanged()
{
    // A move that is not the player's own is the user's, or a load's: playing stops.
    if (!player_->Stepping())
        player_->Pause();
    if (overview_)
        overview_->ShowScan(window_.tbScanToGraph()->Position());
}

void WindowActions::StoreChanged()
{
    measure_->StoreChanged();
    if (overview_) {
        overview_->Reload();
        overview_->ShowScan(window_.tbScanToGraph()->Position());
    }
}

void WindowActions::SetStripHeight(StripHeight height)
{
    window_.SetStripHeight(height);
    const StripHeight now = window_.Strips();
    for (std::size_t k = 0; k < kMenuStripHeights.size(); ++k)
        stripActions_[k]->setChecked(kMenuStripHeights[k] == now.rows);
}

void WindowActions::ShorterStrips()
{
    const StripHeight now = window_.Strips();
    // Exact stands above the largest fitted height.
    std::optional<std::int32_t> next;
    for (const std::int32_t rows : kMenuStripHeights)
        if (rows != 0 && (now.Exact() || rows < now.rows))
            next = rows;
    if (next)
        SetStripHeight(StripHeight{*next});
}

void WindowActions::TallerStrips()
{
    const StripHeight now = window_.Strips();
    if (now.Exact())
        return;
    for (const std::int32_t rows : kMenuStripHeights)
        if (rows > now.rows) {
            SetStripHeight(StripHeight{rows});
            return;
        }
    SetStripHeight(StripHeight{});
}

void WindowActions::OpenOverview()
{
    if (!overview_) {
        overview_ = new OverviewWindow(store_, &window_);
        overview_->PlaceBeside(window_, *window_.DrawScroll());
        // Exactly as the slider: its change handler repaints at once.
        overview_->OnPickScan = [this](std::int32_t scan) {
            window_.tbScanToGraph()->SetPosition(scan);
        };
        overview_->OnSelectSpan = [this](std::int32_t first, std::int32_t last) {
            measure_->Marks().SetSpan(first, last);
        };
        places_->Keep(*overview_, QStringLiteral("overview"));
    }
    ShowFollowing();
    ShowMarksInOverview();
    overview_->ShowScan(window_.tbScanToGraph()->Position());
    overview_->show();
    overview_->raise();
    overview_->activateWindow();
}

void WindowActions::ShowFollowing()
{
    if (overview_)
        overview_->setWindowTitle(follower_->IsOn() ? QStringLiteral("Overview (following)")
                                                    : QStringLiteral("Overview"));
}

void WindowActions::GoToScan()
{
    ScanTrackBar& selector = *window_.tbScanToGraph();
    const std::optional<ScanChoice> choice =
        ChooseScan(&window_, selector.Position(), selector.Max());
    if (!choice)
        return;
    if (choice->span)
        measure_->Marks().SetSpan(
            static_cast<std::int32_t>(std::min<std::size_t>(choice->span->first, INT32_MAX)),
            static_cast<std::int32_t>(std::min<std::size_t>(choice->span->last, INT32_MAX)));
    selector.SetPosition(choice->scan);
}

void WindowActions::OpenHelp()
{
    if (!help_) {
        help_ = new HelpWindow(&window_);
        places_->Keep(*help_, QStringLiteral("keysAndMouse"));
    }
    help_->show();
    help_->raise();
    help_->activateWindow();
}

void WindowActions::ShowAbout()
{
    orvalis::ShowAbout(&window_);
}

QAction* WindowActions::AddAction(const QString& text, const QKeySequence& keys,
                                  void (WindowActions::*slot)())
{
    const KeyRow& row = WindowKeyRow(text);
    if (row.keys.value(0) != keys)
        throw std::logic_error("the action \"" + text.toStdString() +
                               "\" has other keys than its row in WindowKeys");
    auto* action = new QAction(text, this);
    UseRow(*action, text);
    if (slot)
        connect(action, &QAction::triggered, this, slot);
    if (row.place == KeyPlace::GraphArea)
        window_.DrawScroll()->addAction(action);
    else
        window_.addAction(action);
    return action;
}

void WindowActions::ActOnCommandLine(const CommandLine& line)
{
    SetStripHeight(StripHeight{line.stripHeight});
    if (line.follow)
        follow_->setChecked(true);
    for (const UserAction& action : line.actions) {
        if (action.kind == UserAction::Kind::Drop)
            DropTyped(action.range, AsDroppedPath(action.path));
        else
            window_.tbScanToGraph()->SetPosition(action.position);
    }
    std::vector<std::string> unopened;
    for (const std::string& path : line.unopened)
        unopened.push_back(AsDroppedPath(path));
    if (!unopened.empty())
        ReportErrorLater(QFile::decodeName(QByteArray::fromStdString(UnopenedText(unopened))));
}

void WindowActions::DropTyped(int range, const std::string& path)
{
    // A drop carries only files that exist; a typed path may name nothing or a folder.
    if (!FileExists(path)) {
        ReportErrorLater(ErrorMessage(std::make_exception_ptr(EFOpenError(path))));
        return;
    }
    DropOnto(range, {QFile::decodeName(QByteArray::fromStdString(path))});
}

void WindowActions::ActOnCommandLineLater(const CommandLine& line)
{
    QMetaObject::invokeMethod(
        this, [this, line] { ActOnCommandLine(line); }, Qt::QueuedConnection);
}

void WindowActions::DropOnto(int range, const QStringList& paths)
{
    window_.RangePanels()[range]->DropPaths(paths);
}

void WindowActions::AfterDrop(int range)
{
    follower_->Dropped(range);
    const QStringList& paths = window_.RangePanels()[range]->DropFiles();
    if (paths.isEmpty())
        return;
    lastFolder_ = QFileInfo(paths.first()).absolutePath();
    settings_.SetFolder(TargetDialog(range), lastFolder_);
    if (!reloading_)
        recent_->Opened(paths.first(), range);
}

void WindowActions::OpenRecent(const RecentEntry& entry)
{
    DropTyped(entry.range, QFile::encodeName(entry.path).toStdString());
}

QString WindowActions::StartFolder(const QString& dialog) const
{
    // Remembered folders may be gone since.
    for (const QString& folder : {settings_.Folder(dialog), lastFolder_})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::currentPath();
}

void WindowActions::OpenInto(int range)
{
    const TDropPanel& target = *window_.RangePanels()[range];
    const QString path =
        ChooseOpenFile(&window_, target.Caption(), StartFolder(TargetDialog(range)));
    if (!path.isEmpty())
        DropOnto(range, {QFileInfo(path).absoluteFilePath()});
}

void WindowActions::Reload()
{
    ScanTrackBar& selector = *window_.tbScanToGraph();
    const std::int32_t position = selector.Position();
    {
        const QScopedValueRollback<bool> reloading(reloading_, true);
        for (TDropPanel* target : window_.RangePanels()) {
            const QStringList paths = target->DropFiles();
            if (!paths.isEmpty())
                DropOnto(target->Tag(), paths);
        }
    }
    selector.SetPosition(position);
}

void WindowActions::SavePicture()
{
    const QString path =
        ChooseSaveFile(&window_, QStringLiteral("Save picture"), StartFolder(kSaveDialog));
    if (path.isEmpty())
        return;
    settings_.SetFolder(kSaveDialog, QFileInfo(path).absolutePath());
    const QWidget& view = *window_.DrawScroll()->viewport();
    try {
        SaveGraphPicture(
            store_, window_.tbScanToGraph()->Position(), window_.DrawScroll()->ContentHeight(),
            view.palette().color(view.backgroundRole()).rgb(),
            QFile::encodeName(path).toStdString(), kGraphPictureBandRows, {}, window_.Strips());
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        ReportError(ErrorMessage(error), ErrorDetail(error));
    }
}

void WindowActions::CopyPicture()
{
    const GraphArea& area = *window_.DrawScroll();
    QWidget& view = *area.viewport();
    // Below the graph area's last row the view shows only its background.
    const std::int64_t rows = std::int64_t(area.ContentHeight()) - area.ScrollOffset();
    const int shown = static_cast<int>(std::clamp<std::int64_t>(rows, 0, view.height()));
    if (shown == 0 || view.width() == 0)
        return;
    QGuiApplication::clipboard()->setImage(view.grab(QRect(0, 0, view.width(), shown)).toImage());
}

void WindowActions::CopyHeaderText()
{
    // The label shows the latest paint's header with plain line breaks.
    QGuiApplication::clipboard()->setText(window_.lbHeaderData()->text());
}

QString WindowActions::ReadoutAt(QPoint viewPoint) const
{
    const GraphArea& area = *window_.DrawScroll();
    if (!area.viewport()->rect().contains(viewPoint))
        return {};
    const std::int64_t x = std::int64_t(viewPoint.x()) + area.HorizontalOffset();
    const std::int64_t y = std::int64_t(viewPoint.y()) + area.ScrollOffset();
    if (y >= area.ContentHeight())
        return {};
    const auto place = StripAt(store_, window_.LabelBandHeight(), x, y, window_.Strips());
    if (!place)
        return {};
    const TGraphData& channel =
        store_.GraphData[static_cast<std::size_t>(place->range)][place->channel];
    const std::int32_t scan = window_.tbScanToGraph()->Position();
    const std::int64_t index = std::int64_t(scan) * kScanLength + place->column;
    // As the painter: a sample only where the channel holds the scan and the sample.
    if (scan < 0 || static_cast<std::size_t>(scan) >= channel.Scans.size() ||
        index >= static_cast<std::int64_t>(channel.Samples.size()))
        return {};
    const QString file = QFile::decodeName(QByteArray::fromStdString(channel.FileName));
    // What a failed load drew past its failing line is no sample of the file.
    if (index >= static_cast<std::int64_t>(ReadSampleCount(channel)))
        return QStringLiteral("%1\nsample %2: not read (the load ended before it)")
            .arg(file)
            .arg(index);
    const ScanRecord record = ReadRecord(channel, static_cast<std::size_t>(scan));
    return QStringLiteral("%1\nsample %2: %3\nscan %4 baseline:%5 DataSpan:%6")
        .arg(file)
        .arg(index)
        .arg(channel.Samples[static_cast<std::size_t>(index)])
        .arg(scan)
        .arg(record.Baseline)
        .arg(record.DataSpan);
}

std::unique_ptr<QMenu> WindowActions::ContextMenu() const
{
    auto menu = std::make_unique<QMenu>(&window_);
    menu->addAction(follow_);
    menu->addAction(reload_);
    recent_->AddMenuTo(*menu);
    menu->addSeparator();
    QMenu* strips = menu->addMenu(QStringLiteral("Strip height"));
    strips->addActions(stripGroup_->actions());
    strips->addSeparator();
    strips->addAction(shorterStrips_);
    strips->addAction(tallerStrips_);
    menu->addAction(overviewAction_);
    menu->addAction(goTo_);
    menu->addAction(markFirst_);
    menu->addAction(markLast_);
    menu->addAction(clearMarks_);
    menu->addAction(statisticsAction_);
    menu->addAction(findAction_);
    menu->addAction(play_);
    menu->addAction(rate_);
    menu->addAction(faster_);
    menu->addAction(slower_);
    menu->addSeparator();
    menu->addAction(save_);
    menu->addAction(copy_);
    menu->addAction(copyHeader_);
    menu->addAction(exportCsv_);
    menu->addSeparator();
    menu->addAction(keysHelp_);
    menu->addAction(about_);
    return menu;
}

bool WindowActions::ShowReadout(QEvent* event)
{
    auto* help = static_cast<QHelpEvent*>(event);
    QWidget* view = window_.DrawScroll()->viewport();
    const QString text = ReadoutAt(help->pos());
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // Hidden once the mouse leaves the pixel, so the next one asks again.
        QToolTip::showText(help->globalPos(), text, view, QRect(help->pos(), QSize(1, 1)));
    }
    return true;
}

bool WindowActions::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == window_.DrawScroll()->viewport()) {
        if (event->type() == QEvent::ToolTip)
            return ShowReadout(event);
        if (event->type() == QEvent::ContextMenu) {
            const auto* request = static_cast<QContextMenuEvent*>(event);
            ContextMenu()->exec(request->globalPos());
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        const auto* press = static_cast<QKeyEvent*>(event);
        const bool opens =
            press->modifiers() == Qt::NoModifier || press->modifiers() == Qt::KeypadModifier;
        const int key = press->key();
        if (opens && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
            for (TDropPanel* target : window_.RangePanels())
                if (watched == target) {
                    OpenInto(target->Tag());
                    return true;
                }
        }
    }
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto* click = static_cast<QMouseEvent*>(event);
        for (TDropPanel* target : window_.RangePanels())
            if (watched == target && click->button() == Qt::LeftButton) {
                OpenInto(target->Tag());
                return true;
            }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace orvalis
