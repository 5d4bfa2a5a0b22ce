/*
 * Supplies the help and version texts of both programs as string literals joined at compile time.
 * The callers get plain pointers to static storage, which they must neither free nor write to. The
 * options common to both programs sit in one macro that is spliced between neighbouring literals,
 * so an edit there changes both help texts at once. Limits and defaults in the texts are typed by
 * hand rather than taken from the constants in CommandLine.h, so the two have to be changed
 * together. The macro is undefined at the end and does not reach other code.
 */
#include "CommandLine.h"

namespace orvalis {

// The options both programs take, in the words of both usage texts: a macro, so that each
// text stays one literal.
#define ORVALIS_SHARED_OPTIONS                                                                     \
    "  --slider-covers-all\n"                                                                      \
    "                  the scan selector's maximum is the largest over every loaded\n"             \
    "                  channel, not the last one loaded's\n"                                       \
    "  --rate RANGE:HZ the sample rate of what RANGE (a, b or m) holds: times in\n"                \
    "                  seconds (a finite number of Hz above 0)\n"                                  \
    "  --calibrate CHANNEL:GAIN:OFFSET[:UNIT]\n"                                                   \
    "                  values of CHANNEL (a0, b3, m1; a, b or m: every channel of\n"               \
    "                  the range) as raw x GAIN + OFFSET in UNIT (up to 16 characters)\n"          \
    "  --strip-height N|exact\n"                                                                   \
    "                  draw every strip N pixels tall (1 to 65535), or each as tall\n"             \
    "                  as its channel's span (exact, the default)\n"                               \
    "  --strip-scale scan|channel\n"                                                               \
    "                  draw each scan from its own smallest and largest sample\n"                  \
    "                  (scan, the default) or every scan on its channel's scale,\n"                \
    "                  the channel's lowest value on the bottom row (channel)\n"                   \
    "  --join-samples  join each sample to the next one's row by a vertical line\n"

// Tests for Viewer alone, so any other Program value gets the orvalis-render text; a program added
// to the enum would need its own branch here. Both texts end in a line break, so a caller that
// prints one need not add another.
const char* Usage(Program program)
{
    // The shared options follow the literal that ends in "change\n" without a comma, because the
    // compiler joins adjacent literals. That break closes the --follow entry, and the macro's own
    // last break lets --no-settings begin a new line; dropping either would run two entries
    // together. Where a sentence is cut without \n, as after "minimum and ", the two pieces print
    // as one line, so the blank at the end of the first piece is needed.
    if (program == Program::Viewer)
        return "Usage: orvalis [--range-a PATH] [--range-b PATH] [--mixed PATH] [--scan N] "
               "[--follow] [--slider-covers-all] [--rate RANGE:HZ] "
               "[--calibrate CHANNEL:GAIN:OFFSET[:UNIT]] [--raw FORMAT] [--no-settings] "
               "[PATH...]\n"
               "Opens the Orvalis window and acts on it as a user would, in the order given,\n"
               "once the window is shown.\n"
               "\n"
               "  --range-a PATH  drop PATH onto \"Range A\" (may repeat)\n"
               "  --range-b PATH  drop PATH onto \"Range B\" (may repeat)\n"
               "  --mixed PATH    drop PATH onto \"Mixed Range\" (may repeat)\n"
               "  --raw CHANNELS[:le|be][:s16|u16][:skip=BYTES]\n"
               "                  read the PATH that follows as raw 16-bit samples, frames of\n"
               "                  CHANNELS (1 to 4096; little-endian, signed, no skip unless\n"
               "                  given); F5 and --follow read it so again\n"
               "  --scan N        move the scan selector to N (clamped to its minimum and "
               "maximum)\n"
               "  --follow        reload a range by itself when its channel files "
               "change\n" ORVALIS_SHARED_OPTIONS
               "  --no-settings   start with the default settings and save none (the file\n"
               "                  dialogs' folders, recent series, window places, play rate)\n"
               "  PATH            dropped onto \"Range A\", \"Range B\" and \"Mixed Range\"\n"
               "                  in turn; PATHs after the third are not opened\n"
               "  -h, --help      print this text and exit\n"
               "  --version       print the version and exit\n"
               "\n"
               "Load errors, a PATH that is not an existing file and PATHs not opened are\n"
               "shown in the error box (the last two also on standard error).\n"
               "Exit status: 0 when the window is closed, 2 usage error.\n";
    // Several numbers here repeat values kept elsewhere: 1024 and 800 x 400 are the defaults in
    // CommandLine, 16384 and 200 x 120 the limits beside it, and 64 to 65536 the range tested in
    // ParseSpectrumSegment. As an example of the rounding told under --find, take GAIN 0.5, OFFSET
    // 1 and VALUE 3.3: the raw threshold is 4.6. For above it becomes 4, so raw 5 (3.5) is found
    // and raw 4 (3.0) is not; for below it becomes 5, so raw 4 is found and raw 5 is not.
    return "Usage: orvalis-render [OPTION]...\n"
           "Loads channel series as drops onto the Orvalis window would, and renders the graph\n"
           "area without a display. Actions run in the order given.\n"
           "\n"
           "  --range-a PATH  drop PATH onto \"Range A\" (may repeat)\n"
           "  --range-b PATH  drop PATH onto \"Range B\" (may repeat)\n"
           "  --mixed PATH    drop PATH onto \"Mixed Range\" (may repeat)\n"
           "  --raw CHANNELS[:le|be][:s16|u16][:skip=BYTES]\n"
           "                  read the PATH that follows as raw 16-bit samples, frames of\n"
           "                  CHANNELS (1 to 4096; little-endian, signed, no skip unless\n"
           "                  given)\n"
           "  --scan N        move the scan selector to N (clamped to its minimum and "
           "maximum)\n" ORVALIS_SHARED_OPTIONS
           "  --png FILE      save the whole graph area (800 pixels wide) as a PNG image\n"
           "  --overview FILE save the overview of all channels' scans as a PNG image\n"
           "  --overview-width W\n"
           "                  the overview's width in pixels (1 to 16384, default 1024)\n"
           "  --overview-height H\n"
           "                  the overview's height in pixels (1 to 16384; default and least:\n"
           "                  bands of 16 rows with their names and scan axis)\n"
           "  --overview-scans FROM-TO\n"
           "                  draw scans FROM to TO (inclusive) instead of all of them\n"
           "  --overview-samples FROM-TO\n"
           "                  draw samples FROM to TO (inclusive), each one in sight\n"
           "  --span FROM-TO  the scans --stats, --export-csv and the spectrum measure (default:\n"
           "                  all)\n"
           "  --stats         print each channel's statistics of the span after the header\n"
           "                  text (with --json: as \"statistics\")\n"
           "  --export-csv FILE\n"
           "                  save the span's samples as CSV, one column per channel\n"
           "  --csv-index     the CSV's first column \"sample\": each row's sample index\n"
           "  --csv-time      a first column \"time_s\": each row's sample index over the rate\n"
           "                  (one column per range, \"A:time_s\" ..., when their rates differ)\n"
           "  --csv-units     calibrated channels' values in their unit\n"
           "  --spectrum FILE save the span's power spectral density (Welch, Hann) of every\n"
           "                  channel as a PNG image, in dB against frequency\n"
           "  --spectrum-width W, --spectrum-height H\n"
           "                  the spectrum's size in pixels (default 800 x 400; 200 x 120 to\n"
           "                  16384 x 16384)\n"
           "  --spectrum-segment N\n"
           "                  samples a segment, a power of two from 64 to 65536 (default\n"
           "                  4096, or less when the shortest channel holds fewer)\n"
           "  --spectrum-csv FILE\n"
           "                  save the spectrum as CSV: the frequency, then one column per\n"
           "                  channel (with --json, any of these: \"spectrum\")\n"
           "  --find CHANNEL:above|below:VALUE\n"
           "                  move the scan to the next one after --scan where a sample of\n"
           "                  CHANNEL (a0, b3, m1 or any) is above or below VALUE\n"
           "                  (with --json: \"found\"); for a calibrated channel VALUE is in\n"
           "                  its unit (1.25 or 1.25V), and the raw threshold is\n"
           "                  (VALUE - OFFSET) / GAIN rounded down for above and up for below\n"
           "                  (the other way with a negative GAIN), so that exactly the\n"
           "                  samples whose value is above (below) VALUE are found; with\n"
           "                  any, VALUE is in counts\n"
           "  --no-settings   accepted as the viewer takes it; orvalis-render keeps no settings\n"
           "  --json          print the state as one JSON document instead of the header text\n"
           "  --progress      show the progress of loads (and of a spectrum) that take over 0.4 s\n"
           "                  on standard error\n"
           "  -h, --help      print this text\n"
           "  --version       print the version\n"
           "\n"
           "A PATH that is not an existing file fails its action with \"Cannot open file PATH\".\n"
           "Each failed action prints \"orvalis-render: FILE:LINE: MESSAGE\" on standard error\n"
           "(without LINE or FILE where the error has none); the others go on.\n"
           "--rate and --calibrate apply to what the range holds then, and stay with its\n"
           "series (a reload keeps them, another series starts without them).\n"
           "Exit status: 0 no error, 1 an action failed, 2 usage error.\n";
}

// Takes no Program, since both programs print the same line. The pointer stays valid for the whole
// run, as with Usage.
const char* VersionText()
{
    // ORVALIS_VERSION has to be a macro that expands to a quoted string literal: the three pieces
    // are joined by the compiler, which works neither with a bare number nor with a variable. If
    // it were defined as "1.2", the result would be "orvalis 1.2" and a line break.
    return "orvalis " ORVALIS_VERSION "\n";
}

#undef ORVALIS_SHARED_OPTIONS

} // namespace orvalis
