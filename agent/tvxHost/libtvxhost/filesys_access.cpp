/* File-system rows from the collector's df output. */
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "agent_globals.h"
#include "collector.h"
#include "tvxHost/libtvxhost/host_io.h"
#include "tvxHost/libtvxhost/host_words.h"
#include "tvxHost/tvxHost.h"
#include "tvxHost/tvxHostTables.h"

namespace {

// The line end counts as a separator here, so the last word of a df line, the mount point, comes
// out without it.
const char kWhite[] = " \t\r\n";

/* A df figure in megabytes, kept within the 32-bit range of the column. */
long to_megabytes(const char *word, int bytes) {
    char figure[30];
    host_copy(figure, sizeof figure, word, 29);
    long long v = strtoll(figure, NULL, 10);
    // With bytes set the figure is divided by 1048576, else it is taken as kilobytes: 5368709120
    // and 5242880 both give 5120. The division truncates, so anything under a megabyte becomes 0.
    long long mb = bytes ? v / 1048576LL : v / 1024LL;
    if (mb > INT_MAX)
        mb = INT_MAX;
    if (mb < INT_MIN)
        mb = INT_MIN;
    return (long)mb;
}

} // namespace

// Gives rows consecutive indexes from 1. An empty file or a full table still returns 0; -1 means a
// row could not be allocated, and rows inserted before that stay in the container for the caller
// to deal with.
int filesys_parse(FILE *in, int esxi5, netsnmp_container *container) {
    // Both buffers are static, so two calls must not run at the same time.
    static char line[12288];
    /* df puts a long file-system name on a line of its own and the figures
     * on the next: the name waits for them here. */
    static char pending[4097];
    int have_pending = 0;
    int index = -1;

    if (!host_read_line(in, line, sizeof line)) /* column header */
        return 0;
    while (host_read_line(in, line, sizeof line)) {
        char *w[7];
        int n = host_split(line, kWhite, w, 7);
        char *fs, *size, *used, *avail, *mount;
        if (n == 1) {
            host_copy(pending, sizeof pending, w[0], 4096);
            have_pending = 1;
            continue;
        }
        // Five words are the figures of a wrapped row, so each column sits one place lower than in
        // a whole line. The fourth word, w[3], is passed over because the percentage is worked out
        // below.
        if (n == 5 && have_pending) {
            fs = pending;
            size = w[0], used = w[1], avail = w[2], mount = w[4];
        } else if (n >= 6) {
            fs = w[0];
            size = w[1], used = w[2], avail = w[3], mount = w[5];
        } else {
            // Forgetting the name here keeps it from being joined to the figures of some later
            // line.
            have_pending = 0;
            continue; /* no figures to show */
        }
        have_pending = 0;

        if (!oxu_row_room("file-system table", index + 1))
            break;
        tvxHoFileSysTable_entry *row = netsnmp_filesys_entry_create(index + 1);
        if (!row) {
            fprintf(stderr, "Unable to allocate an entry for filesys table !!\n");
            return -1;
        }
        index++;
        host_copy(row->path, sizeof row->path, fs, 4096);
        host_copy(row->device, sizeof row->device, mount, 4096);
        row->size = to_megabytes(size, esxi5);
        row->used = to_megabytes(used, esxi5);
        row->avail = to_megabytes(avail, esxi5);

        // Two names of 4096 characters, " on " and the NUL need 8197 bytes, so the text fits.
        char desc[8200];
        snprintf(desc, sizeof desc, "%s on %s", row->path, row->device);
        qz_set_string(row->fsys_desc, 255, &row->fsys_desc_len, desc);
        // Worked out from size and avail, not from used: size 1000 with avail 250 gives 75. The
        // long long product cannot overflow where long has 32 bits, and a size of 0 would divide
        // by zero.
        row->pct_used =
            row->size == 0 ? 0 : (long)(((long long)row->size - row->avail) * 100 / row->size);
        row->inodes_used = row->inums_total == -1 ? -1 : row->inums_total - row->inums_avail;
        row->fsys_type = 2;
        // The container owns the row only once the insertion succeeds; a refused row must be freed
        // here.
        if (CONTAINER_INSERT(container, row) != 0)
            netsnmp_filesys_entry_free(row);
    }
    return 0;
}

// The collector's result is not looked at: a data file that cannot be opened is what makes the
// load fail. The file is removed even after a failed parse, so that a later load does not take old
// figures for new ones.
int netsnmp_arch_filesys_table_container_load(netsnmp_container *container) {
    get_Host_data(tvxhofsysstr);
    FILE *in = oxu_fopen_data(hostFsysFile);
    if (!in) {
        fprintf(stderr, "Unable to open %s\n", hostFsysFile);
        return -1;
    }
    int rc = filesys_parse(in, isVMwareESXi_5, container);
    fclose(in);
    unlink(hostFsysFile);
    if (rc != 0)
        return rc;
    DEBUGMSGTL(
        ("filesys", "loaded %d entries for filesys info \n", (int)CONTAINER_SIZE(container)));
    return 0;
}
