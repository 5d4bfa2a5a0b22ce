/*
 * Splits a path into what stands before and after a channel number, and builds a name again from
 * those two parts and another number. Both the split and the bare name depend on where the name
 * part starts, so a dot in a folder name is passed over. It works on the text alone and asks
 * nothing of the disk.
 */
#include "SeriesNames.h"

namespace orvalis {

namespace {

#if defined(_WIN32)
// Windows takes "/" as well as "\" between folders, and ":" after a drive.
constexpr std::string_view kSeparators = "\\/:";
#else
constexpr std::string_view kSeparators = "/";
#endif

std::size_t NameStart(std::string_view path) noexcept
{
    const std::size_t sep = path.find_last_of(kSeparators);
    return sep == std::string_view::npos ? 0 : sep + 1;
}

// A compressed file's extension takes in the one before it: run0.txt.gz is channel 0.
bool IsCompressionExtension(std::string_view extension) noexcept
{
    if (extension.size() != 3 && extension.size() != 4)
        return false;
    std::string lower(extension);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower == ".gz" || lower == ".zst";
}

} // namespace

SeriesName SplitSeriesName(std::string_view path)
{
    const std::size_t nameStart = NameStart(path);
    std::size_t dot = path.rfind('.');
    // For run0.txt.gz the dot moves back from .gz to .txt; run0.gz has no inner dot in its name
    // and keeps .gz.
    if (dot != std::string_view::npos && dot > nameStart &&
        IsCompressionExtension(path.substr(dot))) {
        const std::size_t inner = path.rfind('.', dot - 1);
        if (inner != std::string_view::npos && inner >= nameStart)
            dot = inner;
    }
    const std::size_t stemLength =
        dot != std::string_view::npos && dot >= nameStart ? dot : path.size();
    // run12.txt gives run and .txt. Leading zeros go too: run007 is split to run, and channel 7 is
    // then named run7.
    std::size_t prefixLength = stemLength;
    while (prefixLength > 0 && IsDigit(path[prefixLength - 1]))
        --prefixLength;
    return {std::string(path.substr(0, prefixLength)), std::string(path.substr(stemLength))};
}

std::string ChannelFileName(const SeriesName& series, std::int32_t n)
{
    return series.Prefix + std::to_string(n) + series.Extension;
}

std::string_view ExtractFileName(std::string_view path) noexcept
{
    return path.substr(NameStart(path));
}

} // namespace orvalis
