// The simulated controllers of a preloaded host take their scenario from the
// environment and log each request to the log file only: a memory log would
// grow with every request of a long-running daemon. A binary of its own, as
// any scenario loaded by a test would switch the model to its memory log.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>

#include "sas_test_support.h"

TEST(SasSimLog, ScenarioFromTheEnvironmentLogsToTheFileOnly) {
    char dir[] = "/tmp/sassimlogXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string scenario = std::string(dir) + "/sas.scn", log = std::string(dir) + "/sas.log";
    std::ofstream(scenario) << "controller gen=2 ioc=0\n";
    setenv("SASSIM_SCENARIO", scenario.c_str(), 1);
    setenv("SASSIM_LOG", log.c_str(), 1);

    iocNum.HbaIndex = 0;
    SAS_HANDLE h = nullptr;
    ASSERT_EQ(OpenSasHandle(1, &h), 0); // the second-generation driver
    ASSERT_NE(h, nullptr);
    const int requests = 200;
    for (int i = 0; i < requests; i++) {
        CSMI_SAS_CNTLR_STATUS_BUFFER status;
        memset(&status, 0, sizeof status);
        EXPECT_EQ(CsmiSasGetControllerStatus(h, &status), 0);
    }
    CloseSasHandle(h);

    EXPECT_TRUE(sassim::log().empty());
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    const std::string lines = text.str();
    // the opening request, then one line per status request
    EXPECT_EQ(std::count(lines.begin(), lines.end(), '\n'), requests + 1) << lines.substr(0, 400);
    unlink(log.c_str());
    unlink(scenario.c_str());
    rmdir(dir);
}
