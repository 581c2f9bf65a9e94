/* qzHelper: the AgentX subagent daemon. Start-up, options, main loop and
 * shutdown; the subsystems plug in at the places marked "plug-in:". */
#include <errno.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include "agent_globals.h"
#include "agentx_session.h"
#include "bb/bb_oxu.h"
#include "bb/bb_producers.h"
#include "collector.h"
#include "mp_probe.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "snmpQZUKRDomain.h"
#include "tvxHost/tvxHost.h"
#include "tvxIde2/tvxIde.h"
#include "tvxNic2/tvxNicTables.h"
#include "tvxScsi2/tvxSasMib.h"
#include "tvxSe2/tvxStdPciTable.h"
#include "utils.h"

#define QZ_APP_NAME "qzHelper"
#define QZ_LOG_FILE "/var/log/qzHelper.log"
#define QZ_AGENTX_ADDRESS "qzukr:"
#define QZ_AGENTX_TIMEOUT_US 120000000
#define QZ_AGENTX_PING_S 15

static void usage(void) {
    puts("usage: qzHelper [-D<tokens>] [-f] [-L]\n"
         "\t-f      Do not fork() from the calling shell.\n"
         "\t-DTOKEN[,TOKEN,...]\n"
         "\t\tTurn on debugging output for the given TOKEN(s).\n"
         "\t\tWithout any tokens specified, it defaults to printing\n"
         "\t\tall the tokens (which is equivalent to the keyword 'ALL').\n"
         "\t\tYou might want to try ALL for extremely verbose output.\n"
         "\t\tNote: You can't put a space between the -D and the TOKENs.\n"
         "\t-I<interval>\n"
         "\t\tThe <interval> parameter indicates how often performance data\n"
         "\t\twill be logged to Black Box:\n"
         "\t\t\t0 = do not log any performance counters (default)\n"
         "\t\t\t1 = log performance counters every minute\n"
         "\t\t\t2 = log performance counters every 10 minutes\n"
         "\t\t\t3 = log performance counters every hour\n"
         "\t-L\tDo not open a log file; print all messages to stderr.");
    exit(0);
}

/* -I value as a decimal number; out-of-range text gives an invalid value. */
static int parse_interval(const char *text) {
    char *end = NULL;
    errno = 0;
    long v = strtol(text, &end, 10);
    if (errno != 0 || v < -1 || v > 0x7fffffffL)
        return -1;
    return (int)v;
}

/* Returns 1 when -f was given. */
static int parse_options(int argc, char **argv) {
    int foreground = 0;
    int c;

    while ((c = getopt(argc, argv, "D:fI:L")) != -1) {
        switch (c) {
        case 'D':
            debug_register_tokens(optarg);
            snmp_set_do_debugging(1);
            break;
        case 'f':
            foreground = 1;
            snmp_enable_stderrlog();
            break;
        case 'I':
            bb_interval = parse_interval(optarg);
            if ((unsigned)bb_interval > 3)
                usage();
            break;
        case 'L':
            break;
        default:
            fprintf(stderr, "unknown option %c\n", c);
            usage();
        }
    }
    return foreground;
}

/* The SNMP side: the AgentX session, the MIB modules and the main loop,
 * until a stop or a failed request pass. */
static void serve(void) {
    init_agent(QZ_APP_NAME);
    /* init_agent resets the ping interval, so both are set afterwards */
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_TIMEOUT,
                       QZ_AGENTX_TIMEOUT_US);
    netsnmp_ds_set_int(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_AGENTX_PING_INTERVAL,
                       QZ_AGENTX_PING_S);
    /* plug-in: the channel transport domain; the AgentX address "qzukr:"
     * needs it */
    netsnmp_ukr_ctor();
    qz_agentx_register_once(); /* also in every reopened session */
    init_snmp(QZ_APP_NAME);

    /* plug-in: the MIB modules */
    init_tvxNic();
    init_tvxScsi(); /* the SAS module has no stop routine */
    init_tvxStdPciTable();
    init_tvxHost();
    init_tvxIde();

    send_easy_trap(0, 0); /* coldStart */

    oxu_syslog(" --- done with initialize...");

    /* plug-in: the link check and the usage records, after every pass;
     * neither waits, so that requests, Pings and the channel's frames are
     * served all the time */
    while (oxu_running) {
        if (agent_check_and_process(1) < 0)
            break;
        check_nic_link_status();
        BB_LOG_DYNAMIC();
    }
}

