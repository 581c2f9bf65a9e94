// The collector's command lines per host type, the safe file primitives of
// the /tmp protocol (on files of a private directory), the usage file and
// the process counts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "agent_globals.h"
#include "collector.h"

namespace {

enum HostType { ESXI5, OTHER_HYPERVISOR, CLASSIC };

// The three globals are set together, so no flag survives from the previous case. OTHER_HYPERVISOR
// is the host with only isVMwareHypervisor set.
void set_host(HostType t) {
    isVMwareHypervisor = t != CLASSIC;
    isVMwareESXi_5 = t == ESXI5;
    isVMwareClassic = t == CLASSIC;
}

// Runs one of the builders that take just a table and its size, and keeps the shell lines. The
// table is uninitialised, so only the n entries reported as filled are read.
std::vector<std::string> lines(int (*fn)(struct oxu_cmd *, int)) {
    struct oxu_cmd cmds[OXU_MAX_CMDS];
    int n = fn(cmds, OXU_MAX_CMDS);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(cmds[i].line);
    return out;
}

// The same for a request word. A word without commands gives an empty list.
std::vector<std::string> word_lines(const char *word) {
    struct oxu_cmd cmds[OXU_MAX_CMDS];
    int n = oxu_request_commands(word, cmds, OXU_MAX_CMDS);
    std::vector<std::string> out;
    for (int i = 0; i < n; i++)
        out.push_back(cmds[i].line);
    return out;
}

using Lines = std::vector<std::string>;

} // namespace

// tvxnic depends on whether the host is a hypervisor, while tvxhofsys and bb single out ESXi 5.
// The other words are expected to give the same lines on the hosts tried. Order counts, as the
// vectors are compared element by element.
TEST(CollectorCommands, RequestWordsPerHostType) {
    const Lines nicHyper = {"esxcfg-vmknic -l > /tmp/qz-ip.txt 2>/dev/null",
                            "esxcfg-route -l > /tmp/qz-route.txt 2>/dev/null",
                            "lspci -p | grep vmnic > /tmp/qz-pci.txt 2>/dev/null",
                            "esxcfg-nics -l | grep vmnic > /tmp/qz-cfg.txt 2>/dev/null"};
    const Lines nicOther = {"route -n > /tmp/qz-route.txt 2>/dev/null"};
    const Lines dist = {"vmware -v > /tmp/qz-distro.txt 2>/dev/null"};
    const Lines swrun = {"/bin/ps > /tmp/qz-swrun.txt 2>/dev/null"};
    const Lines ide = {
        "esxcfg-scsidevs -c | grep ATA|cut -d \" \" -f 7|wc -l > /tmp/qz-sata1.txt 2>/dev/null"};
    struct Case {
        HostType host;
        const char *word;
        Lines expect;
    } cases[] = {
        {ESXI5, "tvxnic", nicHyper},
        {OTHER_HYPERVISOR, "tvxnic", nicHyper},
        {CLASSIC, "tvxnic", nicOther},
        {ESXI5, "tvxhodist", dist},
        {CLASSIC, "tvxhodist", dist},
        {ESXI5, "tvxhofsys", {"df > /tmp/qz-fsys.txt 2>/dev/null"}},
        {OTHER_HYPERVISOR, "tvxhofsys", {"df -a > /tmp/qz-fsys.txt 2>/dev/null"}},
        {CLASSIC, "tvxhofsys", {"df -a > /tmp/qz-fsys.txt 2>/dev/null"}},
        {ESXI5, "tvxhoswrun", swrun},
        {CLASSIC, "tvxhoswrun", swrun},
        {ESXI5, "tvxidectlr", ide},
        {CLASSIC, "tvxidectlr", ide},
        {ESXI5, "tvxidedisk", {}},
        {ESXI5, "bb", {"esxcli software vib list > /tmp/qz-bbSW.txt 2>/dev/null"}},
        {OTHER_HYPERVISOR, "bb", {"esxupdate --vib-view query > /tmp/qz-bbSW.txt 2>/dev/null"}},
        {CLASSIC, "bb", {"esxupdate --vib-view query > /tmp/qz-bbSW.txt 2>/dev/null"}},
        {ESXI5, "bbusage", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.word) + " on host type " + std::to_string(c.host));
        set_host(c.host);
        EXPECT_EQ(word_lines(c.word), c.expect);
    }
}

