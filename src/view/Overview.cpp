/*
 * Condenses the data spans of the channels into one picture, a horizontal band per channel, and
 * saves such a picture as PNG. OverviewChannels copies the figures out of the store, and
 * DrawOverview needs only that copy, a width and the scan to mark. FirstScan and EndScan define
 * which scans a column stands for; the band colours and the marker rest on both. DrawOverview
 * therefore sets the scan count before it colours a column.
 */
#include "Overview.h"

#include "Errors.h"
#include "PngRowWriter.h"
#include "ReplacedFile.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace orvalis {

namespace {

// A gap lies above each band and below the last, so no bands still give one gap's height. A total
// beyond 32 bits is reported as running out of memory.
std::int32_t PictureHeight(std::size_t bands)
{
    const std::int64_t rows =
        kOverviewBandGap + std::int64_t(bands) * (kOverviewBandHeight + kOverviewBandGap);
    if (rows > std::numeric_limits<std::int32_t>::max())
        throw EOutOfMemory();
    return std::int32_t(rows);
}

// One band's colours, column by column: the band's rows are all alike.
void BandRow(const OverviewChannel& channel, const Overview& overview, QRgb* row)
{
    const std::int64_t held = static_cast<std::int64_t>(channel.DataSpans.size());
    const std::uint16_t* spans = channel.DataSpans.data();
    for (std::int32_t x = 0; x < overview.Width(); ++x) {
        const std::int64_t first = overview.FirstScan(x);
        // FirstScan never falls as x grows, so once a column starts past this channel's last scan,
        // the rest do too.
        if (first >= held) {
            std::fill(row + x, row + overview.Width(), kOverviewPastEnd);
            return;
        }
        const std::int64_t end = std::min(overview.EndScan(x), held);
        // The range is never empty: first is below held, and EndScan exceeds first. Taking the
        // maximum lets one active scan among many colour its column.
        const std::uint16_t largest = *std::max_element(spans + first, spans + end);
        row[x] = OverviewActivityColour(largest, channel.Span);
    }
}

void MarkColumn(QImage& image, std::int32_t x)
{
    for (std::int32_t y = 0; y < image.height(); ++y)
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = kOverviewMarker;
}

// A scan wider than a column is framed by its first and last column, so that what it
// shows stays in sight.
void MarkScan(Overview& overview, std::int32_t scan)
{
    std::int32_t first = -1;
    std::int32_t last = -1;
    for (std::int32_t x = 0; x < overview.Width(); ++x) {
        // With 4 scans on 10 columns, scan 1 covers columns 3 and 4, and both get marked.
        if (scan < overview.FirstScan(x) || scan >= overview.EndScan(x))
            continue;
        if (first < 0)
            first = x;
        last = x;
    }
    if (first < 0)
        return;
    MarkColumn(overview.image, first);
    MarkColumn(overview.image, last);
}

void WritePng(const QImage& image, ReplacedFile& file, const PngEncoding& encoding)
{
    PngRowWriter png(file, image.width(), image.height(), encoding);
    // The stride is passed in pixels, so the image must have 4 bytes per pixel, as DrawOverview's
    // has.
    png.WriteRows(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                  image.bytesPerLine() / 4, image.height());
    png.Finish();
}

} // namespace

std::vector<OverviewChannel> OverviewChannels(const ChannelStore& store)
{
    std::vector<OverviewChannel> channels;
    for (std::int32_t r = 0; r < kRangeCount; ++r) {
        const TGraphList& list = store.GraphData[static_cast<std::size_t>(r)];
        for (std::size_t j = 0; j < list.size(); ++j) {
            const TGraphData& source = list[j];
            OverviewChannel& channel = channels.emplace_back();
            channel.range = r;
            channel.channel = j;
            channel.Span = source.Span;
            channel.DataSpans.resize(source.Scans.size());
            for (std::size_t k = 0; k < source.Scans.size(); ++k)
                channel.DataSpans[k] = source.Scans[k].DataSpan;
        }
    }
    return channels;
}

QRgb OverviewActivityColour(std::uint16_t dataSpan, std::uint16_t span)
{
    if (dataSpan == 0 || span == 0)
        return kOverviewQuiet;
    // The dimmest green still stands apart from quiet black at a glance.
    constexpr int kDimmest = 64;
    const double share = std::min(1.0, double(dataSpan) / span);
    // A data span of 50 in a span of 200 gives 64 + lround(0.25 * 191) = 112; a full share gives
    // 255.
    const int green = kDimmest + int(std::lround(share * (255 - kDimmest)));
    return qRgb(0, green, 0);
}

double Overview::ScansPerColumn() const
{
    return Width() > 0 ? double(scans) / Width() : 0;
}

std::int64_t Overview::FirstScan(std::int32_t x) const
{
    // Multiplying before dividing spreads the remainder: 10 scans on 4 columns start at 0, 2, 5
    // and 7. An x equal to Width() gives the scan count, which closes the last column in EndScan.
    return Width() > 0 ? std::int64_t(x) * scans / Width() : 0;
}

std::int64_t Overview::EndScan(std::int32_t x) const
{
    // With fewer scans than columns, neighbouring columns show the same scan.
    return std::max(FirstScan(x) + 1, FirstScan(x + 1));
}

std::int32_t Overview::ScanAt(std::int32_t x) const
{
    if (scans == 0 || Width() == 0)
        return 0;
    const std::int64_t scan = FirstScan(std::clamp(x, 0, Width() - 1));
    return std::int32_t(std::min<std::int64_t>(scan, std::numeric_limits<std::int32_t>::max()));
}

Overview DrawOverview(const std::vector<OverviewChannel>& channels, std::int32_t width,
                      std::int32_t scan)
{
    Overview overview;
    // The longest channel sets the scale for all bands, so a column means the same scans in each.
    for (const OverviewChannel& channel : channels)
        overview.scans = std::max(overview.scans, std::int64_t(channel.DataSpans.size()));
    overview.image =
        QImage(std::max(width, 1), PictureHeight(channels.size()), QImage::Format_RGB32);
    QImage& image = overview.image;
    if (image.isNull())
        throw EOutOfMemory();
    image.fill(kOverviewBackground);

    std::int32_t top = kOverviewBandGap;
    for (const OverviewChannel& channel : channels) {
        overview.bands.push_back({channel.range, channel.channel, top, kOverviewBandHeight});
        auto* first = reinterpret_cast<QRgb*>(image.scanLine(top));
        BandRow(channel, overview, first);
        for (std::int32_t y = top + 1; y < top + kOverviewBandHeight; ++y)
            std::copy(first, first + image.width(), reinterpret_cast<QRgb*>(image.scanLine(y)));
        top += kOverviewBandHeight + kOverviewBandGap;
    }
    // Marked last, since the bands would paint over the marker.
    MarkScan(overview, scan);
    return overview;
}

void SaveOverviewPicture(const QImage& image, const std::string& path)
{
    try {
        ReplacedFile file(path);
        try {
            WritePng(image, file, {});
        } catch (const PaletteOverflow&) {
            // The image is still in memory, so only the encoding is repeated, this time without a
            // palette. The second writer begins again at the first row, so the file has to start
            // over too.
            file.Restart();
            PngEncoding rgb;
            rgb.paletteColours = 0;
            WritePng(image, file, rgb);
        }
        file.Commit();
    } catch (const FileWriteError& e) {
        throw Exception("Cannot write " + path + ": " + e.what());
    }
}

} // namespace orvalis
