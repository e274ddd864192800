#include <QCoreApplication>
#include <gtest/gtest.h>

// One application object for the whole test run: Qt's sockets, timers and
// settings need it, and a test may not create a second one.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
