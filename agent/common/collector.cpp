/* The collector child and the requester side of the collector file
 * protocol (see collector.h). */
#include "collector.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/library/fd_event_manager.h>

#include "collector_bb.h"
#include "tvxIde2/data_access/ide_vmware.h"
#include "utils.h"

const char *OXUdone = "/tmp/qzoxu.done";
const char *BBdone = "/tmp/qzbb.done";
const char *tvxhomemstr = "/tmp/tvxhomem";
const char *tvxnicstr = "tvxnic";
const char *tvxhodiststr = "tvxhodist";
const char *tvxhofsysstr = "tvxhofsys";
const char *tvxhoswrunstr = "tvxhoswrun";
const char *tvxidectlrstr = "tvxidectlr";
const char *tvxidediskstr = "tvxidedisk";
const char *bbstr = "bb";
const char *bbusagestr = "bbusage";
const char *ipFile = "/tmp/qz-ip.txt";
const char *routeFile = "/tmp/qz-route.txt";
const char *pciFile = "/tmp/qz-pci.txt";
const char *cfgFile = "/tmp/qz-cfg.txt";
const char *hostSwverFile = "/tmp/qz-swver.txt";
const char *hostBundleFile = "/tmp/qz-bundle.txt";
const char *hostSwrunFile = "/tmp/qz-swrun.txt";
const char *hostFsysFile = "/tmp/qz-fsys.txt";
const char *hostDistroFile = "/tmp/qz-distro.txt";
const char *hostInstFile = "/tmp/qz-inst.txt";
const char *bbSWFile = "/tmp/qz-bbSW.txt";
const char *bbUsageFile = "/tmp/qz-bbUsg.txt";
const char *sataFile1 = "/tmp/qz-sata1.txt";
const char *hostMemFile = "/tmp/qz-mem.txt";
const char *vibListFile = "/tmp/qz-vibList.txt";

namespace {

const int kSwInventoryInterval = 240;
const int kUsageInterval = 60;
const int kUsageRetry = 10;

/* Child state. */
time_t timeToRefreshSwVer = 0;
time_t timeToRefreshBBUsage = 0;
int startUp = 0;

/* Agent side: the collector child and the read end of a pipe whose write
 * end only the child holds. The pipe reports the child's end even when the
 * agent is no longer its parent (daemonizing forks again) and whatever
 * process later takes its pid. */
pid_t collectorPid = -1;
int collectorFd = -1;
int collectorGone = 0;
int collectorWatched = 0; /* the pipe end is in the library's event loop */

const int kStopWaitSteps = 40; /* of 50 ms: 2 s */
const useconds_t kStopWaitStep = 50000;

/* The words the child serves, in the order it serves them. */
const char *const *served_words() {
    static const char *const words[] = {tvxnicstr,     tvxhodiststr,  tvxhofsysstr, tvxhoswrunstr,
                                        tvxidectlrstr, tvxidediskstr, bbstr,        NULL};
    return words;
}

void start_file_path(const char *word, char *path, size_t size) {
    snprintf(path, size, "/tmp/%s", word);
}

int add_cmd(struct oxu_cmd *out, int n, int max, const char *fmt, const char *file) {
    if (n >= max)
        return n;
    snprintf(out[n].line, sizeof(out[n].line), fmt, file);
    out[n].file = file;
    return n + 1;
}

void run_all(const struct oxu_cmd *cmds, int n) {
    for (int i = 0; i < n; i++)
        oxu_run_into(cmds[i].line, cmds[i].file);
}

void run_sw_inventory() {
    struct oxu_cmd cmds[OXU_MAX_CMDS];
    run_all(cmds, oxu_swinv_commands(cmds, OXU_MAX_CMDS));
}

/* The done file of a request that could not be made: it is tried again on
 * the next passes, while the periodic jobs go on, for the requester waits
 * for it. */
int doneOwed = 0;

int make_done_file() {
    if (oxu_make_empty_file(OXUdone) == 0) {
        doneOwed = 0;
        return 0;
    }
    if (!doneOwed)
        oxu_syslog("qz-oxu: Failed to create donefile %s.\n", OXUdone);
    doneOwed = 1;
    return -1;
}

/* Runs one request word; 0, or -1 when the done file cannot be made. */
int serve_word(const char *word) {
    char path[128];
    start_file_path(word, path, sizeof(path));
    unlink(path);

    struct oxu_cmd cmds[OXU_MAX_CMDS];
    int n = oxu_request_commands(word, cmds, OXU_MAX_CMDS);
    if (strcmp(word, bbstr) == 0) {
        BB_GET_DRIVER_DATA();
        BB_GET_SERVICE_DATA();
    }
    run_all(cmds, n);
    if (strcmp(word, tvxidediskstr) == 0)
        get_ide_data();
    if (strcmp(word, bbstr) == 0 && startUp) {
        /* the package list as it was at start, for the driver dates */
        char line[256];
        snprintf(line, sizeof(line), "cp %s %s", bbSWFile, vibListFile);
        oxu_run_into(line, vibListFile);
        startUp = 0;
    }

    return make_done_file();
}

/* Removes what a request of word may have left, so that a request that
 * was not served hands its reader no data. */
void remove_word_files(const char *word) {
    struct oxu_cmd cmds[OXU_MAX_CMDS];
    int n = oxu_request_commands(word, cmds, OXU_MAX_CMDS);
    for (int i = 0; i < n; i++)
        unlink(cmds[i].file);
}

} // namespace

