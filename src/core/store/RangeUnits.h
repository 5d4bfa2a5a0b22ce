#pragma once

#include "Errors.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// A channel's calibration: its value is raw × gain + offset, in unit.
struct Calibration {
    double gain = 1;
    double offset = 0;
    std::string unit; // up to kMaxUnitCharacters, may be empty

    // In double, as every output computes it (multiply, then add).
    double Value(double raw) const noexcept { return raw * gain + offset; }
    friend bool operator==(const Calibration&, const Calibration&) = default;
};

constexpr std::size_t kMaxUnitCharacters = 16;

// A rate or calibration that cannot be kept, or a channel it cannot apply to; what()
// is the message the user sees.
class EUnitsError : public Exception {
public:
    using Exception::Exception;
};

// Why hz cannot be a sample rate ("the sample rate must be a finite number above 0", or so
// small that a time would pass double's range); none when it can.
std::optional<std::string> RateProblem(double hz);
// Why c cannot be a calibration: a gain of 0 or not finite, an offset not finite, a unit
// over kMaxUnitCharacters (UTF-8 characters) or holding a control character, or values
// (raw 0 to 65535) or their span past double's range. None when it can.
std::optional<std::string> CalibrationProblem(const Calibration& c);

// Time and units of one range, kept beside its channels and applied only where a number
// leaves the program; the samples, the strips and the header stay in counts.
struct RangeUnits {
    std::optional<double> rate;     // Hz, as the user set it
    std::optional<double> fileRate; // Hz, the file's own (a sound file's), if any
    // By channel number; a channel past the end or holding none is uncalibrated.
    std::vector<std::optional<Calibration>> calibrations;
    // The full path of channel 0 of the series they belong to.
    std::string series;

    // The one set, else the file's.
    std::optional<double> RateInUse() const noexcept { return rate ? rate : fileRate; }
    const Calibration* CalibrationOf(std::size_t channel) const noexcept;
    bool AnyCalibration() const noexcept;

    // A load is starting the series whose channel 0 is channel0Path: the units of another
    // series are dropped, those of the same series (a reload) kept.
    void StartSeries(std::string_view channel0Path);
    friend bool operator==(const RangeUnits&, const RangeUnits&) = default;
};

struct ChannelStore;

// Sets the rate of what range holds now. Throws EUnitsError for an invalid rate or a
// range without channels; nothing changes then.
void SetRangeRate(ChannelStore& store, std::int32_t range, double hz);
// Calibrates channel of range (every channel it holds now when channel is empty).
// Throws EUnitsError for an invalid calibration or a channel the range lacks; nothing
// changes then.
void SetChannelCalibration(ChannelStore& store, std::int32_t range,
                           std::optional<std::size_t> channel, const Calibration& calibration);

// Sets range's rate (none: the file's, if any) and every channel's calibration (none past
// the end) at once, as a window that edits them all applies them. Throws EUnitsError for an
// invalid value, a calibration of a channel the range lacks or a range without channels;
// nothing changes then.
void ReplaceRangeUnits(ChannelStore& store, std::int32_t range, std::optional<double> rate,
                       const std::vector<std::optional<Calibration>>& calibrations);

// RangeUnits::StartSeries for range (nothing for a range that does not exist).
void StartRangeSeries(ChannelStore& store, std::int32_t range, std::string_view channel0Path);

// The shortest text that reads back as the same double.
std::string ShortestText(double value);

// The decimals a time at rate hz needs to tell samples apart, ceil(log10 hz) (at 10 kHz 4),
// and those a calibrated value needs to tell counts apart, ceil(-log10 |gain|); 0 to 17.
int TimeDecimals(double hz);
int ValueDecimals(double gain);
// The time of a sample at rate hz, its index over the rate: "12.3456 s".
std::string SampleTimeText(std::uint64_t index, double hz);
// raw calibrated, with TimeDecimals' counterpart and the unit: "1.1360 V".
std::string CalibratedText(std::uint16_t raw, const Calibration& calibration);

} // namespace orvalis
