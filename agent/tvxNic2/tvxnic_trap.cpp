/* Link polling every 30 s: a port whose live link differs from the stored
 * status is reported with linkUp/linkDown and the enterprise traps 18011
 * (connectivity restored) and 18012 (connectivity lost). */
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>

#include <initializer_list>
#include <time.h>

#include "smbios_vmw.h"
#include "tvxNic2/data_access/common_utilities.h"
#include "tvxNic2/tvxNic.h"
#include "tvxNic2/tvxNicTables.h"

// Polls the live link of the ports and turns each change into a pair of SNMP traps.
// check_nic_link_status() drives it under the MIB variable mutex: a first pass marks ports whose
// link differs from the stored status, the table is fetched again, and a second pass sends the
// MIB-2 trap and then the enterprise trap for each marked port. Both senders take the port data
// from pstrNicMibVars, so the poll has to set that pointer before it calls them. timeToScan starts
// at 0, so the first call polls at once.
static time_t timeToScan = 0;
// Null until the first poll; both senders test it before they index the table.
static tvxNic_t *pstrNicMibVars = NULL;

namespace {

const oid snmptrap_oid[] = {1, 3, 6, 1, 6, 3, 1, 1, 4, 1, 0};
const oid linkUp_oid[] = {1, 3, 6, 1, 6, 3, 1, 1, 5, 4};
// Must stay as long as linkUp_oid, because send_mib2_linkTrap() uses that array's length for both.
const oid linkDown_oid[] = {1, 3, 6, 1, 6, 3, 1, 1, 5, 3};
const oid enterprise_oid[] = {1, 3, 6, 1, 4, 1, 232};

// Net-SNMP copies the value into the list, so passing the address of a parameter is fine here.
void add_integer(netsnmp_variable_list **vars, const oid *name, size_t len, long value) {
    snmp_varlist_add_variable(vars, name, len, ASN_INTEGER, (const u_char *)&value, sizeof value);
}

void add_text(netsnmp_variable_list **vars, const oid *name, size_t len, const char *text,
              size_t max) {
    // The bound keeps the read inside a fixed-size field that may have no terminator; the varbind
    // holds n bytes without one.
    size_t n = strnlen(text, max);
    snmp_varlist_add_variable(vars, name, len, ASN_OCTET_STR, (const u_char *)text, n);
}

/* base.suffix... as one OID */
size_t build_oid(oid *out, const oid *base, size_t base_len, std::initializer_list<oid> suffix) {
    // The caller's array must have room for base and suffix together; the senders pass MAX_OID_LEN
    // elements.
    memcpy(out, base, base_len * sizeof(oid));
    size_t n = base_len;
    for (oid s : suffix)
        out[n++] = s;
    return n;
}

// A trailing 0 makes a scalar complete; the OIDs without one are table columns or entries that
// build_oid() finishes with an index.
const oid sysName_oid[] = {1, 3, 6, 1, 2, 1, 1, 5, 0};
const oid trapFlags_oid[] = {1, 3, 6, 1, 4, 1, 232, 11, 2, 11, 1, 0};
// Stops at the table entry, so the sender adds both column and row.
const oid physCol_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 3, 1, 1};
const oid serverId_oid[] = {1, 3, 6, 1, 4, 1, 232, 2, 2, 4, 17, 0};
const oid boardName_oid[] = {1, 3, 6, 1, 4, 1, 232, 1, 2, 13, 1, 1, 5};
const oid ipAdEntAddr_oid[] = {1, 3, 6, 1, 2, 1, 4, 20, 1, 1};
const oid logIpv6_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 4, 1, 1, 6};
const oid ifIndex_oid[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 1};
const oid ifAdmin_oid[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 7};
const oid ifOper_oid[] = {1, 3, 6, 1, 2, 1, 2, 2, 1, 8};

void server_system_id(char *out, size_t size) {
    // The fallback goes in first, so the output is a valid string even when no record is found.
    nic_copy(out, size, "Not Available");
    unsigned char *recs = NULL;
    int count = 0;
    if (getSmbiosRecordsByType(195, &recs, &count) == 0 && count > 0 && recs) {
        const KTSMBIOS_SERV_SYS_ID *id = (const KTSMBIOS_SERV_SYS_ID *)recs;
        char text[23];
        // Up to 22 characters are taken from the field, which leaves the last byte of text for the
        // terminator.
        size_t n = strnlen((const char *)id->serverSystemIdStr, 22);
        memcpy(text, id->serverSystemIdStr, n);
        text[n] = '\0';
        nic_copy(out, size, text);
    }
    free(recs);
}

} // namespace

