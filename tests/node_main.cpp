// The tests' main under node. A test that pauses unwinds main's stack to the
// event loop through Asyncify and winds it up again; what main returns after
// that is lost, so the result leaves through exit.

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    std::exit(RUN_ALL_TESTS());
}
