#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <new>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

namespace orvalis {

// Every error the program raises: what() is the exact text shown in the error box.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;

    // Where in the input the error arose, for the user beside the fixed message:
    // the file's full name (empty: not in a file) and its 1-based line (0: none);
    // in a table also the 1-based column (0: none).
    const std::string& FileName() const noexcept { return fileName_; }
    std::int64_t LineNumber() const noexcept { return lineNumber_; }
    std::int64_t ColumnNumber() const noexcept { return columnNumber_; }
    void SetLocation(std::string fileName, std::int64_t lineNumber)
    {
        fileName_ = std::move(fileName);
        lineNumber_ = lineNumber;
    }
    void SetColumn(std::int64_t columnNumber) noexcept { columnNumber_ = columnNumber; }

private:
    std::string fileName_;
    std::int64_t lineNumber_ = 0;
    std::int64_t columnNumber_ = 0;
};

// A line that is not an integer by the sample syntax.
class EConvertError : public Exception {
public:
    // Beyond this many bytes the line is cut and "..." marks the cut: a file without
    // line breaks would otherwise put megabytes into one error box, which then takes
    // minutes to lay out.
    static constexpr std::size_t kShownLineBytes = 200;

    explicit EConvertError(std::string_view text) : Exception(Message(text)) {}

private:
    static std::string Message(std::string_view text)
    {
        const bool cut = text.size() > kShownLineBytes;
        std::string message;
        message.reserve(std::min(text.size(), kShownLineBytes) + 36);
        message.append("'").append(cut ? text.substr(0, kShownLineBytes) : text);
        message.append(cut ? "...' is not a valid integer value"
                           : "' is not a valid integer value");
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
        : Exception(std::string("Cannot open file ").append(fileName))
    {
    }
};

// A list indexed outside its bounds.
class EListError : public Exception {
public:
    explicit EListError(std::int64_t index)
        : Exception("List index out of bounds (" + std::to_string(index) + ")")
    {
    }
};

// Memory exhausted; raised in place of std::bad_alloc where the program can go on.
class EOutOfMemory : public Exception {
public:
    EOutOfMemory() : Exception("Out of memory") {}
};

// A load the user stopped; it ends as a failure at the place it had reached.
class ELoadCancelled : public Exception {
public:
    ELoadCancelled() : Exception("Loading cancelled") {}
};

// A file of a known kind that cannot be read as one: a sound file whose samples are
// not 8- or 16-bit PCM, a table whose rows do not fit its first one, a corrupt stream.
// The message names the file.
class EFormatError : public Exception {
public:
    using Exception::Exception;
};

// A NaN or infinite value where a number is needed.
class EInvalidOp : public Exception {
public:
    EInvalidOp() : Exception("Invalid floating point operation") {}
};

// The text the error box shows for an exception: what() of ours and of other
// standard exceptions, "Out of memory" for std::bad_alloc.
inline std::string ErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return EOutOfMemory().what();
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Unknown error";
    }
}

} // namespace orvalis
