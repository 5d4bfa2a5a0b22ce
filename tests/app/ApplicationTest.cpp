/*
 * Checks that an exception leaving an event handler is reported as a message while the events
 * queued behind it are still delivered, and that the running application carries the expected
 * name.
 */
#include "Application.h"
#include "AppTestSupport.h"
#include "Errors.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <gtest/gtest.h>

#include <stdexcept>

namespace orvalis {
namespace {

constexpr auto kFailingEvent = static_cast<QEvent::Type>(QEvent::User + 1);

// Raises an error from its event handler for kFailingEvent, counts every other event.
class FailingReceiver : public QObject {
public:
    int handled = 0;

    bool event(QEvent* e) override
    {
        if (e->type() == kFailingEvent)
            throw ERangeError();
        // Qt's own events lie below QEvent::User and are left uncounted.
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
    // Both events are queued before delivery, the failing one first, so handled reaches 1 only if
    // dispatch goes on after the throw.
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
