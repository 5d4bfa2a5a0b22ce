#pragma once

#include <QKeySequence>
#include <QObject>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QWidget;

namespace orvalis {

struct ChannelStore;
struct CommandLine;
class RangeFollower;
class TDropPanel;
class TMainForm;

// The ways into and out of the window that its layout has no room for, through
// shortcuts, the graph area's context menu and tooltips. Every way in is a drop onto a
// target (its errors shown as a drop's are); every way out is the picture on screen.
//   Ctrl+1, Ctrl+2, Ctrl+3, double-click on a target, Enter or Space on a focused
//   target: open a file onto that target
//   F5: drop each range's last drop again        "Follow changes": see RangeFollower
//   Ctrl+S: save the whole graph area as PNG     Ctrl+C: copy the visible graph area
//   Ctrl+Shift+C: copy the header text           tooltip: the sample under the mouse
// window and store must outlive this object.
class WindowActions : public QObject {
    Q_OBJECT

public:
    // Asks the user for a file; an empty result cancels. folder: where to start.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& folder)>;

    WindowActions(TMainForm& window, const ChannelStore& store);
    ~WindowActions() override;

    // Turns following on for --follow, then acts on the drops and scan moves in order; a
    // PATH that is not an existing file is reported as "Cannot open file <path>" in its
    // place, and PATHs beyond the third are listed in the error box after the rest.
    void ActOnCommandLine(const CommandLine& line);
    // The same, once the event loop runs (the window shown first).
    void ActOnCommandLineLater(const CommandLine& line);

    // Drops paths onto the target of range, as a drop from a file manager does.
    void DropOnto(int range, const QStringList& paths);
    // Asks ChooseOpenFile for a file, starting in the folder of the file last dropped or
    // opened, and drops it onto the target of range.
    void OpenInto(int range);
    // Drops each range's last dropped paths again, ranges in order; keeps the scan position.
    void Reload();
    // Asks ChooseSaveFile for a name and saves the whole graph area there as PNG, as
    // orvalis-render --png does; an error goes to the error box.
    void SavePicture();
    // The visible part of the graph area as an image, to the clipboard.
    void CopyPicture();
    // The header text, one line per line, to the clipboard.
    void CopyHeaderText();
    // The tooltip at a point of the graph area's view: the file name, the sample's index
    // in its channel and its value, and the scan's baseline and span; empty where no
    // sample is drawn.
    QString ReadoutAt(QPoint viewPoint) const;

    RangeFollower& Follower() { return *follower_; }
    // "Follow changes", checkable; toggling it turns following on or off.
    QAction& FollowAction() { return *follow_; }
    // The graph area's context menu, as it opens.
    std::unique_ptr<QMenu> ContextMenu() const;

    // Where the file dialogs come from (tests choose without a dialog).
    FileChooser ChooseOpenFile;
    FileChooser ChooseSaveFile;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* AddAction(const QString& text, const QKeySequence& keys,
                       void (WindowActions::*slot)());
    void AfterDrop(int range);
    void DropTyped(int range, const std::string& path);
    bool ShowReadout(QEvent* event);

    TMainForm& window_;
    const ChannelStore& store_;
    std::unique_ptr<RangeFollower> follower_;
    QAction* reload_ = nullptr;
    QAction* follow_ = nullptr;
    QAction* save_ = nullptr;
    QAction* copy_ = nullptr;
    QAction* copyHeader_ = nullptr;
    QString lastFolder_;
    // The targets' drop handlers as the window set them, restored when this goes.
    std::array<std::function<void(TDropPanel*, const QStringList&)>, 3> windowDrops_;
};

} // namespace orvalis
