#pragma once

#include "Errors.h"

#include <string>

namespace orvalis::test {

// The message of the error that fn raises, or "" when it raises none.
template <typename Fn>
std::string ErrorOf(Fn&& fn)
{
    try {
        fn();
    } catch (const Exception& e) {
        return e.what();
    }
    return "";
}

} // namespace orvalis::test
