#pragma once

#include "Overview.h"

#include <QImage>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvalis {

// What the overview's producer (Overview.cpp) takes from its picture of samples
// (OverviewSamples.cpp) and its tips (OverviewTip.cpp).

// A column's bounds and its end values in a picture of samples (see OverviewBand::values).
void SampleColumns(const Overview& overview, const OverviewChannel& channel, OverviewBand& band);

// Whether the picture's samples are wide enough to show as points.
bool ShowsSamplePoints(const Overview& overview);
// Each sample shown as a point on its row, within its band.
void DrawSamplePoints(QImage& image, const Overview& overview, const OverviewBand& band,
                      const OverviewChannel& channel);

// The picked sample's column, everywhere above the axis but on the envelope and its
// points, so that the sample stays in sight; nothing when it is not shown.
void MarkSample(Overview& overview, std::optional<std::int64_t> marked);

// The samples [first, end) a column shows (first == end: between first - 1 and first).
QString SamplesText(std::int64_t first, std::int64_t end, const std::optional<double>& rate);

} // namespace orvalis
