/* Start of the SAS module: the SAS model's first start and poll, the tvxScsi
 * scalars and the registration of the HBA and physical-drive tables. */
#include <stdio.h>

#include "agent_globals.h"
#include "pci_vmw.h"
#include "tvxScsi2/tvxSasMib.h"

// Brings up the SAS side of the agent: it counts the storage controllers on the PCI bus, builds
// the SAS model for that many hosts, polls it once, then registers a scalar group and two tables.
// init_tvxScsi drives this sequence, and the model has to exist before the tables are registered
// because their loaders work from it. The table descriptors tie column numbers to fields of the
// row structs, which is how the shared table code finds the values. sasInitialized limits the
// counting and list creation to the first call.
int sasInitialized = 0;
int NumSasHost = 0;

namespace {

const oid tvxScsi_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 1};
/* the tables; their entries are .1 below */
const oid hba_table_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 1};
const oid phydrv_table_oid[] = {1, 3, 6, 1, 4, 1, 232, 5, 5, 2};

// Cache timeout in seconds for both tables, so a reload becomes due after five minutes.
const int kCacheSeconds = 300;
/* don't invalidate on set, don't free when expired, no automatic release, preload */
const unsigned kHbaCacheFlags = 0x1D;
/* don't invalidate on set */
const unsigned kPhyDrvCacheFlags = 0x1;

const int kPciMassStorage = 1;
const int kPciSubclassScsi = 0;
const int kPciSubclassSas = 7;

typedef tvxSasHbaTable_entry H;
typedef tvxSasPhyDrvTable_entry D;

// Each entry ties a column number to a row field. Numbers have to stay within the 1 to 9 range
// given in the tvxSasHbaTable descriptor.
const qz_column_t hba_columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, H, tvxSasHbaIndex),
    QZ_STRING_COLUMN(2, H, tvxSasHbaHwLocation),
    QZ_COLUMN(3, ASN_INTEGER, H, tvxSasHbaModel),
    QZ_COLUMN(4, ASN_INTEGER, H, tvxSasHbaStatus),
    QZ_COLUMN(5, ASN_INTEGER, H, tvxSasHbaCondition),
    QZ_COLUMN(6, ASN_INTEGER, H, tvxSasHbaOverallCondition),
    QZ_STRING_COLUMN(7, H, tvxSasHbaSerialNumber),
    QZ_STRING_COLUMN(8, H, tvxSasHbaFwVersion),
    QZ_STRING_COLUMN(9, H, tvxSasHbaBiosVersion),
};

// Columns 1 and 2 are the row's two indexes. Column 9 is the one counter and matches the u_long
// field; the other numeric columns are plain integers. OldStatus has no entry and so is not
// served.
const qz_column_t phydrv_columns[] = {
    QZ_COLUMN(1, ASN_INTEGER, D, tvxSasPhyDrvHbaIndex),
    QZ_COLUMN(2, ASN_INTEGER, D, tvxSasPhyDrvIndex),
    QZ_STRING_COLUMN(3, D, tvxSasPhyDrvLocationString),
    QZ_STRING_COLUMN(4, D, tvxSasPhyDrvModel),
    QZ_COLUMN(5, ASN_INTEGER, D, tvxSasPhyDrvStatus),
    QZ_COLUMN(6, ASN_INTEGER, D, tvxSasPhyDrvCondition),
    QZ_STRING_COLUMN(7, D, tvxSasPhyDrvFWRev),
    QZ_COLUMN(8, ASN_INTEGER, D, tvxSasPhyDrvSize),
    QZ_COLUMN(9, ASN_COUNTER, D, tvxSasPhyDrvUsedReallocs),
    QZ_STRING_COLUMN(10, D, tvxSasPhyDrvSerialNumber),
    QZ_COLUMN(11, ASN_INTEGER, D, tvxSasPhyDrvMemberLogDrv),
    QZ_COLUMN(12, ASN_INTEGER, D, tvxSasPhyDrvRotationalSpeed),
    QZ_STRING_COLUMN(13, D, tvxSasPhyDrvOsName),
    QZ_COLUMN(14, ASN_INTEGER, D, tvxSasPhyDrvPlacement),
    QZ_COLUMN(15, ASN_INTEGER, D, tvxSasPhyDrvHotPlug),
    QZ_COLUMN(16, ASN_INTEGER, D, tvxSasPhyDrvType),
    QZ_STRING_COLUMN(17, D, tvxSasPhyDrvSasAddress),
};

// The health byte is read anew on each call, so a change made by a drive load shows in the next
// answer.
long tvxScsi_value(oid object, int *found) {
    return qz_mib_revision_value(object, found, TVXSCSI_MIB_MAJOR, TVXSCSI_MIB_MINOR,
                                 tvxHostMibHealthStatusArray[TVXSCSI_HEALTH_INDEX]);
}

