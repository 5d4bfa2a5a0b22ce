#include "AppTestSupport.h"
#include "Application.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <new>
#include <stdexcept>

namespace orvalis {
namespace {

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

constexpr auto kFailingEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Raises an error from its event handler for kFailingEvent, counts every other event.
class FailingReceiver : public QObject {
public:
    int handled = 0;

    bool event(QEvent* e) override
    {
        if (e->type() == kFailingEvent)
            throw ERangeError();
        if (e->type() >= QEvent::User) {
            ++handled;
            return true;
        }
        return QObject::event(e);
    }
};

TEST(ApplicationTest, ReportsAnErrorLeavingAHandlerAndGoesOn)
{
    test::ErrorRecorder errors;
    FailingReceiver receiver;

    QCoreApplication::postEvent(&receiver, new QEvent(kFailingEvent));
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&receiver);

    EXPECT_EQ(errors.messages, QStringList{QStringLiteral("Range check error")});
    EXPECT_EQ(receiver.handled, 1);
}

TEST(ApplicationTest, IsNamedOrvalis)
{
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Orvalis"));
}

} // namespace
} // namespace orvalis
