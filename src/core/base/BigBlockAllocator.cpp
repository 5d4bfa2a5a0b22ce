#include "BigBlockAllocator.h"

#include "PlatformMemory.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <mutex>

namespace orvalis {

namespace {

constexpr std::size_t kHugePage = kHugePageBytes;

std::atomic<HugePages> hugePages{HugePages::WhenFree};

bool AskForHugePages(std::size_t length) noexcept
{
    switch (hugePages.load(std::memory_order_relaxed)) {
    case HugePages::Always: return true;
    case HugePages::Never: return false;
    case HugePages::WhenFree: break;
    }
    return FreeHugePageBytes() / 2 >= length;
}

// Freed blocks kept for the next channel or drop. A later drop of the same series
// gets most of its store back without faulting; the budget bounds what an idle
// viewer holds beyond its store.
constexpr std::size_t kKeptBudget = std::size_t{32} << 20;
constexpr std::size_t kKeptSlots = 16;

struct KeptBlock {
    void* block = nullptr;
    std::size_t bytes = 0; // mapped length, a multiple of kHugePage
};

struct Kept {
    std::mutex lock;
    std::array<KeptBlock, kKeptSlots> slots{};
    std::size_t bytes = 0;
};

Kept& KeptBlocks() noexcept
{
    static Kept kept;
    return kept;
}

std::size_t MappedLength(std::size_t bytes)
{
    if (bytes > std::numeric_limits<std::size_t>::max() - 2 * kHugePage)
        throw std::bad_alloc();
    return (bytes + kHugePage - 1) & ~(kHugePage - 1);
}

// A kept block of exactly length bytes, taken out of the cache: the caller frees
// it by the size it asked for, so a longer block would be unmapped only in part.
void* TakeKept(std::size_t length) noexcept
{
    Kept& kept = KeptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (KeptBlock& slot : kept.slots) {
        if (slot.block && slot.bytes == length) {
            void* const block = slot.block;
            kept.bytes -= length;
            slot = KeptBlock{};
            return block;
        }
    }
    return nullptr;
}

// The block this thread's last allocation mapped anew, until it is asked about.
thread_local const void* freshBlock = nullptr;

} // namespace

void UseHugePagesForBigBlocks(HugePages when) noexcept
{
    hugePages = when;
}

void* AllocateBigBlock(std::size_t bytes)
{
    const std::size_t length = MappedLength(bytes);
    freshBlock = nullptr;
    if (void* block = TakeKept(length))
        return block;
    void* const block = MapBlock(length, AskForHugePages(length));
    freshBlock = block;
    return block;
}

bool TakeFreshBigBlock(const void* block) noexcept
{
    const bool fresh = block != nullptr && block == freshBlock;
    freshBlock = nullptr;
    return fresh;
}

void FreeBigBlock(void* block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    if (block == freshBlock)
        freshBlock = nullptr; // its address may come back as some other memory
    const std::size_t length = BigBlockUsableBytes(bytes);
    {
        Kept& kept = KeptBlocks();
        std::lock_guard<std::mutex> guard(kept.lock);
        if (kept.bytes + length <= kKeptBudget) {
            for (KeptBlock& slot : kept.slots) {
                if (!slot.block) {
                    slot = KeptBlock{block, length};
                    kept.bytes += length;
                    return;
                }
            }
        }
    }
    UnmapBlock(block, length);
}

void ReleaseKeptBigBlocks() noexcept
{
    Kept& kept = KeptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    for (KeptBlock& slot : kept.slots) {
        if (slot.block)
            UnmapBlock(slot.block, slot.bytes);
        slot = KeptBlock{};
    }
    kept.bytes = 0;
}

std::size_t KeptBigBlockBytes() noexcept
{
    Kept& kept = KeptBlocks();
    std::lock_guard<std::mutex> guard(kept.lock);
    return kept.bytes;
}

} // namespace orvalis
