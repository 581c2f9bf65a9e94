/* The container-table pattern (registration and its failure path), the row
 * loaders of the NIC tables over the simulated host, the module's scalars and
 * the link poll. */
#include "nic_fake_host.h"

#include <string.h>

#include "tvxNic2/tvxNicTables.h"

namespace {

using nicfake::fake_now;
using nicfake::set_port_key;

// The agent role is set between the base class SetUp and init_agent, because net-snmp reads that
// flag while it starts. The value 1 makes the process a subagent, so it does not open a master
// agent's listening port.
class AgentEnvironment : public nicfake::Environment {
  public:
    void SetUp() override {
        nicfake::Environment::SetUp();
        netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
        init_agent("nictest");
    }
};

::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new AgentEnvironment);

const nicfake::HostType kEsxi5 = {1, 0, 1};
const nicfake::HostType kLinux = {0, 0, 0};

// Counts loader runs. The loader answers with the new count, 1 on the first run, and registration
// still has to answer 0, so a positive loader result is not passed on as a failure.
int loads = 0;
int counting_loader(netsnmp_container *) {
    return ++loads;
}

typedef struct {
    netsnmp_index oid_index;
    oid idx[2];
    long value;
    int valid;
} two_index_row;

TEST(ContainerTable, RegistersOnceAndCleansUpAFailedRegistration) {
    // Nothing in these tests takes a test table's OID back, so each test that registers one uses
    // its own last number (7, 8 and 9). A number used twice would be refused.
    static const oid toid[] = {1, 3, 6, 1, 4, 1, 99999, 7};
    static const qz_column_t cols[] = {QZ_COLUMN(3, ASN_INTEGER, two_index_row, value)};
    // The first 2 is the number of indexes. The row size and the offset of idx let the generic
    // code allocate a row and fill its index without knowing the row type.
    qz_table_t t = {"testTable",
                    toid,
                    OID_LENGTH(toid),
                    2,
                    3,
                    3,
                    cols,
                    1,
                    sizeof(two_index_row),
                    offsetof(two_index_row, idx),
                    counting_loader,
                    NULL,
                    0,
                    0,
                    NULL};
    // A lambda without captures converts to the plain function pointer that the field holds.
    t.access = [](netsnmp_mib_handler *, netsnmp_handler_registration *,
                  netsnmp_agent_request_info *,
                  netsnmp_request_info *) { return (int)SNMP_ERR_NOERROR; };
    loads = 0;
    ASSERT_EQ(qz_table_register(&t), 0);
    EXPECT_EQ(loads, 1); // the uncached variant ends with one load
    ASSERT_NE(t.container, nullptr);
    netsnmp_container *first = t.container;
    /* the same OID again: the library refuses it; what it does not own is
     * freed here, once (the sanitizer tree checks both) */
    EXPECT_EQ(qz_table_register(&t), -1);
    // The refused attempt must leave the descriptor pointing at the container of the first one,
    // otherwise the rows of the live table would be out of reach. The unchanged load count shows
    // that the loader did not run for the refused attempt.
    EXPECT_EQ(t.container, first);
    EXPECT_EQ(loads, 1);

    // Both keys start with 2 and differ in the second number only, so a lookup that compared just
    // the first index would take them for one row.
    const oid a[2] = {2, 5}, b[2] = {2, 6};
    int created = 0;
    two_index_row *r1 = (two_index_row *)qz_table_find_or_create(&t, first, a, &created);
    ASSERT_NE(r1, nullptr);
    EXPECT_EQ(created, 1);
    EXPECT_EQ(r1->oid_index.len, 2u);
    // The index points into the row itself, so a row is one allocation and must not be copied
    // bytewise: the copy would still point at the old row's idx.
    EXPECT_EQ(r1->oid_index.oids, r1->idx);
    // A second lookup returns the same pointer and writes 0 to created, so the caller can tell a
    // new row from a found one without clearing the flag first.
    EXPECT_EQ(qz_table_find_or_create(&t, first, a, &created), r1);
    EXPECT_EQ(created, 0);
    two_index_row *r2 = (two_index_row *)qz_table_find_or_create(&t, first, b, &created);
    EXPECT_NE(r2, r1);
    EXPECT_EQ(CONTAINER_SIZE(first), 2u);
    qz_table_remove_entry(first, r2);
    // NULL is accepted and changes nothing: two rows minus r2 leaves a size of 1.
    qz_table_remove_entry(first, NULL);
    EXPECT_EQ(CONTAINER_SIZE(first), 1u);
    netsnmp_cache cache;
    memset(&cache, 0, sizeof cache);
    // Frees the rows but not the container, whose size is still read on the next line.
    qz_table_cache_free(&t, &cache);
    EXPECT_EQ(CONTAINER_SIZE(first), 0u);
}