int oxu_request_commands(const char *word, struct oxu_cmd *out, int max) {
    int n = 0;
    if (strcmp(word, tvxnicstr) == 0) {
        if (isVMwareHypervisor) {
            n = add_cmd(out, n, max, "esxcfg-vmknic -l > %s 2>/dev/null", ipFile);
            n = add_cmd(out, n, max, "esxcfg-route -l > %s 2>/dev/null", routeFile);
            n = add_cmd(out, n, max, "lspci -p | grep vmnic > %s 2>/dev/null", pciFile);
            n = add_cmd(out, n, max, "esxcfg-nics -l | grep vmnic > %s 2>/dev/null", cfgFile);
        } else {
            n = add_cmd(out, n, max, "route -n > %s 2>/dev/null", routeFile);
        }
    } else if (strcmp(word, tvxhodiststr) == 0) {
        n = add_cmd(out, n, max, "vmware -v > %s 2>/dev/null", hostDistroFile);
    } else if (strcmp(word, tvxhofsysstr) == 0) {
        n = add_cmd(out, n, max, isVMwareESXi_5 ? "df > %s 2>/dev/null" : "df -a > %s 2>/dev/null",
                    hostFsysFile);
    } else if (strcmp(word, tvxhoswrunstr) == 0) {
        n = add_cmd(out, n, max, "/bin/ps > %s 2>/dev/null", hostSwrunFile);
    } else if (strcmp(word, tvxidectlrstr) == 0) {
        n = add_cmd(out, n, max,
                    "esxcfg-scsidevs -c | grep ATA|cut -d \" \" -f 7|wc -l > %s 2>/dev/null",
                    sataFile1);
    } else if (strcmp(word, bbstr) == 0) {
        n = add_cmd(out, n, max,
                    isVMwareESXi_5 ? "esxcli software vib list > %s 2>/dev/null"
                                   : "esxupdate --vib-view query > %s 2>/dev/null",
                    bbSWFile);
    }
    return n;
}

int oxu_swinv_commands(struct oxu_cmd *out, int max) {
    int n = 0;
    if (isVMwareESXi_5) {
        n = add_cmd(out, n, max,
                    "enum_instances CIM_SoftwareIdentity root/cimv2 | sed  -n '/(NULL)/ !p' > %s "
                    "2>/dev/null",
                    hostSwverFile);
    } else {
        n = add_cmd(out, n, max, "esxupdate query | grep qz > %s 2>/dev/null", hostInstFile);
        n = add_cmd(out, n, max, "esxupdate info > %s 2>/dev/null", hostBundleFile);
    }
    return n;
}

int oxu_usage_commands(struct oxu_cmd *out, int max) {
    int n = 0;
    n = add_cmd(out, n, max,
                isVMwareESXi_5 ? "esxtop -c /opt/qz/qz-oxu/qz-esxtoprc -b -n 1 > %s "
                               : "esxtop -c /usr/lib/ext/qz/qz-oxu/qz-esxtoprc -b -n 1 > %s ",
                OXU_ESXTOP_FILE);
    if (isVMwareClassic) {
        n = add_cmd(out, n, max, "ps -A | wc -l > %s ", OXU_PSCOUNT_FILE);
    } else {
        n = add_cmd(out, n, max, "ps -C | wc -l > %s ", OXU_PSCOUNT_FILE);
        n = add_cmd(out, n, max, "ps | wc -l >> %s", OXU_PSCOUNT_FILE);
    }
    return n;
}

