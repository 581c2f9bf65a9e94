// Shared set-up of the libmbz unit tests: the driver's /proc/devices entry,
// the device node, the adapter model's scenario and helpers to read the
// model's log.
#ifndef FC_MBZ_TEST_SUPPORT_H
#define FC_MBZ_TEST_SUPPORT_H

#include "../../../sim/fcsim/fcsim.h"
#include "event_probe.h"
#include "mbz_internal.h"

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <vector>

namespace fctest {

std::string scenarioText(const std::string &name); // a file of sim/fcsim/scenarios
void writeProcDevices(const std::string &text);
void removeNode();
void makeNode(int major);

// Requests the model saw with this command (any board when board < 0).
std::vector<fcsim::Entry> requests(uint32_t command, int board = -1);
size_t requestCount();

// Each test starts with the two-board scenario probed: indexes 0 and 1 on
// driver boards 0 and 3.
class Mbz : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    void load(const std::string &text);
    int probe();

    mbz_board_info_t boards[MBZ_MAX_BOARDS];
};

} // namespace fctest

#endif
