// Times the SAS library's poll passes on the host it runs on (bench/bench-sas
// runs it in the simulated host, whose controllers answer every request at
// once): one process is one cold start, as the daemon's.
//   sas_poll_bench HOSTS PASSES
// prints, times in ns on the monotonic clock:
//   create <ns> <hbas>      CreateSasLists: the controllers enumerated
//   pass <n> <ns> <drives> <rss>
//                           UpdateSasData, n = 1 (cold: every drive new) ..
//                           PASSES (warm: the model as the pass before left
//                           it); rss: the resident KiB after it
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "tvxScsi2/libSasHba/saspoll.h"

static long long now_ns() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1000000000LL + t.tv_nsec;
}

static long rss_kib() {
    FILE *f = fopen("/proc/self/status", "r");
    char line[128];
    long kib = -1;
    while (f && fgets(line, sizeof line, f))
        if (sscanf(line, "VmRSS: %ld", &kib) == 1)
            break;
    if (f)
        fclose(f);
    return kib;
}

static int count_drives(const SAS_LL_HEAD *head, int *hbas) {
    int drives = 0;
    *hbas = 0;
    for (const SAS_LL_HBA *h = head->pHead; h; h = h->pNext, ++*hbas)
        for (const SAS_LL_PHYDRV *d = h->pPhyDrvHead; d; d = d->pNext)
            drives++;
    return drives;
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: sas_poll_bench HOSTS PASSES\n");
        return 2;
    }
    int hosts = atoi(argv[1]), passes = atoi(argv[2]), hbas = 0;
    SmBiosInit(); // the passes look the controllers' slots up, as in the daemon
    PCIinit();
    SAS_LL_HEAD head = {};
    long long t0 = now_ns();
    CreateSasLists(&head, hosts);
    long long t1 = now_ns();
    count_drives(&head, &hbas);
    printf("create %lld %d\n", t1 - t0, hbas);
    for (int n = 1; n <= passes; n++) {
        t0 = now_ns();
        UpdateSasData(&head);
        t1 = now_ns();
        printf("pass %d %lld %d %ld\n", n, t1 - t0, count_drives(&head, &hbas), rss_kib());
    }
    FreeSasList(&head);
    PCI_deInit();
    SmBiosDeinit();
    return 0;
}
