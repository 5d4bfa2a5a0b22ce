#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalis {

class ReplacedFile;

// Row filter and deflate settings of a PNG stream.
struct PngEncoding {
    enum class Filter { None, Sub, Up, Average, Paeth, Adaptive };
    enum class Strategy { Default, Filtered, Rle, HuffmanOnly };

    // A picture of at most this many colours (1 to 256) is written as 8-bit palette
    // indices, a third of the bytes of RGB; 0: RGB always.
    int paletteColours = 256;
    Filter filter = Filter::None;
    int level = 1; // zlib's compression level, 0 (stored) to 9
    Strategy strategy = Strategy::Rle;
    int memLevel = 4;    // zlib's memory level, 1 to 9
    int windowBits = 15; // zlib's window, 2^9 to 2^15 bytes
};

// Raised when a palette stream meets more colours than PngEncoding::paletteColours:
// the file must be started again in RGB.
class PaletteOverflow : public std::runtime_error {
public:
    PaletteOverflow() : std::runtime_error("more colours than the palette holds") {}
};

// An 8-bit PNG (palette or RGB) of a size known in advance, encoded row by row into
// `file` as the rows are handed over, so that only a row and the compressor's window
// are held. Any height from 1 to 2^31 - 1 rows (PNG's own limit); a width from 1 to
// 2^24. A palette is filled as colours first appear and written into its place in the
// file by Finish. Every error, the file's own included, throws FileWriteError with
// libpng's or the system's reason; the stream is then unusable.
class PngRowWriter {
public:
    PngRowWriter(ReplacedFile& file, std::int32_t width, std::int32_t height,
                 const PngEncoding& encoding = {});
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // Encodes `count` rows of Format_RGB32 pixel words (0xffRRGGBB; the top byte is
    // ignored), `strideWords` words apart, each `width` words long. Rows beyond the
    // height throw FileWriteError; a colour beyond the palette throws PaletteOverflow.
    void WriteRows(const std::uint32_t* firstRow, std::ptrdiff_t strideWords, std::int32_t count);
    // Ends the stream; all `height` rows must have been written.
    void Finish();

    struct Png; // libpng's state, defined in the source

private:
    class Palette;

    bool ToBytes(const std::uint32_t* words);

    std::unique_ptr<Png> png_;
    std::unique_ptr<Palette> palette_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t written_ = 0;
    std::vector<unsigned char> row_;
};

} // namespace orvalis
