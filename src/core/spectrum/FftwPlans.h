#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <new>

namespace orvalis {

// FFTW's real-to-complex plan of `length` points, made once per length and shared by
// every thread (new-array execute). Raises std::bad_alloc when none can be made.
fftw_plan PlanFor(std::size_t length);

// Memory as FFTW wants it aligned, freed by FFTW.
struct FftwFree {
    void operator()(void* p) const noexcept { fftw_free(p); }
};
template <typename T>
using FftwBuffer = std::unique_ptr<T[], FftwFree>;

template <typename T>
FftwBuffer<T> FftwAlloc(std::size_t count)
{
    void* p = fftw_malloc(sizeof(T) * count);
    if (p == nullptr)
        throw std::bad_alloc();
    return FftwBuffer<T>(static_cast<T*>(p));
}

} // namespace orvalis
