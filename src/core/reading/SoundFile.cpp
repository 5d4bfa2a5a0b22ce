/*
 * Reads the 8- or 16-bit PCM samples of a sound file into one column of 16-bit values per channel.
 * libsndfile decodes, and gets its bytes through callbacks that share a SoundSource: the file, the
 * position in it and a stored exception. That exception is thrown again once the library has
 * returned, after the open and after the last block. The frame count the header claims is worked
 * out apart from the decoding, for the progress and for noticing a file that ends early.
 */
#include "SoundFile.h"

#include "ChannelFile.h"
#include "Errors.h"
#include "SeriesNames.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <vector>

namespace orvalis {

namespace {

// libsndfile reads through our ChannelFile, so a sound file is opened as a channel file
// is (a regular file only, as it was at open) and its errors are ours.
struct SoundSource {
    explicit SoundSource(const std::string& fileName) : file(fileName) {}
    ChannelFile file;
    // ChannelFile reads by offset, so the seek, read and tell callbacks keep the position here.
    sf_count_t position = 0;
    // Once set, further reads return 0.
    std::exception_ptr error;
};

sf_count_t SourceLength(void* user)
{
    return static_cast<sf_count_t>(static_cast<SoundSource*>(user)->file.Size());
}

sf_count_t SourceSeek(sf_count_t offset, int whence, void* user)
{
    auto& source = *static_cast<SoundSource*>(user);
    // A whence other than the two below counts from the start. SEEK_END with -4 in a file of 100
    // bytes gives 96; a negative target fails and leaves the position as it was.
    sf_count_t to = offset;
    if (whence == SEEK_CUR)
        to += source.position;
    else if (whence == SEEK_END)
        to += static_cast<sf_count_t>(source.file.Size());
    if (to < 0)
        return -1;
    source.position = to;
    return to;
}

sf_count_t SourceRead(void* into, sf_count_t count, void* user)
{
    auto& source = *static_cast<SoundSource*>(user);
    if (source.error || count <= 0)
        return 0;
    try {
        sf_count_t done = 0;
        // ReadAt may return less than asked, so it is called until count is reached or it returns
        // 0.
        while (done < count) {
            const std::size_t got = source.file.ReadAt(static_cast<std::uint64_t>(source.position),
                                                       static_cast<char*>(into) + done,
                                                       static_cast<std::size_t>(count - done));
            if (got == 0)
                break;
            done += static_cast<sf_count_t>(got);
            source.position += static_cast<sf_count_t>(got);
        }
        return done;
    } catch (...) {
        source.error = std::current_exception(); // never through libsndfile's frames
        return 0;
    }
}

// SF_VIRTUAL_IO has a place for a write callback; the file is opened with SFM_READ, so this one
// writes nothing.
sf_count_t SourceWrite(const void*, sf_count_t, void*)
{
    return 0;
}

sf_count_t SourceTell(void* user)
{
    return static_cast<SoundSource*>(user)->position;
}

struct CloseSound {
    void operator()(SNDFILE* file) const noexcept { sf_close(file); }
};

EFormatError FormatError(const std::string& fileName, const std::string& what)
{
    EFormatError error(std::string(ExtractFileName(fileName)) + ": " + what);
    error.SetLocation(fileName, 0);
    return error;
}

// What a refused sample format is, in the words of the error.
std::string SampleFormatName(SNDFILE* file, int subtype)
{
    switch (subtype) {
    case SF_FORMAT_PCM_24: return "24-bit samples";
    case SF_FORMAT_PCM_32: return "32-bit samples";
    case SF_FORMAT_FLOAT: return "32-bit float samples";
    case SF_FORMAT_DOUBLE: return "64-bit float samples";
    default: break;
    }
    SF_FORMAT_INFO info{};
    // SFC_GET_FORMAT_INFO looks up the format set here and fills in its name.
    info.format = subtype;
    if (sf_command(file, SFC_GET_FORMAT_INFO, &info, sizeof info) == 0 && info.name)
        return std::string(info.name) + " samples";
    return "samples of an unknown format";
}

// The bytes 00 00 01 02 give 258. More than 8 bytes would push the first ones out of the result.
std::uint64_t BigEndian(const unsigned char* p, int bytes)
{
    std::uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = v << 8 | p[i];
    return v;
}

// The sample bytes an AIFF's SSND, a CAF's or a W64's data chunk claims, from the chunk
// headers themselves: libsndfile quietly cuts a chunk running past the file's end to what
// is there, and names no other chunk's length. Nothing when the chunk is not found or
// says it runs to the end.
std::optional<std::uint64_t> ClaimedSampleBytes(ChannelFile& file, int container)
{
    const std::uint64_t size = file.Size();
    unsigned char head[24];
    // Loads a chunk's header into head. False past the file's end or on a short read, which ends
    // the walk through the chunks.
    const auto read = [&](std::uint64_t at, std::size_t bytes) {
        return at + bytes <= size && file.ReadAt(at, reinterpret_cast<char*>(head), bytes) == bytes;
    };
    // A file holds few chunks; a bound keeps a forged chain of empty ones short.
    constexpr int kMostChunks = 4096;
    if (container == SF_FORMAT_AIFF) {
        // The chunks follow a 12-byte FORM header. Each starts with a 4-byte id and a 4-byte
        // length that leaves out these 8; 16 are read to have SSND's offset as well.
        std::uint64_t at = 12;
        for (int n = 0; n < kMostChunks && read(at, 16); ++n) {
            const std::uint64_t length = BigEndian(head + 4, 4);
            if (std::memcmp(head, "SSND", 4) == 0) {
                // A length of 1008 with an offset of 0 leaves 1000 sample bytes.
                const std::uint64_t skipped = 8 + BigEndian(head + 8, 4); // offset, block size
                return length < skipped ? 0 : length - skipped;
            }
            // Chunks are padded to an even length: one of 5 bytes moves on by 8 + 5 + 1 = 14.
            at += 8 + length + (length & 1);
        }
    } else if (container == SF_FORMAT_CAF) {
        std::uint64_t at = 8;
        for (int n = 0; n < kMostChunks && read(at, 12); ++n) {
            const std::uint64_t length = BigEndian(head + 4, 8);
            // All ones mean that the data runs to the end of the file. Otherwise the 4-byte edit
            // count before the samples comes off: 1004 gives 1000.
            if (std::memcmp(head, "data", 4) == 0)
                return length == ~std::uint64_t{0} || length < 4 ? std::nullopt
                                                                 : std::optional(length - 4);
            // No chunk can follow one longer than the file, and stopping here keeps the sum below
            // from wrapping.
            if (length > size)
                break;
            at += 12 + length;
        }
    } else if (container == SF_FORMAT_W64) {
        static constexpr unsigned char kData[16] = {'d',  'a',  't',  'a',  0xf3, 0xac, 0xd3, 0x11,
                                                    0x8c, 0xd1, 0x00, 0xc0, 0x4f, 0x8e, 0xdb, 0x8a};
        std::uint64_t at = 40;
        for (int n = 0; n < kMostChunks && read(at, 24); ++n) {
            std::uint64_t length = 0; // little-endian, counting its own 24 bytes
            for (int i = 7; i >= 0; --i)
                length = length << 8 | head[16 + i];
            // A length that does not even cover the header is invalid, and a 0 would leave the
            // walk on the same chunk.
            if (length < 24)
                break;
            if (std::memcmp(head, kData, 16) == 0)
                return length - 24;
            if (length > size)
                break;
            // Chunks start at multiples of 8: a length of 30 moves on by 32.
            at += (length + 7) & ~std::uint64_t{7};
        }
    }
    return std::nullopt;
}

// The frames the header gives. A WAV's, an AIFF's, a CAF's or a W64's data chunk may
// claim more than the file holds. (FLAC gives its frame count, which libsndfile keeps.)
sf_count_t DeclaredFrames(SNDFILE* file, const SF_INFO& info, ChannelFile& source,
                          int bytesPerSample)
{
    sf_count_t frames = info.frames;
    const int container = info.format & SF_FORMAT_TYPEMASK;
    // A 16-bit stereo frame takes 4 bytes, so 4000 claimed bytes are 1000 frames. The caller has
    // already refused a channel count of 0, which would make this a division by zero.
    const auto frameBytes = static_cast<std::uint64_t>(bytesPerSample) * info.channels;
    if (container != SF_FORMAT_WAV && container != SF_FORMAT_WAVEX) {
        // The claim can only raise the library's count. It is capped before the cast, so that a
        // huge one does not turn negative.
        if (const auto bytes = ClaimedSampleBytes(source, container))
            frames = std::max<sf_count_t>(
                frames, static_cast<sf_count_t>(std::min<std::uint64_t>(
                            *bytes / frameBytes, std::numeric_limits<sf_count_t>::max())));
        return frames;
    }
    SF_CHUNK_INFO wanted{};
    std::memcpy(wanted.id, "data", 4);
    wanted.id_size = 4;
    if (SF_CHUNK_ITERATOR* chunk = sf_get_chunk_iterator(file, &wanted)) {
        SF_CHUNK_INFO found{};
        // RF64 and BW64 keep their real length elsewhere and write all ones here.
        if (sf_get_chunk_size(chunk, &found) == SF_ERR_NO_ERROR && found.datalen != 0xFFFFFFFFu)
            frames =
                std::max<sf_count_t>(frames, static_cast<sf_count_t>(found.datalen / frameBytes));
    }
    return frames;
}

} // namespace

// A head shorter than a signature compares unequal. The size checks must come first, because
// substr(8, 4) throws on fewer than 8 bytes and this function is noexcept.
bool LooksLikeSoundFile(std::string_view head) noexcept
{
    static constexpr char kW64[] = "riff\x2e\x91\xcf\x11\xa5\xd6\x28\xdb\x04\xc1\x00\x00";
    const auto starts = [&](std::string_view magic) {
        return head.substr(0, magic.size()) == magic;
    };
    if (starts("RIFF") || starts("RIFX") || starts("RF64") || starts("BW64"))
        return head.size() >= 12 && head.substr(8, 4) == "WAVE";
    if (starts("FORM"))
        return head.size() >= 12 && (head.substr(8, 4) == "AIFF" || head.substr(8, 4) == "AIFC");
    // The length is given because the signature ends in zero bytes, where a view made from the
    // pointer alone would stop.
    return starts("fLaC") || starts("caff") || starts(std::string_view(kW64, 16));
}

// Throws when the file cannot be opened, its format is refused, a read fails or the pulse cancels.
// A decoding error or missing frames come back in result.fault instead, beside the samples read
// until then.
FileColumns ReadSoundFile(const std::string& fileName, const ReadPulse& pulse)
{
    SoundSource source(fileName);
    SF_VIRTUAL_IO io{SourceLength, SourceSeek, SourceRead, SourceWrite, SourceTell};
    SF_INFO info{};
    // Declared after source, so that it is closed while the callbacks' data still exists.
    std::unique_ptr<SNDFILE, CloseSound> file(sf_open_virtual(&io, SFM_READ, &info, &source));
    // Checked before the handle: a failed read can make the open fail too, and its own exception
    // says more.
    if (source.error)
        std::rethrow_exception(source.error);
    if (!file)
        throw FormatError(fileName, std::string("not a sound file that can be read (") +
                                        sf_strerror(nullptr) + ")");
    // sf_readf_short would convert other formats to 16 bits as well, so they are refused before
    // any sample is read.
    const int subtype = info.format & SF_FORMAT_SUBMASK;
    if (subtype != SF_FORMAT_PCM_16 && subtype != SF_FORMAT_PCM_S8 && subtype != SF_FORMAT_PCM_U8)
        throw FormatError(fileName, SampleFormatName(file.get(), subtype) +
                                        "; only 8- and 16-bit PCM can be opened");
    if (info.channels <= 0)
        throw FormatError(fileName, "no channels");

    const auto channels = static_cast<std::size_t>(info.channels);
    const int bytesPerSample = subtype == SF_FORMAT_PCM_16 ? 2 : 1;
    const sf_count_t declared = DeclaredFrames(file.get(), info, source.file, bytesPerSample);

    FileColumns result;
    result.sampleRate = info.samplerate;
    const std::string name(ExtractFileName(fileName));
    // Two channels of a.wav are named a.wav:0 and a.wav:1.
    for (std::size_t k = 0; k < channels; ++k)
        result.names.push_back(name + ":" + std::to_string(k));
    result.columns.resize(channels);
    // Never more room than the file's bytes could fill: a header may claim anything.
    const auto room = static_cast<std::size_t>(std::clamp<sf_count_t>(
        info.frames, 0, static_cast<sf_count_t>(source.file.Size() / channels / bytesPerSample)));
    // This only reserves: compressed sound can hold more frames than the bound allows, and its
    // columns then grow in the loop.
    for (auto& column : result.columns)
        column.reserve(room);

    // A block of about 1 MiB of samples, deinterleaved while it is in the cache.
    const std::size_t blockFrames = std::max<std::size_t>(1, (std::size_t{1} << 19) / channels);
    // Stereo gets 262144 frames a block, 524288 samples of 2 bytes.
    std::vector<short> block(blockFrames * channels);
    std::size_t frames = 0;
    for (;;) {
        // Asked before each block, the first time with a share of 0. Cancelling drops the columns
        // read so far.
        if (pulse && pulse(declared > 0 ? double(frames) / double(declared) : 0.0)) {
            ELoadCancelled cancelled;
            cancelled.SetLocation(fileName, 0);
            throw cancelled;
        }
        const sf_count_t got =
            sf_readf_short(file.get(), block.data(), static_cast<sf_count_t>(blockFrames));
        // 0 means the end as well as an error; the checks after the loop tell them apart.
        if (got <= 0)
            break;
        const auto n = static_cast<std::size_t>(got);
        for (std::size_t k = 0; k < channels; ++k) {
            auto& column = result.columns[k];
            column.resize(frames + n);
            // Taken after the resize, which may move the column's memory.
            std::uint16_t* out = column.data() + frames;
            // Channel k's samples stand at k, k + channels, k + 2 * channels and so on.
            const short* in = block.data() + k;
            // libsndfile gives 8-bit samples scaled to 16 bits.
            if (subtype == SF_FORMAT_PCM_16) {
                // Flipping the top bit maps -32768..32767 to 0..65535 in order: -1 becomes 32767,
                // and 0 becomes 32768.
                for (std::size_t i = 0; i < n; ++i)
                    out[i] = static_cast<std::uint16_t>(
                        static_cast<std::uint16_t>(in[i * channels]) ^ 0x8000u);
            } else {
                // The shift undoes that scaling and leaves -128..127. An unsigned 200 arrives as
                // 72 * 256 and comes out as 72 + 128 = 200. Signed samples are centred on 32768
                // without being widened: 32640..32895.
                const int offset = subtype == SF_FORMAT_PCM_U8 ? 128 : 32768;
                for (std::size_t i = 0; i < n; ++i)
                    out[i] = static_cast<std::uint16_t>((in[i * channels] >> 8) + offset);
            }
        }
        frames += n;
    }
    // A failed read looks like an early end to the library, so it is thrown before the frames are
    // compared.
    if (source.error)
        std::rethrow_exception(source.error);
    // With 1000 frames declared and 900 read, the 900 are returned with a fault that names both
    // numbers. An error of the library takes precedence over that comparison.
    if (sf_error(file.get()) != SF_ERR_NO_ERROR)
        result.fault = std::make_exception_ptr(FormatError(
            fileName, std::string("cannot be read after frame ") + std::to_string(frames) + " (" +
                          sf_strerror(file.get()) + ")"));
    else if (static_cast<sf_count_t>(frames) < declared)
        result.fault = std::make_exception_ptr(
            FormatError(fileName, "its header gives " + std::to_string(declared) +
                                      " frames, the file holds " + std::to_string(frames)));
    return result;
}

} // namespace orvalis
