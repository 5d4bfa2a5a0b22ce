#include "PngRowWriter.h"

#include "ReplacedFile.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <new>

namespace orvalis {

// libpng reports an error by a long jump to the last setjmp on its jump buffer: the
// frames it skips (libpng's and the calls below) hold nothing that needs destroying,
// and the message is kept in a fixed array, since nothing may allocate there.
struct PngRowWriter::Png {
    ReplacedFile& file;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::size_t paletteOffset = 0; // of the PLTE chunk's data in the file; 0: none yet
    char error[256] = {};

    explicit Png(ReplacedFile& target) : file(target) {}
    ~Png() { png_destroy_write_struct(&png, &info); }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    void KeepError(const char* message) { std::strncpy(error, message, sizeof error - 1); }
};

// Colours (0xRRGGBB) to palette indices in order of first appearance: an open-addressed
// table twice the palette's size, looked up only where a row's colour changes.
class PngRowWriter::Palette {
public:
    explicit Palette(int capacity) : capacity_(capacity) { slots_.fill(kEmpty); }

    // The colour's index; -1 when it is new and the palette is full.
    int IndexOf(std::uint32_t colour)
    {
        std::uint32_t slot = (colour * 0x9E3779B1u) >> 23;
        while (slots_[slot] != kEmpty) {
            if (slots_[slot] == colour)
                return indices_[slot];
            slot = (slot + 1) % kSlots;
        }
        if (count_ == capacity_)
            return -1;
        slots_[slot] = colour;
        indices_[slot] = static_cast<unsigned char>(count_);
        colours_[std::size_t(count_)] = colour;
        return count_++;
    }

    // The PLTE chunk's data: 256 entries of red, green, blue; unused ones black.
    std::array<unsigned char, 768> Entries() const
    {
        std::array<unsigned char, 768> entries{};
        for (int i = 0; i < count_; ++i) {
            entries[std::size_t(3 * i)] =
                static_cast<unsigned char>(colours_[std::size_t(i)] >> 16);
            entries[std::size_t(3 * i + 1)] =
                static_cast<unsigned char>(colours_[std::size_t(i)] >> 8);
            entries[std::size_t(3 * i + 2)] = static_cast<unsigned char>(colours_[std::size_t(i)]);
        }
        return entries;
    }

private:
    static constexpr std::uint32_t kSlots = 512;
    static constexpr std::uint32_t kEmpty = 0xFFFFFFFFu; // never a 24-bit colour

