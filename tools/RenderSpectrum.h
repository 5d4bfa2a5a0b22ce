#pragma once

#include "CommandLine.h"
#include "RenderSession.h"
#include "SpanSpectrum.h"

#include <QJsonObject>

#include <optional>

namespace orvalis {

// --spectrum, --spectrum-csv, --spectrum-segment: the span's spectrum (the segment given,
// or the default rule's), saved where asked; an error goes to report. None when it could
// not be made; a save that failed keeps it for the JSON.
std::optional<SpanSpectrumResult> RenderSpectrum(const RenderSession& session,
                                                 const CommandLine& options,
                                                 const RenderSession::ErrorSink& report);

// "spectrum" of the JSON: the segment, the rate (null: cycles per sample), the bins'
// frequencies and per channel its density (null with fewer samples than a segment),
// peak and RMS. Every number is finite: a density of 0 is 0.
QJsonObject SpectrumToJson(const SpanSpectrumResult& spectrum);

} // namespace orvalis
