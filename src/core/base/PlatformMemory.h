#pragma once

#include <cstddef>

namespace orvalis {

// Size and alignment of a huge page, the unit of the store's big blocks.
constexpr std::size_t kHugePageBytes = std::size_t{2} << 20;

// Fresh zeroed memory of length bytes (a multiple of kHugePageBytes), aligned to a
// huge page; advised for huge pages when hugePages is set, otherwise left to the
// platform's own policy. Throws std::bad_alloc when none can be had. The platform's own code
// (PlatformPosix.cpp).
void* MapBlock(std::size_t length, bool hugePages);

// Free memory that the system holds in runs of at least a huge page, in bytes, as it
// reports them now; 0 when it cannot tell. The platform's own code.
std::size_t FreeHugePageBytes() noexcept;

// Makes the pages of [from, from + bytes), which lie in a block of MapBlock, present
// and writable now without changing what they hold, so that a later write takes no
// fault; does nothing where the platform cannot. The platform's own code.
void PrefaultBlock(const void* from, std::size_t bytes) noexcept;

// Gives back a block of MapBlock.
void UnmapBlock(void* block, std::size_t length) noexcept;

} // namespace orvalis
