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

// How long a started program may run before the test calls it a hang: a guard, not a
// speed check, so it holds on a machine several times slower, under the sanitizers,
// with another process busy. CTest's own timeout (tests/e2e) stands behind it.
constexpr int kHangGuardMs = 10 * 60 * 1000;

// Runs orvalis-render with `args`; a run that takes longer than kHangGuardMs fails the
// test (a hang). addressSpaceLimit (bytes, 0 = none) caps the tool's memory.
RenderRun RunRender(const QStringList& args, std::uint64_t addressSpaceLimit = 0);

// The colour behind the graph area: the application palette's Window colour.
QRgb BackgroundColour();

} // namespace orvalis::e2e
