#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include <functional>

namespace orvalis::e2e {

// A temporary folder of channel files, removed with the object.
class SeriesFolder {
public:
    SeriesFolder();

    QString Path(const QString& name) const;
    // Writes `content` as the file `name` and returns its full path.
    QString Write(const QString& name, const QByteArray& content) const;
    // Channels 0..count-1 of `stem` with extension .txt; channel c holds sample(c, i)
    // on line i, LF line ends. Returns the path of channel 0.
    QString WriteSeries(const QString& stem, int count, int samples,
                        const std::function<int(int channel, int index)>& sample) const;

private:
    QTemporaryDir dir_;
};

} // namespace orvalis::e2e
