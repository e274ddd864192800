#include <QCoreApplication>
#include <gtest/gtest.h>

// One application object for the whole test run: Qt's sockets, timers and
// settings need it, and a test may not create a second one.
int main(int argc, char** argv) {
    // The folders of the built tools and of the sources are built in, so a
    // test program started by hand finds them just as under CTest.
    if (!qEnvironmentVariableIsSet("KEVRA_BIN_DIR")) qputenv("KEVRA_BIN_DIR", KEVRA_DEFAULT_BIN_DIR);
    if (!qEnvironmentVariableIsSet("KEVRA_SOURCE_DIR"))
        qputenv("KEVRA_SOURCE_DIR", KEVRA_DEFAULT_SOURCE_DIR);
    ::testing::InitGoogleTest(&argc, argv);
    // The event loop the program runs on (see UsePlainEventLoop).
    if (!qEnvironmentVariableIsSet("QT_NO_GLIB")) qputenv("QT_NO_GLIB", QByteArray("1"));
    QCoreApplication app(argc, argv);
    return RUN_ALL_TESTS();
}
