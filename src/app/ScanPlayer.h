#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace orvalis {

class ScanTrackBar;

// Play: steps the scan selector forward as the slider does, at Rate() scans a second
// of real time. A step that comes late (a slow paint) moves on to the scan that time
// has reached, skipping the ones between. Stops at the selector's maximum; the owner
// stops it on user input and loads (Pause). selector must outlive this object.
class ScanPlayer : public QObject {
    Q_OBJECT

public:
    static constexpr std::int32_t kDefaultRate = 10;
    static constexpr std::int32_t kMinRate = 1;
    static constexpr std::int32_t kMaxRate = 1000;

    // Milliseconds of a steady clock.
    using Clock = std::function<std::int64_t()>;

    explicit ScanPlayer(ScanTrackBar& selector, QObject* parent = nullptr);

    bool Playing() const { return playing_; }
    std::int32_t Rate() const { return rate_; }

    // Starts from the current scan; nothing when already playing or at the maximum.
    void Play();
    void Pause();
    void Toggle();
    // Doubles or halves the rate, within kMinRate..kMaxRate; playing goes on from the
    // current scan at the new rate.
    void Faster();
    void Slower();
    // Plays at rate scans a second from now on, rate within kMinRate..kMaxRate.
    void SetRate(std::int32_t rate);

    // What the timer calls: moves the selector to the scan that the time played has
    // reached, and stops there at the maximum.
    void Advance();
    // True while the player itself moves the selector: a change then is no user's.
    bool Stepping() const { return stepping_; }

    // Where the time comes from (tests hand in a clock of their own); a steady clock.
    Clock Now;
signals:
    // After playing starts or stops and after the rate changes.
    void StateChanged();

public:
private:
    void Restart();
    void Changed();

    ScanTrackBar& selector_;
    QTimer timer_;
    bool playing_ = false;
    bool stepping_ = false;
    std::int32_t rate_ = kDefaultRate;
    std::int64_t startTime_ = 0; // Now() when playing started or the rate changed
    std::int32_t startScan_ = 0; // the selector's position then
};

} // namespace orvalis
