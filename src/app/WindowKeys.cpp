/*
 * Keeps the keys and mouse actions of the main window and of the overview window as two tables,
 * along with the lookups that read them. Each table is built on the first call of its accessor and
 * then handed out by const reference, so callers share the same unchanging rows. An action is
 * found by its exact text in the main window's table, which makes that text a key as well as a
 * label. Turning a shortcut into readable words is separate from the tables and works on whatever
 * key sequence it is given.
 */
#include "WindowKeys.h"

#include <stdexcept>

namespace orvalis {

namespace {

// Takes a bare Qt::Key, so a shortcut that also holds Shift is written out in its row instead, as
// Ctrl+Shift+C is.
QKeySequence Ctrl(Qt::Key key)
{
    // The | joins modifier and key into one combination pressed together. Passing them as two
    // arguments would instead describe two presses, one after the other.
    return QKeySequence(Qt::CTRL | key);
}

// A row's fields go by position: text, keys, place, description, menu spot, mouse. A row that has
// mouse words but no menu entry therefore needs an empty {} as its fifth field. The same key may
// stand in several rows as long as their places differ: Space opens a file on a target but plays
// or pauses in the graph area, and Escape cancels in the loading window but closes a tool window.
// Code that binds a key has to respect the row's place, or such pairs would collide.
std::vector<KeyRow> MakeWindowRows()
{
    using P = KeyPlace;
    using M = MenuGroup;
    // A pattern shared by the three "Open into" rows. arg() returns a new string and leaves the
    // pattern as it is, so each row can fill %1 with its own target, giving for example: choose a
    // file to drop onto "Range A".
    const QString open = QStringLiteral(
        "choose a file to drop onto \"%1\" (the dialog starts in the folder it last used)");
    // The order of the rows is separate from the order in the menu, which comes from the numbers
    // in each menu spot: "Open recent" is listed before "Reload" and "Follow changes", yet has
    // place 3 in the Files group where they have 2 and 1. Where a row has several keys their order
    // matters too: "Taller strips" puts Ctrl+Plus first, and Ctrl+Equal serves keyboards on which
    // plus is typed as Shift and equals. Limits named in a description, such as 10 series or 1,000
    // scans a second, are plain text and do not follow a change made elsewhere.
    return {
        {{},
         {Qt::Key_Tab, QKeySequence(Qt::SHIFT | Qt::Key_Tab)},
         P::Window,
         QStringLiteral("through \"Range A\", \"Range B\", \"Mixed Range\", the three notes "
                        "fields, the slider and the graph area, in that order")},
        {QStringLiteral("Open into Range A"), {Ctrl(Qt::Key_1)}, P::Window, open.arg("Range A")},
        {QStringLiteral("Open into Range B"), {Ctrl(Qt::Key_2)}, P::Window, open.arg("Range B")},
        {QStringLiteral("Open into Mixed Range"),
         {Ctrl(Qt::Key_3)},
         P::Window,
         open.arg("Mixed Range")},
        {{},
         {Qt::Key_Enter, Qt::Key_Space},
         P::Targets,
         QStringLiteral("choose a file to drop onto the focused target"),
         {},
         QStringLiteral("double-click on a target")},
        {{},
         {},
         P::Targets,
         QStringLiteral("load every channel of the series into that range"),
         {},
         QStringLiteral("drop a file from a file manager onto a target")},
        {QStringLiteral("Open recent"),
         {},
         P::Menu,
         QStringLiteral("the last 10 series opened, newest first: drop one onto its range "
                        "again; \"Clear recent\" empties the list"),
         {M::Files, 3}},
        {QStringLiteral("Open raw samples..."),
         {},
         P::Menu,
         QStringLiteral("choose a file of raw 16-bit samples, then its channel count, byte "
                        "order, signedness, bytes to skip and range, with a preview of the "
                        "first samples (remembered per folder); F5 and follow read it so again"),
         {M::Files, 4}},
        {QStringLiteral("Reload"),
         {Qt::Key_F5},
         P::Window,
         QStringLiteral("drop each range's last dropped file again; the scan stays"),
         {M::Files, 2}},
        {QStringLiteral("Follow changes"),
         {},
         P::Menu,
         QStringLiteral("reload a range by itself when a file of its series changes"),
         {M::Files, 1}},
        {QStringLiteral("Save picture..."),
         {Ctrl(Qt::Key_S)},
         P::Window,
         QStringLiteral("save the whole graph area as PNG"),
         {M::Output, 1}},
        {QStringLiteral("Copy picture"),
         {Ctrl(Qt::Key_C)},
         P::Window,
         QStringLiteral("copy the visible graph area as an image (in a notes field: its text)"),
         {M::Output, 2}},
        {QStringLiteral("Copy header text"),
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
         P::Window,
         QStringLiteral("copy the header text"),
         {M::Output, 3}},
        {QStringLiteral("Exact"),
         {Ctrl(Qt::Key_0)},
         P::Window,
         QStringLiteral("strip height Exact: one row per unit of each channel's span"),
         {M::Strips, 1}},
        {QStringLiteral("Shorter strips"),
         {Ctrl(Qt::Key_Minus)},
         P::Window,
         QStringLiteral("strip height one step lower: Exact, 256, 128, 64, 32 pixels"),
         {M::Strips, 2}},
        {QStringLiteral("Taller strips"),
         {Ctrl(Qt::Key_Plus), Ctrl(Qt::Key_Equal)},
         P::Window,
         QStringLiteral("strip height one step higher: 32, 64, 128, 256 pixels, Exact"),
         {M::Strips, 3}},
        {QStringLiteral("Strip scale"),
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_L)},
         P::Window,
         QStringLiteral("draw each scan from its own smallest and largest sample (\"Scan\") or "
                        "every scan on its channel's scale (\"Channel\"); the key switches"),
         {M::View, 0}},
        {QStringLiteral("Join samples"),
         {Ctrl(Qt::Key_J)},
         P::Window,
         QStringLiteral("join each sample to the next one's row by a vertical line"),
         {M::View, 0}},
        {QStringLiteral("Overview"),
         {Qt::Key_F2},
         P::Window,
         QStringLiteral("open the overview window: one band per channel across all scans"),
         {M::View, 1}},
        {QStringLiteral("Go to scan..."),
         {Ctrl(Qt::Key_G)},
         P::Window,
         QStringLiteral("type a scan to move to"),
         {M::View, 2}},
        {QStringLiteral("Mark first scan"),
         {Qt::Key_M},
         P::GraphArea,
         QStringLiteral("mark the current scan as the first of the span to measure"),
         {M::View, 3}},
        {QStringLiteral("Mark last scan"),
         {QKeySequence(Qt::SHIFT | Qt::Key_M)},
         P::GraphArea,
         QStringLiteral("mark the current scan as the last of the span to measure"),
         {M::View, 4}},
        {QStringLiteral("Clear marks"),
         {},
         P::Menu,
         QStringLiteral("forget the marks: the whole log is measured"),
         {M::View, 5}},
        {QStringLiteral("Statistics"),
         {Ctrl(Qt::Key_I)},
         P::Window,
         QStringLiteral("each channel's first sample, samples, min, max, peak-to-peak, mean, "
                        "RMS and standard deviation over the span"),
         {M::View, 6}},
        {QStringLiteral("Spectrum"),
         {Qt::Key_F4},
         P::Window,
         QStringLiteral("each checked channel's power spectral density over the span, in dB "
                        "against frequency"),
         {M::View, 7}},
        {QStringLiteral("Find..."),
         {Ctrl(Qt::Key_F)},
         P::Window,
         QStringLiteral("ask for a channel, \"above\" or \"below\" and a value to find"),
         {M::View, 8}},
        {QStringLiteral("Find next"),
         {Qt::Key_F3},
         P::Window,
         QStringLiteral("move to the next scan with a sample as asked")},
        {QStringLiteral("Find previous"),
         {QKeySequence(Qt::SHIFT | Qt::Key_F3)},
         P::Window,
         QStringLiteral("move to the previous scan with a sample as asked")},
        {QStringLiteral("Export CSV..."),
         {},
         P::Menu,
         QStringLiteral("save the span's samples as CSV, one column per channel"),
         {M::Output, 4}},
        {QStringLiteral("Units..."),
         {},
         P::Menu,
         QStringLiteral("each range's sample rate and each channel's gain, offset and unit: "
                        "times and values in the tooltip, the overview, statistics, find and "
                        "CSV"),
         {M::View, 12}},
        {QStringLiteral("Play"),
         {Qt::Key_Space},
         P::GraphArea,
         QStringLiteral("step the scan forward, or pause"),
         {M::View, 9}},
        {QStringLiteral("Faster"),
         {Qt::Key_BracketRight},
         P::GraphArea,
         QStringLiteral("double the play rate (up to 1,000 scans a second)"),
         {M::View, 10}},
        {QStringLiteral("Slower"),
         {Qt::Key_BracketLeft},
         P::GraphArea,
         QStringLiteral("halve the play rate (down to 1 scan a second)"),
         {M::View, 11}},
        {{},
         {Qt::Key_Left, Qt::Key_Right, Qt::Key_PageUp, Qt::Key_PageDown, Qt::Key_Home, Qt::Key_End},
         P::Slider,
         QStringLiteral("move the scan; Page Down goes on to later scans"),
         {},
         QStringLiteral("drag or click")},
        {{},
         {},
         P::GraphArea,
         QStringLiteral("move the scan as the slider does"),
         {},
         QStringLiteral("wheel with Ctrl or Shift held")},
        {{},
         {},
         P::GraphArea,
         QStringLiteral("scroll three strips a notch"),
         {},
         QStringLiteral("wheel")},
        {{},
         {},
         P::GraphArea,
         QStringLiteral("the sample's file, index and value, the scan's baseline and span"),
         {},
         QStringLiteral("hover over a strip")},
        {{},
         {},
         P::GraphArea,
         QStringLiteral("the context menu"),
         {},
         QStringLiteral("right click, or the menu key")},
        {QStringLiteral("Slider covers every range"),
         {},
         P::Menu,
         QStringLiteral("the slider reaches the last scan of the longest channel loaded, not "
                        "of the last one loaded"),
         {M::View, 11}},
        {{}, {Qt::Key_Escape}, P::Loading, QStringLiteral("cancel the load, as Cancel does")},
        {QStringLiteral("Close"),
         {Qt::Key_Escape, Ctrl(Qt::Key_W)},
         P::Tool,
         QStringLiteral("close \"Statistics\", \"Overview\", \"Spectrum\", \"Find\", \"Keys and "
                        "mouse\" or \"About Orvalis\"; the main window stays")},
        {QStringLiteral("Keys and mouse"),
         {Qt::Key_F1},
         P::Window,
         QStringLiteral("this list of keys and mouse actions"),
         {M::Help, 1}},
        {QStringLiteral("About Orvalis"),
         {},
         P::Menu,
         QStringLiteral("the version, the license and the Qt version"),
         {M::Help, 2}},
    };
}

