/*
 * Writes sound files through libsndfile or byte by byte, loads them with LoadChannelSet and checks
 * the channels, the rate and the error text that result. The reference for a good file is a text
 * series of the same values loaded into a second store, so both ways of loading must agree down to
 * the host calls. Damaged, cut, unsupported and cancelled loads start from a range that already
 * holds something or are repeated over it, which shows what a failure keeps and what it replaces.
 */
#include "ChannelLoader.h"
#include "ErrorOf.h"
#include "RecordingHost.h"
#include "SameStore.h"
#include "TempDir.h"
#include "TestChannels.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace orvalis {
namespace {

using test::ErrorOf;
using test::FileNames;
using test::RecordingHost;
using test::TempDir;

// frames[i][k]: sample k of frame i, as the format holds it (signed, or 0..255 for
// unsigned 8-bit), written through libsndfile.
void WriteSound(const std::string& path, int format, int rate,
                const std::vector<std::vector<int>>& frames)
{
    // libsndfile needs the rate, channel count and format before it opens a file for writing. The
    // channel count is taken from frame 0, so the list must not be empty, and the other frames
    // must be as long or the interleaved samples would shift between channels.
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = static_cast<int>(frames.at(0).size());
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    const int subtype = format & SF_FORMAT_SUBMASK;
    std::vector<int> interleaved;
    for (const auto& frame : frames)
        for (int v : frame) {
            // libsndfile takes ints scaled to 32 bits; an unsigned 8-bit file stores v.
            const int s = subtype == SF_FORMAT_PCM_U8 ? v - 128 : v;
            // Subtypes other than 16- and 24-bit PCM are treated as 8 bits wide, so this helper
            // suits integer PCM of those three widths only.
            const int bits = subtype == SF_FORMAT_PCM_16   ? 16
                             : subtype == SF_FORMAT_PCM_24 ? 24
                                                           : 8;
            // The sample moves to the top of the 32 bits: a 16-bit -32768 is 0xFFFF8000 as
            // unsigned and 0x80000000 after the shift by 16. Shifting the unsigned value lets the
            // upper bits drop out, so of a number wider than the format only the low bits are
            // kept.
            interleaved.push_back(static_cast<int>(static_cast<std::uint32_t>(s) << (32 - bits)));
        }
    // The count passed and returned is in frames, not in single samples, so it is compared with
    // the number of rows.
    ASSERT_EQ(sf_writef_int(file, interleaved.data(), static_cast<sf_count_t>(frames.size())),
              static_cast<sf_count_t>(frames.size()));
    // Closing brings the header up to date and flushes the data; a load before this point could
    // see an unfinished file.
    sf_close(file);
}

// Two channels of `count` frames over the whole range of the format.
std::vector<std::vector<int>> TwoChannels(int count, int lowest, int highest)
{
    // Channel 0 climbs from the lowest value by 37 a frame and channel 1 falls from the highest by
    // 11, both wrapping inside the range. For 0 to 255, frame 7 holds 259 % 256 = 3 and 255 - 77 =
    // 178. The channels thus differ, and a swap or a shift by one frame would show.
    std::vector<std::vector<int>> frames;
    for (int i = 0; i < count; ++i) {
        const int span = highest - lowest;
        frames.push_back({lowest + (i * 37) % (span + 1), highest - (i * 11) % (span + 1)});
    }
    frames[0] = {lowest, highest};
    return frames;
}

// The text series of the same values as the store must hold them.
std::vector<std::string> WriteSeries(const TempDir& dir,
                                     const std::vector<std::vector<int>>& frames, int offset)
{
    // One file per channel, numbered from 0, so that loading the first path brings in the others
    // by the series rule. The offset turns the file's signed samples into the store's unsigned
    // ones: -32768 + 32768 = 0.
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < frames[0].size(); ++k) {
        std::vector<int> values;
        for (const auto& frame : frames)
            values.push_back(frame[k] + offset);
        paths.push_back(dir.WriteSamples("text" + std::to_string(k) + ".txt", values));
    }
    return paths;
}

struct SoundCase {
    const char* name;
    const char* file;
    int format;
    int lowest, highest; // of the file's samples
    // Added without scaling: signed 8-bit samples from -128 to 127 are stored as 32640 to 32895,
    // and unsigned ones keep their 0 to 255.
    int offset;          // what the store adds
};

class SoundFormats : public ::testing::TestWithParam<SoundCase> {};

