#pragma once

#include <QApplication>

class QWidget;

namespace orvalis {

// The application object: named "Orvalis", it reports an exception that leaves any
// event handler in the error box and lets the event loop go on.
class Application : public QApplication {
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;

    // SIGTERM and SIGINT close window as its close button does (POSIX only), so
    // that the program ends through its normal shut-down.
    static void CloseOnTerminationSignal(QWidget& window);
};

} // namespace orvalis
