// The main of every test program whose tests use Qt (the QT flag of kurvalin_test):
// GoogleTest's tests with one QApplication around them.
//
// The environment makes the application when the tests start, not here, so that listing
// the tests (the build does it to register them with CTest) needs no display.
#include "QtApplicationEnvironment.h"

#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);
    return RUN_ALL_TESTS();
}
