/*
 * Creates the input files that tests feed to the programs: WriteSeries turns sample values into
 * text and hands each channel to Write, which resolves the name through Path.
 */
#include "SeriesFolder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace orvalis::e2e {

SeriesFolder::SeriesFolder()
{
    EXPECT_TRUE(dir_.isValid());
}

QString SeriesFolder::Path(const QString& name) const
{
    return dir_.filePath(name);
}

QString SeriesFolder::Write(const QString& name, const QByteArray& content) const
{
    QFile file(Path(name));
    // Not fatal: a failed open is reported under the file's name, and the path is still returned.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(content);
    return file.fileName();
}

QString SeriesFolder::WriteSeries(const QString& stem, int count, int samples,
                                  const std::function<int(int, int)>& sample) const
{
    for (int channel = 0; channel < count; ++channel) {
        QByteArray text;
        for (int i = 0; i < samples; ++i)
            text += QByteArray::number(sample(channel, i)) + '\n';
        Write(stem + QString::number(channel) + ".txt", text);
    }
    // With a count of 0 nothing is written, so this path names no file.
    return Path(stem + "0.txt");
}

} // namespace orvalis::e2e
