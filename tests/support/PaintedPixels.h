#pragma once

#include "GraphPainter.h"
#include "ScanBitmaps.h"

#include <QImage>

#include <cstdint>

namespace orvalis::test {

constexpr std::uint32_t kSentinel = 0x123456; // target pixels the painter did not touch
constexpr std::uint32_t kLime = 0x00FF00;     // pixel words (red in bits 16..23)
constexpr std::uint32_t kFuchsia = 0xFF00FF;

// The pixel at (x, y) as a word without its alpha.
inline std::uint32_t At(const QImage& image, int x, int y)
{
    return image.pixel(x, y) & 0xFFFFFFu;
}

// The rows the painter's label band takes above a strip.
inline std::int32_t BandHeight()
{
    TScanBitmap probe;
    return LabelBandHeight(probe);
}

} // namespace orvalis::test
