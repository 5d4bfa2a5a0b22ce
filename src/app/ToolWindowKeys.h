#pragma once

class QWidget;

namespace orvalis {

// Esc and Ctrl+W close `window`, a tool window beside the main window (Statistics,
// Overview, Spectrum, Find, Keys and mouse, About and every later one), as they close any tool
// window; the main window keeps its own keys.
void CloseByKeys(QWidget& window);

// Places `window` (not yet shown, or shown) centred over `over`'s frame, wholly inside
// `over`'s screen where it fits; at its size hint first when fit.
void CentreOver(QWidget& window, const QWidget& over, bool fit = true);

} // namespace orvalis
