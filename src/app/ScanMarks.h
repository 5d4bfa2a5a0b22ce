#pragma once

#include "ScanSpan.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <optional>

namespace orvalis {

// The span of scans the window measures: a first and a last mark, each set or not.
// M and Shift+M set them from the current scan, "Go to scan" from FROM-TO; the overview
// may set both from a drag.
class ScanMarks : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    std::optional<std::int32_t> First() const { return first_; }
    std::optional<std::int32_t> Last() const { return last_; }
    void SetFirst(std::int32_t scan);
    void SetLast(std::int32_t scan);
    // Both at once, one change.
    void SetSpan(std::int32_t first, std::int32_t last);
    void Clear();

    // The span the marks give: from the first (or scan 0) to the last (or the end of the
    // log), the lower one first; none without marks, which means the whole log.
    std::optional<ScanSpan> Span() const;
    // The span, the whole log without marks.
    ScanSpan SpanOrWhole() const { return Span().value_or(ScanSpan{}); }
    // What the slider's tooltip says of the marks; empty without marks.
    QString Description() const;

signals:
    void Changed();

private:
    std::optional<std::int32_t> first_;
    std::optional<std::int32_t> last_;
};

} // namespace orvalis
