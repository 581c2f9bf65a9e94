/* Start and stop of the network module and its scalar groups. */
#include "tvxNic2/tvxNic.h"

#include "tvxNic2/data_access/nic_platform.h"
#include "tvxNic2/tvxNicTables.h"

namespace {

// Brings the network module up and down and answers its enterprise scalars. init_tvxNic fills the
// module's status entry, starts the NIC library, then registers the tables and scalar groups.
// Later requests reach the two handlers, which pass a value callback to qz_scalar_group_handle.
// The callbacks draw on the shared health array or on the model, and the model is read under its
// mutex.
const oid tvxNic_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 1};
const oid overall_oid[] = {1, 3, 6, 1, 4, 1, 232, 18, 2, 2};

// The revision 1, 45 is repeated in init_tvxNic as st.major and st.minor; change both places
// together.
long tvxNic_value(oid object, int *found) {
    return qz_mib_revision_value(object, found, 1, 45,
                                 tvxHostMibHealthStatusArray[TVXNIC_HEALTH_INDEX]);
}

// Only object 2 exists here, because arc 1 under overall_oid is the logical-map table. *found
// separates an unknown object from a condition of 0.
long overall_value(oid object, int *found) {
    *found = object == 2;
    return *found ? get_tvxNicIfLogMapOverallCondition() : 0;
}

} // namespace

int tvxNic_handler(netsnmp_mib_handler *, netsnmp_handler_registration *reginfo,
                   netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests) {
    return qz_scalar_group_handle(reginfo, reqinfo, requests, tvxNic_value,
                                  "unknown mode (%d) in tvxNic_handlery\n",
                                  "unknown object (%lu) in tvxNic_handler\n");
}

int tvxNicIfLogMapOverallCondition_handler(netsnmp_mib_handler *,
                                           netsnmp_handler_registration *reginfo,
                                           netsnmp_agent_request_info *reqinfo,
                                           netsnmp_request_info *requests) {
    return qz_scalar_group_handle(
        reginfo, reqinfo, requests, overall_value,
        "unknown mode (%d) in tvxNicIfLogMapOverallCondition_handler\n",
        "unknown object (%lu) in tvxNicIfLogMapOverallCondition_handler\n");
}

long get_tvxNicIfLogMapOverallCondition(void) {
    lock_mibvar_mutex();
    tvxNic_t *m = pstrGetNicMibVariables();
    // Read into a local before the unlock, as the model may change afterwards; 0 stands for no
    // model.
    long v = m ? m->MapOverallCondition : 0;
    unlock_mibvar_mutex();
    return v;
}

void init_tvxNic(void) {
    MibStatusEntry &st = tvxHostMibStatusArray[TVXNIC_MIB_STATUS_INDEX];
    st.major = 1;
    st.minor = 45;
    st.cond = 2;
    tvxHostMibHealthStatusArray[TVXNIC_HEALTH_INDEX] = 2;
    // Started ahead of the registrations below, so that no table or scalar of this module is
    // registered before the library behind the model has been started.
    InitLibTvxNic();
    initialize_table_tvxNicIfPhysAdapterTable();
    initialize_table_tvxNicIfLogMapTable();
    // The bounds 2, 2 keep this group off arc 1, where tvxNicIfLogMapTable is registered.
    qz_register_scalar_group("tvxNicIfLogMapOverallCondition",
                             tvxNicIfLogMapOverallCondition_handler, overall_oid,
                             OID_LENGTH(overall_oid), 2, 2);
    initialize_table_interfaceTable();
    initialize_interfaceIfNumber();
    initialize_table_ipAddressTable();
    initialize_table_ipRouteTable();
    qz_register_scalar_group("tvxNic", tvxNic_handler, tvxNic_oid, OID_LENGTH(tvxNic_oid), 1, 3);
    // Set last, after the registrations, so the entry does not show this value while the module is
    // still starting.
    st.stat = 1;
}

int deinit_tvxNic(void) {
    return deInitLibTvxNic();
}
