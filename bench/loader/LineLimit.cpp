// The least a load of a series can cost on this machine: every file read once on all
// the threads the process may use (ORVALIS_THREADS, as the loader counts them), its
// line breaks counted, and 2 bytes per line written into fresh memory of the store's
// allocator, as its samples would be. bench/loader-scale and bench/compare-loaders
// divide our load by this.
#include "BigBlockAllocator.h"
#include "WorkerPool.h"

#include <emmintrin.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

namespace {

// A thread's text is read through a buffer that stays in its cache.
constexpr std::size_t kRead = std::size_t{256} << 10;

struct File {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint64_t start = 0; // where it begins in the files one after another
};

// Writes 2 bytes for each break of text[0, n) (n a multiple of 16, zero padded) into
// out; returns how many.
std::size_t Store(const char* text, std::size_t n, std::uint16_t* out) noexcept
{
    const __m128i lf = _mm_set1_epi8('\n');
    std::uint16_t* const begin = out;
    for (std::size_t i = 0; i < n; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + i));
        auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, lf)));
        while (mask != 0) {
            *out++ = static_cast<std::uint16_t>(i + static_cast<unsigned>(__builtin_ctz(mask)));
            mask &= mask - 1;
        }
    }
    return static_cast<std::size_t>(out - begin);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE...\n", argv[0]);
        return 2;
    }
    const auto start = std::chrono::steady_clock::now();
    std::vector<File> files;
    std::uint64_t total = 0;
    for (int i = 1; i < argc; ++i) {
        File f;
        f.fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        if (f.fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        f.size = static_cast<std::uint64_t>(::lseek(f.fd, 0, SEEK_END));
        f.start = total;
        total += f.size;
        files.push_back(f);
    }
    // Each thread takes an equal run of the files' bytes, one after another, and stores
    // its lines' 2 bytes in an array of its own: nothing waits for anything.
    const std::size_t threads = orvalis::UsableThreads();
    std::atomic<std::uint64_t> lines{0};
    const auto work = [&](std::size_t t) {
        const std::uint64_t from = total * t / threads;
        const std::uint64_t to = total * (t + 1) / threads;
        if (to <= from)
            return;
        auto* const out = static_cast<std::uint16_t*>(orvalis::AllocateBigBlock(
            std::max<std::size_t>(orvalis::kBigBlockBytes, 2 * (to - from) + 32)));
        const std::unique_ptr<char[]> buffer(new char[kRead + 16]);
        std::uint64_t mine = 0;
        for (const File& f : files) {
            std::uint64_t at = std::max(from, f.start);
            const std::uint64_t end = std::min(to, f.start + f.size);
            while (at < end) {
                const auto want =
                    static_cast<std::size_t>(std::min<std::uint64_t>(kRead, end - at));
                const ssize_t got =
                    ::pread(f.fd, buffer.get(), want, static_cast<off_t>(at - f.start));
                if (got <= 0)
                    break;
                const auto n = static_cast<std::size_t>(got);
                std::memset(buffer.get() + n, 0, 16);
                mine += Store(buffer.get(), (n + 15) / 16 * 16, out + mine);
                at += n;
            }
        }
        lines += mine;
    };
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work, t);
    work(0);
    for (std::thread& t : helpers)
        t.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("load 0 %.6f\nthreads %zu\nlines %llu\n", took.count(), threads,
                static_cast<unsigned long long>(lines.load()));
    return 0;
}
