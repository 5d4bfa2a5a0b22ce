#include <QGuiApplication>

#include <gtest/gtest.h>

#include <cstdlib>

// Fonts and painters need an application object; offscreen makes the run headless and
// the same on every machine.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
