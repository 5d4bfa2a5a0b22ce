#include "AppTestSupport.h"
#include "ChannelStore.h"
#include "MainUnit.h"

#include <QCoreApplication>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include <gtest/gtest.h>

namespace orvalis {
namespace {

// A drop that misses its target and lands on a notes field does nothing there;
// text is still taken, as by any line edit.
TEST(NotesEditTest, NotesFieldsTakeNoFileDrops)
{
    test::ErrorRecorder errors;
    ChannelStore store;
    TMainForm window(store);
    window.show();
    QCoreApplication::processEvents();

    for (const char* name : {"Edit1", "Edit2", "Edit3"}) {
        auto* edit = window.findChild<QLineEdit*>(name);
        ASSERT_NE(edit, nullptr) << name;
        const QString before = edit->text();

        // As a file manager offers files: as URLs and as their text.
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile("/d/run0.txt")});
        files.setText("file:///d/run0.txt");
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &files, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QCoreApplication::sendEvent(edit, &enter);
        EXPECT_FALSE(enter.isAccepted()) << name;
        test::DeliverDrop(*edit, files, Qt::CopyAction);
        EXPECT_EQ(edit->text(), before) << name;

        QMimeData text;
        text.setText("x10");
        QDragEnterEvent enterText(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton,
                                  Qt::NoModifier);
        enterText.setAccepted(false);
        QCoreApplication::sendEvent(edit, &enterText);
        EXPECT_TRUE(enterText.isAccepted()) << name << ": text is taken as before";
    }
    EXPECT_TRUE(store.GraphData[0].empty());
    EXPECT_TRUE(errors.messages.isEmpty());
}

} // namespace
} // namespace orvalis
