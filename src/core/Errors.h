#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orvalis {

// Every error the program raises: what() is the exact text shown in the error box.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A line that is not an integer by the sample syntax.
class EConvertError : public Exception {
public:
    explicit EConvertError(std::string_view text) : Exception(Message(text)) {}

private:
    static std::string Message(std::string_view text)
    {
        std::string message;
        message.reserve(text.size() + 32);
        message.append("'").append(text).append("' is not a valid integer value");
        return message;
    }
};

// A value outside the range of its destination, or an index outside its array.
class ERangeError : public Exception {
public:
    ERangeError() : Exception("Range check error") {}
};

// A 32-bit signed overflow.
class EIntOverflow : public Exception {
public:
    EIntOverflow() : Exception("Integer overflow") {}
};

// A file that exists but cannot be opened (or read) as a regular file.
class EFOpenError : public Exception {
public:
    explicit EFOpenError(std::string_view fileName)
        : Exception(std::string("Cannot open file ").append(fileName)) {}
};

// A list indexed outside its bounds.
class EListError : public Exception {
public:
    explicit EListError(std::int64_t index)
        : Exception("List index out of bounds (" + std::to_string(index) + ")") {}
};

// Memory exhausted; raised in place of std::bad_alloc where the program can go on.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

// A NaN or infinite value where a number is needed.
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};

} // namespace orvalis
