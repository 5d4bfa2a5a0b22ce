#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace orvalis::test {

// The lines of a sample text by the plainest reading of the rule, for checking the
// fast readers against: a line ends at CR LF, LF or CR; a NUL ends the text; a final
// break adds no line.
inline std::vector<std::string_view> ReferenceLines(std::string_view text)
{
    text = text.substr(0, text.find('\0'));
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r' && text[i] != '\n')
            continue;
        lines.push_back(text.substr(start, i - start));
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        start = i + 1;
    }
    if (start < text.size())
        lines.push_back(text.substr(start));
    return lines;
}

} // namespace orvalis::test
