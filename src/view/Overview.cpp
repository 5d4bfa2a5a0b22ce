/*
 * Draws every loaded channel as a horizontal band of one picture, each pixel column showing the
 * lowest and highest value of the scans it covers, and saves such pictures as PNG.
 * OverviewChannels first takes a snapshot of the store; Draw then fixes the geometry, fills the
 * bands (on several threads when the picture is large), and adds names, axis and marks. The
 * resulting Overview keeps that geometry, so its lookup methods can turn a pixel back into a scan
 * or band, and scans into columns. Those lookups share FirstScan and EndScan with the drawing,
 * which keeps both in agreement.
 */
#include "Overview.h"

#include "OverviewAxis.h"
#include "OverviewSamples.h"

#include "ChannelRead.h"

#include "Errors.h"
#include "PngRowWriter.h"
#include "ReplacedFile.h"
#include "TextLayouts.h"
#include "WorkerPool.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>
#include <QStaticText>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

namespace orvalis {

namespace {

// Narrower than this, the names would show too little of themselves: left out.
constexpr std::int32_t kNarrowestNames = 32;
// Left free on both sides of a name, hence counted twice in NamesWidth and DrawNames.
constexpr std::int32_t kNamePadding = 4;

const TextLayouts::LaidOut& LayOut(const QString& text)
{
    // One cache for the whole program, filled on first use of each text. DrawNames holds one
    // returned reference while it asks for a second layout, so an entry has to stay valid when
    // another is added.
    static TextLayouts layouts;
    return layouts.LayOut(text, OverviewFont());
}

QString NameText(const OverviewChannel& channel)
{
    // Both values go into one arg() call, which replaces the markers in a single pass: a file name
    // that itself contains "%1" is shown as it is.
    return QStringLiteral("%1  %2").arg(QLatin1String(OverviewRangeLetter(channel.range)),
                                        QString::fromStdString(channel.fileName));
}

std::int32_t CheckedRows(std::int64_t rows)
{
    // Callers add up rows in 64 bits; a picture too tall for a 32-bit height is reported as lack
    // of memory instead of wrapping to a small or negative height.
    if (rows > std::numeric_limits<std::int32_t>::max())
        throw EOutOfMemory();
    return std::int32_t(rows);
}

std::int32_t NamesWidth(const std::vector<OverviewChannel>& channels, std::int32_t width)
{
    if (channels.empty())
        return 0;
    std::int32_t widest = 0;
    for (const OverviewChannel& channel : channels)
        widest = std::max(widest, LayOut(NameText(channel)).width);
    // The names take at most a quarter of the picture: at width 800 no more than 200 pixels, at
    // width 100 only 25, which is under kNarrowestNames and so gives 0, no names at all.
    const std::int32_t names = std::min(widest + 2 * kNamePadding, width / 4);
    return names < kNarrowestNames ? 0 : names;
}

// The band's rows, row by row: every row is written once, left to right, without a
// branch, so that the compiler writes it as vector code.
void DrawBand(QImage& image, const Overview& overview, const OverviewBand& band)
{
    const auto columns = static_cast<std::size_t>(overview.columns);
    std::vector<std::int32_t> fromRows(columns);
    std::vector<std::int32_t> runRows(columns);
    std::vector<std::uint32_t> outside(columns);
    for (std::size_t c = 0; c < columns; ++c) {
        const ScanBounds& b = band.envelope[c];
        if (b.Empty()) { // past the end: a run no row reaches, the whole column grey
            // Half the minimum, so that r - from[c] cannot overflow: it gives about 2^30, far
            // above the run of 0, and every row counts as outside.
            fromRows[c] = std::numeric_limits<std::int32_t>::min() / 2;
            runRows[c] = 0;
            outside[c] = kOverviewPastEnd;
            continue;
        }
        // Rows count downwards, so the maximum gives the first row. The run is the distance to the
        // last row, not a count: rows 3 to 5 are stored as from 3, run 2, and equal bounds still
        // draw one row.
        fromRows[c] = band.RowOf(b.max) - band.top;
        runRows[c] = band.RowOf(b.min) - band.top - fromRows[c];
        outside[c] = kOverviewQuiet;
    }
    const std::int32_t* __restrict from = fromRows.data();
    const std::int32_t* __restrict run = runRows.data();
    const std::uint32_t* __restrict other = outside.data();
    // Threads draw different bands of this image at once. bits() would copy a shared image, but
    // Draw holds the only reference, so every band gets the same pixels.
    uchar* const bits = image.bits();
    const qsizetype stride = image.bytesPerLine();
    for (std::int32_t r = 0; r < band.height; ++r) {
        auto* __restrict row =
            reinterpret_cast<std::uint32_t*>(bits + (band.top + r) * stride) + overview.left;
        // With from 3 and run 2, row 5 gives 2 <= 2 and a mask of all ones, the envelope colour;
        // row 2 gives -1, which as unsigned exceeds 2, so the mask is 0 and the other colour
        // stays.
        for (std::size_t c = 0; c < columns; ++c) {
            // One unsigned compare: rows above the run wrap to large numbers.
            const std::uint32_t inside =
                0u - std::uint32_t(std::uint32_t(r - from[c]) <= std::uint32_t(run[c]));
            row[c] = (kOverviewEnvelope & inside) | (other[c] & ~inside);
        }
    }
}

// Relies on bands and channels having the same order, as Draw creates them: bands[b] is named from
// channels[b].
void DrawNames(QPainter& painter, const Overview& overview,
               const std::vector<OverviewChannel>& channels)
{
    const QFontMetrics metrics(OverviewFont());
    const std::int32_t room = overview.left - 2 * kNamePadding;
    for (std::size_t b = 0; b < overview.bands.size(); ++b) {
        const OverviewBand& band = overview.bands[b];
        const QString name = NameText(channels[b]);
        const TextLayouts::LaidOut& whole = LayOut(name);
        const TextLayouts::LaidOut& shown =
            whole.width <= room ? whole : LayOut(metrics.elidedText(name, Qt::ElideRight, room));
        // Centres the text in its band; drawStaticText takes the top left corner of the text, not
        // its baseline.
        const std::int32_t y = band.top + (band.height - metrics.height()) / 2;
        painter.drawStaticText(QPoint(kNamePadding, y), shown.text);
    }
}

// x counts from the image's left edge, names included, and the column runs from row 0 through the
// gaps between bands.
void MarkColumn(QImage& image, std::int32_t x, std::int32_t rows)
{
    for (std::int32_t y = 0; y < rows; ++y)
        reinterpret_cast<QRgb*>(image.scanLine(y))[x] = kOverviewMarker;
}

// A scan wider than a column is framed by its first and last column, so that what it
// shows stays in sight.
// The picked sample's column (`spare`) keeps its own mark.
void MarkScan(Overview& overview, std::int32_t scan, std::int32_t spare = -1)
{
    const auto columns = overview.ColumnsOf(scan, scan);
    if (!columns)
        return;
    // When the scan fits one column, both ends are the same and it is simply written twice. The
    // default spare of -1 matches no column.
    for (const std::int32_t x : {columns->first, columns->second})
        if (x != spare)
            MarkColumn(overview.image, x, overview.axisTop);
}

void WritePng(const QImage& image, ReplacedFile& file, const PngEncoding& encoding)
{
    PngRowWriter png(file, image.width(), image.height(), encoding);
    // WriteRows takes the distance between rows in pixels, so the bytes are divided by 4; the
    // image must have 32-bit pixels.
    png.WriteRows(reinterpret_cast<const std::uint32_t*>(image.constBits()),
                  image.bytesPerLine() / 4, image.height());
    png.Finish();
}

} // namespace

// Measuring, eliding and painting all use this one font, so a name laid out to fit its room also
// fits when painted.
const QFont& OverviewFont()
{
    static const QFont font = [] {
        QFont f;
        f.setStyleHint(QFont::SansSerif);
        f.setPixelSize(kOverviewFontPixels);
        f.setStyleStrategy(QFont::NoSubpixelAntialias);
        return f;
    }();
    return font;
}

// The first column that shows scan s of the view.
std::int32_t OverviewColumnOf(const Overview& overview, std::int64_t s)
{
    // The view must hold at least one scan, or this divides by zero.
    const std::int64_t shown = overview.endScan - overview.firstScan;
    auto c = std::int32_t((s - overview.firstScan) * overview.columns / shown);
    c = std::clamp(c, 0, overview.columns - 1);
    // The division only estimates the column, since FirstScan rounds down too; the loops then
    // settle on the first column whose end lies beyond s. With 10 scans in 4 columns, which start
    // at 0, 2, 5 and 7, scan 2 is estimated as column 0, whose end is 2, and moves on to column 1.
    while (c > 0 && overview.EndScan(c - 1) > s)
        --c;
    while (c + 1 < overview.columns && overview.EndScan(c) <= s)
        ++c;
    return c;
}

ScanBounds OverviewChannel::Bounds(std::int64_t first, std::int64_t end) const noexcept
{
    // A channel may still be loading: scans is its full size, readScans what has arrived. A range
    // starting beyond that gives empty bounds, which DrawBand paints as past the end.
    const std::size_t read = std::min(scans, readScans);
    if (first < 0 || end <= first || std::size_t(first) >= read)
        return {};
    const std::size_t final = std::min(read, finished);
    ScanBounds bounds =
        levels ? levels->Bounds(records, final, std::size_t(first), std::size_t(end))
               : RecordBounds(records, std::size_t(first), std::min(std::size_t(end), final));
    // The record after the finished ones is taken from the copy in `last`, not from `records`.
    // With 10 finished and 11 read, scans 8 to 10 combine records 8 and 9 with `last`.
    if (read > final && std::size_t(end) > final)
        bounds.Add({last.Baseline, static_cast<std::uint16_t>(last.Baseline + last.DataSpan)});
    return bounds;
}

// Range by range, then in list order; the bands keep this order. Records, levels and samples are
// borrowed pointers into the store, which must outlive the result and leave them in place, while
// the counts are those of this moment.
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
            channel.fileName = source.FileName;
            // A failed load leaves Baseline and Span unset: the band is scaled to what
            // was read.
            const ScanBounds read = ReadBounds(source);
            channel.Baseline = read.Empty() ? source.Baseline : read.min;
            channel.Span = read.Empty() ? source.Span : std::uint16_t(read.max - read.min);
            channel.records = source.Scans.Records();
            channel.scans = source.Scans.size();
            channel.levels = &source.Levels;
            channel.readScans = ReadScanCount(source);
            channel.finished = FinishedScanCount(source);
            // Copied now, so that later drawing does not read a record beyond the finished ones
            // through the pointer.
            if (channel.readScans > channel.finished)
                channel.last = ReadRecord(source, channel.finished);
            channel.samples = source.Samples.data();
            channel.readSamples = ReadSampleCount(source);
        }
    }
    return channels;
}