// Every channel into the range, as the same values written as a text series load: the
// same samples, scans and bounds, and the same host calls in the same order.
TEST_P(SoundFormats, LoadAsTheSameValuesWrittenAsText)
{
    const SoundCase& c = GetParam();
    TempDir dir;
    const auto frames = TwoChannels(700, c.lowest, c.highest);
    const std::string sound = dir.Path(c.file);
    WriteSound(sound, c.format, 44100, frames);
    const auto text = WriteSeries(dir, frames, c.offset);

    ChannelStore got, expected;
    RecordingHost soundHost, textHost;
    LoadChannelSet(got, soundHost, 1, {sound});
    LoadChannelSet(expected, textHost, 1, {text[0]});
    // A sound channel is named after its file and its index, as in rec.wav:1, where the text
    // channel carries its own file's name. The expected names are replaced before the comparison
    // so that this one intended difference does not fail it.
    for (std::size_t k = 0; k < expected.GraphData[1].size(); ++k)
        expected.GraphData[1][k].FileName = std::string(c.file) + ":" + std::to_string(k);

    test::ExpectSameRange(got, expected, 1);
    test::ExpectSameKeptBesideRecords(got, expected, 1);
    EXPECT_EQ(soundHost.Calls, textHost.Calls);
    EXPECT_EQ(got.Units[1].fileRate, 44100);
    // A whole file leaves no sample allocated but unread, so the two counts must be equal.
    for (const TGraphData& channel : got.GraphData[1])
        EXPECT_EQ(channel.SamplesRead, channel.Samples.size());
}

