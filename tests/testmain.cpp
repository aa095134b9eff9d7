#include <QApplication>
#include <gtest/gtest.h>

// Every test binary gets one QApplication (offscreen in CTest), so widget tests and headless tests share a main.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
