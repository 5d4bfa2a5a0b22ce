#pragma once

#include "CommandLine.h"
#include "RenderSession.h"
#include "SpanStatistics.h"

#include <QJsonArray>
#include <QJsonValue>

#include <optional>

namespace orvalis {

// The span the options choose: --span, or the whole log.
ScanSpan SpanOf(const CommandLine& options);

// --find: the next scan after the current one (up to the selector's maximum) where the
// query is met; the scan moves there. Null when none is found, or when the threshold does
// not suit the channel (a unit other than its calibration's, a value that is no count for
// a channel without one): that error goes to report.
QJsonValue FindAndMove(RenderSession& session, const FindOption& find,
                       const RenderSession::ErrorSink& report);

// --export-csv: the span's samples into the file; an error goes to report.
void ExportCsv(const RenderSession& session, const CommandLine& options,
               const RenderSession::ErrorSink& report);

// --stats with --json: one object per channel, null for numbers where it has no sample.
QJsonArray StatisticsToJson(const std::vector<StatisticsRow>& rows);

} // namespace orvalis