INSTANTIATE_TEST_SUITE_P(
    Sound, SoundFormats,
    ::testing::Values(
        SoundCase{"Wav16", "rec.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, -32768, 32767, 32768},
        SoundCase{"WavUnsigned8", "rec.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_U8, 0, 255, 0},
        SoundCase{"AiffSigned8", "rec.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8, -128, 127, 32768},
        SoundCase{"Flac16", "rec.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, -32768, 32767, 32768},
        SoundCase{"Rf64", "rec.rf64", SF_FORMAT_RF64 | SF_FORMAT_PCM_16, -32768, 32767, 32768},
        SoundCase{"W64", "rec.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16, -32768, 32767, 32768},
        SoundCase{"Caf", "rec.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16, -32768, 32767, 32768},
        SoundCase{"BigEndianAiff", "rec.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_16, -32768, 32767,
                  32768}),
    [](const auto& row) { return std::string(row.param.name); });

// The file itself is loaded, whatever its name: no series rule, no channel number.
TEST(SoundFile, RecognisedByContentUnderAnyName)
{
    // By its name this would be channel 7 of a text series. The entries are nevertheless numbered
    // from 0 by their place in the frame, three for the three samples of a frame.
    TempDir dir;
    const std::string path = dir.Path("cap7.txt");
    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, {{0, 1, 2}, {3, 4, 5}});
    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 0, {path});
    EXPECT_EQ(FileNames(store.GraphData[0]),
              (std::vector<std::string>{"cap7.txt:0", "cap7.txt:1", "cap7.txt:2"}));
    EXPECT_EQ(store.Units[0].fileRate, 8000);
}

// A text series with a channel 0 replaces the range, and with it the rate; one without
// leaves both.
TEST(SoundFile, TextSeriesOverASoundRangeForgetsItsRate)
{
    TempDir dir;
    const std::string sound = dir.Path("rec.wav");
    WriteSound(sound, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 48000, {{1, 2}, {3, 4}});
    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 2, {sound});
    // This series has no channel 0, so the rate of the sound file is expected to survive the load.
    LoadChannelSet(store, host, 2, {dir.WriteSamples("run1.txt", {5})});
    EXPECT_EQ(store.Units[2].fileRate, 48000);
    // run1.txt is still in the folder from the step before, so loading run0.txt finds both files
    // and the range ends up with two text channels.
    LoadChannelSet(store, host, 2, {dir.WriteSamples("run0.txt", {5})});
    EXPECT_FALSE(store.Units[2].fileRate.has_value());
    EXPECT_EQ(FileNames(store.GraphData[2]), (std::vector<std::string>{"run0.txt", "run1.txt"}));
}

// Bytes of a canonical 16-bit PCM WAV of `frames` frames of `channels` channels, its
// data chunk claiming `claimed` bytes.
std::string WavBytes(int channels, int frames, std::uint32_t claimed)
{
    // Gives the low bytes first, as WAV stores its numbers: 8000 in four bytes is 40 1F 00 00.
    auto le = [](std::uint32_t v, int bytes) {
        std::string s;
        for (int i = 0; i < bytes; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    // The bytes really written, which may be fewer than those claimed. The sizes in the header are
    // built from the claimed count alone, and that is how a file cut short is imitated without
    // cutting it.
    const std::uint32_t data = static_cast<std::uint32_t>(channels * frames * 2);
    std::string s = "RIFF" + le(36 + claimed, 4) + "WAVEfmt " + le(16, 4) + le(1, 2) +
                    le(static_cast<std::uint32_t>(channels), 2) + le(8000, 4) +
                    le(8000u * 2u * static_cast<std::uint32_t>(channels), 4) +
                    le(static_cast<std::uint32_t>(2 * channels), 2) + le(16, 2) + "data" +
                    le(claimed, 4);
    // The samples count up from 0 across the channels, two bytes apiece, after a header of 44
    // bytes.
    for (std::uint32_t i = 0; i < data / 2; ++i)
        s += le(i, 2);
    return s;
}

struct BadSound {
    const char* name;
    std::string bytes;
    const char* message;
    std::size_t channelsLoaded; // 0: the range keeps what it held
    std::size_t frames;
};

// The row's bytes are written to disk as they are, so a header that libsndfile itself would not
// write can be tested.
class BadSoundFiles : public ::testing::TestWithParam<BadSound> {};

// Each with its message naming the file; a file refused whole changes nothing of the
// range, a short one loads what it holds.
TEST_P(BadSoundFiles, ReportAndKeep)
{
    const BadSound& c = GetParam();
    TempDir dir;
    ChannelStore store;
    RecordingHost host;
    // Gives the range something to lose: without it, a refused file that emptied the range would
    // look the same as one that left it alone.
    LoadChannelSet(store, host, 0, {dir.WriteSamples("old0.txt", {7, 8})});
    const std::string path = dir.Write("rec.wav", c.bytes);
    // Both stay empty if nothing is thrown, so a load that wrongly succeeds fails the two
    // comparisons below.
    std::string file;
    std::string message;
    try {
        LoadChannelSet(store, host, 0, {path});
    } catch (const Exception& e) {
        message = e.what();
        file = e.FileName();
    }
    EXPECT_EQ(message, c.message);
    EXPECT_EQ(file, path);
    // A refused file must leave the old channel and must not leave a rate behind either.
    if (c.channelsLoaded == 0) {
        EXPECT_EQ(FileNames(store.GraphData[0]), std::vector<std::string>{"old0.txt"});
        EXPECT_FALSE(store.Units[0].fileRate.has_value());
        return;
    }
    ASSERT_EQ(store.GraphData[0].size(), c.channelsLoaded);
    for (const TGraphData& channel : store.GraphData[0]) {
        EXPECT_EQ(channel.Samples.size(), c.frames);
        EXPECT_EQ(channel.SamplesRead, c.frames);
    }
}

// The first file ends at byte 30, inside the format chunk that runs from byte 20 to 36. The second
// claims 4000 bytes, which at 2 channels of 2 bytes is 1000 frames, but holds 1600 bytes, which is
// 400. The messages include libsndfile's own wording in parentheses, so they depend on the library
// as well as on the loader.
INSTANTIATE_TEST_SUITE_P(
    Sound, BadSoundFiles,
    ::testing::Values(
        BadSound{"CutInsideItsHeader", WavBytes(2, 10, 40).substr(0, 30),
                 "rec.wav: not a sound file that can be read (Error in WAV file. No 'data' "
                 "chunk marker.)",
                 0, 0},
        BadSound{"DataChunkLongerThanTheFile", WavBytes(2, 400, 4000),
                 "rec.wav: its header gives 1000 frames, the file holds 400", 2, 400},
        BadSound{"NoChannels", WavBytes(0, 0, 0),
                 "rec.wav: not a sound file that can be read (Channel count is zero.)", 0, 0}),
    [](const auto& row) { return std::string(row.param.name); });

// A container whose data chunk claims more than the file holds loads what it holds and
// says so; the whole file says nothing.
struct CutContainer {
    const char* name;
    const char* file;
    int format;
};

class CutSoundContainers : public ::testing::TestWithParam<CutContainer> {};

TEST_P(CutSoundContainers, LoadWhatTheyHoldAndSaySo)
{
    const CutContainer& c = GetParam();
    TempDir dir;
    const std::string path = dir.Path(c.file);
    // The values span 16 bits even for the 8-bit container, where WriteSound keeps their low 8
    // bits. That does no harm, since only the number of frames is checked here.
    WriteSound(path, c.format, 8000, TwoChannels(1000, -32768, 32767));
    ChannelStore store;
    RecordingHost host;
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {path}); }), "");
    ASSERT_EQ(store.GraphData[0].size(), 2u);
    EXPECT_EQ(store.GraphData[0][0].Samples.size(), 1000u);

    // Cuts the end off while the header keeps its claim. At 4 bytes a frame 1600 bytes are 400
    // frames, and at 2 bytes a frame 800, so some of the 1000 are left either way. The exact
    // number depends on what the container puts after the samples, which is why the checks ask
    // only for more than 0 and fewer than 1000 and then take the number from the store.
    std::filesystem::resize_file(path, std::filesystem::file_size(path) - 1600);
    const std::string message = ErrorOf([&] { LoadChannelSet(store, host, 0, {path}); });
    ASSERT_EQ(store.GraphData[0].size(), 2u);
    const std::size_t held = store.GraphData[0][0].Samples.size();
    EXPECT_GT(held, 0u);
    EXPECT_LT(held, 1000u);
    // The second channel must stop at the same frame as the first.
    EXPECT_EQ(store.GraphData[0][1].SamplesRead, held);
    EXPECT_EQ(message, std::string(c.file) + ": its header gives 1000 frames, the file holds " +
                           std::to_string(held));
}

INSTANTIATE_TEST_SUITE_P(
    Sound, CutSoundContainers,
    ::testing::Values(CutContainer{"Aiff", "rec.aiff", SF_FORMAT_AIFF | SF_FORMAT_PCM_16},
                      CutContainer{"AiffOf8Bits", "rec.aif", SF_FORMAT_AIFF | SF_FORMAT_PCM_S8},
                      CutContainer{"Caf", "rec.caf", SF_FORMAT_CAF | SF_FORMAT_PCM_16},
                      CutContainer{"W64", "rec.w64", SF_FORMAT_W64 | SF_FORMAT_PCM_16},
                      CutContainer{"Wav", "rec.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16}),
    [](const auto& row) { return std::string(row.param.name); });

struct RefusedFormat {
    const char* name;
    int format;
    const char* message;
};

// These files are well formed and complete, so their sample format is the only ground for refusing
// them.
class RefusedSoundFormats : public ::testing::TestWithParam<RefusedFormat> {};

TEST_P(RefusedSoundFormats, NameTheFileAndItsFormatAndChangeNothing)
{
    const RefusedFormat& c = GetParam();
    TempDir dir;
    const std::string path = dir.Path("rec.wav");
    SF_INFO info{};
    info.samplerate = 48000;
    info.channels = 2;
    info.format = c.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    // Floats are written directly because WriteSound cannot express these formats; libsndfile
    // converts them to the format of the file. 64 values in 2 channels make the 32 frames passed
    // below.
    const std::vector<float> frames(64, 0.25f);
    sf_writef_float(file, frames.data(), 32);
    sf_close(file);

    ChannelStore store;
    RecordingHost host;
    LoadChannelSet(store, host, 0, {dir.WriteSamples("old0.txt", {7, 8})});
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {path}); }), c.message);
    EXPECT_EQ(FileNames(store.GraphData[0]), std::vector<std::string>{"old0.txt"});
}

