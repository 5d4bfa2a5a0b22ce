#pragma once

#include "CsvExport.h"

#include "ScanSpan.h"

#include <QString>

namespace orvalis {

struct ChannelStore;
class TMainForm;

// "Export CSV...": the span of the store into path, while the window shows and refuses
// what it does during a load (after 0.4 s a window "Exporting CSV" with the share done
// and Cancel). Cancelled, the file is left as it was; an error goes to the error box.
void RunCsvExport(TMainForm& window, const ChannelStore& store, ScanSpan span, const QString& path,
                  const CsvOptions& options = {});

} // namespace orvalis