const char* OverviewRangeLetter(std::int32_t range)
{
    return range == 0 ? "A" : range == 1 ? "B" : "M";
}

std::int32_t OverviewBand::RowOf(std::uint16_t v) const noexcept
{
    // A channel with a single value has no scale: its line goes to the middle row, which also
    // avoids dividing by zero below.
    if (Span == 0)
        return top + (height - 1) / 2;
    // Values outside the channel's range land on the top or bottom row. For Baseline 100, Span 200
    // and height 21, value 145 lies 155 below the top: (155 * 20 * 2 + 200) / 400 = 16, the exact
    // 15.5 rounded up.
    const std::int64_t above = std::clamp<std::int64_t>(std::int64_t(Baseline) + Span - v, 0, Span);
    // Rounded to the nearest row, as a fitted strip places its points.
    const std::int64_t row = (above * (height - 1) * 2 + Span) / (2 * std::int64_t(Span));
    return top + std::int32_t(row);
}

double Overview::ScansPerColumn() const
{
    if (samples)
        return SamplesPerColumn() / kScanLength;
    return columns > 0 ? double(endScan - firstScan) / columns : 0;
}

// Multiplies before dividing, so rounding does not add up across columns. c may equal columns,
// which gives endScan; EndScan needs that for the last column.
std::int64_t Overview::FirstScan(std::int32_t c) const
{
    return firstScan + std::int64_t(c) * (endScan - firstScan) / columns;
}

