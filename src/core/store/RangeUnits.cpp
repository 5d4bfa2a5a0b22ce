/*
 * Checks, stores and prints the sample rate and calibrations that turn sample indexes and raw
 * counts into seconds and units. The two problem functions return a message or nothing, and the
 * setters throw that message as EUnitsError. A setter runs its checks before it writes to the
 * range's entry in the store's Units, so a rejected value changes nothing. The text functions at
 * the end take the number of decimals from the rate or the gain, so that neighbouring samples or
 * counts print differently.
 */
#include "RangeUnits.h"

#include "ChannelStore.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace orvalis {

namespace {

// UTF-8 characters: every byte but the continuation bytes starts one.
std::size_t CharacterCount(std::string_view text) noexcept
{
    // The top two bits of a continuation byte are 10, so "é" (C3 A9) counts once: C3 passes the
    // test and A9 does not.
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

bool HasControl(std::string_view text) noexcept
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // Without the cast, a platform with signed char would see the bytes of non-ASCII letters
        // as negative and take them for control characters.
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7F;
    });
}

} // namespace

std::optional<std::string> RateProblem(double hz)
{
    // The finiteness test also catches NaN, which hz <= 0 alone would let through. The second test
    // below puts the lower limit just above 2^-960 Hz.
    if (!std::isfinite(hz) || hz <= 0)
        return "the sample rate must be a finite number above 0";
    // Every sample index's time, up to 2^64 samples, stays a number.
    if (!std::isfinite(0x1p64 / hz))
        return "the sample rate is so small that times would pass the range of a double";
    return std::nullopt;
}

std::optional<std::string> CalibrationProblem(const Calibration& c)
{
    // A negative gain is accepted: values then fall as raw rises. ValueDecimals divides by the
    // gain, so 0 has to be stopped here.
    if (!std::isfinite(c.gain) || c.gain == 0)
        return "the gain must be a finite number other than 0";
    if (!std::isfinite(c.offset))
        return "the offset must be a finite number";
    if (CharacterCount(c.unit) > kMaxUnitCharacters)
        return "the unit must be at most 16 characters";
    if (HasControl(c.unit))
        return "the unit must not hold a tab, a line break or another control character";
    // Values are monotonic in raw, so the two ends bound every value and every difference
    // of two (peak-to-peak).
    const double low = c.Value(0);
    // With a negative gain this is the smaller end; the test below asks only for finiteness, so
    // the order does not matter.
    const double high = c.Value(65535);
    if (!std::isfinite(low) || !std::isfinite(high) || !std::isfinite(high - low))
        return "the calibration gives values past the range of a double";
    return std::nullopt;
}

const Calibration* RangeUnits::CalibrationOf(std::size_t channel) const noexcept
{
    // The bounds test must come first, as the list may be shorter than the range's channels. The
    // pointer returned leads into the list and lasts only until the list is changed.
    if (channel >= calibrations.size() || !calibrations[channel])
        return nullptr;
    return &*calibrations[channel];
}

bool RangeUnits::AnyCalibration() const noexcept
{
    return std::any_of(calibrations.begin(), calibrations.end(),
                       [](const auto& c) { return c.has_value(); });
}

void RangeUnits::StartSeries(std::string_view channel0Path)
{
    if (series == channel0Path)
        return;
    *this = RangeUnits();
    // Set after the reset, which empties series along with both rates and the calibrations.
    series = channel0Path;
}

namespace {

const char* RangeTitle(std::int32_t range)
{
    static const char* const kTitles[kRangeCount] = {"Range A", "Range B", "Mixed Range"};
    // Not checked here: callers go through RangeList first, which throws for a range outside the
    // table.
    return kTitles[range];
}

TGraphList& RangeList(ChannelStore& store, std::int32_t range)
{
    // Checked before the cast, which would turn a negative range into a huge index.
    if (range < 0 || range >= kRangeCount)
        throw ERangeError();
    return store.GraphData[static_cast<std::size_t>(range)];
}

} // namespace

void SetRangeRate(ChannelStore& store, std::int32_t range, double hz)
{
    if (const auto problem = RateProblem(hz))
        throw EUnitsError(*problem);
    // RangeList's check also covers the Units index below.
    if (RangeList(store, range).empty())
        throw EUnitsError(std::string(RangeTitle(range)) + " holds no channels to give a rate");
    store.Units[static_cast<std::size_t>(range)].rate = hz;
}

