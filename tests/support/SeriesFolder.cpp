/*
 * Fills a temporary folder with numbered text files, one sample per line. The series writers build
 * each file's text in memory, hand it to Write, and return the path of channel 0, even for a count
 * of zero, when no file is written.
 */
#include "SeriesFolder.h"

#include <QFile>

#include <gtest/gtest.h>

namespace orvalis::test {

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
    // Going out of scope closes and flushes the file, so the caller can read it as soon as it has
    // the path.
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << name.toStdString();
    file.write(content);
    return file.fileName();
}

QString SeriesFolder::WriteLines(const QString& name, const QStringList& lines) const
{
    QByteArray text;
    for (const QString& line : lines)
        text += line.toLatin1() + "\r\n";
    return Write(name, text);
}

QString SeriesFolder::WriteSeries(const QString& prefix, int channels, int lines) const
{
    for (int c = 0; c < channels; ++c) {
        QStringList values;
        for (int j = 0; j < lines; ++j)
            values.append(QString::number(1000 + c * 10 + (j * 37) % (50 + c)));
        WriteLines(QStringLiteral("%1%2.txt").arg(prefix).arg(c), values);
    }
    return Path(prefix + QStringLiteral("0.txt"));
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
    return Path(stem + "0.txt");
}

} // namespace orvalis::test
