#pragma once

#include "ErrorBox.h"
#include "SeriesFolder.h"

#include <QString>
#include <QStringList>

#include <functional>

class QMimeData;
class QWidget;

namespace orvalis::test {

// Replaces the error box with a list of the messages reported, for its lifetime.
class ErrorRecorder {
public:
    ErrorRecorder();
    ~ErrorRecorder();
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    QStringList messages;

private:
    ErrorReporter previous_;
};

// Drags data onto target and drops it there, as the platform delivers a drop: the
// drop reaches the widget that accepted the drag.
void DeliverDrop(QWidget& target, const QMimeData& data,
                 Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);

// Drops the given local paths (files or folders) onto target.
void DropPaths(QWidget& target, const QStringList& paths);

} // namespace orvalis::test
