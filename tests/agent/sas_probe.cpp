// Enumerates the SAS controllers of the host it runs on (in tests: a sandbox
// with the simulated controllers) through the agent's SAS library and
// prints, tab-separated:
//   hosts <SAS host functions of the PCI snapshot>
//   hba <index> <ioc> <slot> <board id> <serial>     one line per controller
//   end <result>
//   again <handle|none>                              a second enumeration
// Option: --hosts N replaces the PCI count.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "tvxScsi2/libSasHba/qz_sas_lowlevel.h"
#include "tvxScsi2/libSasHba/sasioctl.h"
#include "tvxScsi2/libSasHba/saslist.h"

static int sasHosts()
{
    PCIDevice *table = NULL;
    int count = 0, hosts = 0;
    if (getPciDeviceInfo(&table, &count, 1) == 0 && table) {
        for (int i = 0; i < count; i++)
            if (table[i].subClassCode == 7 || table[i].subClassCode == 0)
                hosts++;
    }
    free(table);
    return hosts;
}

int main(int argc, char **argv)
{
    SmBiosInit();
    PCIinit();
    int hosts = sasHosts();
    for (int i = 1; i + 1 < argc; i++)
        if (strcmp(argv[i], "--hosts") == 0)
            hosts = atoi(argv[i + 1]);
    printf("hosts\t%d\n", hosts);
    SAS_LL_HBA *list = NULL;
    for (;;) {
        SAS_HANDLE h = NULL;
        uint32_t index = 0;
        int rc = SasGetNextHba(NULL, &h, &index, hosts);
        if (!h) {
            printf("end\t%d\n", rc);
            break;
        }
        SAS_LL_HBA *hba = NULL;
        if (SasGetMemory(sizeof *hba, (void **)&hba) != 0)
            return 1;
        hba->hHBA = h;
        hba->Data.Index = index;
        CSMI_SAS_CNTLR_CONFIG_BUFFER config;
        memset(&config, 0, sizeof config);
        if (CsmiSasGetControllerConfig(h, &config) == 0)
            GetHBASlot(hba, &config);
        char serial[82];
        RemoveLeadingBlanks(serial, sizeof serial, (const char *)config.Configuration.szSerialNumber,
                            sizeof config.Configuration.szSerialNumber);
        for (char *c = serial; *c; c++)
            if (*c < 0x21 || *c > 0x7e)
                *c = '.'; // a garbage answer stays one printable word
        printf("hba\t%u\t%d\t%u\t0x%08X\t%s\n", index, mapper[mapper_array_cnt - 1].controller, hba->Data.Slot,
               config.Configuration.uBoardID, serial);
        list = InsertHba(list, hba);
    }
    SAS_HANDLE h = NULL;
    uint32_t index;
    SasGetNextHba(NULL, &h, &index, hosts);
    printf("again\t%s\n", h ? "handle" : "none");
    SAS_LL_HEAD head = {};
    head.pHead = list;
    FreeSasList(&head);
    PCI_deInit();
    SmBiosDeinit();
    return 0;
}