void send_mib2_linkTrap(int specific_type, int physNicIndex) {
    if (specific_type != 18011 && specific_type != 18012)
        return;
    if (physNicIndex < 0 || !pstrNicMibVars || physNicIndex >= pstrNicMibVars->NumPhysNics)
        return;
    const tvxNicIfPhysical_t &p = pstrNicMibVars->pIfPhys[physNicIndex];
    // The MIB-2 rows are indexed by AdapterIndex, unlike the enterprise rows, which count table
    // positions from 1.
    oid n = (oid)p.AdapterIndex;
    netsnmp_variable_list *vars = NULL;
    const oid *trap = specific_type == 18011 ? linkUp_oid : linkDown_oid;
    // SNMPv2 receivers identify the notification by this varbind. Its length is in bytes, hence
    // the sizeof.
    snmp_varlist_add_variable(&vars, snmptrap_oid, OID_LENGTH(snmptrap_oid), ASN_OBJECT_ID,
                              (const u_char *)trap, OID_LENGTH(linkUp_oid) * sizeof(oid));
    oid name[MAX_OID_LEN];
    // Values above 1 become 2: a stored status of 7 gives ifAdminStatus 2 and ifOperStatus 7.
    int32_t admin = p.AdapterIfStatus <= 1 ? p.AdapterIfStatus : 2;
    // name is passed as a pointer, so build_oid() has filled it by the time add_integer() runs.
    add_integer(&vars, name, build_oid(name, ifIndex_oid, OID_LENGTH(ifIndex_oid), {n}), (long)n);
    add_integer(&vars, name, build_oid(name, ifAdmin_oid, OID_LENGTH(ifAdmin_oid), {n}), admin);
    add_integer(&vars, name, build_oid(name, ifOper_oid, OID_LENGTH(ifOper_oid), {n}),
                p.AdapterIfStatus);
    DEBUGMSGTL(("tvxNic",
                specific_type == 18011 ? "Send MIB-2 Link Up Trap for %s\n"
                                       : "Send MIB-2 Link Down Trap for %s\n",
                p.InterfaceName));
    send_v2trap(vars);
    snmp_free_varbind(vars);
}

// Returns 1 for a bad index or when no table is loaded, and 0 after sending, but also 0 for a trap
// number it does not handle.
int send_tvxnic_trap(int specific_type, int physNicIndex) {
    if (specific_type != 18011 && specific_type != 18012)
        return 0;
    if (physNicIndex < 0) {
        snmp_log(LOG_ERR, "ERROR: send_tvxnic_trap(): physNicIndex is < 0!!!\n");
        return 1;
    }
    if (!pstrNicMibVars || physNicIndex >= pstrNicMibVars->NumPhysNics)
        return 1;
    const tvxNicIfPhysical_t &p = pstrNicMibVars->pIfPhys[physNicIndex];
    oid n = (oid)(physNicIndex + 1);
    netsnmp_variable_list *vars = NULL;
    oid name[MAX_OID_LEN];

    struct utsname un;
    // Zeroed so that nodename reads as an empty string if uname() fails.
    memset(&un, 0, sizeof un);
    uname(&un);
    add_text(&vars, sysName_oid, OID_LENGTH(sysName_oid), un.nodename, sizeof un.nodename);
    add_integer(&vars, trapFlags_oid, OID_LENGTH(trapFlags_oid), 0);
    // For the port at position 2, n is 3 and the name ends in 232.18.2.3.1.1.5.3.
    add_integer(&vars, name, build_oid(name, physCol_oid, OID_LENGTH(physCol_oid), {5, n}),
                p.AdapterSlot);
    add_integer(&vars, name, build_oid(name, physCol_oid, OID_LENGTH(physCol_oid), {10, n}),
                p.AdapterPort);
    char sysid[32];
    server_system_id(sysid, sizeof sysid);
    add_text(&vars, serverId_oid, OID_LENGTH(serverId_oid), sysid, 22);
    // The condition comes from the trap number, not from the stored status.
    add_integer(&vars, name, build_oid(name, physCol_oid, OID_LENGTH(physCol_oid), {14, n}),
                specific_type == 18011 ? 2 : 4);
    add_text(&vars, name,
             build_oid(name, boardName_oid, OID_LENGTH(boardName_oid),
                       {(oid)p.PCI_Bus, (oid)p.PCI_Slot}),
             p.AdapterName, 255);
    add_text(&vars, name, build_oid(name, physCol_oid, OID_LENGTH(physCol_oid), {32, n}),
             p.AdapterPartNumber, 255);

    // These defaults remain when no logical interface maps to the port or its address is empty.
    char v4[41] = "0.0.0.0", v6[41] = "0.0.0.0";
    for (int i = 0; i < pstrNicMibVars->NumLogNics && pstrNicMibVars->pIfLog; i++) {
        const tvxNicIfLogical_t &l = pstrNicMibVars->pIfLog[i];
        // The map entry holds the one-based row, so it is compared with n; the cast keeps large
        // byte values from turning negative.
        if ((unsigned char)l.MapPhysicalAdapters[0] != n)
            continue;
        if (l.MapIPV4Address[0])
            nic_copy(v4, sizeof v4, l.MapIPV4Address);
        if (l.MapIPV6Address[0])
            nic_copy(v6, sizeof v6, l.MapIPV6Address);
        break;
    }
    int o[4] = {0, 0, 0, 0};
    sscanf(v4, "%d.%d.%d.%d", &o[0], &o[1], &o[2], &o[3]);
    u_char a[4] = {(u_char)o[0], (u_char)o[1], (u_char)o[2], (u_char)o[3]};
    snmp_varlist_add_variable(
        &vars, name,
        build_oid(name, ipAdEntAddr_oid, OID_LENGTH(ipAdEntAddr_oid), {a[0], a[1], a[2], a[3]}),
        ASN_IPADDRESS, a, 4);
    add_text(&vars, name, build_oid(name, logIpv6_oid, OID_LENGTH(logIpv6_oid), {n}), v6, 40);

    DEBUGMSGTL(("tvxNic",
                specific_type == 18011 ? "Send Connectivity Restored Trap for %s\n"
                                       : "Send Connectivity Lost for %s\n",
                p.InterfaceName));
    // Net-SNMP derives the trap OID from enterprise and number: 1.3.6.1.4.1.232.0.18011 for a
    // restored link.
    netsnmp_send_traps(SNMP_TRAP_ENTERPRISESPECIFIC, specific_type, enterprise_oid,
                       OID_LENGTH(enterprise_oid), vars, NULL, 0);
    snmp_free_varbind(vars);
    return 0;
}

