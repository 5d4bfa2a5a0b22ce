#pragma once

#include "FileColumns.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis {

// How a raw file holds its samples: interleaved frames of `channels` 16-bit samples
// after `skip` bytes. A raw file has no header, so this is always the user's choice.
struct RawFormat {
    std::int32_t channels = 1;
    bool bigEndian = false;
    bool isSigned = true;
    std::uint64_t skip = 0;
    friend bool operator==(const RawFormat&, const RawFormat&) = default;
};

constexpr std::int32_t kMaxRawChannels = 4096;

// "CHANNELS[:le|be][:s16|u16][:skip=BYTES]", the parts after CHANNELS in any order,
// each at most once; none for anything else, or CHANNELS outside 1..kMaxRawChannels.
std::optional<RawFormat> ParseRawFormat(std::string_view text);
// format as ParseRawFormat reads it, every part written: "4:le:s16:skip=0".
std::string RawFormatText(const RawFormat& format);

// Every channel of a raw file, named "NAME:k": a signed sample s as s + 32768, an
// unsigned one as it is. Bytes after the last whole frame are the fault ("cap.bin: 3
// bytes after the last whole frame, from byte 1027"), with the whole frames kept.
// Throws EFOpenError when the file cannot be opened or read, ELoadCancelled when pulse
// asks, EOutOfMemory.
FileColumns ReadRawSamples(const std::string& fileName, const RawFormat& format,
                           const ReadPulse& pulse);

// The first frames of a raw file (at most maxFrames), each channel a column as
// ReadRawSamples gives it, for a look before the whole file is read; fewer when the file
// holds fewer whole frames after the skip, no fault. Throws EFOpenError when the file
// cannot be opened or read.
std::vector<std::vector<std::uint16_t>>
FirstRawFrames(const std::string& fileName, const RawFormat& format, std::uint64_t maxFrames);

} // namespace orvalis