// Answers without touching the request, for tests that only need a handler to register with.
int no_access(netsnmp_mib_handler *, netsnmp_handler_registration *, netsnmp_agent_request_info *,
              netsnmp_request_info *) {
    return SNMP_ERR_NOERROR;
}

// The index array has one slot more than the limit. The test can therefore read idx[n] even when n
// is the limit, and the descriptor with one index too many still describes a row that has room for
// it.
typedef struct {
    netsnmp_index oid_index;
    oid idx[QZ_TABLE_MAX_INDEXES + 1];
    long value;
} wide_row;

/* Rows of tables with 1 to QZ_TABLE_MAX_INDEXES indexes are created, found
 * and told apart by every index; a table with more (or none) is refused
 * before anything is registered, and its rows are never made. */
TEST(ContainerTable, ServesEveryIndexCountUpToTheLimit) {
    static const oid toid[] = {1, 3, 6, 1, 4, 1, 99999, 8};
    static const qz_column_t cols[] = {QZ_COLUMN(9, ASN_INTEGER, wide_row, value)};
    // The values are distinct and not zero, so an index copied to the wrong slot or beyond the
    // count shows up.
    const oid first[QZ_TABLE_MAX_INDEXES + 1] = {7, 6, 5, 4, 3};
    for (int n = 1; n <= QZ_TABLE_MAX_INDEXES; n++) {
        SCOPED_TRACE(n);
        qz_table_t t = {"wideTable",
                        toid,
                        OID_LENGTH(toid),
                        n,
                        9,
                        9,
                        cols,
                        1,
                        sizeof(wide_row),
                        offsetof(wide_row, idx),
                        NULL,
                        NULL,
                        0,
                        0,
                        NULL};
        // net-snmp takes the first name in the colon-separated list that has a factory, here the
        // fallback table_container. The container is never stored in the descriptor, so the test
        // has to free it.
        netsnmp_container *c = netsnmp_container_find("widetest:table_container");
        int created = 0;
        wide_row *r1 = (wide_row *)qz_table_find_or_create(&t, c, first, &created);
        ASSERT_NE(r1, nullptr);
        EXPECT_EQ(created, 1);
        EXPECT_EQ(r1->oid_index.len, (size_t)n);
        EXPECT_EQ(memcmp(r1->idx, first, sizeof(oid) * n), 0);
        // With n = 2 the row holds 7, 6, 0. A copy that ran one too far would put 5 in the third
        // slot.
        EXPECT_EQ(r1->idx[n], 0u); // nothing copied beyond the table's indexes
        oid last_differs[QZ_TABLE_MAX_INDEXES];
        memcpy(last_differs, first, sizeof last_differs);
        // Only the last index in use changes: for n = 3 the keys are 7.6.5 and 7.6.105. A
        // comparison that stopped early would return r1 for both.
        last_differs[n - 1] += 100;
        wide_row *r2 = (wide_row *)qz_table_find_or_create(&t, c, last_differs, &created);
        ASSERT_NE(r2, nullptr);
        EXPECT_NE(r2, r1);
        EXPECT_EQ(qz_table_find_or_create(&t, c, first, &created), r1);
        EXPECT_EQ(created, 0);
        EXPECT_EQ(CONTAINER_SIZE(c), 2u);
        // The rows have to go first, through the callback, because CONTAINER_FREE releases the
        // container and not what it holds.
        CONTAINER_CLEAR(
            c, [](void *row, void *) { qz_table_free_entry(row); }, NULL);
        CONTAINER_FREE(c);
    }
    for (int n : {0, QZ_TABLE_MAX_INDEXES + 1}) {
        SCOPED_TRACE(n);
        qz_table_t t = {"tooWideTable",
                        toid,
                        OID_LENGTH(toid),
                        n,
                        9,
                        9,
                        cols,
                        1,
                        sizeof(wide_row),
                        offsetof(wide_row, idx),
                        NULL,
                        NULL,
                        0,
                        0,
                        NULL};
        // With a handler in place, the index count is what the refusal below is about.
        t.access = no_access;
        EXPECT_EQ(qz_table_register(&t), -1);
        EXPECT_EQ(t.container, nullptr);
        EXPECT_EQ(qz_table_create_entry(&t, first), nullptr);
        netsnmp_container *c = netsnmp_container_find("widetest:table_container");
        // Starts at 1 so that the 0 expected below proves the flag is written on the failure path
        // too.
        int created = 1;
        EXPECT_EQ(qz_table_find_or_create(&t, c, first, &created), nullptr);
        EXPECT_EQ(created, 0);
        EXPECT_EQ(CONTAINER_SIZE(c), 0u);
        CONTAINER_FREE(c);
    }
    /* the refused OID is still free: a table of the limit registers there */
    qz_table_t t = {"wideTable",
                    toid,
                    OID_LENGTH(toid),
                    QZ_TABLE_MAX_INDEXES,
                    9,
                    9,
                    cols,
                    1,
                    sizeof(wide_row),
                    offsetof(wide_row, idx),
                    NULL,
                    NULL,
                    0,
                    0,
                    NULL};
    t.access = no_access;
    // The descriptor has no loader, which is no reason to refuse it. The name given here ends up
    // as the container's name.
    EXPECT_EQ(qz_table_register_named(&t, "wide rows"), 0);
    ASSERT_NE(t.container, nullptr);
    EXPECT_STREQ(t.container->container_name, "wide rows");
}

