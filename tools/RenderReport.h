#pragma once

#include "ChannelStore.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

namespace orvalis {

class RenderSession;
struct Overview;
struct RenderError;

// The header text's lines, split at its CR LF breaks.
QStringList HeaderLines(const QString& header);

// The session's state for scripts: scan selector, graph height, MaxSpan, every channel of
// the three ranges in order, header lines, the error messages in the order they occurred
// and beside them their places (message, file, line; null where unknown).
QJsonObject SessionToJson(const RenderSession& session, const std::vector<RenderError>& errors);

// How to read the overview picture: its size, the first envelope column (left of it the
// names), scans per column, the scans shown [firstScan, endScan), and each channel's band
// (file name, range number, first row, rows, and per envelope column [min, max], null
// past the channel's last scan); of a picture of samples also the samples shown
// [firstSample, endSample) and samples per column.
QJsonObject OverviewToJson(const Overview& overview, const ChannelStore& store);

} // namespace orvalis
