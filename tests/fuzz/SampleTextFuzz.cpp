// libFuzzer target: on any bytes, every form of the block-wise sample reader and the
// whole loader must give what a plain reading of the syntax gives, line by line; bytes
// that begin as a gzip or zstd stream are decompressed instead.
// The first byte chooses how many samples each read asks for and the reader's chunk
// size, first pass and segments; the rest is the text.
#include "ChannelLoader.h"
#include "CompressedText.h"
#include "Errors.h"
#include "PlainLines.h"
#include "ReferenceLines.h"
#include "SampleText.h"
#include "SoundFile.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace orvalis;

[[noreturn]] void Fail(const char* what, std::size_t line)
{
    std::fprintf(stderr, "fuzz finding: %s (line %zu)\n", what, line);
    std::abort();
}

void Check(bool ok, const char* what, std::size_t line = 0)
{
    if (!ok)
        Fail(what, line);
}

// The syntax read the slow, obvious way: spaces, then a signed decimal that fits 32
// bits, or hexadecimal after $, x, X, 0x, 0X that fits 32 bits.
std::optional<std::int64_t> Reference(std::string_view line)
{
    std::size_t i = line.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return std::nullopt;
    std::string_view s = line.substr(i);
    int base = 10;
    if (s[0] == '$' || s[0] == 'x' || s[0] == 'X') {
        s.remove_prefix(1);
        base = 16;
    } else if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
        s.remove_prefix(2);
        base = 16;
    }
    bool negative = false;
    if (base == 10 && !s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] == '+' || s[0] == '-')
        return std::nullopt;
    const std::size_t zeros = std::min(s.find_first_not_of('0'), s.size() - 1);
    s.remove_prefix(zeros);
    if (s.size() > 12)
        return std::nullopt;
    std::uint64_t v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, base);
    if (error != std::errc() || end != s.data() + s.size())
        return std::nullopt;
    if (base == 16)
        return v > 0xFFFFFFFFu ? std::nullopt
                               : std::optional<std::int64_t>(
                                     static_cast<std::int32_t>(static_cast<std::uint32_t>(v)));
    if (v > (negative ? 0x80000000u : 0x7FFFFFFFu))
        return std::nullopt;
    return negative ? -static_cast<std::int64_t>(v) : static_cast<std::int64_t>(v);
}

struct Expected {
    std::vector<std::string_view> lines;
    std::vector<std::uint16_t> samples; // the lines before the first bad one
    LineFault fault = LineFault::None;
};

Expected Expect(std::string_view text)
{
    Expected e;
    e.lines = test::ReferenceLines(text);
    for (std::size_t j = 0; j < e.lines.size(); ++j) {
        const std::optional<std::int64_t> v = Reference(e.lines[j]);
        std::int32_t general = 0;
        Check(TryStrToInt(e.lines[j], general) == v.has_value(), "general parser accepts otherwise",
              j);
        Check(!v || general == *v, "general parser reads another value", j);
        if (!v || *v < 0 || *v > 65535) {
            e.fault = v ? LineFault::OutOfRange : LineFault::NotInteger;
            break;
        }
        e.samples.push_back(static_cast<std::uint16_t>(*v));
    }
    return e;
}

void CheckCursor(std::string_view text, const Expected& e, std::size_t room)
{
    SampleText sampleText;
    sampleText.Assign(text);
    Check(sampleText.Count() == e.lines.size(), "line count");
    SampleCursor cursor(sampleText);
    std::vector<std::uint16_t> got(e.lines.size() + room + 1, 0xBEEF);
    std::size_t n = 0;
    for (;;) {
        const std::size_t step = cursor.ReadSamples(got.data() + n, room);
        n += step;
        if (step < room || n >= e.lines.size())
            break;
    }
    Check(n == e.samples.size(), "samples read", n);
    for (std::size_t j = 0; j < n; ++j)
        Check(got[j] == e.samples[j], "sample value", j);
    Check(got[n] == 0xBEEF, "written past the last sample", n);
    Check(cursor.Fault() == e.fault, "fault kind", n);
    if (e.fault != LineFault::None)
        Check(cursor.FaultLine() == e.lines[n], "fault line text", n);
}

class NullHost : public LoaderHost {
public:
    void SetScanMax(std::int32_t) override {}
    void RequestRepaint() override {}
    void SetGraphHeight(std::int32_t) override {}
};

// A folder of its own for the channel file, removed at exit.
class Folder {
public:
    Folder()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvalis-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        path_ = pattern;
    }
    ~Folder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

