// The sandbox wrapper hands the binary the trees of its own build: a test
// that ran with another tree's library or without the sanitizer settings
// would prove nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string env(const char *name) {
    const char *v = getenv(name);
    return v ? v : "<unset>";
}

TEST(Harness, RunsWithTheTreesOfItsOwnBuild) {
    EXPECT_EQ(env("ZKL_SOURCE_DIR"), QZ_TEST_SOURCE_DIR);
    EXPECT_EQ(env("ZKL_BUILD_DIR"), QZ_TEST_BUILD_DIR);
    EXPECT_EQ(env("ZKL_SANITIZE"), QZ_TEST_SANITIZE);
}

} // namespace