// These rows leave the menu spot empty, even "Fit", whose context menu entry is mentioned only in
// the mouse words. WindowKeyRow does not search this table, so asking it for "Fit" throws.
std::vector<KeyRow> MakeOverviewRows()
{
    // Keys mean something else here than in the main window: plain Plus and Minus zoom, while Ctrl
    // with them changes the strip height there, and Home shows the whole log, while on the slider
    // it moves the scan.
    return {
        {{},
         {},
         KeyPlace::Overview,
         QStringLiteral("move the slider to the scan under the mouse (zoomed in to one scan a "
                        "column: exactly that scan; to samples: the scan holding the sample, "
                        "which is marked)"),
         {},
         QStringLiteral("click or drag")},
        {{},
         {},
         KeyPlace::Overview,
         QStringLiteral("zoom in or out around the mouse, past one scan a column down to single "
                        "samples (16 columns a sample)"),
         {},
         QStringLiteral("wheel")},
        {{},
         {Qt::Key_Plus, Qt::Key_Minus},
         KeyPlace::Overview,
         QStringLiteral("zoom in or out as a turn of the wheel does, around the current scan "
                        "(the middle of the view when the scan is out of it)"),
         {},
         {}},
        {{},
         {},
         KeyPlace::Overview,
         QStringLiteral("zoom to the scans it spans, and make them the span to measure"),
         {},
         QStringLiteral("drag with Shift or the right button")},
        {QStringLiteral("Fit"),
         {Qt::Key_Home},
         KeyPlace::Overview,
         QStringLiteral("show the whole log"),
         {},
         QStringLiteral("\"Fit\" in its context menu")},
        {{},
         {Qt::Key_Left, Qt::Key_Right},
         KeyPlace::Overview,
         QStringLiteral("move the view along"),
         {},
         QStringLiteral("horizontal wheel")},
        {{},
         {},
         KeyPlace::Overview,
         QStringLiteral("the channel, the scans of the column, their smallest and largest sample"),
         {},
         QStringLiteral("hover over a band")},
    };
}

} // namespace

