// Enumerates the SAS controllers of the host it runs on (in tests: a sandbox
// with the simulated controllers) through the agent's SAS library and
// prints, tab-separated:
//   hosts <SAS host functions of the PCI snapshot>
//   hba <index> <ioc> <slot> <board id> <serial>     one line per controller
//   end <result>
//   again <handle|none>                              a second enumeration
// Options: --hosts N replaces the PCI count; --esxi5 sets the hypervisor-5
// flag.
//
// With --poll the probe builds the HBA list (CreateSasLists) and then runs one
// poll pass for every line read from standard input, printing the whole
// model after each as "<path>\t<value>" lines (paths such as
// hba[0].drive[3].Status) between "pass <n>" and "end".
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <stdint.h>

#include "agent_globals.h"
#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "tvxScsi2/libSasHba/qz_sas_lowlevel.h"
#include "tvxScsi2/libSasHba/sasioctl.h"
#include "tvxScsi2/libSasHba/saslist.h"
#include "tvxScsi2/libSasHba/saspoll.h"

// Counts the entries of the PCI snapshot with subclass 7 or 0, so subclasses 7, 4, 0 give 2. A
// failed snapshot gives 0, and main uses that unless --hosts replaces it.
static int sasHosts() {
    PCIDevice *table = NULL;
    int count = 0, hosts = 0;
    if (getPciDeviceInfo(&table, &count, 1) == 0 && table) {
        for (int i = 0; i < count; i++)
            if (table[i].subClassCode == 7 || table[i].subClassCode == 0)
                hosts++;
    }
    // The table is released here on both paths; it starts as NULL, so free has nothing to do if
    // the call set no table.
    free(table);
    return hosts;
}

