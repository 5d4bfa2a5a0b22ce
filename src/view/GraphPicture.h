#pragma once

#include "ChannelStore.h"
#include "GraphLayout.h"
#include "PngRowWriter.h"

#include <QRgb>

#include <cstdint>
#include <string>

namespace orvalis {

// Rows painted and encoded at a time: 800 x 1,024 pixels, 3.3 MB.
constexpr std::int32_t kGraphPictureBandRows = 1024;

// Paints the whole graph area (kGraphWidth pixels wide, `height` rows, scan `scan`,
// strips `stripHeight` tall in `style`, `background` where no strip is) and writes it as a PNG file
// at `path` through a temporary file, so that a failed write leaves no broken file behind. The
// picture is painted `bandRows` rows at a time and each band is encoded as soon as it is painted:
// memory stays a few bands' worth for any height up to PNG's 2^31 - 1 rows. The pixels
// are those of one paint of the whole area onto a picture filled with `background`.
// A path that cannot be written (missing folder, no permission, a folder's name) or a
// height below 1 fails before anything is painted; `bandRows` below 1 counts as 1.
// Throws Exception "Cannot write <path>: <reason>" when the file cannot be written;
// painter errors (EIntOverflow, EOutOfMemory, ...) pass through unchanged. Either way
// no file is left at `path` unless one was there before, and that one is kept as it was.
void SaveGraphPicture(const ChannelStore& store, std::int32_t scan, std::int32_t height,
                      QRgb background, const std::string& path,
                      std::int32_t bandRows = kGraphPictureBandRows,
                      const PngEncoding& encoding = {}, StripHeight stripHeight = {},
                      StripStyle style = {});

} // namespace orvalis
