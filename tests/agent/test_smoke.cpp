/*
 * Passes as soon as the test binary links and runs.
 */
#include <gtest/gtest.h>

TEST(Build, AgentLibraryLinks) { SUCCEED(); }