int check_nic_link_status(void) {
    time_t now = time(NULL);
    if (now < timeToScan)
        return 0;
    timeToScan = now + 30;
    DEBUGMSGTL(("tvxNic", "check_nic_link_status() inside timeToScan...\n"));
    lock_mibvar_mutex();
    pstrNicMibVars = pGetNICTable();
    int changed = 0;
    for (int i = 0; i < pstrNicMibVars->NumPhysNics && pstrNicMibVars->pIfPhys; i++) {
        tvxNicIfPhysical_t *p = &pstrNicMibVars->pIfPhys[i];
        link_status_t link = get_phys_link_status(-1, p->InterfaceName);
        // Status 1 stands for up. A result other than link_up counts as lost, but only for a port
        // stored as up, so an unchanged port is left alone.
        if (link == link_up && p->AdapterIfStatus != 1) {
            iUpdateIfLastChange(p);
            p->connectivityRestoredDetected = 1;
            p->connectivityLostDetected = 0;
            changed = 1;
            DEBUGMSGTL(("tvxNic", "Connectivity Restored Detected on %s\n", p->InterfaceName));
        } else if (link != link_up && p->AdapterIfStatus == 1) {
            iUpdateIfLastChange(p);
            p->connectivityRestoredDetected = 0;
            p->connectivityLostDetected = 1;
            changed = 1;
            DEBUGMSGTL(("tvxNic", "Connectivity Lost Detected on %s\n", p->InterfaceName));
        }
    }
    if (changed) {
        DEBUGMSGTL(("tvxNic", "statusChange Detected.\n"));
        // The senders report AdapterIfStatus from the table, so it is refreshed before they run.
        // The second pass finds the marks through the new pointer, so they have to survive the
        // refetch.
        vForceVariableRecache();
        pstrNicMibVars = pstrGetNicMibVariables();
        for (int i = 0; i < pstrNicMibVars->NumPhysNics && pstrNicMibVars->pIfPhys; i++) {
            tvxNicIfPhysical_t *p = &pstrNicMibVars->pIfPhys[i];
            if (p->connectivityRestoredDetected) {
                send_mib2_linkTrap(18011, i);
                send_tvxnic_trap(18011, i);
            } else if (p->connectivityLostDetected) {
                send_mib2_linkTrap(18012, i);
                send_tvxnic_trap(18012, i);
            }
            // Cleared after sending, or the next change on another port would repeat this port's
            // traps.
            p->connectivityRestoredDetected = 0;
            p->connectivityLostDetected = 0;
        }
        DEBUGMSGTL(("tvxNic", "done sending traps.\n"));
    }
    unlock_mibvar_mutex();
    return 0;
}