std::int64_t Overview::EndScan(std::int32_t c) const
{
    // With fewer scans than columns, neighbouring columns show the same scan.
    return std::max(FirstScan(c) + 1, FirstScan(c + 1));
}

// Both `from` and `to` are included, and so are both returned columns, which count from the
// image's left edge.
std::optional<std::pair<std::int32_t, std::int32_t>> Overview::ColumnsOf(std::int64_t from,
                                                                         std::int64_t to) const
{
    if (to < firstScan || from >= endScan || from > to || endScan <= firstScan)
        return std::nullopt;
    if (samples) {
        // From the column of the scans' first sample shown to that of their last.
        const std::int64_t lo = std::max(from * std::int64_t(kScanLength), samples->first);
        // The shown end is exclusive, hence the - 1. Scan 3 holds samples 768 to 1023; if 800 up
        // to 900 are shown, lo is 800 and hi 899.
        const std::int64_t hi = std::min((to + 1) * std::int64_t(kScanLength), samples->end) - 1;
        if (lo > hi)
            return std::nullopt;
        return std::pair{left + SampleColumn(lo), left + SampleColumn(hi)};
    }
    const std::int32_t first = OverviewColumnOf(*this, std::max(from, firstScan));
    std::int32_t last = OverviewColumnOf(*this, std::min(to, endScan - 1));
    // OverviewColumnOf finds only the first column of a scan. With 4 scans in 10 columns, scan 1
    // fills columns 3 and 4: the loop moves last from 3 to 4 and stops where scan 2 begins.
    while (last + 1 < columns && FirstScan(last + 1) <= std::min(to, endScan - 1))
        ++last;
    return std::pair{left + first, left + last};
}