    int capacity_;
    int count_ = 0;
    std::array<std::uint32_t, kSlots> slots_;
    std::array<unsigned char, kSlots> indices_{};
    std::array<std::uint32_t, 256> colours_{};
};

namespace {

constexpr png_uint_32 kPngMaxDimension = 0x7FFFFFFF;
constexpr std::size_t kChunkHeaderBytes = 8; // length and type

void OnError(png_structp png, png_const_charp message)
{
    static_cast<PngRowWriter::Png*>(png_get_error_ptr(png))->KeepError(message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void WriteData(png_structp png, png_bytep data, std::size_t length)
{
    auto* p = static_cast<PngRowWriter::Png*>(png_get_io_ptr(png));
    // libpng writes each chunk's length and type in one piece.
    if (p->paletteOffset == 0 && length == kChunkHeaderBytes &&
        std::memcmp(data + 4, "PLTE", 4) == 0)
        p->paletteOffset = p->file.Size() + kChunkHeaderBytes;
    bool failed = false;
    try {
        p->file.Write(data, length);
    } catch (const FileWriteError& e) {
        p->KeepError(e.what());
        failed = true;
    }
    if (failed)
        png_longjmp(png, 1);
}

void FlushData(png_structp) {}

int FilterFlags(PngEncoding::Filter filter)
{
    switch (filter) {
    case PngEncoding::Filter::None: return PNG_FILTER_NONE;
    case PngEncoding::Filter::Sub: return PNG_FILTER_SUB;
    case PngEncoding::Filter::Up: return PNG_FILTER_UP;
    case PngEncoding::Filter::Average: return PNG_FILTER_AVG;
    case PngEncoding::Filter::Paeth: return PNG_FILTER_PAETH;
    case PngEncoding::Filter::Adaptive: return PNG_ALL_FILTERS;
    }
    return PNG_FILTER_NONE;
}

int ZlibStrategy(PngEncoding::Strategy strategy)
{
    switch (strategy) {
    case PngEncoding::Strategy::Default: return Z_DEFAULT_STRATEGY;
    case PngEncoding::Strategy::Filtered: return Z_FILTERED;
    case PngEncoding::Strategy::Rle: return Z_RLE;
    case PngEncoding::Strategy::HuffmanOnly: return Z_HUFFMAN_ONLY;
    }
    return Z_DEFAULT_STRATEGY;
}

// Runs libpng calls; an error inside them lands back here and is thrown.
template <class Calls>
void Guarded(PngRowWriter::Png& p, Calls&& calls)
{
    if (setjmp(png_jmpbuf(p.png)) != 0)
        throw FileWriteError(p.error);
    calls();
}

void ToRgb(const std::uint32_t* words, std::int32_t count, unsigned char* rgb)
{
    for (std::int32_t x = 0; x < count; ++x) {
        const std::uint32_t w = words[x];
        rgb[0] = static_cast<unsigned char>(w >> 16);
        rgb[1] = static_cast<unsigned char>(w >> 8);
        rgb[2] = static_cast<unsigned char>(w);
        rgb += 3;
    }
}

} // namespace

PngRowWriter::PngRowWriter(ReplacedFile& file, std::int32_t width, std::int32_t height,
                           const PngEncoding& encoding)
    : png_(std::make_unique<Png>(file))
    , width_(width)
    , height_(height)
{
    if (width < 1 || width > (1 << 24) || height < 1)
        throw FileWriteError("a PNG picture cannot be " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels");
    const bool indexed = encoding.paletteColours > 0;
    if (indexed)
        palette_ = std::make_unique<Palette>(std::min(encoding.paletteColours, 256));
    row_.resize(std::size_t(width) * (indexed ? 1 : 3));
    Png& p = *png_;
    p.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &p, OnError, OnWarning);
    if (p.png)
        p.info = png_create_info_struct(p.png);
    if (!p.png || !p.info)
        throw std::bad_alloc();
    Guarded(p, [&] {
        png_set_write_fn(p.png, &p, WriteData, FlushData);
        png_set_user_limits(p.png, kPngMaxDimension, kPngMaxDimension);
        png_set_filter(p.png, PNG_FILTER_TYPE_BASE, FilterFlags(encoding.filter));
        png_set_compression_level(p.png, encoding.level);
        png_set_compression_strategy(p.png, ZlibStrategy(encoding.strategy));
        png_set_compression_mem_level(p.png, encoding.memLevel);
        png_set_compression_window_bits(p.png, encoding.windowBits);
        png_set_IHDR(p.png, p.info, png_uint_32(width), png_uint_32(height), 8,
                     indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
        if (indexed) {
            // A placeholder of full size; Finish writes the colours met over it.
            png_color placeholder[256] = {};
            png_set_PLTE(p.png, p.info, placeholder, 256);
        }
        png_write_info(p.png, p.info);
    });
    if (indexed && p.paletteOffset == 0)
        throw FileWriteError("libpng wrote no palette");
}

PngRowWriter::~PngRowWriter() = default;

// One row of words as the file's bytes; false when a colour does not fit the palette.
bool PngRowWriter::ToBytes(const std::uint32_t* words)
{
    if (!palette_) {
        ToRgb(words, width_, row_.data());
        return true;
    }
    std::uint32_t last = 0xFFFFFFFFu;
    unsigned char index = 0;
    for (std::int32_t x = 0; x < width_; ++x) {
        const std::uint32_t colour = words[x] & 0xFFFFFFu;
        if (colour != last) {
            const int found = palette_->IndexOf(colour);
            if (found < 0)
                return false;
            index = static_cast<unsigned char>(found);
            last = colour;
        }
        row_[std::size_t(x)] = index;
    }
    return true;
}

void PngRowWriter::WriteRows(const std::uint32_t* firstRow, std::ptrdiff_t strideWords,
                             std::int32_t count)
{
    if (count < 0 || count > height_ - written_)
        throw FileWriteError("more rows than the picture's " + std::to_string(height_));
    Png& p = *png_;
    bool overflow = false;
    Guarded(p, [&] {
        for (std::int32_t y = 0; y < count && !overflow; ++y) {
            overflow = !ToBytes(firstRow + y * strideWords);
            if (!overflow)
                png_write_row(p.png, row_.data());
        }
    });
    if (overflow)
        throw PaletteOverflow();
    written_ += count;
}

void PngRowWriter::Finish()
{
    if (written_ != height_)
        throw FileWriteError(std::to_string(written_) + " of the picture's " +
                             std::to_string(height_) + " rows written");
    Png& p = *png_;
    Guarded(p, [&] { png_write_end(p.png, p.info); });
    if (!palette_)
        return;
    // The chunk's data and its CRC, which covers the type and the data.
    const std::array<unsigned char, 768> entries = palette_->Entries();
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>("PLTE"), 4);
    crc = crc32(crc, entries.data(), uInt(entries.size()));
    const unsigned char crcBytes[4] = {
        static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
        static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    p.file.Overwrite(p.paletteOffset, entries.data(), entries.size());
    p.file.Overwrite(p.paletteOffset + entries.size(), crcBytes, sizeof crcBytes);
}

} // namespace orvalis
