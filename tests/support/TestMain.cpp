#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs with a real, offscreen QApplication so that windows can be
// created and driven as a user would.
int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
