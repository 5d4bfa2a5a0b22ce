#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::test {

// A folder of its own under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(std::string_view name) const { return (path_ / name).string(); }

    // Writes bytes to name (folders created as needed); returns the full path.
    std::string Write(std::string_view name, std::string_view bytes) const;

    // One value per line, CR LF after each; returns the full path. A braced list is of int.
    template <typename Int = int>
    std::string WriteSamples(std::string_view name, const std::vector<Int>& values) const
    {
        std::string text;
        for (Int v : values)
            text += std::to_string(v) + "\r\n";
        return Write(name, text);
    }

private:
    std::filesystem::path path_;
};

} // namespace orvalis::test
