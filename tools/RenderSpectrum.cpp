/*
 * Computes the spectrum of the span chosen on the command line, saves it as a table or a picture
 * where asked, and turns it into JSON. The computation comes first and its failure ends the work;
 * each save then runs on its own, so a failed one is reported but neither stops the other nor
 * loses the result. The JSON is built separately from the returned result.
 */
#include "RenderSpectrum.h"

#include "ChannelLoader.h"
#include "CsvExport.h"
#include "RenderMeasure.h"
#include "SpectrumPlot.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonValue>

#include <chrono>
#include <cstdio>

namespace orvalis {

std::optional<SpanSpectrumResult> RenderSpectrum(const RenderSession& session,
                                                 const CommandLine& options,
                                                 const RenderSession::ErrorSink& report)
{
    const ChannelStore& store = session.Store();
    const ScanSpan span = SpanOf(options);
    std::optional<SpanSpectrumResult> result;
    try {
        SpectrumOptions spectrum;
        spectrum.segment = options.spectrumSegment
                               ? static_cast<std::size_t>(*options.spectrumSegment)
                               : DefaultSpectrumSegment(store, span);
        spectrum.rate = SpectrumRate(store);
        // --progress: a line on standard error, as a load's, once it has taken a while.
        using Clock = std::chrono::steady_clock;
        const Clock::time_point started = Clock::now();
        Clock::time_point printed;
        bool shown = false;
        // The first line waits for kShowProgressAfter, later ones for 100 ms since the last print.
        // With a wait of 0.4 s, pulses at 0.39, 0.41, 0.45 and 0.52 s print at 0.41 and 0.52. The
        // lambda holds references to these locals, so it must not be kept beyond this block.
        const SpectrumPulse pulse = [&](double share) {
            const Clock::time_point now = Clock::now();
            if (!options.progress || now - started < kShowProgressAfter ||
                (shown && now - printed < std::chrono::milliseconds(100)))
                return false;
            printed = now;
            shown = true;
            std::fprintf(stderr, "\rorvalis-render: spectrum: %3.0f%%", 100.0 * share);
            std::fflush(stderr);
            return false;
        };
        // Ends the progress line when the try block is left, also by an exception, and so before
        // the handler below reports the error. The reference lets it see whether the pulse has
        // printed by then.
        struct EndLine {
            bool& shown;
            ~EndLine()
            {
                if (shown)
                    std::fputc('\n', stderr);
            }
        } endLine{shown};
        result = SpanSpectrum(store, span, spectrum, pulse);
    } catch (...) {
        report(RenderError::From(std::current_exception()));
        return std::nullopt;
    }
    // Both the table and the plot's curves take their names from this list.
    const std::vector<std::string> names = CsvChannelNames(store);
    if (options.spectrumCsvPath) {
        try {
            SaveSpectrumTable(SpectrumTable(*result, names, ','), *options.spectrumCsvPath);
        } catch (...) {
            report(RenderError::From(std::current_exception()));
        }
    }
    if (options.spectrumPath) {
        try {
            SpectrumPlotData data;
            // Frequencies and densities are copied, not moved, since the result is still to be
            // returned.
            data.frequencies = result->frequencies;
            data.hertz = result->rate.has_value();
            data.segment = result->segment;
            // Names and rows are paired by index, so CsvChannelNames must list the same channels
            // in the same order as the result's rows.
            for (std::size_t i = 0; i < result->rows.size(); ++i)
                data.curves.push_back({names[i], result->rows[i].spectrum.psd});
            const SpectrumPlot plot =
                DrawSpectrum(std::move(data), options.spectrumWidth, options.spectrumHeight);
            SaveSpectrumPicture(plot.image, *options.spectrumPath);
        } catch (...) {
            report(RenderError::From(std::current_exception()));
        }
    }
    return result;
}

QJsonObject SpectrumToJson(const SpanSpectrumResult& spectrum)
{
    QJsonArray frequencies;
    for (const double f : spectrum.frequencies)
        frequencies.append(f);
    QJsonArray channels;
    for (const SpectrumRow& row : spectrum.rows) {
        const ChannelSpectrum& s = row.spectrum;
        // An empty density means nothing was computed for the channel. Density, peak level and RMS
        // then become null, so that a plain number is not mistaken for a measured one, while the
        // sample and segment counts are still written.
        const bool some = !s.psd.empty();
        QJsonArray psd;
        for (const double p : s.psd)
            psd.append(p);
        // The peak frequency has its own optional and can be null even where a density exists.
        const QJsonValue null(QJsonValue::Null);
        channels.append(QJsonObject{
            {"range", row.range},
            {"channel", static_cast<qint64>(row.channel)},
            {"fileName", QFile::decodeName(QByteArray::fromStdString(row.fileName))},
            {"samples", static_cast<qint64>(s.samples)},
            {"segments", static_cast<qint64>(s.segments)},
            {"psd", some ? QJsonValue(psd) : null},
            {"peakFrequency", s.peakFrequency ? QJsonValue(*s.peakFrequency) : null},
            {"peakLevel", some ? QJsonValue(s.peakLevel) : null},
            {"rms", some ? QJsonValue(s.rms) : null},
        });
    }
    return QJsonObject{
        {"segment", static_cast<qint64>(spectrum.segment)},
        {"rate", spectrum.rate ? QJsonValue(*spectrum.rate) : QJsonValue(QJsonValue::Null)},
        {"frequencies", frequencies},
        {"channels", channels},
    };
}

} // namespace orvalis
