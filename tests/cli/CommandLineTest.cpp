/*
 * Checks the command line parsing of two programs, the viewer and render, with GoogleTest. Most
 * tests are tables: a row's arguments go through ParseCommandLine, often by way of the Parse
 * helper, and the resulting CommandLine is compared with what the row expects. Rows for bad input
 * expect a UsageError whose text matches the whole message, so a change of wording in the parser
 * has to be made here too. Actions such as drops, scan moves, rates and calibrations are checked
 * as one ordered list, while switches and settings are read from plain fields. The remaining tests
 * cover the usage, version and unopened-path texts and the making of full paths. The tests share
 * no mutable state and can run in any order.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace orvalis {
namespace {

// What a command line comes to, written out: "A:path" a drop onto range A (B, M),
// "S:n" a scan move, then the switches.
struct Expected {
    // The defaults let a row name only the fields that differ from an empty command line.
    // Designated initializers must follow the declaration order, so moving a field here can stop
    // the rows below from compiling.
    std::vector<std::string> actions = {};
    bool follow = false;
    bool noSettings = false;
    bool json = false;
    // Empty stands for no --png at all, because the test reads the parsed path with value_or("").
    std::string png = {};
    bool help = false;
    bool version = false;
    // Plain paths that came after the three targets were filled, in the order they were given.
    std::vector<std::string> unopened = {};
};

// Flattens the action list into strings so that one vector comparison checks kind, target, value,
// order and number of actions together, and a failure prints readably. A scan to 7 becomes "S:7";
// a drop of q on range 1 becomes "B:q".
std::vector<std::string> Describe(const CommandLine& line)
{
    std::vector<std::string> out;
    for (const UserAction& a : line.actions) {
        // Whatever is not a scan is written as a drop, so this suits only command lines without
        // --rate or --calibrate. The range indexes "ABM" and has to be 0, 1 or 2.
        if (a.kind == UserAction::Kind::Scan)
            out.push_back("S:" + std::to_string(a.position));
        else
            out.push_back(std::string(1, "ABM"[a.range]) + ":" + a.path);
    }
    return out;
}

// Puts a program name in front, since the parser takes argv as main gets it, and so lets the
// tables list only the real arguments. The vector is taken by value, which keeps the insertion out
// of the shared, const table rows.
CommandLine Parse(Program program, std::vector<const char*> args)
{
    args.insert(args.begin(), "prog");
    return ParseCommandLine(program, static_cast<int>(args.size()), args.data());
}

// One accepted command line; name is printed with a failed check to tell which row it was.
struct ParseCase {
    const char* name;
    Program program;
    std::vector<const char*> args;
    Expected expected;
};

// Plain paths take A, B and M in turn, and a drop by option does not use up a turn. In "a b --scan
// 1 c d --range-b x e", c still becomes M although a scan stands before it, d and e find no target
// left, and x goes to B a second time.
TEST(CommandLineTest, ActionsKeepTheirOrderAndPlainPathsFillTheTargetsInTurn)
{
    // Some rows hold edge cases. A scan of -99999999999 does not fit 32 bits and is clamped to
    // -2147483648 instead of being refused. --help and --version end the reading, so a later
    // --bogus is no error and the four paths after --version give neither drops nor unopened
    // paths, while a drop before --help is kept.
    static const ParseCase cases[] = {
        {"nothing", Program::Viewer, {}, {}},
        {"one plain path", Program::Viewer, {"run0.txt"}, {.actions = {"A:run0.txt"}}},
        {"three plain paths", Program::Viewer, {"a", "b", "c"}, {.actions = {"A:a", "B:b", "M:c"}}},
        {"plain paths after the third are kept apart, in order",
         Program::Viewer,
         {"a", "b", "--scan", "1", "c", "d", "--range-b", "x", "e"},
         {.actions = {"A:a", "B:b", "S:1", "M:c", "B:x"}, .unopened = {"d", "e"}}},
        {"options and plain paths interleaved",
         Program::Viewer,
         {"--mixed", "m", "p", "--scan", "7", "q", "--range-a", "x"},
         {.actions = {"M:m", "A:p", "S:7", "B:q", "A:x"}}},
        {"options repeat",
         Program::Viewer,
         {"--range-b", "1", "--range-b", "2"},
         {.actions = {"B:1", "B:2"}}},
        {"follow anywhere",
         Program::Viewer,
         {"a", "--follow"},
         {.actions = {"A:a"}, .follow = true}},
        {"no settings, in both programs",
         Program::Viewer,
         {"a", "--no-settings"},
         {.actions = {"A:a"}, .noSettings = true}},
        {"after -- it is a path",
         Program::Viewer,
         {"--", "--no-settings"},
         {.actions = {"A:--no-settings"}}},
        {"render: no settings", Program::Render, {"--no-settings"}, {.noSettings = true}},
        {"scan sign and clamp",
         Program::Viewer,
         {"--scan", "+3", "--scan", "-99999999999"},
         {.actions = {"S:3", "S:-2147483648"}}},
        {"after -- every word is a path",
         Program::Viewer,
         {"--", "--follow", "-x"},
         {.actions = {"A:--follow", "B:-x"}}},
        {"help wins over what follows",
         Program::Viewer,
         {"a", "--help", "--bogus"},
         {.actions = {"A:a"}, .help = true}},
        {"version", Program::Viewer, {"--version", "x", "y", "z", "w"}, {.version = true}},
        {"render: the same drops and scans",
         Program::Render,
         {"--range-a", "a", "--scan", "2", "--mixed", "m", "--json", "--png", "p.png"},
         {.actions = {"A:a", "S:2", "M:m"}, .json = true, .png = "p.png"}},
        {"render: the last --png counts",
         Program::Render,
         {"--png", "1", "--png", "2"},
         {.png = "2"}},
        {"render: -h", Program::Render, {"-h"}, {.help = true}},
        {"render: --version", Program::Render, {"--version", "--bogus"}, {.version = true}},
    };
    // The EXPECT checks do not stop the test, so one run reports each row and field that differs.
    for (const auto& c : cases) {
        const CommandLine line = Parse(c.program, c.args);
        EXPECT_EQ(Describe(line), c.expected.actions) << c.name;
        EXPECT_EQ(line.follow, c.expected.follow) << c.name;
        EXPECT_EQ(line.noSettings, c.expected.noSettings) << c.name;
        EXPECT_EQ(line.json, c.expected.json) << c.name;
        // pngPath is optional; value_or turns a missing path into "" to match the default in
        // Expected.
        EXPECT_EQ(line.pngPath.value_or(""), c.expected.png) << c.name;
        EXPECT_EQ(line.help, c.expected.help) << c.name;
        EXPECT_EQ(line.version, c.expected.version) << c.name;
        EXPECT_EQ(line.unopened, c.expected.unopened) << c.name;
    }
}

// One refused command line with the complete text the UsageError must carry. Two tests below use
// it.
struct ErrorCase {
    const char* name;
    Program program;
    std::vector<const char*> args;
    const char* message;
};

// A --raw holds for the one drop that follows it, wherever other options stand between,
// on both command lines; the viewer's plain PATHs (also after --) are drops too.
TEST(CommandLineTest, RawHoldsForTheNextDrop)
{
    // Local to this test because it looks at just one property, the raw format that each drop
    // carries.
    struct Case {
        Program program;
        std::vector<const char*> args;
        // An empty string means that no --raw applied to that drop.
        std::vector<std::string> raws; // each drop's, in order
    };
    // In the first row a.txt comes before the --raw and gets "". The 4:be then waits through
    // --scan 3 and goes to cap.bin, and b.txt gets "" again because the format was used up by the
    // drop before it.
    const Case cases[] = {
        {Program::Render,
         {"--range-a", "a.txt", "--raw", "4:be", "--scan", "3", "--mixed", "cap.bin", "--range-b",
          "b.txt"},
         {"", "4:be", ""}},
        {Program::Viewer,
         {"--range-a", "a.txt", "--raw", "4:be", "--scan", "3", "--mixed", "cap.bin", "--range-b",
          "b.txt"},
         {"", "4:be", ""}},
        {Program::Viewer, {"--raw", "2:u16", "cap.bin", "b.txt"}, {"2:u16", ""}},
        {Program::Viewer, {"a.txt", "--raw", "1:skip=8", "--", "cap.bin"}, {"", "1:skip=8"}},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.program, c.args);
        // Only drops are collected, so the index in raws is the number of the drop and the scan
        // move does not shift it. Comparing whole vectors also catches a missing or an extra drop.
        std::vector<std::string> raws;
        for (const UserAction& action : line.actions)
            if (action.kind == UserAction::Kind::Drop)
                raws.push_back(action.raw);
        EXPECT_EQ(raws, c.raws) << c.args.size() << " arguments";
    }
}

// The arguments are read from left to right and the first wrong one is reported, which is why
// "--oops --help" is an error while "--help --bogus" in the test further up is not.
TEST(CommandLineTest, UsageErrorsSayWhatIsWrongInOneLine)
{
    // An empty plain path is refused even in fourth place, where a path with a name would merely
    // be listed as unopened. A --raw must reach a real drop: after a, b and c have filled the
    // targets, "--raw 4 d" fails, since d is not dropped anywhere. An option of the other program
    // gets the same message as an unknown one.
    static const ErrorCase cases[] = {
        {"empty fourth plain path", Program::Viewer, {"a", "b", "c", ""}, "an empty PATH"},
        {"empty plain path", Program::Viewer, {""}, "an empty PATH"},
        {"unknown option", Program::Viewer, {"--bogus"}, "unknown argument '--bogus'"},
        {"render's options are not the viewer's",
         Program::Viewer,
         {"--png", "x"},
         "unknown argument '--png'"},
        {"nor the other way round", Program::Render, {"--follow"}, "unknown argument '--follow'"},
        {"render takes no plain path",
         Program::Render,
         {"run0.txt"},
         "unknown argument 'run0.txt'"},
        {"render takes no fourth plain path either",
         Program::Render,
         {"--range-a", "a", "b"},
         "unknown argument 'b'"},
        {"missing path", Program::Viewer, {"--range-a"}, "--range-a needs a value"},
        {"empty path", Program::Render, {"--mixed", ""}, "--mixed needs a value"},
        {"scan not a number",
         Program::Viewer,
         {"--scan", "x"},
         "--scan needs a decimal integer, not 'x'"},
        {"scan hexadecimal",
         Program::Render,
         {"--scan", "0x10"},
         "--scan needs a decimal integer, not '0x10'"},
        {"error before --help", Program::Viewer, {"--oops", "--help"}, "unknown argument '--oops'"},
        {"spectrum options are render's",
         Program::Viewer,
         {"--spectrum-segment", "64"},
         "unknown argument '--spectrum-segment'"},
        {"raw format not read",
         Program::Render,
         {"--raw", "0", "--range-a", "cap.bin"},
         "--raw needs CHANNELS[:le|be][:s16|u16][:skip=BYTES], CHANNELS 1 to 4096, not '0'"},
        {"raw without a path after it",
         Program::Render,
         {"--range-a", "cap.bin", "--raw", "4"},
         "--raw needs a PATH after it"},
        {"the viewer's raw format not read",
         Program::Viewer,
         {"--raw", "2:s8", "cap.bin"},
         "--raw needs CHANNELS[:le|be][:s16|u16][:skip=BYTES], CHANNELS 1 to 4096, not '2:s8'"},
        {"the viewer's raw without a path after it",
         Program::Viewer,
         {"cap.bin", "--raw", "4"},
         "--raw needs a PATH after it"},
        {"nor after the third plain path",
         Program::Viewer,
         {"a", "b", "c", "--raw", "4", "d"},
         "--raw needs a PATH after it"},
    };
    for (const auto& c : cases) {
        // Parse has to throw, so the line after it is reached only when a bad command line was
        // accepted. An exception of another type is not caught here; GoogleTest reports it as a
        // failure and the remaining rows do not run.
        try {
            Parse(c.program, c.args);
            ADD_FAILURE() << c.name << ": no usage error";
        } catch (const UsageError& e) {
            // Both sides are C strings, and EXPECT_STREQ compares their text where EXPECT_EQ would
            // compare the pointers.
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

// Three tables in one test: strip height with the overview image, the two drawing style settings,
// and the refused values of these options. Where an option is repeated, the later value replaces
// the earlier one.
TEST(CommandLineTest, StripHeightAndOverviewSettingsTakeTheLastValue)
{
    struct Case {
        const char* name;
        Program program;
        std::vector<const char*> args;
        // 0 stands for "exact", which is also the default. A typed 0 is refused, so a user can ask
        // for it only by the word.
        std::int32_t stripHeight;
        std::string overview;
        std::int32_t overviewWidth;
    };
    // Heights 1 and 65535 are the two ends of the accepted range; 0 and 65536 are among the errors
    // below. In the row that gives 32 and then "exact", the 32 must be gone and the field back at
    // 0.
    const Case cases[] = {
        {"defaults", Program::Render, {}, 0, "", 1024},
        {"a height", Program::Viewer, {"--strip-height", "64"}, 64, "", 1024},
        {"the limits", Program::Render, {"--strip-height", "1"}, 1, "", 1024},
        {"the largest", Program::Viewer, {"--strip-height", "65535"}, 65535, "", 1024},
        {"exact after a height",
         Program::Render,
         {"--strip-height", "32", "--strip-height", "exact"},
         0,
         "",
         1024},
        {"overview and width",
         Program::Render,
         {"--overview", "o.png", "--overview-width", "300", "--overview", "p.png"},
         0,
         "p.png",
         300},
    };
    for (const Case& c : cases) {
        const CommandLine line = Parse(c.program, c.args);
        EXPECT_EQ(line.stripHeight, c.stripHeight) << c.name;
        EXPECT_EQ(line.overviewPath.value_or(""), c.overview) << c.name;
        EXPECT_EQ(line.overviewWidth, c.overviewWidth) << c.name;
        // These options are settings and not actions: they leave no entry in the ordered list, so
        // their place among the drops does not matter.
        EXPECT_TRUE(line.actions.empty()) << c.name;
    }

    struct StyleCase {
        const char* name;
        Program program;
        std::vector<const char*> args;
        // True for "channel", false for "scan", which is the default.
        bool channelScale;
        bool joinSamples;
    };
    // In the third row --join-samples stands between two --strip-scale options. The second scale
    // undoes the first, but joinSamples stays true, so the two settings do not disturb each other.
    const StyleCase styles[] = {
        {"defaults", Program::Viewer, {}, false, false},
        {"channel", Program::Render, {"--strip-scale", "channel"}, true, false},
        {"the last scale counts",
         Program::Viewer,
         {"--strip-scale", "channel", "--join-samples", "--strip-scale", "scan"},
         false,
         true},
        {"both", Program::Render, {"--join-samples", "--strip-scale", "channel"}, true, true},
    };
    for (const StyleCase& c : styles) {
        const CommandLine line = Parse(c.program, c.args);
        EXPECT_EQ(line.channelScale, c.channelScale) << c.name;
        EXPECT_EQ(line.joinSamples, c.joinSamples) << c.name;
    }

    // The words are case-sensitive, so "Channel" and "Exact" are refused. A height takes no sign,
    // unlike --scan, which accepts "+3". The sample number 9223372036854775808 is one more than a
    // signed 64-bit integer can hold, and it has to be refused rather than wrapped or clamped.
    const ErrorCase errors[] = {
        {"scale in other words",
         Program::Render,
         {"--strip-scale", "Channel"},
         "--strip-scale needs 'scan' or 'channel', not 'Channel'"},
        {"scale without a value",
         Program::Viewer,
         {"--strip-scale"},
         "--strip-scale needs a value"},
        {"height 0",
         Program::Viewer,
         {"--strip-height", "0"},
         "--strip-height needs a number from 1 to 65535 or 'exact', not '0'"},
        {"height too large",
         Program::Render,
         {"--strip-height", "65536"},
         "--strip-height needs a number from 1 to 65535 or 'exact', not '65536'"},
        {"height with a sign",
         Program::Render,
         {"--strip-height", "+64"},
         "--strip-height needs a number from 1 to 65535 or 'exact', not '+64'"},
        {"height in other words",
         Program::Viewer,
         {"--strip-height", "Exact"},
         "--strip-height needs a number from 1 to 65535 or 'exact', not 'Exact'"},
        {"width 0",
         Program::Render,
         {"--overview-width", "0"},
         "--overview-width needs a number from 1 to 16384, not '0'"},
        {"width negative",
         Program::Render,
         {"--overview-width", "-5"},
         "--overview-width needs a number from 1 to 16384, not '-5'"},
        {"the overview is render's",
         Program::Viewer,
         {"--overview", "o.png"},
         "unknown argument '--overview'"},
        {"missing file", Program::Render, {"--overview"}, "--overview needs a value"},
        {"samples backwards",
         Program::Render,
         {"--overview-samples", "9-3"},
         "--overview-samples needs FROM-TO, two sample numbers with FROM <= TO, not '9-3'"},
        {"samples without a dash",
         Program::Render,
         {"--overview-samples", "12"},
         "--overview-samples needs FROM-TO, two sample numbers with FROM <= TO, not '12'"},
        {"samples negative",
         Program::Render,
         {"--overview-samples", "-1-5"},
         "--overview-samples needs FROM-TO, two sample numbers with FROM <= TO, not '-1-5'"},
        {"samples beyond 64 bits",
         Program::Render,
         {"--overview-samples", "0-9223372036854775808"},
         "--overview-samples needs FROM-TO, two sample numbers with FROM <= TO, not "
         "'0-9223372036854775808'"},
        {"samples are render's",
         Program::Viewer,
         {"--overview-samples", "0-9"},
         "unknown argument '--overview-samples'"},
        {"samples missing",
         Program::Render,
         {"--overview-samples"},
         "--overview-samples needs a value"},
    };
    for (const auto& c : errors) {
        try {
            Parse(c.program, c.args);
            ADD_FAILURE() << c.name << ": no usage error";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.message) << c.name;
        }
    }
}

// A new option must be added to the usage text and to the list of its program here; the lists are
// kept by hand and are not taken from the parser.
TEST(CommandLineTest, UsageNamesEveryOptionOfItsProgram)
{
    const std::string viewer = Usage(Program::Viewer);
    // Only the first line is compared word for word. If the text had no newline, find would give
    // npos and substr would return the whole text.
    EXPECT_EQ(viewer.substr(0, viewer.find('\n')),
              "Usage: orvalis [--range-a PATH] [--range-b PATH] [--mixed PATH] [--scan N] "
              "[--follow] [--slider-covers-all] [--rate RANGE:HZ] "
              "[--calibrate CHANNEL:GAIN:OFFSET[:UNIT]] [--raw FORMAT] [--no-settings] [PATH...]");
    // Searched in the whole text and not just the first line, which leaves out some of them, such
    // as --strip-height and --join-samples.
    for (const char* option :
         {"--range-a", "--range-b", "--mixed", "--scan", "--follow", "--help", "--version",
          "--strip-height", "--no-settings", "--rate", "--calibrate", "--slider-covers-all",
          "--strip-scale", "--join-samples", "--raw"})
        EXPECT_NE(viewer.find(option), std::string::npos) << option;
    const std::string render = Usage(Program::Render);
    for (const char* option : {"--range-a",
                               "--range-b",
                               "--mixed",
                               "--scan",
                               "--png",
                               "--json",
                               "--help",
                               "--version",
                               "--strip-height",
                               "--strip-scale",
                               "--join-samples",
                               "--overview",
                               "--overview-width",
                               "--overview-samples",
                               "--span",
                               "--stats",
                               "--export-csv",
                               "--csv-index",
                               "--find",
                               "--no-settings",
                               "--rate",
                               "--calibrate",
                               "--csv-time",
                               "--csv-units",
                               "--spectrum",
                               "--spectrum-csv",
                               "--spectrum-segment",
                               "--spectrum-width",
                               "--spectrum-height",
                               "--slider-covers-all"})
        EXPECT_NE(render.find(option), std::string::npos) << option;
    // Wrapping the result in std::string makes this a comparison of text whatever string type
    // VersionText returns. The version ends with a newline, ready to be printed as it is.
    EXPECT_EQ(std::string(VersionText()), std::string("orvalis ") + ORVALIS_VERSION + "\n");
}

// No paths give no text at all, not even the heading, so an empty result can be taken as nothing
// to report. With paths, the newline stands before each one, and the text does not end with one.
TEST(CommandLineTest, UnopenedPathsAreListedOnePerLine)
{
    EXPECT_EQ(UnopenedText({}), "");
    EXPECT_EQ(UnopenedText({"/d/run3.txt", "e 0.txt"}),
              "Only three files can be opened at once; not opened:\n/d/run3.txt\ne 0.txt");
}

// A relative path is joined to the working directory with a slash, and an absolute one stays as it
// is. The test creates neither file, so the path is made without the file having to exist.
TEST(CommandLineTest, DroppedPathsAreFull)
{
    const std::string cwd = std::filesystem::current_path().string();
    EXPECT_EQ(AsDroppedPath("run0.txt"), cwd + "/run0.txt");
    EXPECT_EQ(AsDroppedPath("/data/run0.txt"), "/data/run0.txt");
}

} // namespace
} // namespace orvalis

namespace orvalis {
namespace {

// Calls ParseCommandLine directly, so these arrays hold the program name as their first entry and
// the count passed must include it.
TEST(CommandLineTest, MeasureOptionsAreReadAndCheckedByRender)
{
    const char* argv[] = {"orvalis-render", "--span",       "3-9",     "--stats", "--find",
                          "b12:below:7",    "--export-csv", "out.csv", "--span",  "12000-13000"};
    const CommandLine line = ParseCommandLine(Program::Render, int(std::size(argv)), argv);
    // ASSERT and not EXPECT, because the lines below read through span and must not run when it is
    // empty.
    ASSERT_TRUE(line.span);
    EXPECT_EQ(line.span->first, 12000u) << "the last --span counts";
    EXPECT_EQ(line.span->last, 13000u);

    // Spaces around the numbers, as the window's "Go to scan" takes them.
    const char* spaced[] = {"orvalis-render", "--span", " 3 - 9 ", "--overview-scans", "8 -17"};
    // In "8 -17" the dash separates the two numbers and is not a sign, so the result is 8 to 17.
    // The count 5 is the program name and two options with their values.
    const CommandLine spacedLine = ParseCommandLine(Program::Render, 5, spaced);
    ASSERT_TRUE(spacedLine.span);
    EXPECT_EQ(spacedLine.span->first, 3u);
    EXPECT_EQ(spacedLine.span->last, 9u);
    EXPECT_EQ(spacedLine.overviewScans, (std::pair<std::int64_t, std::int64_t>{8, 17}));

    // The last of --overview-scans and --overview-samples counts.
    const char* samplesLast[] = {"orvalis-render", "--overview-scans", "1-2", "--overview-samples",
                                 "300-363"};
    const CommandLine samples = ParseCommandLine(Program::Render, 5, samplesLast);
    // The two options choose the same thing in different units, so setting one has to clear the
    // other. Both orders are tried, to show that the later one wins and not a fixed one of them.
    EXPECT_FALSE(samples.overviewScans);
    EXPECT_EQ(samples.overviewSamples, (std::pair<std::int64_t, std::int64_t>{300, 363}));
    const char* scansLast[] = {"orvalis-render", "--overview-samples", "300-363",
                               "--overview-scans", "1-2"};
    const CommandLine scans = ParseCommandLine(Program::Render, 5, scansLast);
    EXPECT_FALSE(scans.overviewSamples);
    EXPECT_EQ(scans.overviewScans, (std::pair<std::int64_t, std::int64_t>{1, 2}));
    EXPECT_TRUE(line.stats);
    EXPECT_EQ(line.exportCsvPath, "out.csv");
    EXPECT_FALSE(line.csvIndex);
    const char* indexed[] = {"orvalis-render", "--csv-index"};
    EXPECT_TRUE(ParseCommandLine(Program::Render, 2, indexed).csvIndex);
    const char* viewer[] = {"orvalis", "--csv-index"};
    EXPECT_THROW(ParseCommandLine(Program::Viewer, 2, viewer), UsageError);
    // Back to the first command line: "b12:below:7" splits into range 1 (b), channel 12, above
    // false and value 7.
    ASSERT_TRUE(line.find);
    EXPECT_FALSE(line.find->anyChannel);
    EXPECT_EQ(line.find->range, 1);
    EXPECT_EQ(line.find->channel, 12);
    EXPECT_FALSE(line.find->above);
    EXPECT_EQ(line.find->value, 7);

    // "any" in place of a channel sets anyChannel, and 65535 is the largest count it accepts.
    const char* any[] = {"orvalis-render", "--find", "any:above:65535"};
    const CommandLine anyLine = ParseCommandLine(Program::Render, 3, any);
    EXPECT_TRUE(anyLine.find->anyChannel);
    EXPECT_TRUE(anyLine.find->above);
    EXPECT_EQ(anyLine.find->value, 65535);

    // Ends with an opening quote; each row adds the refused value and the closing quote.
    const std::string findUsage = "--find needs CHANNEL:above:VALUE or CHANNEL:below:VALUE "
                                  "(CHANNEL a0, b3, m1 or any; VALUE 0 to 65535, or in the "
                                  "channel's unit, 1.25 or 1.25V, when it is calibrated), not '";
    // With "any" the threshold must be a whole count from 0 to 65535, so 65536 and 1.5 are
    // refused. For a named channel such numbers can be values in its unit, and the next test
    // accepts a0 with 70000. A range letter without a channel number, as in "a:above:1", is not
    // enough for --find.
    const struct {
        std::vector<const char*> args;
        std::string message;
    } errors[] = {
        {{"--span", "9-3"}, "--span needs FROM-TO, two scan numbers with FROM <= TO, not '9-3'"},
        {{"--span", "7"}, "--span needs FROM-TO, two scan numbers with FROM <= TO, not '7'"},
        {{"--span", "-3"}, "--span needs FROM-TO, two scan numbers with FROM <= TO, not '-3'"},
        {{"--find", "any:above:65536"}, findUsage + "any:above:65536'"},
        {{"--find", "any:above:1.5"}, findUsage + "any:above:1.5'"},
        {{"--find", "a0:above:inf"}, findUsage + "a0:above:inf'"},
        {{"--find", "a0:above:V"}, findUsage + "a0:above:V'"},
        {{"--find", "c0:above:1"}, findUsage + "c0:above:1'"},
        {{"--find", "a:above:1"}, findUsage + "a:above:1'"},
        {{"--find", "a1:over:1"}, findUsage + "a1:over:1'"},
        {{"--find", "a1:above"}, findUsage + "a1:above'"},
        {{"--export-csv"}, "--export-csv needs a value"},
    };
    for (const auto& e : errors) {
        std::vector<const char*> args{"orvalis-render"};
        args.insert(args.end(), e.args.begin(), e.args.end());
        try {
            ParseCommandLine(Program::Render, int(args.size()), args.data());
            ADD_FAILURE() << e.message << ": no usage error";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), e.message);
        }
        // Runs the same arguments through the viewer by changing only the program and its name.
        // Just the type of the exception is checked, since the viewer refuses the option itself
        // and words the message differently.
        args[0] = "orvalis";
        EXPECT_THROW(ParseCommandLine(Program::Viewer, int(args.size()), args.data()), UsageError)
            << "the viewer takes none of them";
    }
}

// Rates and calibrations join drops in the one ordered action list, so their position relative to
// a drop is kept. Both programs must read them alike.
TEST(CommandLineTest, UnitsAreActionsInOrderAndFindTakesAThresholdInTheUnit)
{
    for (const Program program : {Program::Viewer, Program::Render}) {
        const char* argv[] = {"orvalis",    "--rate",      "b:44100.5",         "--range-a",
                              "a0.txt",     "--calibrate", "a:0.00015259:-5:V", "--calibrate",
                              "m3:-2:+1e3", "--calibrate", "b0:1:0:°C:x"};
        const CommandLine line = ParseCommandLine(program, int(std::size(argv)), argv);
        // The checks below index up to actions[4], so a wrong count has to end the test here.
        ASSERT_EQ(line.actions.size(), 5u);
        EXPECT_EQ(line.actions[0].kind, UserAction::Kind::Rate);
        EXPECT_EQ(line.actions[0].range, 1);
        // Compared exactly and without a tolerance: the parser must turn the text into the same
        // double as the compiler does for the literal.
        EXPECT_EQ(line.actions[0].rate, 44100.5);
        EXPECT_EQ(line.actions[1].kind, UserAction::Kind::Drop);
        const UserAction& all = line.actions[2];
        EXPECT_EQ(all.kind, UserAction::Kind::Calibrate);
        EXPECT_EQ(all.range, 0);
        EXPECT_FALSE(all.channel) << "every channel of the range";
        EXPECT_EQ(all.calibration.gain, 0.00015259);
        EXPECT_EQ(all.calibration.offset, -5);
        EXPECT_EQ(all.calibration.unit, "V");
        // "m3:-2:+1e3" is range 2 and channel 3. A negative gain, a plus sign and an exponent are
        // accepted, and +1e3 is read as 1000.
        EXPECT_EQ(line.actions[3].range, 2);
        EXPECT_EQ(line.actions[3].channel, 3u);
        EXPECT_EQ(line.actions[3].calibration.offset, 1000);
        EXPECT_EQ(line.actions[3].calibration.unit, "") << "no UNIT";
        // Only the first three colons separate fields, so a unit may contain a colon itself.
        EXPECT_EQ(line.actions[4].calibration.unit, "°C:x") << "the rest is the unit";
    }

    const struct {
        const char* value;
        // True when the threshold can be a raw count: no unit, whole and from 0 to 65535. 4095
        // qualifies; 70000 is too large, 2e-3 is not whole and 1.25V has a unit.
        bool counts;
        double threshold;
        // The text after the number without the space between them, so "-1.25 mV" gives "mV";
        // empty when no unit was written.
        const char* unit;
    } finds[] = {
        {"a0:above:1.25V", false, 1.25, "V"}, {"a0:above:-1.25 mV", false, -1.25, "mV"},
        {"a0:above:2e-3", false, 2e-3, ""},   {"a0:above:70000", false, 70000, ""},
        {"a0:above:4095", true, 4095, ""}, // a count, or 4095 in a calibrated channel's unit
    };
    for (const auto& f : finds) {
        const char* argv[] = {"orvalis-render", "--find", f.value};
        const CommandLine line = ParseCommandLine(Program::Render, 3, argv);
        ASSERT_TRUE(line.find) << f.value;
        EXPECT_EQ(line.find->counts, f.counts) << f.value;
        EXPECT_EQ(line.find->threshold, f.threshold) << f.value;
        EXPECT_EQ(line.find->unit, f.unit) << f.value;
    }
    const char* csv[] = {"orvalis-render", "--csv-time", "--csv-units"};
    const CommandLine csvLine = ParseCommandLine(Program::Render, 3, csv);
    EXPECT_TRUE(csvLine.csvTime);
    EXPECT_TRUE(csvLine.csvUnits);

    const std::string rateUsage =
        "--rate needs RANGE:HZ (RANGE a, b or m; HZ a number above 0), not '";
    const std::string calibrateUsage =
        "--calibrate needs CHANNEL:GAIN:OFFSET[:UNIT] (CHANNEL a0, "
        "b3, m1, or a, b or m for every channel of the range), not '";
    // Two kinds of message are expected. A value that cannot be read, which includes inf and nan,
    // gets the general usage text; one that is read but not allowed gets its own reason. A gain of
    // 1e308 is finite, yet a count of 2 would already give 2e308, more than a double holds. The
    // refused unit has 17 letters, one above the limit.
    const struct {
        const char* option;
        const char* value;
        std::string message;
    } errors[] = {
        {"--rate", "a:0", "--rate a:0: the sample rate must be a finite number above 0"},
        {"--rate", "b:-5", "--rate b:-5: the sample rate must be a finite number above 0"},
        {"--rate", "m:inf", rateUsage + "m:inf'"},
        {"--rate", "m:nan", rateUsage + "m:nan'"},
        {"--rate", "x:10", rateUsage + "x:10'"},
        {"--rate", "a0:10", rateUsage + "a0:10'"},
        {"--rate", "a:10Hz", rateUsage + "a:10Hz'"},
        {"--rate", "a", rateUsage + "a'"},
        {"--calibrate", "a0:0:1",
         "--calibrate a0:0:1: the gain must be a finite number other than 0"},
        {"--calibrate", "a:1e308:0",
         "--calibrate a:1e308:0: the calibration gives values past the range of a double"},
        {"--calibrate", "b2:1:0:abcdefghijklmnopq",
         "--calibrate b2:1:0:abcdefghijklmnopq: the unit must be at most 16 characters"},
        {"--calibrate", "a0:1", calibrateUsage + "a0:1'"},
        {"--calibrate", "a0:x:1", calibrateUsage + "a0:x:1'"},
        {"--calibrate", "a0:1:inf", calibrateUsage + "a0:1:inf'"},
        {"--calibrate", "any:1:0", calibrateUsage + "any:1:0'"},
        {"--calibrate", "c:1:0", calibrateUsage + "c:1:0'"},
    };
    // Both programs must give the same message, so each row runs twice.
    for (const auto& e : errors)
        for (const Program program : {Program::Viewer, Program::Render}) {
            const char* argv[] = {"orvalis", e.option, e.value};
            try {
                ParseCommandLine(program, 3, argv);
                ADD_FAILURE() << e.message << ": no usage error";
            } catch (const UsageError& error) {
                EXPECT_EQ(error.what(), e.message);
            }
        }
}

} // namespace
} // namespace orvalis

namespace orvalis {
namespace {

// Spectrum() tells whether a spectrum was asked for at all; --json alone leaves it false, with the
// picture size at its defaults.
TEST(CommandLineTest, SpectrumOptionsAreReadAndChecked)
{
    const CommandLine none = Parse(Program::Render, {"--json"});
    EXPECT_FALSE(none.Spectrum());
    EXPECT_EQ(none.spectrumWidth, 800);
    EXPECT_EQ(none.spectrumHeight, 400);

    // Values at the limits: 65536 and 64 are the largest and smallest segment, 200 the smallest
    // width and 16384 the largest height. The segment is given twice and the second, 64, must
    // remain.
    const CommandLine line =
        Parse(Program::Render,
              {"--spectrum", "s.png", "--spectrum-segment", "65536", "--spectrum-segment", "64",
               "--spectrum-csv", "s.csv", "--spectrum-width", "200", "--spectrum-height", "16384"});
    EXPECT_TRUE(line.Spectrum());
    EXPECT_EQ(line.spectrumPath.value_or(""), "s.png");
    EXPECT_EQ(line.spectrumCsvPath.value_or(""), "s.csv");
    EXPECT_EQ(line.spectrumSegment.value_or(0), 64);
    EXPECT_EQ(line.spectrumWidth, 200);
    EXPECT_EQ(line.spectrumHeight, 16384);
    // A segment length alone is enough to ask for a spectrum, even with no picture or CSV path.
    EXPECT_TRUE(Parse(Program::Render, {"--spectrum-segment", "4096"}).Spectrum());

    // 100 lies within the range but is no power of two, while 32 and 131072 are powers of two just
    // outside it. 199 and 16385 miss their limits by one, and "4k" shows that the whole text must
    // be a number.
    const struct {
        std::vector<const char*> args;
        const char* message;
    } bad[] = {
        {{"--spectrum-segment", "100"},
         "--spectrum-segment needs a power of two from 64 to 65536, not '100'"},
        {{"--spectrum-segment", "32"},
         "--spectrum-segment needs a power of two from 64 to 65536, not '32'"},
        {{"--spectrum-segment", "131072"},
         "--spectrum-segment needs a power of two from 64 to 65536, not '131072'"},
        {{"--spectrum-segment", "0"},
         "--spectrum-segment needs a power of two from 64 to 65536, not '0'"},
        {{"--spectrum-segment", "-64"},
         "--spectrum-segment needs a power of two from 64 to 65536, not '-64'"},
        {{"--spectrum-segment", "4k"},
         "--spectrum-segment needs a power of two from 64 to 65536, not '4k'"},
        {{"--spectrum-width", "199"},
         "--spectrum-width needs a number from 200 to 16384, not '199'"},
        {{"--spectrum-height", "16385"},
         "--spectrum-height needs a number from 120 to 16384, not '16385'"},
        {{"--spectrum"}, "--spectrum needs a value"},
    };
    // These rows have no name, so the expected message serves to identify a row that was accepted
    // by mistake.
    for (const auto& c : bad) {
        try {
            Parse(Program::Render, c.args);
            ADD_FAILURE() << c.message << ": no usage error";
        } catch (const UsageError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

} // namespace
} // namespace orvalis