// The order of the usage lines matters: the first ps line creates bbFile2.txt with >, and the
// second appends with >>. Swapped, the first count would be overwritten. A classic host writes one
// count only, which is why oxu_parse_counts takes a classic flag.
TEST(CollectorCommands, PeriodicJobsPerHostType) {
    struct Case {
        HostType host;
        Lines swinv, usage;
    } cases[] = {
        {ESXI5,
         {"enum_instances CIM_SoftwareIdentity root/cimv2 | sed  -n '/(NULL)/ !p' > "
          "/tmp/qz-swver.txt 2>/dev/null"},
         {"esxtop -c /opt/qz/qz-oxu/qz-esxtoprc -b -n 1 > /tmp/bbFile1.txt ",
          "ps -C | wc -l > /tmp/bbFile2.txt ", "ps | wc -l >> /tmp/bbFile2.txt"}},
        {OTHER_HYPERVISOR,
         {"esxupdate query | grep qz > /tmp/qz-inst.txt 2>/dev/null",
          "esxupdate info > /tmp/qz-bundle.txt 2>/dev/null"},
         {"esxtop -c /usr/lib/ext/qz/qz-oxu/qz-esxtoprc -b -n 1 > /tmp/bbFile1.txt ",
          "ps -C | wc -l > /tmp/bbFile2.txt ", "ps | wc -l >> /tmp/bbFile2.txt"}},
        {CLASSIC,
         {"esxupdate query | grep qz > /tmp/qz-inst.txt 2>/dev/null",
          "esxupdate info > /tmp/qz-bundle.txt 2>/dev/null"},
         {"esxtop -c /usr/lib/ext/qz/qz-oxu/qz-esxtoprc -b -n 1 > /tmp/bbFile1.txt ",
          "ps -A | wc -l > /tmp/bbFile2.txt "}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.host);
        set_host(c.host);
        EXPECT_EQ(lines(oxu_swinv_commands), c.swinv);
        EXPECT_EQ(lines(oxu_usage_commands), c.usage);
    }
}

// tvxnic has four commands on this host, but the table has room for two: the builder stops at the
// caller's size and reports 2, with the route command last.
TEST(CollectorCommands, TableIsBoundedByTheCaller) {
    set_host(ESXI5);
    struct oxu_cmd cmds[2];
    EXPECT_EQ(oxu_request_commands("tvxnic", cmds, 2), 2);
    EXPECT_STREQ(cmds[1].file, "/tmp/qz-route.txt");
}

class CollectorFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        // The helpers give files to other users with chown, which takes root. TearDown still runs
        // after a skip, hence its check for an empty dir.
        if (geteuid() != 0)
            GTEST_SKIP() << "ownership tests need root";
        // mkdtemp writes the final name into this buffer, so it has to be a modifiable array and
        // not a string literal.
        char tmpl[] = "/tmp/collector-files-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        // mkdtemp creates the directory with mode 0700; this opens it to everyone with the sticky
        // bit set, the usual mode of /tmp.
        chmod(dir.c_str(), 01777);
    }
    void TearDown() override {
        if (!dir.empty())
            system(("rm -rf " + dir).c_str());
    }
    std::string path(const char *name) const { return dir + "/" + name; }
    /* A command's output lands in the fresh file at name. */
    void expect_command_output_in(const char *name) {
        // The path appears twice on purpose: the shell redirects to it, and oxu_run_into needs it
        // separately to create the file first.
        std::string line = "echo hello > " + path(name) + " 2>/dev/null";
        EXPECT_EQ(oxu_run_into(line.c_str(), path(name).c_str()), 0);
        FILE *f = oxu_fopen_data(path(name).c_str());
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(slurp(f), "hello\n");
        fclose(f);
    }
    // Makes a file with a chosen owner, root by default; the same number serves as user and group.
    // A failed ASSERT leaves only this helper, not the test that called it.
    void write(const std::string &p, const char *text, uid_t owner = 0) {
        FILE *f = fopen(p.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fputs(text, f);
        fclose(f);
        ASSERT_EQ(chown(p.c_str(), owner, owner), 0);
    }
    // Reads from the current position to the end and leaves the stream open, so the caller closes
    // it.
    static std::string slurp(FILE *f) {
        std::string s;
        char buf[256];
        size_t n;
        while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
            s.append(buf, n);
        return s;
    }
    std::string dir;
};

