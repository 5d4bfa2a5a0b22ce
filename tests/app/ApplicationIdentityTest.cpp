#include <QApplication>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSize>

#include <gtest/gtest.h>

namespace orvalis {
namespace {

// The desktop entry is installed under this name; task bars and Wayland find the
// window's entry, and so its icon, through it.
TEST(ApplicationIdentityTest, NamesItsDesktopEntry)
{
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("org.orvalis.Orvalis"));
    EXPECT_EQ(QCoreApplication::applicationName(), QStringLiteral("Orvalis"));
}

// Each size the theme installs comes from the resource as drawn, not scaled from another.
TEST(ApplicationIdentityTest, WindowIconHasEveryThemeSize)
{
    const QIcon icon = QApplication::windowIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (const int side : {16, 24, 32, 48, 64, 128, 256}) {
        EXPECT_TRUE(sizes.contains(QSize(side, side))) << side;
        const QImage image = icon.pixmap(QSize(side, side)).toImage();
        ASSERT_EQ(image.size(), QSize(side, side)) << side;
        // The drawing itself: clear corners, a black strip between the dots.
        EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0) << side;
        EXPECT_EQ(image.pixel(side * 118 / 256, side * 88 / 256), qRgba(0, 0, 0, 255)) << side;
    }
}

} // namespace
} // namespace orvalis
