#include "GraphPicture.h"

#include "Errors.h"
#include "GraphPainter.h"
#include "ScanBitmaps.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QSaveFile>
#include <QString>

#include <algorithm>

namespace orvalis {

namespace {

constexpr int kPictureWidth = 800;  // the graph area at the designed window size

QImage PaintPicture(const ChannelStore& store, std::int32_t scan, std::int32_t height,
                    QRgb background)
{
    QImage picture(kPictureWidth, std::max<std::int32_t>(height, 0), QImage::Format_RGB32);
    if (picture.isNull() && height > 0)
        throw Exception("Cannot allocate an image of " + std::to_string(kPictureWidth) + " x " +
                        std::to_string(height) + " pixels");
    picture.fill(background);
    if (picture.isNull())
        return picture;
    TScanBitmap bitmap;
    bitmap.Canvas().SetBrushColor(clBlack);
    bitmap.SetSize(256, 256);
    QString header;
    QPainter painter(&picture);
    PaintGraph(store, scan, ClipRect{}, painter, QPoint(0, 0), bitmap, header);
    return picture;
}

} // namespace

void SaveGraphPicture(const ChannelStore& store, std::int32_t scan, std::int32_t height,
                      QRgb background, const std::string& path)
{
    const QImage picture = PaintPicture(store, scan, height, background);
    QSaveFile file(QFile::decodeName(QByteArray::fromStdString(path)));
    QString failure;
    if (!file.open(QIODevice::WriteOnly)) {
        failure = file.errorString();
    } else {
        QImageWriter writer(&file, "png");
        if (!writer.write(picture)) {
            failure = writer.errorString();
            file.cancelWriting();
        } else if (!file.commit()) {
            failure = file.errorString();
        }
    }
    if (!failure.isEmpty())
        throw Exception("Cannot write " + path + ": " + failure.toStdString());
}

} // namespace orvalis