// The link points at a file that itself counts as present, so its refusal shows that the link is
// judged and not its target. The FIFO and the directory belong to root and fail on type alone.
TEST_F(CollectorFiles, PresenceCountsOnlyRootOwnedRegularFiles) {
    write(path("root"), "");
    write(path("user"), "", 1000);
    ASSERT_EQ(symlink(path("root").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(mkdir(path("dir").c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
    EXPECT_EQ(oxu_file_present(path("root").c_str()), 1);
    EXPECT_EQ(oxu_file_present(path("user").c_str()), 0);
    EXPECT_EQ(oxu_file_present(path("link").c_str()), 0);
    EXPECT_EQ(oxu_file_present(path("dir").c_str()), 0);
    EXPECT_EQ(oxu_file_present(path("fifo").c_str()), 0);
    EXPECT_EQ(oxu_file_present(path("missing").c_str()), 0);
}

// Three starting points: a link to another file, another user's file with mode 0666, and a free
// name. Each has to end as a new root-owned file.
TEST_F(CollectorFiles, CreationReplacesWhateverHoldsTheName) {
    write(path("target"), "precious");
    ASSERT_EQ(symlink(path("target").c_str(), path("out").c_str()), 0);
    write(path("theirs"), "old", 1000);
    ASSERT_EQ(chmod(path("theirs").c_str(), 0666), 0);

    for (const char *name : {"out", "theirs", "new"}) {
        SCOPED_TRACE(name);
        FILE *f = oxu_fcreate(path(name).c_str());
        ASSERT_NE(f, nullptr);
        fputs("data", f);
        fclose(f);
        struct stat st;
        // lstat and not stat: a link left in place would otherwise be reported as the regular file
        // it points to.
        ASSERT_EQ(lstat(path(name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(st.st_uid, 0u);
        // The exact mode matters: 0666 here would mean the other user's file had been reused
        // instead of replaced.
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        EXPECT_EQ(st.st_size, 4);
    }
    FILE *t = fopen(path("target").c_str(), "r");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(slurp(t), "precious"); // the link's target was never written
    fclose(t);
}

TEST_F(CollectorFiles, CreationRemovesAPlantedDirectoryTreeWithoutFollowingLinks) {
    // another user's tree at the name: files, a FIFO, a link to a directory
    // that must survive, and nested directories
    ASSERT_EQ(mkdir(path("outside").c_str(), 0755), 0);
    write(path("outside/keep"), "precious");
    std::string d = path("planted");
    ASSERT_EQ(mkdir(d.c_str(), 0777), 0);
    write(d + "/f", "x");
    ASSERT_EQ(mkfifo((d + "/fifo").c_str(), 0600), 0);
    ASSERT_EQ(symlink(path("outside").c_str(), (d + "/link").c_str()), 0);
    std::string deep = d;
    // Five nested levels must still be removable; the next test uses 40, which must not be. A
    // change to the depth limit has to stay between the two.
    for (int i = 0; i < 5; i++) {
        deep += "/sub";
        ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
    }
    write(deep + "/g", "y");
    ASSERT_EQ(chown(d.c_str(), 65534, 65534), 0);

    ASSERT_EQ(oxu_make_empty_file(d.c_str()), 0);
    // Present means a regular file owned by root, so this also proves that the directory is gone
    // from the name.
    EXPECT_TRUE(oxu_file_present(d.c_str()));
    FILE *t = fopen(path("outside/keep").c_str(), "r");
    ASSERT_NE(t, nullptr);
    // The link inside the tree led to this file's directory. Removal has to unlink the link itself
    // and leave what is behind it alone.
    EXPECT_EQ(slurp(t), "precious");
    fclose(t);

    // an empty directory, and one planted at a data file
    ASSERT_EQ(mkdir(path("empty").c_str(), 0777), 0);
    EXPECT_EQ(oxu_make_empty_file(path("empty").c_str()), 0);
    ASSERT_EQ(mkdir(path("cmd.txt").c_str(), 0777), 0);
    expect_command_output_in("cmd.txt");
}

// The refusal concerns one name only: after the failure, another file in the same directory can
// still be created.
TEST_F(CollectorFiles, ATreeTooDeepToRemoveFailsThatCreationOnly) {
    std::string deep = path("deep");
    ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
    std::string p = deep;
    for (int i = 0; i < 40; i++) {
        p += "/d";
        ASSERT_EQ(mkdir(p.c_str(), 0777), 0);
    }
    EXPECT_EQ(oxu_make_empty_file(deep.c_str()), -1);
    EXPECT_EQ(oxu_make_empty_file(path("other").c_str()), 0);
}

TEST_F(CollectorFiles, ADataFileIsReadUpToTheByteBound) {
    std::string big = path("big.txt");
    {
        FILE *f = fopen(big.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::string line(99, 'x');
        line += '\n';
        // Writes whole 100-byte lines until the file is at least 1000 bytes past the bound, so
        // that a reader without a limit would return too much.
        for (size_t n = 0; n < OXU_MAX_OUTPUT_BYTES + 1000; n += line.size())
            fputs(line.c_str(), f);
        fclose(f);
    }
    FILE *f = oxu_fopen_data(big.c_str());
    ASSERT_NE(f, nullptr);
    size_t total = 0;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        total += n;
    // The stream reports its end exactly at the bound, although the file goes on.
    EXPECT_EQ(total, (size_t)OXU_MAX_OUTPUT_BYTES);
    rewind(f); // the parsers that read twice start again from the top
    EXPECT_EQ(fread(buf, 1, 100, f), 100u);
    // Byte 99 is the newline of a 100-byte line, which fits a read that starts again at the top of
    // the file.
    EXPECT_EQ(buf[99], '\n');
    fclose(f);
}

TEST_F(CollectorFiles, CommandOutputGoesIntoAFreshFile) {
    write(path("target"), "precious");
    ASSERT_EQ(symlink(path("target").c_str(), path("cmd.txt").c_str()), 0);
    expect_command_output_in("cmd.txt");
    FILE *t = fopen(path("target").c_str(), "r");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(slurp(t), "precious");
    fclose(t);

    // a name that cannot be created: the command does not run
    std::string marker = path("ran");
    std::string busy = "touch " + marker;
    // The parent directory does not exist, so the output file cannot be made and the call gives
    // -1. The marker would exist if the command had run all the same.
    EXPECT_EQ(oxu_run_into(busy.c_str(), path("no-such-dir/busy").c_str()), -1);
    EXPECT_NE(access(marker.c_str(), F_OK), 0);
}

TEST_F(CollectorFiles, DataFilesAreReadOnlyWhenRootsOwnRegularFiles) {
    write(path("good"), "42\n");
    // Has the same form as the good file and differs in its owner, uid 1000. The other number
    // would give it away if it were read.
    write(path("forged"), "99\n", 1000);
    ASSERT_EQ(symlink(path("good").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);

    FILE *f = oxu_fopen_data(path("good").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(slurp(f), "42\n");
    fclose(f);
    // the FIFO has no writer: the open must not block on it
    for (const char *name : {"forged", "link", "fifo", "missing"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(oxu_fopen_data(path(name).c_str()), nullptr);
    }
}

TEST(CollectorUsage, UsageFileLines) {
    struct oxu_usage u = {};
    u.cartels = 11;
    u.worlds = 25;
    u.loadavg1 = 5;
    u.loadavg5 = 12;
    u.loadavg15 = 125;
    u.totalMBytes = 1000;
    u.freeMBytes = 900;
    u.kernelMBytes = 80;
    u.nonKernelMBytes = 20;
    u.cosMBytes = 0;
    u.krsvdMBytes = 70;
    u.kursvdMBytes = 930;
    // The fixed part of the file: one name and value per line, in this order, with CRLF line ends.
    // The per-CPU and per-core lists follow it.
    const std::string head = "cartels 11\r\nworlds 25\r\nloadavg1 5\r\nloadavg5 12\r\nloadavg15 "
                             "125\r\ntotalMBytes 1000\r\n"
                             "freeMBytes 900\r\nkernelMBytes 80\r\nnonKernelMBytes 20\r\ncosMBytes "
                             "0\r\nkrsvdMBytes 70\r\n"
                             "kursvdMBytes 930\r\n";
    // open_memstream sets buf and len for good only once the stream is flushed or closed, so
    // fclose comes before the copy. The buffer then belongs to the caller and is freed here.
    auto render = [](const struct oxu_usage &x) {
        char *buf = nullptr;
        size_t len = 0;
        FILE *f = open_memstream(&buf, &len);
        oxu_write_usage(f, &x);
        fclose(f);
        std::string s(buf, len);
        free(buf);
        return s;
    };
    // The line "cpus 0" comes twice because the count is written ahead of both the cpuUsed and the
    // cpuUtil list. With a count of 0 the lists are empty, but their count lines remain.
    EXPECT_EQ(render(u), head + "cpus 0\r\ncpus 0\r\ncores 0\r\n");

    u.cpus = 2;
    u.cores = 2;
    // The leading digit marks the array (1 used, 2 util, 3 core), so a value printed under the
    // wrong name is noticed.
    u.cpuUsed[0] = 1015;
    u.cpuUsed[1] = 1125;
    u.cpuUtil[0] = 2015;
    u.cpuUtil[1] = 2125;
    u.coreUtil[0] = 3015;
    u.coreUtil[1] = 3125;
    EXPECT_EQ(render(u),
              head + "cpus 2\r\ncpuUsed0 1015\r\ncpuUsed1 1125\r\ncpus 2\r\ncpuUtil0 2015\r\n"
                     "cpuUtil1 2125\r\ncores 2\r\ncoreUtil0 3015\r\ncoreUtil1 3125\r\n");
}

// The first line gives cartels and the second worlds, which a classic host leaves at 0. A line
// without a number counts as 0 but still uses up its place, so "x" followed by 12 gives 0 and 12.
// Overlong numbers stop at 21474836, which is 2147483647 / 100 rounded down, and a line of 5000
// digits is still one line.
TEST(CollectorUsage, ProcessCounts) {
    struct Case {
        std::string text;
        int classic, cartels, worlds;
    } cases[] = {
        {"11\n25\n", 0, 11, 25},
        {"11\n25\n", 1, 11, 0},
        {"     7\n    30\n", 0, 7, 30},
        {"", 0, 0, 0},
        {"x\n12\n", 0, 0, 12},
        {std::string(5000, '9') + "\n" + std::string(100, '1') + "\n", 0, 21474836, 21474836},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 20));
        struct oxu_usage u = {};
        // The size includes the terminating NUL, so the empty text still gives a buffer of one
        // byte. The cast is needed because fmemopen takes a plain pointer; mode "r" does not write
        // through it.
        FILE *f = fmemopen(const_cast<char *>(c.text.data()), c.text.size() + 1, "r");
        ASSERT_NE(f, nullptr);
        oxu_parse_counts(f, c.classic, &u);
        fclose(f);
        EXPECT_EQ(u.cartels, c.cartels);
        EXPECT_EQ(u.worlds, c.worlds);
    }
}

TEST(CollectorRequests, WithoutACollectorChildARequestGivesNoDataAndEnds) {
    // No child was forked in this process: the request must come back at
    // once with the mutex held, so that its clear can release it.
    pthread_mutex_init(&oxuMutex, nullptr);
    // The request below depends on this answer: with no child to wait for, it must give up at
    // once.
    EXPECT_EQ(oxu_collector_gone(), 1);
    EXPECT_EQ(oxu_get_system_data("bbusage"), -1);
    // EBUSY shows that the failed request still holds the mutex. A caller therefore has to call
    // oxu_clear_data after a -1 as well, or the next request would wait for the mutex.
    EXPECT_EQ(pthread_mutex_trylock(&oxuMutex), EBUSY);
    oxu_clear_data("bbusage");
    // The trylock succeeds only if the clear released the mutex. It also takes it again, so it is
    // unlocked before being destroyed; destroying a locked mutex is undefined.
    EXPECT_EQ(pthread_mutex_trylock(&oxuMutex), 0);
    pthread_mutex_unlock(&oxuMutex);
    pthread_mutex_destroy(&oxuMutex);
}
