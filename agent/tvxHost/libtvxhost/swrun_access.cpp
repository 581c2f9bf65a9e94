/* Running-software rows from the collector's process listing. */
#include <string.h>
#include <unistd.h>

#include "agent_globals.h"
#include "collector.h"
#include "tvxHost/libtvxhost/host_io.h"
#include "tvxHost/libtvxhost/host_words.h"
#include "tvxHost/tvxHost.h"
#include "tvxHost/tvxHostTables.h"
#include "utils.h"

// Makes one row per process line, with indexes from 1. Returns -1 only when a row cannot be
// allocated; a full table ends the reading with 0.
int swrun_parse(FILE *in, int classic, netsnmp_container *container) {
    char line[256];
    int index = -1;

    if (!host_read_line(in, line, sizeof line)) /* header */
        return 0;
    while (host_read_line(in, line, sizeof line)) {
        /* the blank is the only separator: the line end stays on the last word */
        char copy[256];
        memcpy(copy, line, sizeof copy);
        char *w[4];
        int n = host_split(copy, " ", w, 4);
        // A blank line counts as one word, its line end, and is skipped here with other one-word
        // lines.
        if (n < 2)
            continue;
        if (!oxu_row_room("running-software table", index + 1))
            break;
        netsnmp_swrun_entry_t *row = netsnmp_swrun_entry_create(index + 1);
        if (!row) {
            fprintf(stderr, "Unable to allocated entry for swrun container");
            return -1;
        }
        index++;
        qz_set_string(row->hrSWRun_Identifier, sizeof row->hrSWRun_Identifier,
                      &row->hrSWRun_Identifier_len, w[0]);
        // The third and fourth slots are read only when the line filled them. "7 8 init
        // /sbin/init" gives "/sbin/init" when classic is set and "init" otherwise; a line of two
        // or three words gives its second.
        const char *name = n < 4 ? w[1] : (classic ? w[3] : w[2]);
        char cut[65];
        host_copy(cut, sizeof cut, name, 64);
        cleanStr(cut);
        qz_set_string(row->hrSWRun_name, sizeof row->hrSWRun_name, &row->hrSWRun_name_len, cut);
        // A row the container refuses still belongs to this function.
        if (CONTAINER_INSERT(container, row) != 0)
            netsnmp_swrun_entry_free(row);
    }
    return 0;
}

// Asks the collector for a fresh listing, parses it and removes the file whatever the parse
// returned, so that a later load cannot read it again.
int netsnmp_arch_swrun_table_container_load(netsnmp_container *container) {
    get_Host_data(tvxhoswrunstr);
    FILE *in = oxu_fopen_data(hostSwrunFile);
    if (!in) {
        fprintf(stderr, "Unable to open %s\n", hostSwrunFile);
        return -1;
    }
    int rc = swrun_parse(in, isVMwareClassic, container);
    fclose(in);
    unlink(hostSwrunFile);
    return rc;
}
