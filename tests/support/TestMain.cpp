#include "platform/ChineseLocale.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program runs with a real, offscreen QApplication so that windows can be
// created and driven as a user would.
int main(int argc, char **argv)
{
    // Without TZ glibc re-reads the time zone on every local time conversion, which
    // slows every date read from a database several times over.
    if (qEnvironmentVariableIsEmpty("TZ"))
        qputenv("TZ", ":/etc/localtime");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // As the program: Chinese whatever the locale the tests are started in.
    useChineseLocale();
    QApplication app(argc, argv);
    installChineseTexts();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