// The member name itself becomes the last part of the path: U("head", *head, bAgentStart) prints
// head.bAgentStart. Renaming a struct member therefore changes the output. The cast lets one
// format serve integer members of different widths.
#define U(prefix, rec, field) printf("%s." #field "\t%lu\n", prefix, (unsigned long)(rec).field)
// The precision stops the print at the end of the member, so a text that fills its array without a
// NUL is not overrun. The member must be an array; for a pointer, sizeof would give the pointer's
// size.
#define S(prefix, rec, field)                                                                      \
    printf("%s." #field "\t%.*s\n", prefix, (int)sizeof((rec).field), (rec).field)

// Prints the drive's data record and then the list node's own bookkeeping (BayId, bGhost, Status,
// Position), all under the path prefix p, which comes without a trailing dot.
static void dumpDrive(const char *p, const SAS_LL_PHYDRV *n) {
    const TVX_SAS_PHYSICAL &d = n->Data;
    U(p, d, HbaIndex);
    U(p, d, Index);
    U(p, d, Capacity);
    U(p, d, UsedReallocs);
    U(p, d, OldStatus);
    U(p, d, Status);
    U(p, d, PredictiveFailure);
    U(p, d, Condition);
    U(p, d, MemberLogDrv);
    U(p, d, RotationalSpeed);
    U(p, d, Placement);
    U(p, d, HotPlug);
    U(p, d, bPhyIdentifier);
    U(p, d, bDrvType);
    S(p, d, HWLocation);
    S(p, d, LocationString);
    S(p, d, Model);
    S(p, d, FWRev);
    S(p, d, SerialNumber);
    S(p, d, OsName);
    S(p, d, szSASAddress);
    U(p, d, BlockSize);
    U(p, d, NumOfBlocks);
    U(p, d, phyDrvMediaType);
    U(p, d, phyDrvSSDWearStatus);
    U(p, d, phyDrvAuthenticationStatus);
    U(p, d, phyDrvBehindExpander);
    U(p, *n, BayId);
    U(p, *n, bGhost);
    // The node has a Status of its own beside Data.Status. It is printed as "seen" so that the two
    // do not share one path.
    printf("%s.seen\t%u\n%s.position\t%u %u\n", p, n->Status, p, n->Position.Index,
           n->Position.PhyId);
}

static void dumpBox(const char *p, const SAS_LL_BOX *n) {
    const TVX_STORAGE_SYSTEM &b = n->SsBox.RegStorSys;
    U(p, n->SsBox, bStorageInstance);
    U(p, b, tvxSSboxBusIndex);
    U(p, b, tvxSSboxNewCntlrIndex);
    S(p, b, tvxSSboxVendor);
    S(p, b, tvxSSboxModel);
    S(p, b, tvxSSboxFWRev);
    S(p, b, tvxSSboxSerialNumber);
    U(p, b, tvxSSboxFanStatus);
    U(p, b, tvxSSboxFanCondition);
    U(p, b, tvxSSboxTempStatus);
    U(p, b, tvxSSboxTempCondition);
    U(p, b, tvxSSboxFtpsStatus);
    U(p, b, tvxSSboxFtpsCondition);
    U(p, b, tvxSSboxCondition);
    U(p, b, tvxSSboxTotalBays);
    S(p, b, tvxSSboxHostConnector);
    U(p, b, tvxSSboxBoxOnConnector);
    S(p, b, tvxSSboxLocationString);
    S(p, b, tvxSSboxHardwareLocation);
    U(p, b, tvxSSboxSupportsDriveAuthentication);
    U(p, b, tvxSSboxTargetBasedManagement);
    U(p, b, tvxSSboxConnectionStatus);
    S(p, *n, szSASAddress);
    U(p, *n, isTrapPending);
    printf("%s.seen\t%u\n%s.position\t%u %u\n", p, n->Status, p, n->Position.Index,
           n->Position.PhyId);
    // The bound is fixed at 8, so tvxSSboxArrayDeviceElementStatus must keep at least eight
    // elements.
    for (int i = 0; i < 8; i++)
        printf("%s.ArrayDeviceElementStatus[%d]\t%u\n", p, i,
               b.tvxSSboxArrayDeviceElementStatus[i]);
}

// Walks the whole model without changing it: the head, then for each controller its drives,
// logical drives, expanders, boxes and tapes, in list order.
static void dumpModel(SAS_LL_HEAD *head) {
    U("head", *head, bOverallCondition);
    U("head", *head, bAgentStart);
    U("head", *head, bCommonCodeMajorVersion);
    U("head", *head, bCommonCodeMinorVersion);
    // The box count comes from the global storage_boxes, not from the head passed in.
    printf("storage.count\t%u\n", storage_boxes.bNumInstance);
    // h is the controller's place in the list, not its Data.Index, so later controllers get new
    // paths if an earlier one leaves the list.
    int h = 0;
    for (SAS_LL_HBA *hba = head->pHead; hba; hba = hba->pNext, h++) {
        char p[96];
        snprintf(p, sizeof p, "hba[%d]", h);
        const TVX_SAS_HBA &d = hba->Data;
        U(p, d, Index);
        S(p, d, HWLocation);
        U(p, d, Slot);
        U(p, d, Model);
        U(p, d, Condition);
        U(p, d, OverallCondition);
        U(p, d, Status);
        S(p, d, FirmwareVersion);
        S(p, d, BIOSVersion);
        S(p, d, SerialNumber);
        S(p, d, driverName);
        S(p, d, driverDesc);
        S(p, d, driverVersion);
        S(p, d, driverDate);
        U(p, *hba, NextIndex);
        U(p, *hba, NextBoxIndex);
        U(p, *hba, bAgentStart);
        // Drives are named by their own Index rather than by position, so a drive's path stays the
        // same when another one leaves the list.
        for (SAS_LL_PHYDRV *n = hba->pPhyDrvHead; n; n = n->pNext) {
            char q[128];
            snprintf(q, sizeof q, "%s.drive[%u]", p, n->Data.Index);
            dumpDrive(q, n);
        }
        for (SAS_LL_LOGDRV *n = hba->pLogDrvHead; n; n = n->pNext) {
            char q[128];
            snprintf(q, sizeof q, "%s.logical[%u]", p, n->Data.Index);
            const TVX_SAS_LOGICAL &l = n->Data;
            U(q, l, RaidLevel);
            U(q, l, Status);
            U(q, l, Condition);
            U(q, l, Capacity);
            U(q, l, StripeSize);
            U(q, l, RebuildingDisk);
            U(q, l, RebuildingPercent);
            S(q, l, OsName);
            S(q, l, HWLocation);
            printf("%s.DiskIds\t", q);
            // SAS_DRV_LIST_MAX bounds the loop even if NumEntries claims more. Ids 3, 5 and 7
            // print as "3 5 7"; an empty list leaves the value empty.
            for (uint32_t i = 0; i < l.DiskIds.NumEntries && i < SAS_DRV_LIST_MAX; i++)
                printf("%s%u", i ? " " : "", l.DiskIds.drives[i]);
            printf("\n%s.SpareIds\t", q);
            for (uint32_t i = 0; i < l.SpareIds.NumEntries && i < SAS_DRV_LIST_MAX; i++)
                printf("%s%u", i ? " " : "", l.SpareIds.drives[i]);
            printf("\n");
        }
        for (SAS_LL_EXPANDER *n = hba->pExpanderHead; n; n = n->pNext) {
            // Eight address bytes make 16 hex digits, and the seventeenth character holds the NUL.
            char q[128], addr[17];
            snprintf(q, sizeof q, "%s.expander[%u]", p, n->Index);
            printf("%s.bSASAddress\t%s\n", q, HexArrayToString(addr, n->bSASAddress, 8));
            U(q, *n, NumberOfPhys);
            printf("%s.explored\t%u\n%s.position\t%u %u\n", q, n->Status, q, n->Position.Index,
                   n->Position.PhyId);
        }
        for (SAS_LL_BOX *n = hba->pBoxHead; n; n = n->pNext) {
            char q[128];
            snprintf(q, sizeof q, "%s.box[%u]", p, n->SsBox.RegStorSys.tvxSSboxBusIndex);
            dumpBox(q, n);
        }
        for (SAS_LL_TAPE_DRV *n = hba->pTapeDrvHead; n; n = n->pNext) {
            char q[128];
            snprintf(q, sizeof q, "%s.tape[%u]", p, n->Data.Index);
            U(q, n->Data, Status);
            U(q, n->Data, Condition);
            S(q, n->Data, Name);
        }
    }
}

// One head lives through all passes, so each pass updates the model the previous one left. Input
// ends the loop at end of file or at a line starting with "quit".
static int poll(int hosts) {
    SAS_LL_HEAD head = {};
    printf("create\t%d\n", CreateSasLists(&head, hosts));
    // Standard output to a pipe is block buffered. A caller that waits for this line before
    // sending the next one would hang without the flush.
    fflush(stdout);
    // fgets splits a line of more than 63 characters into pieces, and each piece would start a
    // pass.
    char line[64];
    for (int n = 1; fgets(line, sizeof line, stdin) && strncmp(line, "quit", 4) != 0; n++) {
        UpdateSasData(&head);
        printf("pass %d\n", n);
        dumpModel(&head);
        printf("end\n");
        fflush(stdout);
    }
    FreeSasList(&head);
    return 0;
}

int main(int argc, char **argv) {
    SmBiosInit();
    PCIinit();
    // The count is taken after PCIinit, since sasHosts reads the PCI snapshot.
    int hosts = sasHosts();
    bool polling = false;
    for (int i = 1; i < argc; i++) {
        // The number after --hosts is not skipped; the next round looks at it as an option and
        // finds no match. A trailing --hosts without a number is ignored.
        if (strcmp(argv[i], "--hosts") == 0 && i + 1 < argc)
            hosts = atoi(argv[i + 1]);
        else if (strcmp(argv[i], "--esxi5") == 0)
            isVMwareESXi_5 = 1;
        else if (strcmp(argv[i], "--poll") == 0)
            polling = true;
    }
    printf("hosts\t%d\n", hosts);
    fflush(stdout);
    if (polling) {
        int rc = poll(hosts);
        PCI_deInit();
        SmBiosDeinit();
        return rc;
    }
    SAS_LL_HBA *list = NULL;
    // Each round passes NULL and cleared variables, so the progress from one controller to the
    // next is kept inside the library, not here.
    for (;;) {
        SAS_HANDLE h = NULL;
        uint32_t index = 0;
        int rc = SasGetNextHba(NULL, &h, &index, hosts);
        // The missing handle ends the loop, not the result code, which is only printed.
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
        // Board id and serial are printed even when the request fails, so the buffer must hold
        // defined bytes beforehand.
        memset(&config, 0, sizeof config);
        if (CsmiSasGetControllerConfig(h, &config) == 0)
            GetHBASlot(hba, &config);
        char serial[82];
        RemoveLeadingBlanks(serial, sizeof serial,
                            (const char *)config.Configuration.szSerialNumber,
                            sizeof config.Configuration.szSerialNumber);
        // A blank inside the text is below 0x21 too, so "AB 12" becomes "AB.12". Where char is
        // signed, bytes from 0x80 up are negative and fall under the first test.
        for (char *c = serial; *c; c++)
            if (*c < 0x21 || *c > 0x7e)
                *c = '.'; // a garbage answer stays one printable word
        // The ioc is read from the newest mapper entry, so this must run before the next
        // SasGetNextHba call can add another.
        printf("hba\t%u\t%d\t%u\t0x%08X\t%s\n", index, mapper[mapper_array_cnt - 1].controller,
               hba->Data.Slot, config.Configuration.uBoardID, serial);
        // The insertion may change the first node, so the returned head has to replace list.
        list = InsertHba(list, hba);
    }
    // One more call after the end was reported shows whether a finished enumeration yields a
    // handle again.
    SAS_HANDLE h = NULL;
    uint32_t index;
    SasGetNextHba(NULL, &h, &index, hosts);
    printf("again\t%s\n", h ? "handle" : "none");
    // FreeSasList takes a head, so a temporary one is put over the nodes collected above.
    SAS_LL_HEAD head = {};
    head.pHead = list;
    FreeSasList(&head);
    PCI_deInit();
    SmBiosDeinit();
    return 0;
}