std::int32_t Overview::ColumnAt(std::int32_t x) const
{
    // A point on the names counts as the first column, one beyond the right edge as the last.
    return std::clamp(x - left, 0, columns - 1);
}

std::int32_t Overview::ScanAt(std::int32_t x) const
{
    if (scans == 0)
        return 0;
    // Of several scans in one column, the first is returned.
    const std::int64_t scan =
        std::min(samples ? SampleAt(x) / kScanLength : FirstScan(ColumnAt(x)), scans - 1);
    return std::int32_t(std::min<std::int64_t>(scan, std::numeric_limits<std::int32_t>::max()));
}

// Gives -1 for the gaps, the axis and anything outside the picture.
std::int32_t Overview::BandAt(std::int32_t y) const
{
    for (std::size_t b = 0; b < bands.size(); ++b)
        if (y >= bands[b].top && y < bands[b].top + bands[b].height)
            return std::int32_t(b);
    return -1;
}

std::int32_t OverviewMinimumHeight(std::size_t bands)
{
    // One gap above the first band and one below each band, then the axis; the 64-bit sum is
    // checked before it is narrowed.
    return CheckedRows(kOverviewBandGap +
                       std::int64_t(bands) * (kOverviewBandHeight + kOverviewBandGap) +
                       kOverviewAxisHeight);
}