// A loader receives nothing but the container, so preload_loader reaches its descriptor through
// this pointer. It must be set before registration, since the preload runs inside that call.
qz_table_t *preloaded_table = NULL;
int preload_calls = 0;
int preload_loader(netsnmp_container *container) {
    preload_calls++;
    EXPECT_EQ(container, preloaded_table->container); // the load hook finds its container
    // The second index is the call number, so the two loads make different rows: 1.1 and then 1.2.
    const oid idx[2] = {1, (oid)preload_calls};
    int created = 0;
    return qz_table_find_or_create(preloaded_table, container, idx, &created) ? 0 : -1;
}

/* A cache with the preload flag loads while the table registers; a refused
 * registration of the same table frees its preloaded rows and leaves the
 * registered container in place. */
TEST(ContainerTable, PreloadingCacheLoadsAtRegistration) {
    static const oid toid[] = {1, 3, 6, 1, 4, 1, 99999, 9};
    static const qz_column_t cols[] = {QZ_COLUMN(3, ASN_INTEGER, two_index_row, value)};
    static qz_table_t t = {"preloadTable",
                           toid,
                           OID_LENGTH(toid),
                           2,
                           3,
                           3,
                           cols,
                           1,
                           sizeof(two_index_row),
                           offsetof(two_index_row, idx),
                           preload_loader,
                           no_access,
                           300,
                           NETSNMP_CACHE_DONT_INVALIDATE_ON_SET | NETSNMP_CACHE_DONT_FREE_EXPIRED |
                               NETSNMP_CACHE_DONT_AUTO_RELEASE | NETSNMP_CACHE_PRELOAD,
                           NULL};
    preloaded_table = &t;
    // The name holds two blanks in a row, and both must survive into container_name.
    ASSERT_EQ(qz_table_register_named(&t, "preload  container"), 0);
    EXPECT_EQ(preload_calls, 1);
    ASSERT_NE(t.container, nullptr);
    EXPECT_EQ(CONTAINER_SIZE(t.container), 1u);
    EXPECT_STREQ(t.container->container_name, "preload  container");
    netsnmp_container *registered = t.container;
    EXPECT_EQ(qz_table_register(&t),
              -1); // the OID is taken; its preload ran into a container of its own
    EXPECT_EQ(preload_calls, 2);
    // During the refused attempt the descriptor pointed at a new container, as the check in
    // preload_loader requires, and now it points at the old one again. Had row 1.2 gone into the
    // registered container, the size below would be 2.
    EXPECT_EQ(t.container, registered);
    EXPECT_EQ(CONTAINER_SIZE(registered), 1u);
}

