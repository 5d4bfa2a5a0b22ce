#pragma once

#include "IntegerSyntax.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace orvalis {

// Why SampleCursor::ReadSamples stopped before the end of the text.
enum class LineFault { None, NotInteger, OutOfRange };

// A text in memory, split into lines: a line ends at CR LF, LF or CR; a final break
// adds no line; a NUL ends the text; an empty text has no lines.
class SampleText {
public:
    // Zero bytes kept after a text given to SampleCursor: the line parser and the block
    // reader read whole words and blocks past a line's end.
    static constexpr std::size_t kPad = 72;

    SampleText();
    ~SampleText();
    SampleText(const SampleText&) = delete;
    SampleText& operator=(const SampleText&) = delete;

    // Replaces the text with a copy of bytes (up to the first NUL).
    void Assign(std::string_view bytes);

    std::string_view Text() const noexcept { return {data_, size_}; }
    std::size_t Count() const noexcept { return count_; } // lines

private:
    void Reserve(std::size_t bytes);

    void Free() noexcept;

    char* data_ = nullptr;     // from BigBlockAllocator<char>, capacity_ + padding bytes
    std::size_t capacity_ = 0; // bytes usable for text, padding excluded
    std::size_t size_ = 0;     // bytes of text, up to the first NUL
    std::size_t count_ = 0;
};

// Converts the lines of a SampleText to samples in order, without copying them.
// The text must stay unchanged while the cursor is used.
class SampleCursor {
public:
    explicit SampleCursor(const SampleText& text) noexcept;
    // text: whole lines; the kPad bytes after it must be readable, and text.data()[size]
    // zero unless the text ends with a line break (no CR LF split at its end).
    explicit SampleCursor(std::string_view text) noexcept;

    // Converts up to max further lines into out[0..]. Stops before the first line
    // that is not an integer or lies outside 0..65535 and then reports it through
    // Fault() and FaultLine(); the cursor stays on that line. Returns the samples written.
    std::size_t ReadSamples(std::uint16_t* out, std::size_t max) noexcept;

    LineFault Fault() const noexcept { return fault_; }
    std::string_view FaultLine() const noexcept { return faultLine_; }
    bool AtEnd() const noexcept { return pos_ == size_; }
    std::size_t Position() const noexcept { return pos_; } // the next line's start

private:
    // Line ends are found 64 bytes at a time, apart from the lines' conversion, so
    // that converting one line does not wait for the end of the one before.
    const char* text_;
    std::size_t size_;
    std::size_t pos_ = 0;   // start of the next line
    std::size_t block_ = 0; // start of the block whose line ends are in ends_
    std::size_t nextBlock_ = 0;
    std::uint64_t ends_ = 0;    // unused line ends in the block, one bit per byte
    std::uint64_t crCarry_ = 0; // the byte before nextBlock_ is a CR
    LineFault fault_ = LineFault::None;
    std::string_view faultLine_;
};

} // namespace orvalis