namespace {

// Below this many band pixels one thread draws them all: waking others costs more.
constexpr std::int64_t kThreadedPixels = std::int64_t(1) << 19;
constexpr std::size_t kMostDrawThreads = 4;

// The helpers that draw bands beside the caller, started with the first picture that
// needs them.
WorkerPool& BandPool()
{
    // One less than the threads wanted, because the caller draws a share itself.
    static WorkerPool pool(std::min(UsableThreads(), kMostDrawThreads) - 1);
    return pool;
}

// fill(b) for every band b < count, in runs of bands over the caller and the pool's
// helpers when the picture is large enough to pay for them.
void FillBands(std::size_t count, std::int64_t pixels, const std::function<void(std::size_t)>& fill)
{
    // The pool is only touched for a large picture, so small ones start no threads.
    const std::size_t runs =
        pixels < kThreadedPixels ? 1 : std::min(count, BandPool().Helpers() + 1);
    if (runs <= 1) {
        for (std::size_t b = 0; b < count; ++b)
            fill(b);
        return;
    }
    // Splits the bands evenly without gaps or overlaps: 10 bands in 4 runs break at 0, 2, 5, 7 and
    // 10.
    const auto run = [&](std::size_t r) {
        for (std::size_t b = count * r / runs; b < count * (r + 1) / runs; ++b)
            fill(b);
    };
    std::vector<WorkerPool::Job> jobs;
    // The jobs refer to `run` by reference, so none may outlive this call, even when run(0)
    // throws. Declared after both, this guard is destroyed before `jobs` and `run`.
    const WorkerPool::FinishOnExit finishAll(jobs);
    for (std::size_t r = 1; r < runs; ++r)
        jobs.push_back(WorkerPool::Submit(&BandPool(), [&run, r] { run(r); }));
    run(0);
    for (WorkerPool::Job& job : jobs)
        job.Wait();
}

// The order of steps matters: the view and the columns come before the bands, whose envelopes
// depend on them, and the marks come last so that nothing paints over them.
Overview Draw(const std::vector<OverviewChannel>& channels, std::int32_t width, std::int32_t scan,
              OverviewSpan span, std::optional<OverviewSamples> samples, std::int32_t height,
              std::optional<double> rate, std::optional<std::int64_t> marked)
{
    Overview overview;
    overview.rate = rate;
    // The longest channel sets the length of the log; shorter ones end in columns past their end.
    for (const OverviewChannel& channel : channels)
        overview.scans = std::max(overview.scans, std::int64_t(channel.scans));
    width = std::max(width, 1);
    height = std::max(height, OverviewMinimumHeight(channels.size()));
    overview.image = QImage(width, height, QImage::Format_RGB32);
    QImage& image = overview.image;
    if (image.isNull())
        throw EOutOfMemory();
    image.fill(kOverviewBackground);

    // A span beyond the log keeps its last scan at least.
    overview.firstScan =
        std::clamp<std::int64_t>(span.first, 0, std::max<std::int64_t>(overview.scans - 1, 0));
    // An end of 0 or less means the end of the log. For 100 scans, a span of 150 to 200 becomes 99
    // to 100; the inner min keeps the clamp's limits in order when there are no scans.
    overview.endScan = span.end <= 0
                           ? overview.scans
                           : std::clamp(span.end, std::min(overview.firstScan + 1, overview.scans),
                                        overview.scans);
    if (samples) {
        const std::int64_t total = overview.scans * kScanLength;
        OverviewSamples& shown = overview.samples.emplace();
        shown.first =
            std::clamp<std::int64_t>(samples->first, 0, std::max<std::int64_t>(total - 1, 0));
        shown.end = samples->end <= 0
                        ? total
                        : std::clamp(samples->end, std::min(shown.first + 1, total), total);
        // The scan range is widened to whole scans around the samples: samples 300 up to 1000 give
        // scans 1 up to 4, end excluded.
        overview.firstScan = shown.first / kScanLength;
        overview.endScan = (shown.end + kScanLength - 1) / kScanLength;
    }
    overview.left = NamesWidth(channels, width);
    overview.columns = std::max(width - overview.left, 1);
    overview.left = width - overview.columns;
    overview.axisTop = height - kOverviewAxisHeight;

    // The bands share the rows above the axis.
    const std::int32_t n = std::int32_t(channels.size());
    // Whatever the division leaves over stays empty above the axis. The picture's minimum height
    // ensures that bands of the least height fit.
    const std::int32_t bandHeight =
        n == 0 ? kOverviewBandHeight
               : std::max(kOverviewBandHeight,
                          (overview.axisTop - kOverviewBandGap) / n - kOverviewBandGap);
    // Every band's columns cover the same scans.
    std::vector<std::int64_t> starts(std::size_t(overview.columns));
    std::vector<std::int64_t> ends(starts.size());
    for (std::int32_t c = 0; c < overview.columns; ++c) {
        starts[std::size_t(c)] = overview.FirstScan(c);
        ends[std::size_t(c)] = overview.EndScan(c);
    }
    std::int32_t top = kOverviewBandGap;
    // All bands are added before any is filled: growing the vector later would move bands that the
    // threads refer to.
    for (const OverviewChannel& channel : channels) {
        OverviewBand& band = overview.bands.emplace_back();
        band.range = channel.range;
        band.channel = channel.channel;
        band.fileName = channel.fileName;
        band.top = top;
        band.height = bandHeight;
        band.Baseline = channel.Baseline;
        band.Span = channel.Span;
        top += bandHeight + kOverviewBandGap;
    }
    // Each band reads its own channel and writes its own rows: bands go to threads alike.
    const auto fill = [&](std::size_t b) {
        const OverviewChannel& channel = channels[b];
        OverviewBand& band = overview.bands[b];
        // Columns start out with empty bounds, so a view without scans or samples is drawn as past
        // the end throughout.
        band.envelope.resize(std::size_t(overview.columns));
        if (overview.samples) {
            if (overview.samples->end > overview.samples->first)
                SampleColumns(overview, channel, band);
        } else if (overview.endScan > overview.firstScan) {
            for (std::size_t c = 0; c < band.envelope.size(); ++c)
                band.envelope[c] = channel.Bounds(starts[c], ends[c]);
        }
        // DrawBand overwrites every pixel of the band's columns, so the sample points can only
        // follow it.
        DrawBand(image, overview, band);
        if (ShowsSamplePoints(overview))
            DrawSamplePoints(image, overview, band, channel);
    };
    FillBands(overview.bands.size(),
              std::int64_t(overview.bands.size()) * bandHeight * overview.columns, fill);
    {
        // The block ends the painter before the marks are written straight into the image's
        // pixels.
        QPainter painter(&image);
        painter.setFont(OverviewFont());
        painter.setPen(QColor::fromRgb(kOverviewInk));
        if (overview.left > 0)
            DrawNames(painter, overview, channels);
        DrawOverviewAxis(painter, overview);
    }
    MarkSample(overview, marked);
    // SampleColumn is asked only for a sample within the view; its column is then spared, or the
    // scan's frame would cover the mark just drawn.
    const bool markShown = overview.samples && marked && *marked >= overview.samples->first &&
                           *marked < overview.samples->end;
    MarkScan(overview, scan, markShown ? overview.left + overview.SampleColumn(*marked) : -1);
    return overview;
}

} // namespace