/* SAS (subclass 7) and SCSI (subclass 0) functions of the mass-storage class. */
int getSasHosts(void) {
    PCIDevice *table = NULL;
    int count = 0;
    // An empty device table is handled like a failed call: the message goes to stderr and the host
    // count is 0. free accepts the NULL that may be left in table.
    if (getPciDeviceInfo(&table, &count, kPciMassStorage) < 0 || table == NULL || count == 0) {
        free(table);
        fprintf(stderr, "ERROR! Unable to get PCI Devices Table and Count from PCI func!\n");
        return 0;
    }
    // Devices with subclasses 7, 1 and 0 give 2 hosts, since subclass 1 is passed over.
    int hosts = 0;
    for (int i = 0; i < count; i++)
        if (table[i].subClassCode == kPciSubclassSas || table[i].subClassCode == kPciSubclassScsi)
            hosts++;
    free(table);
    DEBUGMSGTL(("sashba:container:pcicheck", "%d SAS host controllers\n", hosts));
    return hosts;
}

} // namespace

// The initialisers are positional, so their order has to follow qz_table_t. This table has one
// index and columns 1 to 9.
qz_table_t tvxSasHbaTable = {"tvxSasHbaTable",
                             hba_table_oid,
                             OID_LENGTH(hba_table_oid),
                             1,
                             1,
                             9,
                             hba_columns,
                             QZ_COLUMN_COUNT(hba_columns),
                             sizeof(H),
                             offsetof(H, tvxSasHbaIndex),
                             netsnmp_arch_sashba_container_load,
                             NULL,
                             kCacheSeconds,
                             kHbaCacheFlags,
                             NULL};

// Two indexes, HBA then drive, and columns 1 to 17. The offset is that of the first index field;
// the row struct declares the second right after it.
qz_table_t tvxSasPhyDrvTable = {"tvxSasPhyDrvTable",
                                phydrv_table_oid,
                                OID_LENGTH(phydrv_table_oid),
                                2,
                                1,
                                17,
                                phydrv_columns,
                                QZ_COLUMN_COUNT(phydrv_columns),
                                sizeof(D),
                                offsetof(D, tvxSasPhyDrvHbaIndex),
                                netsnmp_arch_sasphydrv_container_load,
                                NULL,
                                kCacheSeconds,
                                kPhyDrvCacheFlags,
                                NULL};

// The index names have to stay in the order of the index fields in the row, for drives the HBA
// index before the drive index.
QZ_CONTAINER_TABLE_FUNCTIONS_NAMED(tvxSasHbaTable, tvxSasHbaTable_entry, tvxSasHbaTable,
                                   "tvxSasHbaTable  container", (oid tvxSasHbaIndex),
                                   tvxSasHbaIndex)
QZ_CONTAINER_TABLE_FUNCTIONS_N(tvxSasPhyDrvTable, tvxSasPhyDrvTable_entry, tvxSasPhyDrvTable,
                               (oid tvxSasPhyDrvHbaIndex, oid tvxSasPhyDrvIndex),
                               tvxSasPhyDrvHbaIndex, tvxSasPhyDrvIndex)

int tvxScsi_handler(netsnmp_mib_handler *, netsnmp_handler_registration *reginfo,
                    netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests) {
    // The format strings belong to the shared handler, so the %d for the mode and the %lu for the
    // object number have to remain.
    return qz_scalar_group_handle(reginfo, reqinfo, requests, tvxScsi_value,
                                  "unknown mode (%d) in tvxScsi_handlery\n",
                                  "unknown object (%lu) in tvxScsi_handler\n");
}

// The first call creates the lists and polls them; a later call only polls again, keeping the same
// lists and NumSasHost.
void initialize_SasList(void) {
    if (!sasInitialized) {
        NumSasHost = getSasHosts();
        CreateSasLists(getSasList(), NumSasHost);
        sasInitialized = 1;
    }
    /* start-up: no request can be served yet, so no lock */
    UpdateSasData(getSasList());
}

void init_tvxScsi(void) {
    MibStatusEntry &st = tvxHostMibStatusArray[TVXSCSI_MIB_STATUS_INDEX];
    st.major = TVXSCSI_MIB_MAJOR;
    st.minor = TVXSCSI_MIB_MINOR;
    // Set before the first poll and the table registrations, so that a health value written by a
    // drive load is not overwritten with this starting value.
    tvxHostMibHealthStatusArray[TVXSCSI_HEALTH_INDEX] = 2;
    initialize_SasList();
    qz_register_scalar_group("tvxScsi", tvxScsi_handler, tvxScsi_oid, OID_LENGTH(tvxScsi_oid), 1,
                             3);
    // Comes after initialize_SasList because the HBA cache is flagged for preload and its loader
    // needs the lists to exist.
    initialize_table_tvxSasHbaTable();
    initialize_table_tvxSasPhyDrvTable();
    st.stat = 1;
    st.cond = 2;
}
