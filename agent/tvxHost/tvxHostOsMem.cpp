/* Memory scalars: the collector's usage job writes the figures into the
 * memory file; each GET takes the newest figures through the run-file
 * handshake (the collector does not rewrite the file while the run file
 * exists). */
#include <stdio.h>
#include <unistd.h>

#include "collector.h"
#include "container_table.h"
#include "tvxHost/libtvxhost/host_io.h"
#include "tvxHost/tvxHost.h"
#include "utils.h"

// Holds the latest memory figures and serves them as four scalars. A request passes from
// handle_tvxHostOsMem through the shared scalar-group code to mem_value, which calls
// update_mem_info before it picks a figure. The globals keep their values between requests, so
// they still answer when there is no new file.
int TotalPhysMemSz = 0;
int FreePhysMemSz = 0;
int TotalPagingMemSz = 0;
int FreePagingMemSz = 0;

namespace {

const oid tvxHostOsMem_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 13};

// Objects 1 to 4 select a figure in the order of names and values; others set *found to 0 and skip
// the refresh.
long mem_value(oid object, int *found) {
    static const char *const names[] = {"TotalPhysMem %d\n", "FreePhysMem %d\n",
                                        "TotalPagingMem %d\n", "FreePagingMem %d\n"};
    *found = object >= 1 && object <= 4;
    if (!*found)
        return 0;
    update_mem_info();
    const int values[] = {TotalPhysMemSz, FreePhysMemSz, TotalPagingMemSz, FreePagingMemSz};
    int v = values[object - 1];
    DEBUGMSGTL(("tvxHostOsMem", names[object - 1], v));
    return v;
}

} // namespace

void update_mem_info(void) {
    // Created before the data file is looked at, to hold off the collector. A failure is logged
    // and the read goes on.
    if (oxu_make_empty_file(tvxhomemstr) != 0)
        snmp_log(LOG_ERR, "%s: Failed to create runfile %s.\n", _getTime(), tvxhomemstr);

    if (oxu_file_present(hostMemFile)) {
        FILE *f = oxu_fopen_data(hostMemFile);
        if (!f) {
            snmp_log(LOG_ERR, "tvxHostMem: Unable to open file %s\n", hostMemFile);
        } else {
            char line[1024];
            if (host_read_line(f, line, sizeof line)) {
                // Starts from the current figures, so a short line changes only what it holds:
                // "8192 1024" leaves both paging figures as they were.
                int v[4] = {TotalPhysMemSz, FreePhysMemSz, TotalPagingMemSz, FreePagingMemSz};
                sscanf(line, "%d %d %d %d", &v[0], &v[1], &v[2], &v[3]);
                TotalPhysMemSz = v[0];
                FreePhysMemSz = v[1];
                TotalPagingMemSz = v[2];
                FreePagingMemSz = v[3];
            }
            fclose(f);
            // Each file is used once, even if no line could be read from it. One that cannot be
            // opened stays for the next request.
            unlink(hostMemFile);
        }
    }
    // Reached on every path; a run file left behind would keep the collector from writing new
    // figures.
    unlink(tvxhomemstr);
}

int handle_tvxHostOsMem(netsnmp_mib_handler *, netsnmp_handler_registration *reginfo,
                        netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests) {
    DEBUGMSGTL(("tvxHostOsMem", " handle_tvxHostOSMem - request [0x%x] \n", reqinfo->mode));
    return qz_scalar_group_handle(reginfo, reqinfo, requests, mem_value,
                                  "unknown mode (%d) in handle_memory\n",
                                  "unknown object (%lu) in handle_memory\n");
}

void init_tvxHostOsMem(void) {
    DEBUGMSGTL(("tvxHostOsMem", "Initializing\n"));
    // The range 1 to 4 matches the objects mem_value accepts.
    qz_register_scalar_group("tvxHostOsMem", handle_tvxHostOsMem, tvxHostOsMem_oid,
                             OID_LENGTH(tvxHostOsMem_oid), 1, 4);
}
