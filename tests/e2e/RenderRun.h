#pragma once

#include <QByteArray>
#include <QImage>
#include <QJsonObject>
#include <QStringList>

#include <cstdint>

namespace orvalis::e2e {

// One finished run of the built orvalis-render.
struct RenderRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;

    QJsonObject Json() const;     // stdout as the --json document (fails the test if it is not)
    QStringList ErrLines() const; // stderr split into lines, without the last empty one
};

// Runs orvalis-render with `args`; a run that takes longer than a minute fails the test
// (a hang). addressSpaceLimit (bytes, 0 = none) caps the tool's memory.
RenderRun RunRender(const QStringList& args, std::uint64_t addressSpaceLimit = 0);

// The colour behind the graph area: the application palette's Window colour.
QRgb BackgroundColour();

} // namespace orvalis::e2e
