#pragma once

#include "ErrorBox.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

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

// A temporary folder for channel files.
class SeriesFolder {
public:
    SeriesFolder();
    QString Path(const QString& name) const;
    // Writes name with the given lines, each ended by CR LF; returns its full path.
    QString WriteLines(const QString& name, const QStringList& lines) const;
    // Writes prefix0.txt .. prefix(channels-1).txt of `lines` samples each; channel c,
    // line j holds 1000 + c * 10 + (j * 37) % (50 + c). Returns the path of channel 0.
    QString WriteSeries(const QString& prefix, int channels, int lines) const;

private:
    QTemporaryDir dir_;
};

// Drags data onto target and drops it there, as the platform delivers a drop: the
// drop reaches the widget that accepted the drag.
void DeliverDrop(QWidget& target, const QMimeData& data,
                 Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction);

// Drops the given local paths (files or folders) onto target.
void DropPaths(QWidget& target, const QStringList& paths);

} // namespace orvalis::test
