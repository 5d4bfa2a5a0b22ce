#pragma once

#include "ChannelFile.h"
#include "ChannelStore.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvalis {

class ChannelReader;
class LoaderHost;

// The bytes before a mark's end that must still be there for a file to count as grown.
constexpr std::size_t kAppendCheckBytes = std::size_t{4} << 10;
// The most text an append reads of one file; a larger change is loaded as a drop is.
constexpr std::uint64_t kAppendMaxBytes = std::uint64_t{4} << 20;

// Where a completed load (or append) left one channel file: enough to read on from the
// start of its last line, and to tell a file that only grew from one changed otherwise.
struct ChannelReadMark {
    bool followable = false;         // false: its next change needs a full load
    FileIdentity file;               // as it was when read
    std::uint64_t textEnd = 0;       // the bytes read: the file's size then
    std::uint64_t lastLineStart = 0; // the last line read begins here
    std::string tail;                // the kAppendCheckBytes (or fewer) before textEnd
    std::size_t samples = 0;         // the channel's samples
    // The channel's smallest and largest sample over its first boundedScans scans,
    // which no append changes (kept so that an append need not read the others).
    std::size_t boundedScans = 0;
    std::uint16_t boundedMin = 65535;
    std::uint16_t boundedMax = 0;
};
using SeriesReadMarks = std::vector<ChannelReadMark>;

// The mark of the file open in reader, which has just given all its `samples` lines to
// the store. Not followable when the file reports no size, its text ended at a NUL, or
// its last line does not begin within kAppendMaxBytes of its end. Never throws.
ChannelReadMark MarkLoaded(ChannelReader& reader, std::size_t samples) noexcept;

// One channel file's change since its mark: read, checked, not yet applied.
struct ChannelAppend {
    enum class Kind {
        Unchanged, // the same file, the same size, not written since
        Grown,     // only lines appended: samples and mark hold them
        Reload,    // anything else: the series must be loaded again
    };
    Kind kind = Kind::Reload;
    // The samples from the mark's last line on (that line read again: it may have been
    // written in part), and the mark after them.
    BigVector<std::uint16_t> samples; // a block freed by the last append is reused
    ChannelReadMark mark;
    // The channel's samples copied into a larger array, when its own has no room for
    // the append: made a step at a time by MakeRoom, swapped in by ApplyAppends.
    BigVector<std::uint16_t> room;
    std::size_t readied = 0; // samples past the channel's end made ready for writing
};

// Where ReadAppend reads the text of an append: kept by the follower from one append to
// the next (a followed log grows a little at a time), and freed with it.
class AppendBuffer {
public:
    // Room for `bytes`, followed by SampleText::kPad zeros (the cursor reads whole words
    // past a line's end). Throws std::bad_alloc.
    char* Room(std::size_t bytes);

private:
    std::unique_ptr<char[]> buffer_;
    std::size_t capacity_ = 0;
};

// Reads what was appended to fileName since `mark`, as a load reads it (up to the size
// it has now, never past a NUL, CR LF / LF / CR). Reload when the file cannot be opened,
// is another file than the one marked, is shorter, changed within the kAppendCheckBytes
// before the mark's end, was written without growing, holds a NUL or a line that is not
// a sample in what was appended, or grew by more than kAppendMaxBytes. Never throws.
ChannelAppend ReadAppend(const std::string& fileName, const ChannelReadMark& mark,
                         AppendBuffer& buffer) noexcept;

// Makes room in `channel` (the one append was read for) for append, at most `step`
// samples a call: when its Samples have no room for it, copies them into append.room;
// then makes the memory the append will fill ready, so that applying it takes no page
// faults. True once done, and then until the channel changes. Throws EOutOfMemory.
bool MakeRoom(const TGraphData& channel, ChannelAppend& append, std::size_t step);

// Applies appends[n] to channel n of range rangeIndex, whose list and marks[n] must be
// those the appends were read for (one append per channel): each grown channel ends as a
// load of its file as it is now leaves it (Samples, the scan records from its last scan
// on, Baseline, Span), and then, as at the end of a drop, the scan selector's maximum
// follows the range's last channel, MaxSpan, a repaint and the graph height. marks take
// the appends' marks. Throws EOutOfMemory or EIntOverflow (the height); a throw may leave
// the range applied in part, for a full load to set right.
void ApplyAppends(ChannelStore& store, LoaderHost& host, std::int32_t rangeIndex,
                  std::vector<ChannelAppend>& appends, SeriesReadMarks& marks);

} // namespace orvalis
