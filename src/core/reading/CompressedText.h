#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace orvalis {

// The text a gzip or zstd file holds, decompressed as it is read (zlib, libzstd), in
// order: never the whole text at once, only the streams' own windows and a buffer of
// the compressed bytes. A read before the point reached starts the stream again.
class CompressedText {
public:
    enum class Kind { Gzip, Zstd };
    // Reads the compressed bytes at an offset of the file; 0 at its end.
    using RawRead = std::function<std::size_t(std::uint64_t offset, char* into, std::size_t bytes)>;

    // The kind that head, a file's first bytes, is compressed as; false for none.
    static bool KindOf(std::string_view head, Kind& kind) noexcept;

    // fileName: for the errors. textLimit: the most text the store may take; more
    // fails as memory exhausted does.
    CompressedText(Kind kind, RawRead raw, std::string fileName, std::uint64_t textLimit);
    ~CompressedText();
    CompressedText(const CompressedText&) = delete;
    CompressedText& operator=(const CompressedText&) = delete;

    // Up to bytes of the text from offset into into; 0 at its end. Throws EFormatError
    // ("NAME: a corrupt gzip stream", "NAME: the zstd stream is cut short", ...),
    // EOutOfMemory past textLimit, and what raw throws.
    std::size_t ReadAt(std::uint64_t offset, char* into, std::size_t bytes);

    // The most text the store may take now: the memory of the machine, or what the
    // process may still map when that is less.
    static std::uint64_t StoreLimit() noexcept;

    // How far into the file's own bytes the stream has read. Any thread may ask.
    std::uint64_t RawBytesRead() const noexcept { return rawRead_.load(std::memory_order_relaxed); }

private:
    struct Stream;
    void Restart();
    void Refill(Stream& s);
    std::size_t Produce(char* into, std::size_t bytes);
    [[noreturn]] void Corrupt(const std::string& what) const;

    Kind kind_;
    RawRead raw_;
    std::string fileName_;
    std::uint64_t textLimit_;
    std::unique_ptr<Stream> stream_;
    std::uint64_t position_ = 0; // of the text produced
    std::mutex mutex_;
    std::atomic<std::uint64_t> rawRead_{0};
};

} // namespace orvalis