INSTANTIATE_TEST_SUITE_P(
    Sound, RefusedSoundFormats,
    ::testing::Values(
        RefusedFormat{"Pcm24", SF_FORMAT_WAV | SF_FORMAT_PCM_24,
                      "rec.wav: 24-bit samples; only 8- and 16-bit PCM can be opened"},
        RefusedFormat{"Pcm32", SF_FORMAT_WAV | SF_FORMAT_PCM_32,
                      "rec.wav: 32-bit samples; only 8- and 16-bit PCM can be opened"},
        RefusedFormat{"Float", SF_FORMAT_WAV | SF_FORMAT_FLOAT,
                      "rec.wav: 32-bit float samples; only 8- and 16-bit PCM can be opened"},
        RefusedFormat{"MuLaw", SF_FORMAT_WAV | SF_FORMAT_ULAW,
                      "rec.wav: U-Law samples; only 8- and 16-bit PCM can be opened"}),
    [](const auto& row) { return std::string(row.param.name); });

// Cancelled while the file is read, nothing of it reaches the store.
TEST(SoundFile, CancelBeforeTheStoreChanges)
{
    TempDir dir;
    const std::string path = dir.Path("rec.wav");
    // Long enough for the loader to call the pulse while it is still reading; a file read without
    // a pulse could not be cancelled and the test would fail.
    WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 8000, TwoChannels(300000, -100, 100));
    ChannelStore store;
    // Returning true from the pulse asks for the load to stop. The same host also loads the
    // two-sample text file first, and that load has to finish, or there would be no earlier
    // channel to keep.
    struct CancellingHost : RecordingHost {
        bool LoadPulse(const LoadProgress&) override { return true; }
    } host;
    LoadChannelSet(store, host, 0, {dir.WriteSamples("old0.txt", {7, 8})});
    EXPECT_EQ(ErrorOf([&] { LoadChannelSet(store, host, 0, {path}); }), "Loading cancelled");
    EXPECT_EQ(FileNames(store.GraphData[0]), std::vector<std::string>{"old0.txt"});
}

} // namespace
} // namespace orvalis