void get_usage(void) {
    struct oxu_cmd cmds[OXU_MAX_CMDS];
    int n = oxu_usage_commands(cmds, OXU_MAX_CMDS);
    struct oxu_usage u;

    oxu_run_into(cmds[0].line, cmds[0].file);
    FILE *in = oxu_fopen_data(OXU_ESXTOP_FILE);
    if (!in)
        return;
    oxu_parse_esxtop(in, &u);
    fclose(in);
    unlink(OXU_ESXTOP_FILE);

    /* both counts go into one file: the second command appends */
    if (oxu_make_empty_file(OXU_PSCOUNT_FILE) != 0)
        return;
    for (int i = 1; i < n; i++)
        oxu_systemCmd(cmds[i].line);
    in = oxu_fopen_data(OXU_PSCOUNT_FILE);
    if (!in)
        return;
    oxu_parse_counts(in, isVMwareClassic, &u);
    fclose(in);
    unlink(OXU_PSCOUNT_FILE);

    /* A fresh file: a sample is written only after the last one was
     * consumed, and a reader takes the lines by position. */
    FILE *out = oxu_fcreate(bbUsageFile);
    if (!out)
        return;
    oxu_write_usage(out, &u);
    fclose(out);

    if (oxu_make_empty_file(BBdone) != 0)
        snmp_log(LOG_ERR, "%s: Failed to create donefile %s.\n", _getTime(), BBdone);

    /* The host memory reader holds the run file while it reads the memory
     * file; a stop request ends the wait (a run file left by a dead agent
     * would otherwise keep the child from ever ending). */
    while (oxu_file_present(tvxhomemstr)) {
        if (!oxu_running)
            return;
        sleep(1);
    }
    out = oxu_fcreate(hostMemFile);
    if (!out)
        return;
    fprintf(out, "%d %d %d %d\r\n", u.totalMBytes, u.freeMBytes, u.krsvdMBytes, u.kursvdMBytes);
    fclose(out);
}

void oxu_get_data(void) {
    while (oxu_running == 1) {
        sleep(1);
        if (!oxu_running)
            return;
        time_t now = time(NULL);
        if (now >= timeToRefreshSwVer) {
            timeToRefreshSwVer = now + kSwInventoryInterval;
            run_sw_inventory();
            continue;
        }
        if (now >= timeToRefreshBBUsage) {
            timeToRefreshBBUsage = now + kUsageInterval;
            if (oxu_file_present(BBdone))
                timeToRefreshBBUsage = now + kUsageRetry; /* last sample not consumed yet */
            else
                get_usage();
            continue;
        }
        if (doneOwed) {
            (void)make_done_file();
            continue;
        }
        for (const char *const *w = served_words(); *w; w++) {
            char path[128];
            start_file_path(*w, path, sizeof(path));
            if (oxu_file_present(path)) {
                (void)serve_word(*w);
                break;
            }
        }
    }
}

namespace {

/* 1 once the child has ended (or was never started). */
int collector_ended() {
    if (collectorFd >= 0) {
        struct pollfd p = {collectorFd, POLLIN, 0};
        return poll(&p, 1, 0) > 0;
    }
    if (collectorPid > 0) {
        /* no pipe: only the pid is known */
        waitpid(collectorPid, NULL, WNOHANG);
        return kill(collectorPid, 0) != 0 && errno == ESRCH;
    }
    return 1;
}

/* Collects an ended child's status, so that no zombie stays behind. Its
 * pipe end closes only as it exits, so the wait is short. */
void reap_collector() {
    if (collectorPid <= 0)
        return;
    pid_t r;
    while ((r = waitpid(collectorPid, NULL, 0)) < 0 && errno == EINTR)
        ;
    collectorPid = -1; /* reaped, or not ours to reap */
}

void unwatch_collector() {
    if (collectorWatched) {
        unregister_readfd(collectorFd);
        collectorWatched = 0;
    }
}

/* The agent, as the collector child knows it. */
pid_t collectorAgent = -1;

/* The collector child's SIGTERM and SIGINT. While the agent lives, the
 * signal only ends the loop after the current job (the agent's stop waits
 * for that, then ends the group). Once the agent has gone nobody waits for
 * the child's data or would end it: the whole process group, the
 * collector, its shell and the command that runs (however long it would
 * run), ends at once. */
void collector_signal(int sig) {
    if (getppid() != collectorAgent)
        kill(0, SIGKILL);
    stop_server(sig);
}

/* The library's event loop found the pipe end readable: the child ended. */
void collector_pipe_event(int, void *) {
    (void)oxu_collector_gone();
}

} // namespace

