/*
 * Moves the selector by the clock: Restart notes the time and scan from which playing counts, and
 * each timer tick has Advance work out the scan due by now. A late tick therefore loses no time.
 * Pausing or reaching the maximum stops the timer.
 */
#include "ScanPlayer.h"

#include "ScanTrackBar.h"

#include <algorithm>
#include <chrono>

namespace orvalis {

namespace {

std::int64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

ScanPlayer::ScanPlayer(ScanTrackBar& selector, QObject* parent)
    : QObject(parent)
    , Now(SteadyMilliseconds)
    , selector_(selector)
{
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, [this] { Advance(); });
}

void ScanPlayer::Play()
{
    if (playing_ || selector_.Position() >= selector_.Max())
        return;
    playing_ = true;
    Restart();
    Changed();
}

void ScanPlayer::Pause()
{
    if (!playing_)
        return;
    playing_ = false;
    timer_.stop();
    Changed();
}

void ScanPlayer::Toggle()
{
    if (playing_)
        Pause();
    else
        Play();
}

void ScanPlayer::Faster()
{
    SetRate(std::min(rate_ * 2, kMaxRate));
}

void ScanPlayer::Slower()
{
    SetRate(std::max(rate_ / 2, kMinRate));
}

void ScanPlayer::SetRate(std::int32_t rate)
{
    rate = std::clamp(rate, kMinRate, kMaxRate);
    if (rate == rate_)
        return;
    rate_ = rate;
    // The new rate must count from here: applied to the time already played, it would make the
    // selector jump.
    if (playing_)
        Restart();
    Changed();
}

void ScanPlayer::Restart()
{
    startTime_ = Now();
    startScan_ = selector_.Position();
    // The timer only wakes the player; where it goes is taken from the clock.
    timer_.start(std::max(1, 1000 / rate_));
}

void ScanPlayer::Advance()
{
    if (!playing_)
        return;
    const std::int64_t elapsed = std::max<std::int64_t>(Now() - startTime_, 0);
    // Counted from the start, so rounding does not add up: from scan 20 at rate 10, 350 ms give 20
    // + 3 = 23.
    const std::int64_t reached = startScan_ + elapsed * rate_ / 1000;
    const std::int32_t target = std::int32_t(std::min<std::int64_t>(reached, selector_.Max()));
    if (target > selector_.Position()) {
        stepping_ = true;
        // Clears the flag on leaving the block, even by an exception.
        const struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{stepping_};
        selector_.SetPosition(target);
    }
    // Asked again, as a handler of the move may have paused the player.
    if (playing_ && selector_.Position() >= selector_.Max())
        Pause();
}

void ScanPlayer::Changed()
{
    emit StateChanged();
}

} // namespace orvalis
