/*
 * Checks the two texts an error box shows for a caught exception: the message, and the detail that
 * says where the error arose. Both tests throw from a table of callables, catch anything, and pass
 * the current exception on for translation.
 */
#include "ErrorBox.h"
#include "Errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace orvalis {
namespace {

// The message field holds the expected text, which is the error message in one test and the detail
// in the other.
struct MessageCase {
    const char* name;
    std::function<void()> raise;
    const char* message;
};

TEST(ErrorMessageTest, GivesTheTextOfTheErrorBox)
{
    const MessageCase cases[] = {
        {"range", [] { throw ERangeError(); }, "Range check error"},
        {"list", [] { throw EListError(0); }, "List index out of bounds (0)"},
        {"convert", [] { throw EConvertError("4 2"); }, "'4 2' is not a valid integer value"},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "Out of memory"},
        {"std", [] { throw std::runtime_error("disk gone"); }, "disk gone"},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            // Without this a callable that returns normally would let its case pass unchecked.
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (...) {
            EXPECT_EQ(ErrorMessage(std::current_exception()), QString::fromUtf8(c.message))
                << c.name;
        }
    }
}

// The place shown under the message: file and line where the error carries them.
TEST(ErrorMessageTest, DetailNamesTheFileAndTheLine)
{
    const auto located = [](std::string file, std::int64_t line) {
        return [file, line] {
            EConvertError error("x");
            error.SetLocation(file, line);
            throw error;
        };
    };
    const MessageCase cases[] = {
        {"file_and_line", located("/data/run1.txt", 301), "File: /data/run1.txt\nLine: 301"},
        {"file_only", located("/data/run1.txt", 0), "File: /data/run1.txt"},
        {"no_place", [] { throw ERangeError(); }, ""},
        {"std", [] { throw std::runtime_error("disk gone"); }, ""},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
            ADD_FAILURE() << c.name << ": nothing thrown";
        } catch (...) {
            EXPECT_EQ(ErrorDetail(std::current_exception()), QString::fromUtf8(c.message))
                << c.name;
        }
    }
}

} // namespace
} // namespace orvalis