void oxu_collector_daemon(void) {
    if (!oxu_running)
        return;
    static int stopAtExit = 0;
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        fds[0] = fds[1] = -1;
    fflush(NULL); /* nothing buffered may be written twice */
    pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        if (fds[0] >= 0)
            close(fds[0]);
        collectorPid = -1; /* the child has no collector of its own */
        collectorFd = -1;
        collectorWatched = 0;
        setsid();
        /* SIGTERM ends the loop after the current job; the agent's end
         * brings one too, which ends everything at once */
        collectorAgent = parent;
        signal(SIGTERM, collector_signal);
        signal(SIGINT, collector_signal);
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent)
            exit(0); /* the agent ended before the line above */
        startUp = 1;
        oxu_get_data();
        exit(0);
    }
    if (fds[1] >= 0)
        close(fds[1]);
    if (pid < 0) {
        if (fds[0] >= 0)
            close(fds[0]);
        fds[0] = -1;
    }
    unwatch_collector();
    collectorPid = pid;
    collectorFd = fds[0];
    collectorGone = 0;
    if (collectorFd >= 0 && register_readfd(collectorFd, collector_pipe_event, NULL) == 0)
        collectorWatched = 1;
    if (pid > 0 && !stopAtExit) {
        atexit(oxu_collector_stop);
        stopAtExit = 1;
    }
}

void oxu_collector_stop(void) {
    unwatch_collector();
    if (collectorPid <= 0)
        return;
    if (!collector_ended()) {
        kill(collectorPid, SIGTERM);
        for (int i = 0; i < kStopWaitSteps && !collector_ended(); i++)
            usleep(kStopWaitStep);
        if (!collector_ended())
            kill(-collectorPid, SIGKILL); /* it leads its own process group */
    }
    reap_collector();
    collectorGone = 1;
}

int oxu_collector_gone(void) {
    if (collectorGone)
        return 1;
    if (!collector_ended())
        return 0;
    collectorGone = 1;
    unwatch_collector();
    reap_collector();
    oxu_syslog("qz-oxu: collector child has ended; collector requests get no data.\n");
    return 1;
}

int oxu_get_system_data(const char *module_str) {
    char path[128];
    start_file_path(module_str, path, sizeof(path));
    pthread_mutex_lock(&oxuMutex);
    /* a stop is not put off by a request: the collector's command is
     * ended with the collector */
    if (!oxu_running || oxu_collector_gone()) {
        remove_word_files(module_str);
        return -1;
    }
    if (oxu_make_empty_file(path) != 0) {
        snmp_log(LOG_ERR, "%s: Failed to create startfile %s.\n", _getTime(), path);
        return -1;
    }
    for (;;) {
        sleep(1);
        if (oxu_file_present(OXUdone))
            return 0;
        if (!oxu_running || oxu_collector_gone()) {
            unlink(path);
            remove_word_files(module_str);
            return -1;
        }
    }
}

void oxu_clear_data(const char *module_str) {
    if (strstr(module_str, "all")) {
        unlink(OXUdone);
        unlink(BBdone);
        for (const char *const *w = served_words(); *w; w++) {
            char path[128];
            start_file_path(*w, path, sizeof(path));
            unlink(path);
        }
        char path[128];
        start_file_path(bbusagestr, path, sizeof(path));
        unlink(path);
        return;
    }
    unlink(OXUdone);
    if (strstr(module_str, tvxnicstr)) {
        unlink(ipFile);
        unlink(routeFile);
        unlink(pciFile);
        unlink(cfgFile);
    }
    pthread_mutex_unlock(&oxuMutex);
}

void bb_get_static(void) {
    oxu_get_system_data(bbstr);
    oxu_clear_data(bbstr);
}

void bb_wait(void) {
    while (!oxu_file_present(BBdone)) {
        if (!oxu_running || oxu_collector_gone())
            return;
        sleep(1);
    }
}

void bb_get_usage(void) {
    oxu_get_system_data(bbusagestr);
    oxu_clear_data(bbusagestr);
}
