// The least a load of a series can cost on this machine: every file read once on all
// the threads the process may use (ORVALIS_THREADS, as the loader counts them), its
// line breaks counted, and 2 bytes per line written into fresh memory of the store's
// allocator, one array per file, as its samples would be. bench/loader-scale divides
// our load by this.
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

// A thread's share at a time: read whole into its buffer, its lines' 2 bytes made in a
// buffer of the thread's, then copied into the file's array once their place is known.
constexpr std::size_t kPiece = std::size_t{256} << 10;

struct File {
    int fd = -1;
    std::uint64_t size = 0;
    std::uint16_t* out = nullptr; // room for a line per 2 bytes of text, touched as written
};

struct Piece {
    std::size_t file;
    std::uint64_t offset;
    std::atomic<std::int64_t> first{-1}; // its first line in the file, once known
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
    std::size_t pieceCount = 0;
    for (int i = 1; i < argc; ++i) {
        File f;
        f.fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
        if (f.fd < 0) {
            std::perror(argv[i]);
            return 1;
        }
        f.size = static_cast<std::uint64_t>(::lseek(f.fd, 0, SEEK_END));
        f.out = static_cast<std::uint16_t*>(
            orvalis::AllocateBigBlock(std::max(orvalis::kBigBlockBytes, f.size + 2)));
        pieceCount += (f.size + kPiece - 1) / kPiece;
        files.push_back(f);
    }
    const std::unique_ptr<Piece[]> pieces(new Piece[pieceCount]);
    std::size_t k = 0;
    for (std::size_t n = 0; n < files.size(); ++n)
        for (std::uint64_t at = 0; at < files[n].size; at += kPiece, ++k) {
            pieces[k].file = n;
            pieces[k].offset = at;
            if (at == 0)
                pieces[k].first = 0;
        }
    std::atomic<std::size_t> next{0};
    std::atomic<std::uint64_t> lines{0};
    const auto work = [&] {
        const std::unique_ptr<char[]> buffer(new char[kPiece + 16]);
        const std::unique_ptr<std::uint16_t[]> made(new std::uint16_t[kPiece]);
        for (std::size_t p; (p = next.fetch_add(1)) < pieceCount;) {
            Piece& piece = pieces[p];
            const File& f = files[piece.file];
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(kPiece, f.size - piece.offset));
            const ssize_t got = ::pread(f.fd, buffer.get(), want, static_cast<off_t>(piece.offset));
            const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
            std::memset(buffer.get() + n, 0, 16);
            const std::size_t breaks = Store(buffer.get(), (n + 15) / 16 * 16, made.get());
            // Where its lines go follows from the pieces before it, which other threads
            // took earlier and count at the same time.
            std::int64_t first;
            while ((first = piece.first.load(std::memory_order_acquire)) < 0)
                std::this_thread::yield();
            if (p + 1 < pieceCount && pieces[p + 1].file == piece.file)
                pieces[p + 1].first.store(first + static_cast<std::int64_t>(breaks),
                                          std::memory_order_release);
            std::memcpy(f.out + first, made.get(), breaks * sizeof(std::uint16_t));
            lines += breaks;
        }
    };
    const std::size_t threads = orvalis::UsableThreads();
    std::vector<std::thread> helpers;
    for (std::size_t t = 1; t < threads; ++t)
        helpers.emplace_back(work);
    work();
    for (std::thread& t : helpers)
        t.join();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("load 0 %.6f\nthreads %zu\nlines %llu\n", took.count(), threads,
                static_cast<unsigned long long>(lines.load()));
    return 0;
}
