// The POSIX side of the core: files, and memory mapped for the store's big blocks.
#include "ChannelFile.h"
#include "CompressedText.h"
#include "PlatformMemory.h"
#include "SeriesNames.h"

#include "Errors.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvalis {

// Follows symbolic links, and any failure of stat, such as a directory that may not be searched,
// counts as no file. A pipe or device passes here, though the ChannelFile constructor refuses it.
bool FileExists(const std::string& fileName) noexcept
{
    struct stat st;
    return ::stat(fileName.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

std::uint64_t FileSize(const std::string& fileName) noexcept
{
    struct stat st;
    if (::stat(fileName.c_str(), &st) != 0 || st.st_size < 0)
        return 0;
    return static_cast<std::uint64_t>(st.st_size);
}

ChannelFile::ChannelFile(const std::string& fileName) : fileName_(fileName)
{
    struct stat st;
    // Checked by name first, because merely opening a pipe or a device can have effects of its
    // own.
    if (::stat(fileName.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        throw EFOpenError(fileName);
    // The name may lead to something else by now: O_NONBLOCK keeps the open from hanging on a pipe
    // with no writer, and O_NOCTTY keeps a terminal from becoming the controlling one.
    fd_ = ::open(fileName.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd_ < 0)
        throw EFOpenError(fileName);
    // Asks the descriptor, so that size and identity belong to the file that was really opened.
    // The close is needed because no destructor runs for an object whose constructor throws.
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd_);
        throw EFOpenError(fileName);
    }
    size_ = static_cast<std::uint64_t>(st.st_size);
    identity_.device = static_cast<std::uint64_t>(st.st_dev);
    identity_.inode = static_cast<std::uint64_t>(st.st_ino);
    identity_.modifiedNs = std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec;
}

ChannelFile::~ChannelFile()
{
    ::close(fd_);
}

// Reads at an explicit offset and leaves the descriptor's own position alone. The count may be
// less than asked for, and is 0 at the end of the file.
std::size_t ChannelFile::ReadRaw(std::uint64_t offset, char* into, std::size_t bytes)
{
    for (;;) {
        const ssize_t got = ::pread(fd_, into, bytes, static_cast<off_t>(offset));
        if (got >= 0)
            return static_cast<std::size_t>(got);
        if (errno != EINTR)
            throw EFOpenError(fileName_);
    }
}

std::size_t FreeHugePageBytes() noexcept
{
    // Each line of /proc/buddyinfo: "Node N, zone NAME" and the free blocks of order
    // 0, 1, 2, ... (4 KiB << order); order 9 is one huge page.
    std::FILE* const info = std::fopen("/proc/buddyinfo", "re");
    if (!info)
        return 0;
    constexpr int kHugeOrder = 9;
    std::size_t pages = 0;
    char line[512];
    while (std::fgets(line, sizeof line, info)) {
        const char* at = std::strstr(line, "zone");
        if (!at)
            continue;
        at += 4;
        while (*at == ' ')
            ++at;
        while (*at && *at != ' ')
            ++at; // the zone's name
        char* end = nullptr;
        // The counts end where strtoull finds no digits and leaves end at its start.
        for (int order = 0;; ++order) {
            const unsigned long long count = std::strtoull(at, &end, 10);
            if (end == at)
                break;
            at = end;
            // A block of order 10 is two huge pages, so 3 of them add 3 << 1 = 6. Smaller orders
            // cannot hold one, and the upper bound keeps the shift within range.
            if (order >= kHugeOrder && order < kHugeOrder + 20)
                pages += static_cast<std::size_t>(count) << (order - kHugeOrder);
        }
    }
    std::fclose(info);
    return pages * kHugePageBytes;
}

void* MapBlock(std::size_t length, bool hugePages)
{
    // Over-map by one huge page and trim, so that the block starts on a huge page.
    const std::size_t padded = length + kHugePageBytes;
    void* const raw =
        ::mmap(nullptr, padded, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED)
        throw std::bad_alloc();
    const auto start = reinterpret_cast<std::uintptr_t>(raw);
    // Rounds up to the next huge page: a start 3 MiB past a 4 MiB boundary moves up 1 MiB, so head
    // is 1 MiB and the tail to trim is the other 1 MiB. As head stays below kHugePageBytes, there
    // is always a tail.
    const std::uintptr_t aligned = (start + kHugePageBytes - 1) & ~(kHugePageBytes - 1);
    const std::size_t head = aligned - start;
    // munmap refuses a length of 0, which is what an already aligned start would give.
    if (head > 0)
        ::munmap(raw, head);
    ::munmap(reinterpret_cast<void*>(aligned + length), kHugePageBytes - head);
    void* const block = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    // The result is ignored because this is only advice: the block works with ordinary pages too.
    if (hugePages)
        ::madvise(block, length, MADV_HUGEPAGE);
#else
    (void)hugePages;
#endif
    return block;
}

void PrefaultBlock(const void* from, std::size_t bytes) noexcept
{
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kPage = 4096;
    // madvise wants a start on a page boundary: from 0x1010 with 0x20 bytes becomes 0x1000 with
    // 0x30. The test of bytes below keeps an empty range from touching the page that this rounding
    // reaches back to.
    const auto begin = reinterpret_cast<std::uintptr_t>(from) & ~(kPage - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(from) + bytes;
    if (bytes > 0)
        ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_POPULATE_WRITE);
#else
    (void)from;
    (void)bytes;
#endif
}

void UnmapBlock(void* block, std::size_t length) noexcept
{
    ::munmap(block, length);
}

} // namespace orvalis
