#include "GraphPicture.h"

#include "Errors.h"
#include "GraphPainter.h"
#include "ReplacedFile.h"
#include "ScanBitmaps.h"

#include <QImage>
#include <QPainter>

#include <algorithm>

namespace orvalis {

namespace {

// Rows [top, top + rows) of the graph area, painted onto `band` as they are on the whole area.
void PaintBand(const ChannelStore& store, std::int32_t scan, StripHeight stripHeight,
               StripStyle style, QImage& band, QRgb background, std::int32_t top, std::int32_t rows)
{
    band.fill(background);
    // A strip bitmap is as tall as its strip (a full-span one 67 MB), though a band uses
    // only its own rows of it; a bitmap per band lets those pages go with the band.
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    QString header; // the whole area's header comes from one paint, not from bands
    QPainter painter(&band);
    PaintGraph(store, scan, IntRect{0, top, kGraphWidth, top + rows}, painter, QPoint(0, top),
               bitmap, header, stripHeight, style);
}

void WriteBands(const ChannelStore& store, std::int32_t scan, StripHeight stripHeight,
                StripStyle style, std::int32_t height, QRgb background, ReplacedFile& file,
                std::int32_t bandRows, const PngEncoding& encoding)
{
    PngRowWriter png(file, kGraphWidth, height, encoding);
    QImage band(kGraphWidth, std::min(bandRows, height), QImage::Format_RGB32);
    if (band.isNull())
        throw EOutOfMemory();
    for (std::int32_t top = 0; top < height;) {
        const std::int32_t rows = std::min(bandRows, height - top);
        PaintBand(store, scan, stripHeight, style, band, background, top, rows);
        png.WriteRows(reinterpret_cast<const std::uint32_t*>(band.constBits()),
                      band.bytesPerLine() / 4, rows);
        top += rows;
    }
    png.Finish();
}

} // namespace

void SaveGraphPicture(const ChannelStore& store, std::int32_t scan, std::int32_t height,
                      QRgb background, const std::string& path, std::int32_t bandRows,
                      const PngEncoding& encoding, StripHeight stripHeight, StripStyle style)
{
    bandRows = std::max(bandRows, 1);
    try {
        ReplacedFile file(path);
        try {
            WriteBands(store, scan, stripHeight, style, height, background, file, bandRows,
                       encoding);
        } catch (const PaletteOverflow&) {
            // Rare (the label's shades, the points' and the background's colours are far
            // fewer): the picture is painted again, in RGB.
            file.Restart();
            PngEncoding rgb = encoding;
            rgb.paletteColours = 0;
            WriteBands(store, scan, stripHeight, style, height, background, file, bandRows, rgb);
        }
        file.Commit();
    } catch (const FileWriteError& e) {
        throw Exception("Cannot write " + path + ": " + e.what());
    }
}

} // namespace orvalis
