#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace orvalis {

class ReplacedFile;

// Row filter and deflate settings of a PNG stream.
struct PngEncoding {
    enum class Filter { None, Sub, Up, Average, Paeth, Adaptive };
    enum class Strategy { Default, Filtered, Rle, HuffmanOnly };

    Filter filter = Filter::Up;
    int level = 1;  // zlib's compression level, 0 (stored) to 9
    Strategy strategy = Strategy::Rle;
};

// An 8-bit RGB PNG of a size known in advance, encoded row by row into `file` as the
// rows are handed over, so that only a row and the compressor's window are held. Any
// height from 1 to 2^31 - 1 rows (PNG's own limit); a width from 1 to 2^24.
// Every error, the file's own included, throws FileWriteError with libpng's or the
// system's reason; the stream is then unusable.
class PngRowWriter {
public:
    PngRowWriter(ReplacedFile& file, std::int32_t width, std::int32_t height,
                 const PngEncoding& encoding = {});
    ~PngRowWriter();
    PngRowWriter(const PngRowWriter&) = delete;
    PngRowWriter& operator=(const PngRowWriter&) = delete;

    // Encodes `count` rows of Format_RGB32 pixel words (0xffRRGGBB; the top byte is
    // ignored), `strideWords` words apart, each `width` words long. Rows beyond the
    // height throw FileWriteError.
    void WriteRows(const std::uint32_t* firstRow, std::ptrdiff_t strideWords, std::int32_t count);
    // Ends the stream; all `height` rows must have been written.
    void Finish();

    struct Png;  // libpng's state, defined in the source

private:
    std::unique_ptr<Png> png_;
    std::int32_t width_;
    std::int32_t height_;
    std::int32_t written_ = 0;
    std::vector<unsigned char> row_;
};

} // namespace orvalis
