#pragma once

#include <cstddef>
#include <limits>
#include <new>

namespace orvalis {

// Blocks from this size up are whole mappings aligned to 2 MiB, so that the system
// may back them with transparent huge pages where its own policy offers them.
constexpr std::size_t kBigBlockBytes = std::size_t{1} << 20;

// When blocks mapped from now on ask for transparent huge pages. A huge page takes one
// fault where small pages take 512, and fresh memory's first touch is most of a large
// load's system time (a 70 MB load 2.5x as fast on a newly started machine). But
// where the system has few free runs of a huge page left, as on a desktop that has run
// a while, asking makes the kernel compact memory at each fault: a 2.8 GB load took
// 1.4x as long. So by default a block asks only when the system holds free runs of a
// huge page for at least twice its size.
enum class HugePages { WhenFree, Always, Never };
void UseHugePagesForBigBlocks(HugePages when) noexcept;

// A block of at least bytes (>= kBigBlockBytes), 2 MiB-aligned; a block freed
// earlier is reused when one fits. Throws std::bad_alloc when none can be mapped.
void* AllocateBigBlock(std::size_t bytes);

// Returns a block of AllocateBigBlock(bytes); it is kept for reuse while the kept
// blocks stay within a small budget, and unmapped otherwise.
void FreeBigBlock(void* block, std::size_t bytes) noexcept;

// Unmaps every kept block.
void ReleaseKeptBigBlocks() noexcept;

// Bytes of the blocks kept for reuse.
std::size_t KeptBigBlockBytes() noexcept;

// Bytes that an allocation of bytes actually provides; freeing with this size
// instead of the one asked for is allowed.
constexpr std::size_t BigBlockUsableBytes(std::size_t bytes) noexcept
{
    constexpr std::size_t hugePage = std::size_t{2} << 20;
    if (bytes < kBigBlockBytes || bytes > std::numeric_limits<std::size_t>::max() - hugePage)
        return bytes;
    return (bytes + hugePage - 1) & ~(hugePage - 1);
}

// Large arrays from AllocateBigBlock, small ones from operator new.
template <class T>
class BigBlockAllocator {
public:
    using value_type = T;

    BigBlockAllocator() noexcept = default;
    template <class U>
    BigBlockAllocator(const BigBlockAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t n)
    {
        static_assert(alignof(T) <= __STDCPP_DEFAULT_NEW_ALIGNMENT__);
        if (n > std::numeric_limits<std::size_t>::max() / sizeof(T))
            throw std::bad_array_new_length();
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kBigBlockBytes)
            return static_cast<T*>(::operator new(bytes));
        return static_cast<T*>(AllocateBigBlock(bytes));
    }

    void deallocate(T* p, std::size_t n) noexcept
    {
        const std::size_t bytes = n * sizeof(T);
        if (bytes < kBigBlockBytes)
            ::operator delete(p);
        else
            FreeBigBlock(p, bytes);
    }

    template <class U>
    bool operator==(const BigBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};

} // namespace orvalis