// The reference and the rows behind it stay valid until the program's statics are destroyed, so a
// caller may keep a pointer to a row without copying it.
const std::vector<KeyRow>& WindowKeyRows()
{
    // Being local to the function, the table is built when first asked for, even if that is during
    // the start-up of another file's statics. A table at file scope could still be empty at that
    // moment. The language also guarantees that it is built once when several threads call at the
    // same time.
    static const std::vector<KeyRow> rows = MakeWindowRows();
    return rows;
}

// Has the same lifetime as the main window's rows, but is a table of its own: asking for one does
// not build the other.
const std::vector<KeyRow>& OverviewKeyRows()
{
    static const std::vector<KeyRow> rows = MakeOverviewRows();
    return rows;
}

// The comparison is exact, including case and trailing dots: "Go to scan..." is found, "Go to
// scan" throws. Renaming an action in its row therefore means renaming it at each call that looks
// it up. The text must not be empty, since rows without an action have empty text and the first of
// them, the Tab row, would match.
const KeyRow& WindowKeyRow(const QString& text)
{
    // The first match wins, so a second row with the same text could not be reached from here;
    // action texts have to stay unique within the table.
    for (const KeyRow& row : WindowKeyRows())
        if (row.text == text)
            return row;
    // A logic_error because the text comes from the program and not from the user: a miss means
    // that caller and table disagree. The message quotes the text that was looked for.
    throw std::logic_error("the action \"" + text.toStdString() + "\" has no row in WindowKeys");
}

