#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalis {

// Sample line syntax: leading spaces, then "+"/"-" and decimal digits fitting signed
// 32 bits, or hexadecimal after "$", "x", "X", "0x", "0X" (no sign) fitting 32 bits,
// 80000000 and above read as negative. Nothing else on the line.
// Returns false, leaving value alone, when the text is not such an integer.
bool TryStrToInt(std::string_view text, std::int32_t& value) noexcept;

// As TryStrToInt; throws EConvertError with the text when it is not an integer.
std::int32_t StrToInt(std::string_view text);

// True when a file of that name exists; a directory does not count.
bool FileExists(const std::string& fileName) noexcept;

// Why SampleCursor::ReadSamples stopped before the end of the text.
enum class LineFault { None, NotInteger, OutOfRange };

// A whole text file in one buffer that is kept for the next file, split into lines
// in place: a line ends at CR LF, LF or CR; a final break adds no line; a NUL ends
// the text; an empty text has no lines.
class SampleText {
public:
    SampleText();
    ~SampleText();
    SampleText(const SampleText&) = delete;
    SampleText& operator=(const SampleText&) = delete;

    // Reads the file as it is at open (no further than its size then; a file that
    // reports size 0 to its end, up to 16 MiB), replacing the text. Throws EFOpenError
    // (with fileName) when it is not a regular file or cannot be opened or read,
    // EOutOfMemory when the buffer cannot grow; the text is then empty.
    void LoadFromFile(const std::string& fileName);

    // Replaces the text with a copy of bytes (up to the first NUL).
    void Assign(std::string_view bytes);

    // Empties the text; frees the buffer when it is larger than keepBytes.
    void Clear(std::size_t keepBytes = 0) noexcept;

    std::string_view Text() const noexcept { return {data_, size_}; }
    std::size_t Count() const noexcept { return count_; }  // lines

private:
    void Reserve(std::size_t bytes, std::size_t keep = 0);
    void Finish(std::size_t bytes);

    void Free() noexcept;

    char* data_ = nullptr;      // from BigBlockAllocator<char>, capacity_ + padding bytes
    std::size_t capacity_ = 0;  // bytes usable for text, padding excluded
    std::size_t size_ = 0;      // bytes of text, up to the first NUL
    std::size_t count_ = 0;
};

// Converts the lines of a SampleText to samples in order, without copying them.
// The text must stay unchanged while the cursor is used.
class SampleCursor {
public:
    explicit SampleCursor(const SampleText& text) noexcept;

    // Converts up to max further lines into out[0..]. Stops before the first line
    // that is not an integer or lies outside 0..65535 and then reports it through
    // Fault() and FaultLine(); the cursor stays on that line. Returns the samples written.
    std::size_t ReadSamples(std::uint16_t* out, std::size_t max) noexcept;

    LineFault Fault() const noexcept { return fault_; }
    std::string_view FaultLine() const noexcept { return faultLine_; }
    bool AtEnd() const noexcept { return pos_ == size_; }

private:
    // Line ends are found 64 bytes at a time, apart from the lines' conversion, so
    // that converting one line does not wait for the end of the one before.
    const char* text_;
    std::size_t size_;
    std::size_t pos_ = 0;        // start of the next line
    std::size_t block_ = 0;      // start of the block whose line ends are in ends_
    std::size_t nextBlock_ = 0;
    std::uint64_t ends_ = 0;     // unused line ends in the block, one bit per byte
    std::uint64_t crCarry_ = 0;  // the byte before nextBlock_ is a CR
    LineFault fault_ = LineFault::None;
    std::string_view faultLine_;
};

} // namespace orvalis
