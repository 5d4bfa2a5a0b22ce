#pragma once

#include "CsvExport.h"
#include "RawSamples.h"
#include "ScanSpan.h"

#include <QString>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace orvalis {

// Where the actions' dialogs come from: the file and scan dialogs by default; tests
// choose without a dialog.
struct ActionDialogs {
    // Asks the user for a file; an empty result cancels. folder: where to start.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& folder)>;
    // What "Go to scan" was given: a scan, or FROM-TO, a span whose first scan it is.
    struct ScanChoice {
        ScanChoice(std::int32_t s) : scan(s) {}
        ScanChoice(ScanSpan s)
            : scan(static_cast<std::int32_t>(std::min<std::size_t>(s.first, INT32_MAX)))
            , span(s)
        {
        }
        std::int32_t scan;
        std::optional<ScanSpan> span;
    };
    // Asks the user for a scan from 0 to max (or FROM-TO), `current` offered first; none
    // cancels. With a rate, a time or a span of times also (ParseScanTarget).
    using ScanChooser = std::function<std::optional<ScanChoice>(
        QWidget* parent, std::int32_t current, std::int32_t max, std::optional<double> rate)>;

    // Asks the user for a CSV file and its columns: options comes preset with the
    // choices remembered (time and units: set where they can be had, and only then
    // offered) and leaves with the user's; an empty result cancels.
    using CsvChooser = std::function<QString(QWidget* parent, const QString& caption,
                                             const QString& folder, CsvOptions& options)>;

    // "Open raw samples...", once the file is chosen: how it holds its samples and the
    // range it is dropped onto, preset with what was chosen last; none cancels.
    struct RawChoice {
        RawFormat format;
        int range = 0;
    };
    using RawChooser = std::function<std::optional<RawChoice>(QWidget* parent, const QString& path,
                                                              const RawChoice& preset)>;

    ActionDialogs();

    FileChooser ChooseOpenFile;
    FileChooser ChooseSaveFile;
    ScanChooser ChooseScan;
    FileChooser ChooseCsvFile;  // a CSV of another table (the spectrum's)
    CsvChooser ChooseCsvExport; // "Export CSV...": the file and its columns
    RawChooser ChooseRawFormat; // RawSamplesDialog
};

} // namespace orvalis