TEST(ContainerTable, GaugeClampAndStringBounds) {
    EXPECT_EQ(qz_mbps_to_bps_gauge(1000), 1000000000ul);
    // 4294 is the last whole Mbit/s value that fits in 32 bits. 4295 would give 4295000000, which
    // is 32705 above 4294967295, and is therefore held at the maximum instead of wrapping to a
    // small speed.
    EXPECT_EQ(qz_mbps_to_bps_gauge(4294), 4294000000ul);
    EXPECT_EQ(qz_mbps_to_bps_gauge(4295), 4294967295ul);
    EXPECT_EQ(qz_mbps_to_bps_gauge(10000), 4294967295ul);
    char field[8];
    size_t len = 99;
    // Eight bytes hold seven characters and the terminator. The length reports the 7 stored
    // characters and not the 10 of the source, and it overwrites the 99 it started with.
    qz_set_string(field, sizeof field, &len, "0123456789");
    EXPECT_STREQ(field, "0123456");
    EXPECT_EQ(len, 7u);
    const unsigned char mac[6] = {0, 1, 2, 3, 4, 5};
    // The address begins with a zero byte, so a copy that stopped at a terminator would store
    // nothing. All 6 bytes of the limit are used, with no room kept for a terminator.
    qz_set_bytes(field, 6, &len, mac, 6);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(memcmp(field, mac, 6), 0);
}

// Runs the row loaders on three containers of its own, apart from those that registration creates,
// so each test begins with empty tables.
class NicTables : public ::testing::Test {
  protected:
    // Each test calls this first, because the profile and host type differ. The host is in place
    // before InitLibTvxNic runs, and deInitLibTvxNic comes before that so the library starts over
    // from the new host. TearDown relies on it too, since the container pointers are null until
    // then.
    void start(const std::string &profile, nicfake::HostType type) {
        nicfake::use_host(profile, type);
        nicfake::write_file(vibListFile, "");
        fake_now() = 2000000;
        deInitLibTvxNic();
        InitLibTvxNic();
        for (netsnmp_container **c : {&log, &phys, &ifs})
            *c = netsnmp_container_find("nictest:table_container");
    }
    void TearDown() override {
        fake_now() = 0;
        for (netsnmp_container *c : {log, phys, ifs}) {
            CONTAINER_CLEAR(
                c, [](void *row, void *) { qz_table_free_entry(row); }, NULL);
            CONTAINER_FREE(c);
        }
    }
    // The key borrows the parameter n, which lives long enough for the lookup. The result is NULL
    // when there is no such row; otherwise it still belongs to the container. R has to begin with
    // its netsnmp_index for the cast to hold.
    template <typename R> R *row(netsnmp_container *c, oid n) {
        netsnmp_index key = {1, &n};
        return (R *)CONTAINER_FIND(c, &key);
    }
    void load() {
        netsnmp_arch_iflog_container_load(log);
        netsnmp_arch_ifphys_container_load(phys);
        netsnmp_arch_interface_container_load(ifs);
    }
    netsnmp_container *log = nullptr, *phys = nullptr, *ifs = nullptr;
};

TEST_F(NicTables, RowsOfGonePortsFreezeAndCreationColumnsStay) {
    start("nic4", kEsxi5);
    load();
    ASSERT_EQ(CONTAINER_SIZE(phys), 4u);
    auto *l2 = row<tvxNicIfLogMapTable_entry>(log, 2);
    ASSERT_NE(l2, nullptr);
    EXPECT_EQ(l2->tvxNicIfLogMapAdapterOKCount, 1);
    EXPECT_EQ(l2->tvxNicIfLogMapMACAddress_len, 6u);
    auto *p3 = row<tvxNicIfPhysAdapterTable_entry>(phys, 3);
    EXPECT_EQ(p3->tvxNicIfPhysAdapterSpeed, 4294967295ul); // 10000 Mbit/s
    EXPECT_EQ(p3->tvxNicIfPhysAdapterSpeedMbps, 10000ul);
    EXPECT_EQ(p3->tvxNicIfPhysAdapterAggregationGID, -1);
    EXPECT_EQ(row<interfaceTable_entry>(ifs, 3)->interfaceSpeed, 4294967295l);
    /* the loader raised the module's condition words for the port without link */
    EXPECT_EQ(tvxHostMibHealthStatusArray[14], 4);
    EXPECT_EQ(tvxHostMibStatusArray[18].cond, 4);

    /* vmnic1 stops answering and vmnic2 loses its link */
    set_port_key("vmnic1", "drvinfo", "fail");
    set_port_key("vmnic2", "link", "down");
    // Without this the loaders would go on using the model they have, and the two changes above
    // would not be seen.
    vForceVariableRecache();
    load();
    // Three ports answer now, and they fill rows 1 to 3. Row 4 is not deleted, so the container
    // still has four rows while the scalar below counts three.
    EXPECT_EQ(CONTAINER_SIZE(phys), 4u);
    EXPECT_EQ(get_interfaceIfNumber(), 3);
    /* row 2 now holds vmnic2; its creation-time OK count stays */
    EXPECT_STREQ(row<tvxNicIfLogMapTable_entry>(log, 2)->tvxNicIfLogMapLACNumber, "vmnic2");
    // The condition follows the new port and becomes 4, while the count next to it keeps the 1 it
    // got when the row was created.
    EXPECT_EQ(row<tvxNicIfLogMapTable_entry>(log, 2)->tvxNicIfLogMapCondition, 4);
    EXPECT_EQ(row<tvxNicIfLogMapTable_entry>(log, 2)->tvxNicIfLogMapAdapterOKCount, 1);
    /* row 4 keeps the last values of vmnic3 */
    auto *p4 = row<tvxNicIfPhysAdapterTable_entry>(phys, 4);
    EXPECT_EQ(p4->tvxNicIfPhysAdapterStatus, 4);
    EXPECT_EQ(p4->tvxNicIfPhysAdapterGoodReceives, 1300ul);
    EXPECT_EQ(get_tvxNicIfLogMapOverallCondition(), 4);
}

