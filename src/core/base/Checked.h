/*
 * Each function lets a compiler builtin test the exact result against 32 bits, and returns r only
 * when it fits.
 */
#pragma once

#include "Errors.h"

#include <cstdint>

namespace orvalis {

// 32-bit signed arithmetic that raises EIntOverflow instead of wrapping.
inline std::int32_t CheckedAdd(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_add_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

inline std::int32_t CheckedSub(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    if (__builtin_sub_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

inline std::int32_t CheckedMul(std::int32_t a, std::int32_t b)
{
    std::int32_t r;
    // 65536 * 32768 is 2^31, one above the largest value, and throws.
    if (__builtin_mul_overflow(a, b, &r))
        throw EIntOverflow();
    return r;
}

} // namespace orvalis
