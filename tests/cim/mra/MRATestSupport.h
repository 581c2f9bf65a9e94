// A private copy of a host profile per test, which the test may change.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <fstream>
#include <string>

#include "Logger.h"
#include "MRAControl.h"

// A gtest parameter name made of the letters and digits of `text`.
inline std::string testName(std::string text) {
    // gtest accepts only letters, digits and underscores in a parameter name, so each other
    // character becomes an underscore: "fan 1_getPhysLoc" turns into "fan_1_getPhysLoc".
    for (auto &ch : text)
        if (!isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return text;
}

class ProfileTest : public ::testing::Test {
  protected:
    // Must run before profile(), which dereferences a pointer that is null until here. A failed
    // ASSERT leaves just this function, so the calling test would carry on.
    void useProfile(const std::string &name) {
        char tmpl[] = "/tmp/zkl-mra-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        _dir = tmpl;
        std::string from = std::string(ZKL_TEST_SOURCE_DIR) + "/sim/hosts/" + name + "/cim";
        _profile.reset(
            new zkl_mra_control::MRAProfile(zkl_mra_control::MRAProfile::copyOf(from, _dir)));
        _profile->activate();
        setenv("ZKL_MRA_CALL_LOG", (_dir + "/calls.log").c_str(), 1);
    }

    void TearDown() override {
        // The directory name stays empty when no profile was used or mkdtemp failed; nothing is
        // then removed.
        if (!_dir.empty())
            std::system(("rm -rf '" + _dir + "'").c_str());
        unsetenv("ZKL_MRA_DIR");
        unsetenv("ZKL_MRA_CALL_LOG");
    }

    zkl_mra_control::MRAProfile &profile() { return *_profile; }

    // A log file that does not exist reads as an empty string, so a search in it simply finds
    // nothing.
    std::string callLog() const {
        std::ifstream in(_dir + "/calls.log");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    Logger log;
    std::string _dir;
    std::unique_ptr<zkl_mra_control::MRAProfile> _profile;
};