TEST_F(NicTables, RowsAreFilledAgainOnlyForAChangedModelOrAnotherContainer) {
    start("nic4", kEsxi5);
    load();
    auto *p2 = row<tvxNicIfPhysAdapterTable_entry>(phys, 2);
    ASSERT_NE(p2, nullptr);
    /* an unchanged model: the rows already hold it and are left alone */
    p2->tvxNicIfPhysAdapterGoodReceives = 7;
    load();
    // The 7 written by hand is a marker: it survives only if the loader did not write the row
    // again.
    EXPECT_EQ(p2->tvxNicIfPhysAdapterGoodReceives, 7ul);
    /* a new collection fills them again */
    vForceVariableRecache();
    load();
    // The same pointer is still good here, because rows are refilled in place and not replaced.
    EXPECT_NE(p2->tvxNicIfPhysAdapterGoodReceives, 7ul);
    /* a removed row comes back */
    qz_table_remove_entry(ifs, row<interfaceTable_entry>(ifs, 3));
    // The model has not changed since the last load, so the loader has to notice that the
    // container lacks a row.
    load();
    EXPECT_NE(row<interfaceTable_entry>(ifs, 3), nullptr);
    /* another container of the same table gets every row */
    netsnmp_container *other = netsnmp_container_find("nictest:table_container");
    // The ifphys rows for this model were already written to phys. A loader that remembered only
    // the model, and not which container it filled, would leave this one empty.
    netsnmp_arch_ifphys_container_load(other);
    EXPECT_EQ(CONTAINER_SIZE(other), 4u);
    CONTAINER_CLEAR(
        other, [](void *r, void *) { qz_table_free_entry(r); }, NULL);
    CONTAINER_FREE(other);
}

TEST_F(NicTables, ModuleStartSetsItsStatusEntryAndHealthByte) {
    start("default", kEsxi5);
    // Cleared after start(), so that values left by the library start or an earlier test cannot
    // satisfy the checks below.
    memset(tvxHostMibStatusArray, 0, sizeof tvxHostMibStatusArray);
    memset(tvxHostMibHealthStatusArray, 0, sizeof tvxHostMibHealthStatusArray);
    init_tvxNic();
    const MibStatusEntry &st = tvxHostMibStatusArray[18];
    EXPECT_EQ(st.stat, 1);
    EXPECT_EQ(st.cond, 2);
    EXPECT_EQ(st.major, 1);
    EXPECT_EQ(st.minor, 45);
    EXPECT_EQ(tvxHostMibHealthStatusArray[14], 2);
    // This is the container of the module's own descriptor, not the fixture's ifs, which stays
    // empty in this test.
    ASSERT_NE(interfaceTable.container, nullptr);
    EXPECT_EQ(CONTAINER_SIZE(interfaceTable.container), 1u); // registration ends with a load
    EXPECT_EQ(CONTAINER_SIZE(ipRouteTable.container), 2u);
    /* a second start finds every OID taken: each registration fails cleanly */
    netsnmp_container *kept = interfaceTable.container;
    init_tvxNic();
    EXPECT_EQ(interfaceTable.container, kept);
    EXPECT_EQ(deinit_tvxNic(), 0);
}

