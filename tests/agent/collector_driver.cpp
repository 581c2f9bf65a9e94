// Driver of the collector scenarios (tests/agent/e2e/test_collector*.py and
// test_slow_collector*.py): inside the sandbox it starts the collector the
// way the daemon's start-up does and makes the requests it reads from
// standard input, one per line:
//   start            clean-up of old files, host type, fork of the collector
//   bb_wait          waits for the first usage data
//   static           the "bb" request pair
//   request <word>   one request pair
//   get <word>       the first half of a pair (the data files stay)
//   clear <word>     the second half
//   quit
// Each answer is one line beginning with "DRIVER ".
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "agent_globals.h"
#include "collector.h"

namespace {

__attribute__((format(printf, 1, 2))) void answer(const char *fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    printf("DRIVER ");
    vprintf(fmt, ap);
    printf("\n");
    fflush(stdout);
    va_end(ap);
}

} // namespace

int main() {
    char line[256];
    while (fgets(line, sizeof(line), stdin)) {
        line[strcspn(line, "\r\n")] = '\0';
        if (strcmp(line, "start") == 0) {
            pthread_mutex_init(&oxuMutex, nullptr);
            oxu_clear_data("all");
            oxu_running = 1;
            signal(SIGTERM, stop_server);
            signal(SIGINT, stop_server);
            init_osType();
            oxu_collector_daemon();
            answer("started hypervisor=%d esxi5=%d classic=%d", isVMwareHypervisor, isVMwareESXi_5,
                   isVMwareClassic);
        } else if (strcmp(line, "bb_wait") == 0) {
            bb_wait();
            answer("bb_wait done");
        } else if (strcmp(line, "static") == 0) {
            bb_get_static();
            answer("static done");
        } else if (strncmp(line, "request ", 8) == 0) {
            int rc = oxu_get_system_data(line + 8);
            oxu_clear_data(line + 8);
            answer("request %s %d", line + 8, rc);
        } else if (strncmp(line, "get ", 4) == 0) {
            answer("get %s %d", line + 4, oxu_get_system_data(line + 4));
        } else if (strncmp(line, "clear ", 6) == 0) {
            oxu_clear_data(line + 6);
            answer("clear %s", line + 6);
        } else if (strcmp(line, "quit") == 0) {
            break;
        }
    }
    return 0;
}
