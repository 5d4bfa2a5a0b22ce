#pragma once

#include "ChannelStore.h"
#include "CsvExport.h"
#include "ScanSpan.h"

#include <string>

namespace orvalis {

// WriteCsv into `path`, written beside it and renamed over it as the PNG is, so that a
// failed or cancelled export leaves the file as it was. Throws Exception "Cannot write
// <path>: <reason>", or ECsvCancelled.
void SaveCsv(const ChannelStore& store, ScanSpan span, const std::string& path,
             const CsvPulse& pulse = {}, const CsvOptions& options = {});

} // namespace orvalis
