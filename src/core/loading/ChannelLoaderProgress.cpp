#include "ChannelLoader.h"

#include <algorithm>
#include <vector>

namespace orvalis {

bool ChannelLoader::Pulse(double fileShare)
{
    if (!host_)
        return false;
    const double share = std::clamp(fileShare, 0.0, 1.0);
    progress_.fileName = turnName_;
    progress_.doneBytes = std::min(
        progress_.seriesBytes,
        loadedBytes_ + static_cast<std::uint64_t>(static_cast<double>(turnBytes_) * share));
    if (host_->LoadPulse(progress_))
        cancelAsked_ = true;
    return cancelAsked_;
}

// Reading a file counts as its first half, converting it in turn as the second (done
// at once when it was converted as it was read).
bool ChannelLoader::PulseOpening(const ChannelReader& reader)
{
    return Pulse(reader.OpenedShare() / 2);
}

// Zeroing hundreds of MB of memory takes a while: the samples grow a step at a time,
// with a pulse between steps, which cannot cancel here (no failure stands between the
// steps) but is remembered for the next place that can.
void ChannelLoader::ResizeSamples(BigVector<std::uint16_t>& samples, std::size_t count)
{
    constexpr std::size_t kStep = std::size_t{8} << 20;
    // Memory mapped anew is zero already: only reused memory is zeroed.
    const bool stepwise = count > samples.size() + kStep;
    bool fresh = false;
    if (samples.capacity() < count && !stepwise) {
        fresh = ReserveFresh(samples, count);
    } else if (samples.capacity() < count) {
        // Room for a quarter more: a followed file that grows is appended to in place.
        // The room is only mapped, never touched, until it is used.
        try {
            fresh = ReserveFresh(samples, count + count / 4);
        } catch (const std::bad_alloc&) {
            fresh = ReserveFresh(samples, count);
        }
    }
    if (!stepwise) {
        GrowZeroed(samples, count, fresh);
        return;
    }
    // The first touch of fresh pages is most of the cost (the system zeroes each): the
    // helpers touch the steps ahead at once, and this thread fills each in turn.
    const std::size_t from = samples.size();
    const std::size_t steps = (count - from + kStep - 1) / kStep;
    std::vector<WorkerPool::Job> touches;
    const WorkerPool::FinishOnExit finishAll(touches);
    if (pool_.Helpers() > 0) {
        touches.reserve(steps);
        auto* const room = reinterpret_cast<volatile char*>(samples.data());
        for (std::size_t k = 0; k < steps; ++k) {
            const std::size_t begin = (from + k * kStep) * sizeof(std::uint16_t);
            const std::size_t end = std::min(count, from + (k + 1) * kStep) * sizeof(std::uint16_t);
            touches.push_back(WorkerPool::Submit(&pool_, [room, begin, end] {
                for (std::size_t at = begin; at < end; at += 4096)
                    room[at] = 0;
            }));
        }
    }
    for (std::size_t k = 0; samples.size() < count; ++k) {
        if (k < touches.size())
            touches[k].Wait();
        GrowZeroed(samples, std::min(count, samples.size() + kStep), fresh);
        Pulse(0.5);
    }
}

} // namespace orvalis
