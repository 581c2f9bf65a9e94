// Support of the SAS unit tests: the simulated controllers of sim/sassim
// answer in this process (the test binary carries the preload objects), and
// the one-time controller enumeration runs in a child process per scenario.
#ifndef QZ_TEST_SAS_SUPPORT_H
#define QZ_TEST_SAS_SUPPORT_H

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "../../sim/sassim/sassim.h"
#include "tvxScsi2/libSasHba/qz_sas_lowlevel.h"
#include "tvxScsi2/libSasHba/sasioctl.h"
#include "tvxScsi2/libSasHba/saslist.h"

namespace sastest {

inline void loadScenario(const std::string &text) {
    std::string error;
    ASSERT_TRUE(sassim::load(text, &error)) << error;
}

// Runs body in a child process and returns what it wrote: the enumeration
// state lives for a process, so each scenario gets a fresh one.
inline std::string inChild(const std::function<std::string()> &body) {
    int fds[2];
    if (pipe(fds) != 0)
        return "pipe failed";
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::string out = body();
        size_t done = 0;
        while (done < out.size()) {
            ssize_t n = write(fds[1], out.data() + done, out.size() - done);
            if (n <= 0)
                break;
            done += static_cast<size_t>(n);
        }
        close(fds[1]);
        _exit(0);
    }
    close(fds[1]);
    std::string out;
    char buf[4096];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0)
        out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        out += "[child failed, status " + std::to_string(status) + "]";
    return out;
}

// "dev ioc" of every controller-configuration request in the log.
inline std::string configRequests() {
    std::string out;
    for (const sassim::Entry &e : sassim::log())
        if (e.code == CC_CSMI_SAS_GET_CNTLR_CONFIG)
            out += e.device + " " + std::to_string(e.ioc) + "\n";
    return out;
}

} // namespace sastest

#endif

namespace sastest {

// An HBA node on a handle of the simulated controller gen/ioc (opened
// directly, outside the one-time enumeration); freed with its lists.
struct TestHba {
    SAS_LL_HBA *hba = nullptr;
    TestHba(int generation, int ioc, uint8_t model) {
        EXPECT_EQ(SasGetMemory(sizeof *hba, reinterpret_cast<void **>(&hba)), 0);
        iocNum.HbaIndex = ioc;
        EXPECT_EQ(OpenSasHandle(generation == 1 ? 0 : 1, &hba->hHBA), 0);
        hba->Data.Model = model;
        hba->Data.Slot = 255;
    }
    ~TestHba() { FreeHbaData(hba); }
    SAS_LL_HBA *operator->() { return hba; }
};

inline std::string hex(const std::vector<uint8_t> &bytes) {
    static const char d[] = "0123456789abcdef";
    std::string out;
    for (uint8_t b : bytes) {
        out += d[b >> 4];
        out += d[b & 15];
        out += ' ';
    }
    return out;
}

inline void putText(std::vector<uint8_t> &v, size_t at, const std::string &text, size_t size) {
    for (size_t i = 0; i < size; i++)
        v[at + i] = i < text.size() ? static_cast<uint8_t>(text[i]) : ' ';
}

// Standard INQUIRY data of a device of that peripheral type.
inline std::vector<uint8_t> inquiryData(uint8_t type, const std::string &vendor,
                                        const std::string &product, const std::string &rev,
                                        uint8_t byte54 = 0) {
    std::vector<uint8_t> d(116, 0);
    d[0] = type;
    d[2] = 6;
    d[3] = 0x12;
    d[4] = 111;
    putText(d, 8, vendor, 8);
    putText(d, 16, product, 16);
    putText(d, 32, rev, 4);
    d[54] = byte54;
    return d;
}

// A phy entity for a device with that address, seen through HBA phy `phy`.
inline CSMI_SAS_PHY_ENTITY entityFor(uint64_t address, uint8_t phy,
                                     uint64_t own = 0x500605b000000100ull) {
    CSMI_SAS_PHY_ENTITY e;
    memset(&e, 0, sizeof e);
    for (int i = 0; i < 8; i++) {
        e.Attached.bSASAddress[i] = static_cast<uint8_t>(address >> (56 - 8 * i));
        e.Identify.bSASAddress[i] = static_cast<uint8_t>(own >> (56 - 8 * i));
    }
    e.Identify.bPhyIdentifier = phy;
    e.Identify.bDeviceType = CSMI_SAS_END_DEVICE;
    e.Attached.bDeviceType = CSMI_SAS_END_DEVICE;
    e.Attached.bTargetPortProtocol = CSMI_SAS_PROTOCOL_SSP;
    return e;
}

} // namespace sastest