void SetChannelCalibration(ChannelStore& store, std::int32_t range,
                           std::optional<std::size_t> channel, const Calibration& calibration)
{
    if (const auto problem = CalibrationProblem(calibration))
        throw EUnitsError(*problem);
    const std::size_t count = RangeList(store, range).size();
    if (count == 0)
        throw EUnitsError(std::string(RangeTitle(range)) + " holds no channels to calibrate");
    if (channel && *channel >= count)
        throw EUnitsError(std::string(RangeTitle(range)) + " has no channel " +
                          std::to_string(*channel));
    auto& calibrations = store.Units[static_cast<std::size_t>(range)].calibrations;
    // Grows the list if needed but never shortens it; added entries stay uncalibrated until set.
    calibrations.resize(std::max(calibrations.size(), count));
    // Channel 2 alone runs from 2 to below 3; no channel given runs from 0 to below count.
    for (std::size_t c = channel.value_or(0); c < (channel ? *channel + 1 : count); ++c)
        calibrations[c] = calibration;
}

void ReplaceRangeUnits(ChannelStore& store, std::int32_t range, std::optional<double> rate,
                       const std::vector<std::optional<Calibration>>& calibrations)
{
    if (rate)
        if (const auto problem = RateProblem(*rate))
            throw EUnitsError(*problem);
    const std::size_t count = RangeList(store, range).size();
    if (count == 0)
        throw EUnitsError(std::string(RangeTitle(range)) + " holds no channels to give units");
    // The whole list is checked before anything is written. Empty entries past the last channel
    // are accepted, calibrated ones are not.
    for (std::size_t c = 0; c < calibrations.size(); ++c) {
        if (!calibrations[c])
            continue;
        if (c >= count)
            throw EUnitsError(std::string(RangeTitle(range)) + " has no channel " +
                              std::to_string(c));
        if (const auto problem = CalibrationProblem(*calibrations[c]))
            throw EUnitsError("channel " + std::to_string(c) + ": " + *problem);
    }
    // Only the user's rate and the calibrations are replaced; fileRate and series stay.
    RangeUnits& units = store.Units[static_cast<std::size_t>(range)];
    units.rate = rate;
    units.calibrations = calibrations;
}

void StartRangeSeries(ChannelStore& store, std::int32_t range, std::string_view channel0Path)
{
    if (range >= 0 && range < kRangeCount)
        store.Units[static_cast<std::size_t>(range)].StartSeries(channel0Path);
}

std::string ShortestText(double value)
{
    // The longest shortest form of a double takes 24 characters. to_chars writes no terminating
    // zero, so the string is built up to result.ptr.
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

namespace {

// ceil(log10(x)) from 0 to 17; a hair below an exact power of ten stays that power.
int DecimalsFor(double x)
{
    const double digits = std::ceil(std::log10(x) - 1e-9);
    // Clamped before the cast: the reciprocal of a tiny gain can be infinite, which has no int
    // value but clamps to 17.
    return static_cast<int>(std::clamp(digits, 0.0, 17.0));
}

std::string Fixed(double value, int decimals)
{
    // Fixed notation of any double fits: 309 digits, a point, the decimals and a sign.
    char text[400];
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, result.ptr);
}

} // namespace

int TimeDecimals(double hz)
{
    return DecimalsFor(hz);
}

int ValueDecimals(double gain)
{
    return DecimalsFor(1 / std::abs(gain));
}

std::string SampleTimeText(std::uint64_t index, double hz)
{
    // Index 123456 at 10000 Hz: log10 is 4, so 12.3456 is printed with four decimals.
    return Fixed(static_cast<double>(index) / hz, TimeDecimals(hz)) + " s";
}

std::string CalibratedText(std::uint16_t raw, const Calibration& calibration)
{
    // Gain 0.0005 gives 1 / 0.0005 = 2000, whose log10 of about 3.3 rounds up to 4 decimals; raw
    // 2272 with offset 0 prints as 1.1360.
    std::string text = Fixed(calibration.Value(raw), ValueDecimals(calibration.gain));
    if (!calibration.unit.empty())
        text += " " + calibration.unit;
    return text;
}

} // namespace orvalis