// Only the first combination of the sequence decides whether a name is replaced, which is enough
// for the single-press shortcuts in the tables.
QString KeyText(const QKeySequence& key)
{
    // The portable form uses the same English names on every platform and in every language,
    // whereas the native form would show symbols on macOS and no longer match written
    // documentation.
    QString text = key.toString(QKeySequence::PortableText);
    // An empty sequence has no first combination to examine, so its text goes back before key[0]
    // is read.
    if (key.isEmpty())
        return text;
    // "Ctrl+-" and "Ctrl++" read badly; the keys are named as on the keyboard.
    switch (key[0].key()) {
    // The key's sign is the last character of the text, so cutting one character leaves the
    // modifiers in place: "Ctrl+-" becomes "Ctrl+" and then "Ctrl+Minus".
    case Qt::Key_Minus: text.chop(1), text += QStringLiteral("Minus"); break;
    // Only the last plus is the key, the one before it is the joiner: "Ctrl++" becomes "Ctrl+" and
    // then "Ctrl+Plus". A plain "+" becomes "Plus".
    case Qt::Key_Plus: text.chop(1), text += QStringLiteral("Plus"); break;
    // Qt's portable name is the short "PgUp", so the whole text is replaced here instead of its
    // last character. The tables use the two page keys without modifiers.
    case Qt::Key_PageUp: text = QStringLiteral("Page Up"); break;
    case Qt::Key_PageDown: text = QStringLiteral("Page Down"); break;
    default: break;
    }
    return text;
}

} // namespace orvalis
