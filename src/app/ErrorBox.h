#pragma once

#include <QString>

#include <exception>
#include <functional>

namespace orvalis {

// Shows an error to the user; the default opens the standard error box.
using ErrorReporter = std::function<void(const QString& message)>;

// Replaces the reporter (tests record instead of opening a box); returns the old one.
// An empty reporter restores the standard error box.
ErrorReporter SetErrorReporter(ErrorReporter reporter);

// Hands message to the current reporter; the standard box shows detail (where the
// error arose) under it.
void ReportError(const QString& message, const QString& detail = {});

// Hands message to the current reporter once control is back in the event loop, for
// handlers that must finish before a modal box may open (a paint, a drop).
void ReportErrorLater(const QString& message, const QString& detail = {});

// The text the error box shows for an exception: what() of orvalis::Exception and of
// other std::exception, "Out of memory" for std::bad_alloc.
QString ErrorMessage(std::exception_ptr error);

// Where an orvalis::Exception arose, for the user: "File: <name>" and "Line: <n>" on
// lines of their own; empty when it carries no place.
QString ErrorDetail(std::exception_ptr error);

} // namespace orvalis
