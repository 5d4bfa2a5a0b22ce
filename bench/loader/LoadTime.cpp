// Loads the series of one file repeatedly in one process and prints the seconds of
// each load, for bench/compare-loaders. --huge-pages always asks for transparent huge
// pages for the store, --no-huge-pages never does, for paired runs against the default
// (ask when the system holds enough free huge pages).
#include "BigBlockAllocator.h"
#include "ChannelLoader.h"
#include "Errors.h"
#include "LoadSupport.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/resource.h>

namespace {

using orvalis::bench::NullHost;

} // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string(argv[1]) == "--huge-pages") {
        orvalis::UseHugePagesForBigBlocks(orvalis::HugePages::Always);
        ++argv;
        --argc;
    } else if (argc > 1 && std::string(argv[1]) == "--no-huge-pages") {
        orvalis::UseHugePagesForBigBlocks(orvalis::HugePages::Never);
        ++argv;
        --argc;
    }
    if (argc < 2) {
        std::fprintf(stderr,
                     "usage: %s [--huge-pages | --no-huge-pages] FILE-OF-A-SERIES [LOADS]\n",
                     argv[0]);
        return 2;
    }
    const int loads = argc > 2 ? std::atoi(argv[2]) : 1;
    orvalis::ChannelStore store;
    NullHost host;
    try {
        for (int i = 0; i < loads; ++i) {
            const auto start = std::chrono::steady_clock::now();
            orvalis::LoadChannelSet(store, host, 0, {argv[1]});
            const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
            std::printf("load %d %.6f\n", i, took.count());
        }
    } catch (const orvalis::Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::uint64_t samples = 0;
    for (const orvalis::TGraphData& channel : store.GraphData[0])
        samples += channel.Samples.size();
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    std::printf("channels %zu\nsamples %llu\nmaxrss_kb %ld\n", store.GraphData[0].size(),
                static_cast<unsigned long long>(samples), usage.ru_maxrss);
    return 0;
}