/* The health recorder's start-up, in this order; each step runs on what
 * the collector child has produced. A stop ends it at the step it is in
 * (every wait of these steps looks at the stop flag). */
static void (*const bb_startup_steps[])(void) = {
    BB_INIT_DEBUG,         bb_wait,        get_usage_data, BB_LOG_OS_BOOT,  bb_get_static,
    BB_LOG_OS_INFORMATION, BB_LOG_SERVICE, BB_LOG_DRIVER,  BB_LOG_SOFTWARE, BB_LOG_DYNAMIC,
};

int main(int argc, char **argv) {
    /* No management processor of the right kind: nothing to do. */
    if (!is_ukr4()) {
        oxu_syslog("qz-oxu ver %s: uKR4 not found. Exit.", OXUVERSION);
        exit(0);
    }

    pthread_mutex_init(&oxuMutex, NULL);

    oxu_clear_data("all"); /* done and start files of an earlier run */

    snmp_disable_log();

    oxu_running = 1;
    signal(SIGTERM, stop_server);
    signal(SIGINT, stop_server);

    init_osType();

    if (SmBiosInit() < 0)
        oxu_syslog("qz-oxu SMBIOS initialization failed. Some functionality may not exist.");
    if (PCIinit() < 0)
        oxu_syslog("qz-oxu PCI initialization failed. Some functionality may not exist.");

    int foreground = parse_options(argc, argv);

    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, QZ_AGENTX_ADDRESS);
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);

    if (!foreground) {
        snmp_enable_filelog(QZ_LOG_FILE, 0);
        if (netsnmp_daemonize(1, 1) != 0)
            exit(-1);
    }

    /* plug-in: the collector child. Forked only now: a bad option then
     * leaves no collector behind, and the daemon itself is its parent, so
     * that it can stop and reap it. */
    oxu_collector_daemon();

    oxu_syslog("qz-oxu ver %s: qzHelper is running...", OXUVERSION);
    snmp_log(LOG_INFO, "%s: qz-oxu ver %s is running...\n", _getTime(), OXUVERSION);

    memset(tvxHostMibStatusArray, 0, sizeof tvxHostMibStatusArray);
    memset(tvxHostMibHealthStatusArray, 0, sizeof tvxHostMibHealthStatusArray);

    /* plug-in: the health recorder's start-up records */
    for (void (*step)(void) : bb_startup_steps) {
        if (!oxu_running)
            break;
        step();
    }
    unlink(BBdone);

    /* stopped during the start-up: no SNMP side to start or to stop */
    const int serving = oxu_running;
    if (serving)
        serve();

    oxu_collector_stop(); /* before the files go: it would write new ones */

    if (serving) {
        /* plug-in: the MIB modules' stops */
        tvxIde_deinit();
        deinit_tvxStdPciTable();
        deinit_tvxNic();
        deinit_tvxHost();
    }
    PCI_deInit();
    SmBiosDeinit();

    if (serving) {
        sleep(2);
        snmp_shutdown(QZ_APP_NAME); /* closes the channel with GOODBYE */
    }

    /* plug-in: the health recorder's shutdown */
    BB_LOG_OS_SHUTDOWN();
    _BB_SHUTDOWN(); /* after the last record */

    pthread_mutex_destroy(&oxuMutex);
    oxu_systemCmd("rm -f /tmp/qz*.txt");
    unlink("/tmp/qzbb.done");
    oxu_syslog("qz-oxu ver %s: qzHelper has shutdown.", OXUVERSION);
    exit(0);
}
