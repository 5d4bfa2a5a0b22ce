#pragma once

#include "ChannelLoader.h"
#include "Errors.h"
#include "ScanSelector.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace orvalis::testing {

// A folder of its own under the system's temporary folder, removed afterwards.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "orvalis-core-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        path_ = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(std::string_view name) const { return (path_ / name).string(); }

    // Writes bytes to name (folders created as needed); returns the full path.
    std::string Write(std::string_view name, std::string_view bytes) const
    {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

    // One value per line, CR LF after each.
    std::string WriteSamples(std::string_view name, const std::vector<int>& values) const
    {
        std::string text;
        for (int v : values)
            text += std::to_string(v) + "\r\n";
        return Write(name, text);
    }

private:
    std::filesystem::path path_;
};

// Stands in for the window: records every call and keeps the scan selector's rule,
// whose change event may run a reader in the middle of a load.
class RecordingHost : public LoaderHost {
public:
    RecordingHost()
    {
        Selector.OnChange = [this] {
            Calls.push_back("Change " + std::to_string(Selector.Position()));
            if (OnChange)
                OnChange();
        };
    }

    void SetScanMax(std::int32_t max) override
    {
        Calls.push_back("SetScanMax " + std::to_string(max));
        if (OnScanMax)
            OnScanMax();
        Selector.SetMax(max);
    }
    void RequestRepaint() override { Calls.push_back("RequestRepaint"); }
    void SetGraphHeight(std::int32_t height) override
    {
        Calls.push_back("SetGraphHeight " + std::to_string(height));
        Height = height;
    }
    std::int32_t LabelBandHeight() override { return LabelBand; }

    ScanSelector Selector;
    std::function<void()> OnChange;
    std::function<void()> OnScanMax;  // runs as the load sets the maximum
    std::vector<std::string> Calls;
    std::int32_t Height = 185;
    std::int32_t LabelBand = 0;
};

// The message of the error that fn raises, or "" when it raises none.
template <typename Fn>
std::string ErrorOf(Fn&& fn)
{
    try {
        fn();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

inline std::vector<int> Ramp(int count, int start = 0, int step = 1)
{
    std::vector<int> values(static_cast<std::size_t>(count));
    for (int j = 0; j < count; ++j)
        values[static_cast<std::size_t>(j)] = (start + j * step) % 65536;
    return values;
}

} // namespace orvalis::testing
