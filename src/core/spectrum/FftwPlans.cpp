#include "FftwPlans.h"

#include <map>
#include <mutex>

namespace orvalis {

namespace {

// The planner is not thread-safe, and a plan serves every thread (new-array execute):
// one plan per length, made once.
struct Plans {
    std::mutex mutex;
    std::map<std::size_t, fftw_plan> byLength;

    ~Plans()
    {
        for (const auto& [length, plan] : byLength)
            fftw_destroy_plan(plan);
        fftw_cleanup();
    }
};

} // namespace

fftw_plan PlanFor(std::size_t length)
{
    static Plans cache;
    auto& plans = cache.byLength;
    const std::lock_guard lock(cache.mutex);
    fftw_plan& plan = plans[length];
    if (plan == nullptr) {
        double* in = fftw_alloc_real(length);
        fftw_complex* out = fftw_alloc_complex(length / 2 + 1);
        if (in != nullptr && out != nullptr)
            plan = fftw_plan_dft_r2c_1d(static_cast<int>(length), in, out, FFTW_ESTIMATE);
        fftw_free(in);
        fftw_free(out);
        if (plan == nullptr) {
            plans.erase(length);
            throw std::bad_alloc();
        }
    }
    return plan;
}

} // namespace orvalis