TEST_F(NicTables, LoopbackRowOffTheHypervisor) {
    start("nic4", kLinux);
    load();
    // Four ports and the loopback, which comes last as row 5.
    ASSERT_EQ(CONTAINER_SIZE(log), 5u);
    auto *lo = row<tvxNicIfLogMapTable_entry>(log, 5);
    ASSERT_NE(lo, nullptr);
    EXPECT_STREQ(lo->tvxNicIfLogMapLACNumber, "lo");
    EXPECT_STREQ(lo->tvxNicIfLogMapDescription, "loopback");
    // A missing address is reported by length 0, not by six zero bytes.
    EXPECT_EQ(lo->tvxNicIfLogMapMACAddress_len, 0u);
    EXPECT_EQ(lo->tvxNicIfLogMapPhysicalAdapters_len, 0u);
    EXPECT_EQ(lo->tvxNicIfLogMapSpeedMbps, 0ul);
    EXPECT_EQ(lo->tvxNicIfLogMapSpeed, 0ul);
    auto *l1 = row<tvxNicIfLogMapTable_entry>(log, 1);
    EXPECT_EQ(l1->tvxNicIfLogMapPhysicalAdapters_len, 1u);
    // The column is a string of bytes, one port number in each: row 1 has the single byte 1.
    EXPECT_EQ(l1->tvxNicIfLogMapPhysicalAdapters[0], 1);
}

TEST_F(NicTables, LinkPollActsEvery30SecondsAndOnlyOnChanges) {
    start("nic4", kEsxi5);
    load();
    tvxNic_t *m = pGetNICTable();
    ASSERT_EQ(m->NumPhysNics, 4);
    check_nic_link_status(); // first poll: nothing changed
    // The model counts ports from 0 and the tables count rows from 1, so pIfPhys[1] is vmnic1 and
    // appears as row 2.
    EXPECT_EQ(m->pIfPhys[1].ulLastChanged, 0ul);

    set_port_key("vmnic1", "link", "down");
    // Ten seconds after the first poll the change is not picked up, so the stored status stays 1.
    fake_now() += 10;
    check_nic_link_status(); // inside the 30 s
    EXPECT_EQ(m->pIfPhys[1].AdapterIfStatus, 1);
    // 10 + 20 makes exactly 30 seconds, which is enough for the next poll to act.
    fake_now() += 20;
    check_nic_link_status();
    // Fetched again instead of relying on the old pointer after a poll that found a change.
    m = pGetNICTable();
    EXPECT_EQ(m->pIfPhys[1].AdapterIfStatus, 2);
    EXPECT_EQ(m->pIfPhys[1].AdapterCondition, 4);
    EXPECT_GT(m->pIfPhys[1].ulLastChanged, 0ul);
    EXPECT_EQ(m->pIfPhys[1].connectivityLostDetected, 0);
    // The time of change is kept per port, so the neighbour's stays 0.
    EXPECT_EQ(m->pIfPhys[0].ulLastChanged, 0ul);
    load();
    EXPECT_EQ(row<interfaceTable_entry>(ifs, 2)->interfaceOperatingStatus, 2);
    EXPECT_EQ(row<interfaceTable_entry>(ifs, 2)->interfaceAdminStatus, 2);
    EXPECT_EQ(row<interfaceTable_entry>(ifs, 2)->interfaceLastChange, m->pIfPhys[1].ulLastChanged);

    /* a port whose stored status is unknown comes up: restored */
    set_port_key("vmnic1", "link", "fail");
    // The failed link query enters the model through a new collection and not through a poll,
    // which gives the next poll an unknown status (4) to start from.
    vForceVariableRecache();
    load();
    EXPECT_EQ(pGetNICTable()->pIfPhys[1].AdapterIfStatus, 4);
    // With an unknown link the two columns part: the admin status is 2 while the operating status
    // is 4.
    EXPECT_EQ(row<interfaceTable_entry>(ifs, 2)->interfaceAdminStatus, 2);
    EXPECT_EQ(row<interfaceTable_entry>(ifs, 2)->interfaceOperatingStatus, 4);
    set_port_key("vmnic1", "link", "up");
    // The collection above did not move the clock, so another full 30 seconds are needed.
    fake_now() += 30;
    check_nic_link_status();
    EXPECT_EQ(pGetNICTable()->pIfPhys[1].AdapterIfStatus, 1);
    // Trap 18012 is accepted even with the index -1, while number 5 is turned down with 0.
    EXPECT_EQ(send_tvxnic_trap(18012, -1), 1);
    EXPECT_EQ(send_tvxnic_trap(5, 0), 0);
}

} // namespace
