#include "PngRowWriter.h"

#include "ReplacedFile.h"

#include <png.h>
#include <zlib.h>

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
    char error[256] = {};

    explicit Png(ReplacedFile& target) : file(target) {}
    ~Png() { png_destroy_write_struct(&png, &info); }
    Png(const Png&) = delete;
    Png& operator=(const Png&) = delete;

    void KeepError(const char* message)
    {
        std::strncpy(error, message, sizeof error - 1);
    }
};

namespace {

constexpr png_uint_32 kPngMaxDimension = 0x7FFFFFFF;

void OnError(png_structp png, png_const_charp message)
{
    static_cast<PngRowWriter::Png*>(png_get_error_ptr(png))->KeepError(message);
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void WriteData(png_structp png, png_bytep data, std::size_t length)
{
    auto* p = static_cast<PngRowWriter::Png*>(png_get_io_ptr(png));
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

// Pixel words to the file's red, green, blue bytes.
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
    : png_(std::make_unique<Png>(file)), width_(width), height_(height)
{
    if (width < 1 || width > (1 << 24) || height < 1)
        throw FileWriteError("a PNG picture cannot be " + std::to_string(width) + " x " +
                             std::to_string(height) + " pixels");
    Png& p = *png_;
    p.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &p, OnError, OnWarning);
    if (p.png)
        p.info = png_create_info_struct(p.png);
    if (!p.png || !p.info)
        throw std::bad_alloc();
    row_.resize(std::size_t(width) * 3);
    Guarded(p, [&] {
        png_set_write_fn(p.png, &p, WriteData, FlushData);
        png_set_user_limits(p.png, kPngMaxDimension, kPngMaxDimension);
        png_set_filter(p.png, PNG_FILTER_TYPE_BASE, FilterFlags(encoding.filter));
        png_set_compression_level(p.png, encoding.level);
        png_set_compression_strategy(p.png, ZlibStrategy(encoding.strategy));
        png_set_IHDR(p.png, p.info, png_uint_32(width), png_uint_32(height), 8,
                     PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                     PNG_FILTER_TYPE_BASE);
        png_write_info(p.png, p.info);
    });
}

PngRowWriter::~PngRowWriter() = default;

void PngRowWriter::WriteRows(const std::uint32_t* firstRow, std::ptrdiff_t strideWords,
                             std::int32_t count)
{
    if (count < 0 || count > height_ - written_)
        throw FileWriteError("more rows than the picture's " + std::to_string(height_));
    Png& p = *png_;
    unsigned char* rgb = row_.data();
    Guarded(p, [&] {
        for (std::int32_t y = 0; y < count; ++y) {
            ToRgb(firstRow + y * strideWords, width_, rgb);
            png_write_row(p.png, rgb);
        }
    });
    written_ += count;
}

void PngRowWriter::Finish()
{
    if (written_ != height_)
        throw FileWriteError(std::to_string(written_) + " of the picture's " +
                             std::to_string(height_) + " rows written");
    Png& p = *png_;
    Guarded(p, [&] { png_write_end(p.png, p.info); });
}

} // namespace orvalis
