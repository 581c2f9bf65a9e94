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

inline void loadScenario(const std::string &text)
{
    std::string error;
    ASSERT_TRUE(sassim::load(text, &error)) << error;
}

// Runs body in a child process and returns what it wrote: the enumeration
// state lives for a process, so each scenario gets a fresh one.
inline std::string inChild(const std::function<std::string()> &body)
{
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
inline std::string configRequests()
{
    std::string out;
    for (const sassim::Entry &e : sassim::log())
        if (e.code == CC_CSMI_SAS_GET_CNTLR_CONFIG)
            out += e.device + " " + std::to_string(e.ioc) + "\n";
    return out;
}

} // namespace sastest

#endif
