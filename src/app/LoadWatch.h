#pragma once

#include "ChannelLoader.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>

class QProgressDialog;
class QWidget;

namespace orvalis {

// What the window shows and refuses while a load runs. From Begin: a busy cursor, and
// no input reaches any window of the application but the progress window or a modal
// box opened meanwhile (drops, clicks, keys, shortcuts, the wheel). Pulse serves the event loop
// every 25 ms at most, so the windows keep painting; once the load has run 0.4 s it shows
// "Loading", modal to window: the file in its turn, its channel, the share of the series' bytes
// done, and Cancel (or Esc). End undoes all of it.
class LoadWatch : public QObject {
    Q_OBJECT

public:
    explicit LoadWatch(QWidget& window);
    ~LoadWatch() override;

    void Begin();
    // Begin for other work than a load (an export): the progress window's title and
    // text are these.
    void BeginTask(const QString& title, const QString& text);
    // The loader's pulse; true once the user has asked to cancel.
    bool Pulse(const LoadProgress& progress);
    void End();

    bool Running() const { return running_; }
    // Asks the load that runs to stop, as Cancel does.
    void Cancel() { cancelAsked_ = true; }
    // The progress window while it is shown.
    QProgressDialog* ProgressWindow() const;

signals:
    // First at every pulse: tests slow a load with it, or act in its middle.
    void Pulsed();
    // At the end of End, whatever the task was (a load, an export).
    void Ended();

public:
    static constexpr std::chrono::milliseconds kServeEvery{25};

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowProgress(const LoadProgress& progress);
    // In the progress window, or in another modal window opened during the load.
    bool Answerable(QObject* object) const;

    QWidget& window_;
    QPointer<QProgressDialog> dialog_;
    std::chrono::steady_clock::time_point started_;
    std::chrono::steady_clock::time_point served_;
    QString title_;
    QString text_;
    bool running_ = false;
    bool cancelAsked_ = false;
};

} // namespace orvalis
