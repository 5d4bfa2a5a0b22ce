/*
 * Writes numbered text files of pseudo-random samples into a fresh temporary folder, so that load
 * timings have input of known size. The constructor does all the writing and counting. Afterwards
 * the object only hands out paths and totals, and its destructor deletes the folder with whatever
 * else was put there.
 */
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace orvalis::bench {

constexpr int kChannels = 4;
constexpr int kLinesPerChannel = 2'560'000;

// A series run0.txt .. run3.txt of random samples 0..65535, one per line, CR LF,
// in a temporary folder that is removed with this object.
class GeneratedSeries {
public:
    GeneratedSeries(int channels = kChannels, int lines = kLinesPerChannel)
    {
        // mkdtemp replaces the six X in place, so the string has to be writable and holds the real
        // folder name only after the call.
        std::string pattern =
            (std::filesystem::temp_directory_path() / "orvalis-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        folder_ = pattern;
        // Must not be zero, since xorshift maps zero to zero. The state runs on from one file to
        // the next, so the channels differ.
        std::uint64_t state = 0x9E3779B97F4A7C15ull;
        for (int n = 0; n < channels; ++n) {
            const std::string name = File(n);
            std::FILE* out = std::fopen(name.c_str(), "wb");
            if (!out)
                throw std::runtime_error("cannot write " + name);
            for (int j = 0; j < lines; ++j) {
                // xorshift64*: quick, and the same series on every run
                state ^= state >> 12;
                state ^= state << 25;
                state ^= state >> 27;
                // The top 16 of the 64 bits, hence 0..65535.
                const auto value = static_cast<unsigned>((state * 0x2545F4914F6CDD1Dull) >> 48);
                std::fprintf(out, "%u\r\n", value);
            }
            // Taken before fclose. The file is open in binary mode, so CR and LF both count.
            bytes_ += static_cast<std::uint64_t>(std::ftell(out));
            largest_ =
                std::max<std::uint64_t>(largest_, static_cast<std::uint64_t>(std::ftell(out)));
            std::fclose(out);
        }
        samples_ = static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(lines);
    }
    ~GeneratedSeries()
    {
        // The error_code overload reports failure without throwing, as a destructor must.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    GeneratedSeries(const GeneratedSeries&) = delete;
    GeneratedSeries& operator=(const GeneratedSeries&) = delete;

    std::string File(int n) const
    {
        return (folder_ / ("run" + std::to_string(n) + ".txt")).string();
    }
    std::uint64_t Bytes() const { return bytes_; } // text of all channels
    std::uint64_t LargestFile() const { return largest_; }
    std::uint64_t Samples() const { return samples_; }

private:
    std::filesystem::path folder_;
    std::uint64_t bytes_ = 0;
    std::uint64_t largest_ = 0;
    std::uint64_t samples_ = 0;
};

} // namespace orvalis::bench
