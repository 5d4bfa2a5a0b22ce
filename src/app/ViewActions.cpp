/*
 * Creates the actions for strip height, strip scale, joined samples, playing and the slider's
 * reach, and carries them out on the main window. The window holds the actual height and style;
 * the checked entries only mirror them, so changes go through SetStripHeight, SetStripStyle and
 * SetSliderCoversAll, which update both. Playing belongs to the ScanPlayer, which is paused
 * whenever the scan moves by other means. The play rate and the slider's reach are also kept in
 * the settings.
 */
#include "ViewActions.h"

#include "ActionDialogs.h"
#include "ActionTable.h"
#include "GraphArea.h"
#include "MainUnit.h"
#include "MeasureActions.h"
#include "ScanMarks.h"
#include "ScanPlayer.h"
#include "ScanTrackBar.h"
#include "Settings.h"
#include "SpanSpectrum.h"
#include "WindowKeys.h"

#include <QAction>
#include <QActionGroup>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>

#include <optional>

namespace orvalis {

namespace {

QString StripHeightText(std::int32_t rows)
{
    return rows == 0 ? QStringLiteral("Exact") : QStringLiteral("%1 pixels").arg(rows);
}

} // namespace

ViewActions::ViewActions(TMainForm& window, Settings& settings, const ActionDialogs& dialogs,
                         MeasureActions& measure, ActionTable& table)
    : window_(window)
    , settings_(settings)
    , dialogs_(dialogs)
    , measure_(measure)
    , player_(std::make_unique<ScanPlayer>(*window.tbScanToGraph()))
{
    stripGroup_ = new QActionGroup(this);
    // Allows no entry to be checked, which is the right picture when the window's height is none
    // of those offered. Clicking the checked entry unchecks it but still triggers it, and
    // SetStripHeight then checks it again.
    stripGroup_->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    for (std::size_t k = 0; k < kMenuStripHeights.size(); ++k) {
        const std::int32_t rows = kMenuStripHeights[k];
        // Exact has a row and its key; the fitted heights are offered only in the menu.
        QAction* action =
            rows == 0 ? table.Add(StripHeightText(rows)) : new QAction(StripHeightText(rows), this);
        stripGroup_->addAction(action);
        action->setCheckable(true);
        // Connected to triggered, which setChecked does not emit, so the check marks set in
        // SetStripHeight do not call back into it.
        connect(action, &QAction::triggered, this,
                [this, rows] { SetStripHeight(StripHeight{rows}); });
        stripActions_[k] = action;
    }
    stripActions_[0]->setChecked(true);
    table.SetMenuEntry(QStringLiteral("Exact"), [this](QMenu& menu) {
        menu.addActions(stripGroup_->actions());
        menu.addSeparator();
    });
    table.Add(QStringLiteral("Shorter strips"), this, &ViewActions::ShorterStrips);
    // Its row adds Ctrl+=: Plus shares its key with "=" on many layouts.
    table.Add(QStringLiteral("Taller strips"), this, &ViewActions::TallerStrips);
    table.Add(QStringLiteral("Go to scan..."), this, &ViewActions::GoToScan);
    table.Add(QStringLiteral("Strip scale"), this, &ViewActions::SwitchStripScale);
    auto* scales = new QActionGroup(this);
    scanScale_ = scales->addAction(QStringLiteral("Scan"));
    channelScale_ = scales->addAction(QStringLiteral("Channel"));
    for (QAction* scale : scales->actions()) {
        scale->setCheckable(true);
        connect(scale, &QAction::triggered, this, [this, scale] {
            // Starts from the window's current style so that choosing a scale leaves joinSamples
            // as it was; the join action below does the same for the scale.
            StripStyle style = window_.Style();
            style.scale = scale == channelScale_ ? StripScale::Channel : StripScale::Scan;
            SetStripStyle(style);
        });
    }
    scanScale_->setChecked(true);
    table.SetMenuEntry(QStringLiteral("Strip scale"), [scales](QMenu& menu) {
        QMenu* choices = menu.addMenu(QStringLiteral("Strip scale"));
        choices->addActions(scales->actions());
        // The entry names the key that switches between its choices.
        choices->menuAction()->setShortcuts(WindowKeyRow(QStringLiteral("Strip scale")).keys);
    });
    join_ = table.Add(QStringLiteral("Join samples"));
    join_->setCheckable(true);
    connect(join_, &QAction::triggered, this, [this](bool on) {
        StripStyle style = window_.Style();
        style.joinSamples = on;
        SetStripStyle(style);
    });

    play_ = table.Add(QStringLiteral("Play"), player_.get(), &ScanPlayer::Toggle);
    rate_ = new QAction(this);
    rate_->setEnabled(false);
    table.SetMenuEntry(QStringLiteral("Play"), [this](QMenu& menu) {
        menu.addAction(play_);
        menu.addAction(rate_);
    });
    table.Add(QStringLiteral("Faster"), player_.get(), &ScanPlayer::Faster);
    table.Add(QStringLiteral("Slower"), player_.get(), &ScanPlayer::Slower);
    // The kept rate is restored before StateChanged is connected, so starting up does not write it
    // straight back to the settings.
    if (const auto rate = settings_.PlayRate(ScanPlayer::kMinRate, ScanPlayer::kMaxRate))
        player_->SetRate(*rate);
    connect(player_.get(), &ScanPlayer::StateChanged, this, [this] {
        ShowPlayState();
        settings_.SetPlayRate(player_->Rate());
    });
    ShowPlayState();
    coversAll_ = table.Add(QStringLiteral("Slider covers every range"));
    coversAll_->setCheckable(true);
    connect(coversAll_, &QAction::triggered, this, [this](bool on) { SetSliderCoversAll(on); });
    // Passes keep as false because the value has just been read from the settings.
    SetSliderCoversAll(settings_.SliderCoversAll(), false);
    // Any input on the slider is the user's: playing gives way to it.
    ScanTrackBar& slider = *window_.tbScanToGraph();
    connect(&slider, &QSlider::sliderPressed, player_.get(), &ScanPlayer::Pause);
    connect(&slider, &QSlider::actionTriggered, player_.get(), &ScanPlayer::Pause);
    connect(&window_, &TMainForm::LoadStarting, player_.get(), &ScanPlayer::Pause);
}

ViewActions::~ViewActions() = default;

void ViewActions::ScanChanged()
{
    // A move that is not the player's own is the user's, or a load's: playing stops.
    if (!player_->Stepping())
        player_->Pause();
}

void ViewActions::SetSliderCoversAll(bool on, bool keep)
{
    // setChecked emits toggled but not triggered, so this does not run the handler that calls this
    // method.
    coversAll_->setChecked(on);
    window_.SetSliderCoversAll(on);
    if (keep)
        settings_.SetSliderCoversAll(on);
}

void ViewActions::SetStripHeight(StripHeight height)
{
    window_.SetStripHeight(height);
    // The height is read back from the window, so the check marks show what it now holds rather
    // than what was asked for.
    const StripHeight now = window_.Strips();
    for (std::size_t k = 0; k < kMenuStripHeights.size(); ++k)
        stripActions_[k]->setChecked(kMenuStripHeights[k] == now.rows);
}

void ViewActions::SetStripStyle(StripStyle style)
{
    window_.SetStripStyle(style);
    scanScale_->setChecked(style.scale == StripScale::Scan);
    channelScale_->setChecked(style.scale == StripScale::Channel);
    join_->setChecked(style.joinSamples);
    // The strips are drawn in the viewport, so it is the viewport that has to be repainted for the
    // new style.
    window_.DrawScroll()->viewport()->update();
}

void ViewActions::SwitchStripScale()
{
    StripStyle style = window_.Style();
    style.scale = style.scale == StripScale::Scan ? StripScale::Channel : StripScale::Scan;
    SetStripStyle(style);
}

void ViewActions::ShorterStrips()
{
    const StripHeight now = window_.Strips();
    // Exact stands above the largest fitted height.
    std::optional<std::int32_t> next;
    // The heights rise after Exact, so the last match is the nearest one below. From 128 the loop
    // passes 32 and ends on 64; from Exact every fitted height matches and it ends on 256; from 32
    // nothing matches and the height stays.
    for (const std::int32_t rows : kMenuStripHeights)
        if (rows != 0 && (now.Exact() || rows < now.rows))
            next = rows;
    if (next)
        SetStripHeight(StripHeight{*next});
}

void ViewActions::TallerStrips()
{
    const StripHeight now = window_.Strips();
    if (now.Exact())
        return;
    // The first larger height is the nearest one above: 64 leads to 128. From 256 there is none,
    // and the default StripHeight below the loop goes on to Exact. Exact itself returned early, as
    // its rows value of 0 would otherwise count as the smallest height.
    for (const std::int32_t rows : kMenuStripHeights)
        if (rows > now.rows) {
            SetStripHeight(StripHeight{rows});
            return;
        }
    SetStripHeight(StripHeight{});
}

void ViewActions::GoToScan()
{
    ScanTrackBar& selector = *window_.tbScanToGraph();
    const std::optional<ActionDialogs::ScanChoice> choice = dialogs_.ChooseScan(
        &window_, selector.Position(), selector.Max(), SpectrumRate(window_.Store(), {}));
    // A cancelled dialog leaves both the marked span and the scan as they were.
    if (!choice)
        return;
    // The span's ends are std::size_t and the marks take 32-bit numbers, so each is capped before
    // the cast: 3000000000 becomes 2147483647 instead of wrapping to a negative scan.
    if (choice->span)
        measure_.Marks().SetSpan(
            static_cast<std::int32_t>(std::min<std::size_t>(choice->span->first, INT32_MAX)),
            static_cast<std::int32_t>(std::min<std::size_t>(choice->span->last, INT32_MAX)));
    selector.SetPosition(choice->scan);
}

void ViewActions::ShowPlayState()
{
    // The text names what the next click will do, not the present state: "Pause" while playing.
    play_->setText(player_->Playing() ? QStringLiteral("Pause") : QStringLiteral("Play"));
    rate_->setText(QStringLiteral("Rate: %1 scans a second").arg(player_->Rate()));
}

QString ViewActions::ReadoutAt(QPoint viewPoint) const
{
    const GraphArea& area = *window_.DrawScroll();
    if (!area.viewport()->rect().contains(viewPoint))
        return {};
    // Turns a point of the visible view into one of the whole scrolled drawing: x 10 in a view
    // scrolled by 300 is 310. Widening to 64 bits comes before the addition, so a large offset
    // cannot overflow an int.
    const std::int64_t x = std::int64_t(viewPoint.x()) + area.HorizontalOffset();
    const std::int64_t y = std::int64_t(viewPoint.y()) + area.ScrollOffset();
    return window_.ReadoutAt(x, y);
}

bool ViewActions::ShowReadout(QEvent* event)
{
    // The cast holds only for a QEvent::ToolTip, so the caller must have checked the type, as
    // WindowActions::eventFilter does.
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
    // True even without a readout: the event is dealt with either way, and an old tooltip has been
    // hidden.
    return true;
}

} // namespace orvalis
