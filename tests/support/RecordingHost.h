#pragma once

#include "ChannelLoader.h"
#include "ScanSelector.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace orvalis::test {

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
    void NoChannelZero(const std::string& channel0) override
    {
        Calls.push_back("NoChannelZero " + channel0);
    }

    ScanSelector Selector;
    std::function<void()> OnChange;
    std::function<void()> OnScanMax; // runs as the load sets the maximum
    std::vector<std::string> Calls;
    std::int32_t Height = 185;
    std::int32_t LabelBand = 0;
};

} // namespace orvalis::test
