/*
 * Turns a headerless file of interleaved 16-bit frames into one unsigned column per channel, as a
 * textual format describes it. The full read goes block by block: fill a buffer with whole frames,
 * then pick out each channel, putting bytes in machine order and moving signed samples onto
 * 0..65535. The preview applies the same mapping to a few leading frames held in one buffer. Both
 * divide by the frame size, so channels must be at least 1, which parsing ensures. An incomplete
 * last frame is returned as a fault beside the data, while cancelling or a shrunken file throws
 * and yields no columns.
 */
#include "RawSamples.h"

#include "ChannelFile.h"
#include "Errors.h"
#include "SeriesNames.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <vector>

namespace orvalis {

namespace {

// Succeeds only when the number takes up the whole text: "12x" stops at the x and fails, as do a
// leading space or plus sign and a value too large for T. A false return may still have changed
// value.
template <class T>
bool ParseNumber(std::string_view text, T& value) noexcept
{
    if (text.empty())
        return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size();
}

} // namespace

std::optional<RawFormat> ParseRawFormat(std::string_view text)
{
    RawFormat format;
    const std::size_t colon = text.find(':');
    // Without a colon, find gives npos and substr takes the whole text.
    if (!ParseNumber(text.substr(0, colon), format.channels) || format.channels < 1 ||
        format.channels > kMaxRawChannels)
        return std::nullopt;
    bool order = false, kind = false, skip = false;
    std::string_view rest = colon == std::string_view::npos ? "" : text.substr(colon + 1);
    // A colon must be followed by a part. "4:" is refused here and "4:le:" in the loop, where an
    // empty rest would otherwise pass for a normal end.
    if (colon != std::string_view::npos && rest.empty())
        return std::nullopt;
    while (!rest.empty()) {
        const std::size_t next = rest.find(':');
        const std::string_view part = rest.substr(0, next);
        rest = next == std::string_view::npos ? "" : rest.substr(next + 1);
        if (next != std::string_view::npos && rest.empty())
            return std::nullopt;
        // A repeated kind of part fails its flag test and falls through to the refusal, so
        // "4:le:be" is rejected at "be".
        if ((part == "le" || part == "be") && !order) {
            format.bigEndian = part == "be";
            order = true;
        } else if ((part == "s16" || part == "u16") && !kind) {
            format.isSigned = part == "s16";
            kind = true;
        } else if (part.substr(0, 5) == "skip=" && !skip &&
                   ParseNumber(part.substr(5), format.skip)) {
            skip = true;
        } else {
            return std::nullopt;
        }
    }
    return format;
}

std::string RawFormatText(const RawFormat& format)
{
    return std::to_string(format.channels) + (format.bigEndian ? ":be" : ":le") +
           (format.isSigned ? ":s16" : ":u16") + ":skip=" + std::to_string(format.skip);
}

FileColumns ReadRawSamples(const std::string& fileName, const RawFormat& format,
                           const ReadPulse& pulse)
{
    ChannelFile file(fileName);
    const auto channels = static_cast<std::size_t>(format.channels);
    const std::uint64_t size = file.Size();
    const std::uint64_t frameBytes = 2 * channels;
    // A skip beyond the end gives no data instead of wrapping round; the result is then empty
    // columns and no fault.
    const std::uint64_t data = size > format.skip ? size - format.skip : 0;
    const std::uint64_t frames = data / frameBytes;

    FileColumns result;
    const std::string name(ExtractFileName(fileName));
    for (std::size_t k = 0; k < channels; ++k)
        result.names.push_back(name + ":" + std::to_string(k));
    result.columns.resize(channels);
    // Mapped now, touched a block at a time as it is written, while in cache.
    for (auto& column : result.columns)
        column.reserve(static_cast<std::size_t>(frames));

    // About 1 MiB of whole frames at a time, spread into the channels while in cache.
    const std::uint64_t blockFrames =
        std::max<std::uint64_t>(1, (std::uint64_t{1} << 20) / frameBytes);
    // Reused for each block. Three channels make 6-byte frames, so it holds 174762 of them,
    // 1048572 bytes.
    std::vector<unsigned char> block(static_cast<std::size_t>(blockFrames * frameBytes));
    // Flipping the top bit adds 32768 modulo 65536 and so keeps the order: -32768 becomes 0, -1
    // becomes 32767.
    const std::uint16_t flip = format.isSigned ? 0x8000 : 0;
    const bool swapBytes = format.bigEndian != (std::endian::native == std::endian::big);
    for (std::uint64_t done = 0; done < frames;) {
        // Asked before each block, first with 0 and never with 1. A file without a whole frame
        // never asks, so the division has no zero divisor.
        if (pulse && pulse(double(done) / double(frames))) {
            ELoadCancelled cancelled;
            cancelled.SetLocation(fileName, 0);
            throw cancelled;
        }
        const std::uint64_t n = std::min(blockFrames, frames - done);
        const auto bytes = static_cast<std::size_t>(n * frameBytes);
        std::size_t got = 0;
        // A read may return less than asked, even part of a sample, so the block is filled
        // completely before it is spread.
        while (got < bytes) {
            const std::size_t more =
                file.ReadAt(format.skip + done * frameBytes + got,
                            reinterpret_cast<char*>(block.data()) + got, bytes - got);
            if (more == 0)
                throw EFOpenError(fileName); // it shrank since it was opened
            got += more;
        }
        for (std::size_t k = 0; k < channels; ++k) {
            auto& column = result.columns[k];
            // Grown before data() is taken, since growing may move the storage.
            column.resize(static_cast<std::size_t>(done + n));
            std::uint16_t* out = column.data() + done;
            // Channel k starts 2 * k bytes into the frame: with 3 channels, channel 1 reads at
            // bytes 2, 8, 14.
            const unsigned char* in = block.data() + 2 * k;
            for (std::uint64_t i = 0; i < n; ++i, in += frameBytes) {
                std::uint16_t v;
                std::memcpy(&v, in, 2);
                if (swapBytes)
                    v = static_cast<std::uint16_t>((v >> 8) | (v << 8));
                out[i] = static_cast<std::uint16_t>(v ^ flip);
            }
        }
        done += n;
    }
    // With 4 channels, skip 4 and 1029 bytes, 1025 bytes of data make 128 frames and leave 1 byte,
    // reported from byte 1028.
    const std::uint64_t rest = data - frames * frameBytes;
    if (rest > 0) {
        EFormatError error(name + ": " + std::to_string(rest) + (rest == 1 ? " byte" : " bytes") +
                           " after the last whole frame, from byte " +
                           std::to_string(format.skip + frames * frameBytes));
        error.SetLocation(fileName, 0);
        result.fault = std::make_exception_ptr(error);
    }
    return result;
}

std::vector<std::vector<std::uint16_t>>
FirstRawFrames(const std::string& fileName, const RawFormat& format, std::uint64_t maxFrames)
{
    ChannelFile file(fileName);
    const auto channels = static_cast<std::size_t>(format.channels);
    const std::uint64_t frameBytes = 2 * channels;
    const std::uint64_t size = file.Size();
    const std::uint64_t data = size > format.skip ? size - format.skip : 0;
    // Bounds the buffer, which holds all the frames at once; with 0 frames nothing is read and
    // each column stays empty.
    const std::uint64_t frames = std::min(maxFrames, data / frameBytes);
    std::vector<unsigned char> bytes(static_cast<std::size_t>(frames * frameBytes));
    for (std::size_t got = 0; got < bytes.size();) {
        const std::size_t more = file.ReadAt(
            format.skip + got, reinterpret_cast<char*>(bytes.data()) + got, bytes.size() - got);
        if (more == 0)
            throw EFOpenError(fileName);
        got += more;
    }
    std::vector<std::vector<std::uint16_t>> columns(channels);
    for (std::size_t k = 0; k < channels; ++k)
        for (std::uint64_t i = 0; i < frames; ++i) {
            const unsigned char* in = bytes.data() + i * frameBytes + 2 * k;
            // Building the value by shifts gives the same result on any machine, so no byte order
            // test is needed: 0x12, 0x34 is 0x1234 big-endian, 0x3412 little-endian.
            auto value = static_cast<std::uint16_t>(format.bigEndian ? (in[0] << 8) | in[1]
                                                                     : (in[1] << 8) | in[0]);
            columns[k].push_back(format.isSigned ? static_cast<std::uint16_t>(value ^ 0x8000u)
                                                 : value);
        }
    return columns;
}

} // namespace orvalis
