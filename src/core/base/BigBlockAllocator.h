#pragma once

#include <cstddef>
#include <limits>
#include <new>
#include <type_traits>
#include <vector>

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

// True when block is the one this thread's last AllocateBigBlock mapped anew rather than
// reused: the system has zeroed it and nothing has written it yet. Asked once, right
// after the allocation; the answer is then forgotten, as a write may follow.
bool TakeFreshBigBlock(const void* block) noexcept;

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

namespace big_block_detail {
// Set only while GrowUnwritten sizes an array.
inline thread_local bool skipConstruction = false;
} // namespace big_block_detail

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

    // Value-initialises, as the default would, except where GrowUnwritten sizes the
    // array: over fresh memory, zeroing again would only touch fresh pages twice.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        if constexpr (std::is_trivially_default_constructible_v<U>) {
            if (big_block_detail::skipConstruction)
                return;
        }
        ::new (static_cast<void*>(p)) U();
    }

    template <class U>
    bool operator==(const BigBlockAllocator<U>&) const noexcept
    {
        return true;
    }
};

// Makes room in v for at least room elements, in a new block when it has less (throws
// std::bad_alloc, v unchanged, when none can be had). True when the room past v.size()
// is fresh memory: zero, and never written.
template <class T>
bool ReserveFresh(std::vector<T, BigBlockAllocator<T>>& v, std::size_t room)
{
    if (v.capacity() >= room)
        return false;
    v.reserve(room);
    return TakeFreshBigBlock(v.data());
}

// Grows v to count elements (at least v.size(), at most its capacity) without writing
// them: they hold what the memory holds. For room that is written before it is read.
template <class T>
void GrowUnwritten(std::vector<T, BigBlockAllocator<T>>& v, std::size_t count) noexcept
{
    static_assert(std::is_trivially_default_constructible_v<T>);
    struct Skip {
        Skip() noexcept { big_block_detail::skipConstruction = true; }
        ~Skip() { big_block_detail::skipConstruction = false; }
    } skip;
    v.resize(count); // within the capacity: nothing moves, nothing throws
}

// Grows v to count elements (at least v.size()), the new ones zero. roomIsZero: every
// element past v.size() lies in memory that is zero and unwritten (as ReserveFresh
// said, and nothing has written it since), so none is written here.
template <class T>
void GrowZeroed(std::vector<T, BigBlockAllocator<T>>& v, std::size_t count, bool roomIsZero)
{
    if (roomIsZero && count <= v.capacity())
        GrowUnwritten(v, count);
    else
        v.resize(count);
}

} // namespace orvalis
