#pragma once

#include "ChannelStore.h"

#include <QRgb>

#include <cstdint>
#include <string>

namespace orvalis {

// Saves the whole graph area, as PaintGraph draws scan `scan` of store, as a PNG file:
// 800 pixels wide, `height` rows, `background` where no strip lies. Writes through a
// temporary file, so a failure leaves no broken picture at path. Throws
// orvalis::Exception "Cannot write <path>: <reason>"; a picture too large for memory
// throws "Cannot allocate an image of 800 x <height> pixels"; an error of the paint
// (EIntOverflow) leaves path untouched.
void SaveGraphPicture(const ChannelStore& store, std::int32_t scan, std::int32_t height,
                      QRgb background, const std::string& path);

} // namespace orvalis
