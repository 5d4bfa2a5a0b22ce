#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace orvalis::test {

// A temporary folder of channel files, removed with the object.
class SeriesFolder {
public:
    SeriesFolder();

    QString Path(const QString& name) const;
    // Writes `content` as the file `name` and returns its full path.
    QString Write(const QString& name, const QByteArray& content) const;
    // Writes name with the given lines, each ended by CR LF; returns its full path.
    QString WriteLines(const QString& name, const QStringList& lines) const;
    // Writes prefix0.txt .. prefix(channels-1).txt of `lines` samples each, CR LF line
    // ends; channel c, line j holds 1000 + c * 10 + (j * 37) % (50 + c). Returns the
    // path of channel 0.
    QString WriteSeries(const QString& prefix, int channels, int lines) const;
    // Channels 0..count-1 of `stem` with extension .txt; channel c holds sample(c, i)
    // on line i, LF line ends. Returns the path of channel 0.
    QString WriteSeries(const QString& stem, int count, int samples,
                        const std::function<int(int channel, int index)>& sample) const;

private:
    QTemporaryDir dir_;
};

} // namespace orvalis::test
