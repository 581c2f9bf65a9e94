/* The host module's collector request and the OS identity. */
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include "collector.h"
#include "tvxHost/libtvxhost/host_io.h"
#include "tvxHost/libtvxhost/host_words.h"
#include "tvxHost/tvxHost.h"
#include "utils.h"

distro_id_t myDistro;
distro_id_t g_distro_id;
// Held for the collector request and the clearing after it, and released before a caller opens the
// data file.
pthread_mutex_t tvxhostMutex = PTHREAD_MUTEX_INITIALIZER;

// The clearing runs whatever the request returned, and the caller gets the request's own result.
int get_Host_data(const char *word) {
    pthread_mutex_lock(&tvxhostMutex);
    int rc = oxu_get_system_data(word);
    oxu_clear_data(word);
    pthread_mutex_unlock(&tvxhostMutex);
    return rc;
}

// "VMware ESXi 5.1.0 build-123" gives Vendor "VMware ESXi", VersionString "5.1.0", Version 5,
// SubVersion 1 and BuildNumber 123. A NULL line leaves everything but Code zeroed.
void host_parse_distro_line(const char *line, distro_id_t *d) {
    memset(d, 0, sizeof *d);
    strcpy((char *)d->Code, "Server_3");
    if (!line)
        return;

    /* words first, then each cut to its field: a long word never runs
     * into the next field */
    char copy[256];
    host_copy(copy, sizeof copy, line, 255);
    char *w[4] = {NULL, NULL, NULL, NULL};
    // Words the line lacks stay NULL in w, and host_copy turns those into empty strings.
    host_split(copy, " \t\r\n", w, 4);
    char w1[20], w2[20], ver[10];
    host_copy(w1, sizeof w1, w[0], 19);
    host_copy(w2, sizeof w2, w[1], 19);
    host_copy(ver, sizeof ver, w[2], 9);
    int build = 0;
    if (w[3])
        sscanf(w[3], "build-%d", &build);

    char vendor[64];
    snprintf(vendor, sizeof vendor, "%s %s", w1, w2);
    host_copy((char *)d->Vendor, sizeof d->Vendor, vendor, 29);
    host_copy((char *)d->VersionString, sizeof d->VersionString, ver, 9);

    host_copy((char *)d->Description, sizeof d->Description, line, 255);
    cleanStr((char *)d->Description);
    host_copy((char *)d->LongDistro, sizeof d->LongDistro, line, 127);
    cleanStr((char *)d->LongDistro);

    strcpy((char *)d->Role, "Server");
    // Reading stops at the second dot. Without digits the numbers keep the zeros set at the top.
    sscanf(ver, "%d.%d", &d->Version, &d->SubVersion);
    d->BuildNumber = build;
    d->ServicePack = 0;
}

// g_distro_id keeps the last identity read, which is the answer whenever no data file is present.
void getDistro(distro_id_t *out) {
    if (!out)
        return;
    get_Host_data(tvxhodiststr);

    if (!oxu_file_present(hostDistroFile)) {
        *out = g_distro_id;
        return;
    }
    // Cleared before the open, so a file that is present but cannot be opened yields an identity
    // with only Code set.
    memset(&g_distro_id, 0, sizeof g_distro_id);
    strcpy((char *)g_distro_id.Code, "Server_3");

    FILE *f = oxu_fopen_data(hostDistroFile);
    if (!f) {
        *out = g_distro_id;
        return;
    }
    char line[256] = "";
    int got = host_read_line(f, line, sizeof line);
    fclose(f);
    unlink(hostDistroFile);
    host_parse_distro_line(got ? line : "", &g_distro_id);
    *out = g_distro_id;
}