// Loads the file as a drop does, through a reader with chunks of chunkBytes (0: the
// default, which holds these small files whole) that converts up to firstSamples lines
// as it counts them and the rest in segments of segmentBytes (0: in one piece), on
// threads threads (0: every core).
void CheckLoader(const std::string& file, const Expected& e, std::size_t chunkBytes,
                 std::size_t firstSamples, std::size_t segmentBytes, std::size_t threads = 0)
{
    ChannelStore store;
    NullHost host;
    std::string error;
    std::int64_t errorLine = -1;
    try {
        if (chunkBytes == 0)
            LoadChannelSet(store, host, 0, {file});
        else
            ChannelLoader(chunkBytes, firstSamples, segmentBytes, threads)
                .Load(store, host, 0, {file});
    } catch (const Exception& x) {
        error = x.what();
        errorLine = x.LineNumber();
    }
    const std::size_t count = e.lines.size();
    Check(store.GraphData[0].size() == 1, "one channel");
    const TGraphData& entry = store.GraphData[0][0];
    Check(entry.Samples.size() == count, "samples sized to the line count");
    Check(entry.Scans.size() == (count + 255) / 256, "scans sized to the line count");
    for (std::size_t j = 0; j < e.samples.size(); ++j) {
        Check(entry.Samples[j] == e.samples[j], "stored sample", j);
        Check(entry.Scans[j / 256].Values[j % 256] == e.samples[j], "scan value", j);
    }
    if (count == 0) {
        Check(error == "Range check error" && errorLine == 0, "file without lines");
    } else if (e.fault == LineFault::OutOfRange) {
        Check(error == "Range check error", "range error text", e.samples.size());
        Check(errorLine == static_cast<std::int64_t>(e.samples.size()) + 1, "range error line");
    } else if (e.fault == LineFault::NotInteger) {
        Check(error == EConvertError(e.lines[e.samples.size()]).what(), "convert error text",
              e.samples.size());
        Check(errorLine == static_cast<std::int64_t>(e.samples.size()) + 1, "convert error line");
    } else {
        Check(error.empty(), "unexpected error");
        const auto [lo, hi] = std::minmax_element(e.samples.begin(), e.samples.end());
        Check(entry.Baseline == *lo && entry.Span == *hi - *lo, "channel statistics");
    }
}

// A compressed stream, decompressed with a small limit: its text or one of its errors,
// never a fault; read again from its start (the stream started anew) and from a point
// inside it, the same text and the same error.
void CheckCompressed(std::string_view bytes, CompressedText::Kind kind, std::size_t step)
{
    constexpr std::uint64_t kTextLimit = std::uint64_t{1} << 20;
    const auto raw = [bytes](std::uint64_t offset, char* into, std::size_t n) -> std::size_t {
        if (offset >= bytes.size())
            return 0;
        n = std::min<std::size_t>(n, bytes.size() - static_cast<std::size_t>(offset));
        std::copy_n(bytes.data() + offset, n, into);
        return n;
    };
    const auto readAll = [&](std::uint64_t from, std::string& text) {
        CompressedText stream(kind, raw, "f0.txt.gz", kTextLimit);
        std::vector<char> piece(step);
        try {
            for (std::uint64_t at = from;;) {
                const std::size_t got = stream.ReadAt(at, piece.data(), piece.size());
                if (got == 0)
                    return std::string();
                text.append(piece.data(), got);
                at += got;
            }
        } catch (const Exception& e) {
            return std::string(e.what());
        }
    };
    std::string whole;
    const std::string error = readAll(0, whole);
    Check(whole.size() <= kTextLimit, "text past the limit");
    std::string again;
    Check(readAll(0, again) == error && again == whole, "the same text read again");
    if (whole.size() > 1) {
        const std::uint64_t middle = whole.size() / 2;
        std::string tail;
        const std::string tailError = readAll(middle, tail);
        Check(tailError == error, "the same end from inside");
        // A read that meets a corrupt stream gives nothing of its piece, so with an error
        // the two readings may stop at other places: they agree as far as both went.
        const std::string_view rest = std::string_view(whole).substr(middle);
        const std::size_t common = error.empty() ? rest.size() : std::min(rest.size(), tail.size());
        Check(error.empty() ? tail == rest : tail.substr(0, common) == rest.substr(0, common),
              "the same text from inside");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t room = std::size_t{1} + data[0] % 64 * 5;
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    const Expected e = Expect(text);
    for (PlainLinesForm form :
         {PlainLinesForm::Portable, PlainLinesForm::Avx2, PlainLinesForm::Avx512}) {
        if (!UsePlainLinesForm(form))
            continue;
        CheckCursor(text, e, room);
    }
    UsePlainLinesForm(FastestPlainLinesForm());

    // A compressed stream or a sound file, known by its first bytes, is another format
    // (the stream is checked here, TableFuzz.cpp reads sound files): the text rules hold
    // for every other file.
    CompressedText::Kind kind;
    if (CompressedText::KindOf(text, kind)) {
        CheckCompressed(text, kind, room);
        return 0;
    }
    if (LooksLikeSoundFile(text))
        return 0;
    static const Folder folder;
    const std::string file = folder.Path() + "/f0.txt";
    // A new file each time: truncating one that was just written makes ext4 flush it.
    std::filesystem::remove(file);
    std::ofstream(file, std::ios::binary)
        .write(text.data(), static_cast<std::streamsize>(text.size()));
    CheckLoader(file, e, 0, 0, 0);
    // One thread, one helper, and (less often: a pool of every core starts for each
    // load) every core.
    for (const std::size_t threads : {1u, 2u, 0u}) {
        if (threads == 0 && data[0] % 4 != 0)
            continue;
        CheckLoader(file, e, 64 + data[0] / 64 * 29, data[0] % 13 * 3, data[0] % 5 * 97, threads);
    }
    return 0;
}
