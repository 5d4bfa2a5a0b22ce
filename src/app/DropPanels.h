#pragma once

#include "RawSamples.h"
#include "Rect.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QMimeData;

namespace orvalis {

// A raised target with a centred caption that takes files and folders dropped on it
// from a file manager and reports their paths through FilesDropped. It takes the focus
// from Tab or a click and then shows a focus mark inside its border. Assistive tools
// see it as a button named by its caption, whose press is the Enter key.
class TDropPanel : public QWidget {
    Q_OBJECT

public:
    explicit TDropPanel(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    int Tag() const { return tag_; }
    void SetTag(int tag) { tag_ = tag; }
    // The paths of the latest drop; empty before the first drop or when collecting failed.
    const QStringList& DropFiles() const { return FDropFiles; }
    // How the latest drop's file holds raw samples when it was dropped as one ("Open raw
    // samples...", --raw); none for any other drop. A reload and follow read it so again.
    const std::optional<RawFormat>& DropRaw() const { return raw_; }
    // True while files that the target would take are dragged over it; it then shows
    // its face in the highlight colour.
    bool Highlighted() const { return highlighted_; }

    // The band the caption is drawn in, from the area inside the border and the
    // font's line height: vertically centred (the halving truncates toward zero),
    // one line high, left and right unchanged.
    static IntRect CaptionRect(IntRect inner, int textHeight);

    // A drop of paths that come from elsewhere than a drag (the command line, a file
    // dialog, a reload): fills the list and raises FilesDropped exactly as a drop does.
    void DropPaths(const QStringList& paths);
    // A drop of one file to be read as raw samples in format, as DropPaths drops.
    void DropRawFile(const QString& path, const RawFormat& format);
    // The latest drop once more, a raw file's with its format (F5).
    void DropAgain();

signals:
    // Once per drop with the target and the paths of that drop (index 0 first), to the
    // window's load first and then to what follows a drop. The list belongs to the
    // target and is replaced at its next drop.
    void FilesDropped(TDropPanel* Sender, const QStringList& DropFile);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void SetHighlighted(bool on);

    QStringList FDropFiles;
    std::optional<RawFormat> raw_;
    QString caption_;
    int tag_ = 0;
    bool highlighted_ = false;
};

} // namespace orvalis