Overview DrawOverview(const std::vector<OverviewChannel>& channels, std::int32_t width,
                      std::int32_t scan, OverviewSpan span, std::int32_t height,
                      std::optional<double> rate)
{
    return Draw(channels, width, scan, span, std::nullopt, height, rate, std::nullopt);
}

Overview DrawSampleOverview(const std::vector<OverviewChannel>& channels, std::int32_t width,
                            std::int32_t scan, OverviewSamples samples, std::int32_t height,
                            std::optional<double> rate, std::optional<std::int64_t> marked)
{
    // The empty span has no effect, as the samples determine the scans shown.
    return Draw(channels, width, scan, {}, samples, height, rate, marked);
}

void SaveOverviewPicture(const QImage& image, const std::string& path)
{
    try {
        ReplacedFile file(path);
        try {
            WritePng(image, file, {});
        } catch (const PaletteOverflow&) {
            // The palette can overflow after part of the file is written, so writing starts over,
            // this time without a palette. A write error in either attempt reaches the outer
            // handler.
            file.Restart();
            PngEncoding rgb;
            rgb.paletteColours = 0;
            WritePng(image, file, rgb);
        }
        // Reached only once a complete PNG has been written; any exception before it leaves
        // without committing.
        file.Commit();
    } catch (const FileWriteError& e) {
        throw Exception("Cannot write " + path + ": " + e.what());
    }
}

} // namespace orvalis
