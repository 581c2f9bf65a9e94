// The host module against the real collector child running the fake
// hypervisor commands of a host profile (private /tmp): the OS identity
// request, the memory-file handshake, the table loaders and the driver rows
// from the NIC model.
#include "nic_fake_host.h"

#include <string.h>
#include <sys/stat.h>

#include "tvxHost/tvxHost.h"
#include "tvxHost/tvxHostTables.h"
#include "tvxScsi2/tvxScsi.h"

namespace {

::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new nicfake::Environment);

bool exists(const char *path) {
    struct stat st;
    return lstat(path, &st) == 0;
}

class HostFiles : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { netsnmp_container_init_list(); }
    void SetUp() override { c = netsnmp_container_find("hostfiles:table_container"); }
    void TearDown() override {
        host_table_free_items(c);
        CONTAINER_FREE(c);
        nicfake::fake_now() = 0;
    }
    void use(const char *profile, nicfake::HostType type, const char *base = "default") {
        nicfake::use_host(profile, type, base);
    }
    // The NIC host of ESX 4 with the software inventory written: the
    // collector's first job is the inventory, so a request served after it
    // finds the inventory files.
    void inventoryOnEsxi4();
    template <typename R> std::vector<R *> rows() {
        std::vector<R *> out;
        netsnmp_iterator *it = CONTAINER_ITERATOR(c);
        for (void *r = ITERATOR_FIRST(it); r; r = ITERATOR_NEXT(it))
            out.push_back((R *)r);
        ITERATOR_RELEASE(it);
        return out;
    }
    netsnmp_container *c = nullptr;
};

const nicfake::HostType kEsxi5 = {1, 0, 1};
const nicfake::HostType kEsxi4 = {1, 0, 0};

std::string str(const char *field, size_t len) {
    return std::string(field, len);
}

} // namespace

void HostFiles::inventoryOnEsxi4() {
    use("nic4", kEsxi4, "esxi4");
    get_Host_data(tvxhodiststr);
    unlink(hostDistroFile);
    nicfake::fake_now() = 1000000;
    deInitLibTvxNic();
    InitLibTvxNic();
}

TEST_F(HostFiles, DistroThroughTheCollectorThenTheEarlierIdentity) {
    use("default", kEsxi5);
    distro_id_t d;
    getDistro(&d);
    EXPECT_STREQ((char *)d.Vendor, "VMware ESXi");
    EXPECT_STREQ((char *)d.VersionString, "5.5.0");
    EXPECT_EQ(d.Version, 5);
    EXPECT_EQ(d.SubVersion, 5);
    EXPECT_EQ(d.BuildNumber, 1331820);
    EXPECT_STREQ((char *)d.Description, "VMware ESXi 5.5.0 build-1331820");
    EXPECT_FALSE(exists("/tmp/qz-distro.txt"));
    EXPECT_FALSE(exists("/tmp/qzoxu.done"));
    EXPECT_EQ(nicfake::command_count("vmware -v"), 1);

    nicfake::stop_collector(); // no data file can come now
    distro_id_t again;
    memset(&again, 0x55, sizeof again);
    getDistro(&again);
    EXPECT_EQ(memcmp(&again, &d, sizeof d), 0);

    getDistro(NULL); // nothing, not even a request
    EXPECT_EQ(nicfake::command_count("vmware -v"), 1);
}

TEST_F(HostFiles, MemoryFileHandshake) {
    use("default", kEsxi5);
    nicfake::stop_collector(); // the test writes the memory file itself
    TotalPhysMemSz = FreePhysMemSz = TotalPagingMemSz = FreePagingMemSz = 0;

    update_mem_info(); // no file: values stay, no run file left
    EXPECT_EQ(TotalPhysMemSz, 0);
    EXPECT_FALSE(exists("/tmp/tvxhomem"));

    nicfake::write_file("/tmp/qz-mem.txt", "65523 51234 2048 61402\r\n");
    update_mem_info();
    EXPECT_EQ(TotalPhysMemSz, 65523);
    EXPECT_EQ(FreePhysMemSz, 51234);
    EXPECT_EQ(TotalPagingMemSz, 2048);
    EXPECT_EQ(FreePagingMemSz, 61402);
    EXPECT_FALSE(exists("/tmp/qz-mem.txt"));
    EXPECT_FALSE(exists("/tmp/tvxhomem"));

    nicfake::write_file("/tmp/qz-mem.txt",
                        "1 2\n"); // a short line updates the leading figures only
    update_mem_info();
    EXPECT_EQ(TotalPhysMemSz, 1);
    EXPECT_EQ(FreePhysMemSz, 2);
    EXPECT_EQ(TotalPagingMemSz, 2048);

    nicfake::write_file("/tmp/qz-mem.txt", "9 9 9 9\n"); // not root's: neither read nor removed
    ASSERT_EQ(chown("/tmp/qz-mem.txt", 1000, 1000), 0);
    update_mem_info();
    EXPECT_EQ(TotalPhysMemSz, 1);
    EXPECT_TRUE(exists("/tmp/qz-mem.txt"));
    EXPECT_FALSE(exists("/tmp/tvxhomem"));

    unlink("/tmp/qz-mem.txt"); // a link planted under the name is not followed
    nicfake::write_file("/tmp/elsewhere", "7 7 7 7\n");
    ASSERT_EQ(symlink("/tmp/elsewhere", "/tmp/qz-mem.txt"), 0);
    update_mem_info();
    EXPECT_EQ(TotalPhysMemSz, 1);
}

TEST_F(HostFiles, FileSystemAndProcessLoadersMakeOneRequestEach) {
    use("esxi4", kEsxi4);
    ASSERT_EQ(netsnmp_arch_filesys_table_container_load(c), 0);
    auto fs = rows<tvxHoFileSysTable_entry>();
    ASSERT_EQ(fs.size(), 3u);
    EXPECT_EQ(str(fs[0]->fsys_desc, fs[0]->fsys_desc_len), "visorfs on /");
    EXPECT_EQ(fs[0]->size, 320); // 327680 KiB
    EXPECT_EQ(fs[0]->pct_used, 75);
    EXPECT_EQ(nicfake::command_count("df -a"), 1);
    EXPECT_FALSE(exists("/tmp/qz-fsys.txt"));

    host_table_free_items(c);
    ASSERT_EQ(netsnmp_arch_swrun_table_container_load(c), 0);
    auto ps = rows<tvxSwRunTable_entry>();
    ASSERT_GT(ps.size(), 0u); // /bin/ps is the machine's own here
    EXPECT_FALSE(exists("/tmp/qz-swrun.txt"));
    EXPECT_FALSE(exists("/tmp/qzoxu.done"));
}

TEST_F(HostFiles, LoaderWithoutCollectorFailsAndKeepsTheModuleContainer) {
    use("default", kEsxi5);
    nicfake::stop_collector();
    EXPECT_EQ(netsnmp_arch_filesys_table_container_load(c), -1);
    EXPECT_EQ(netsnmp_arch_swrun_table_container_load(c), -1);
    EXPECT_EQ(netsnmp_filesys_table_container_load(NULL), nullptr); // no registered table here
}

TEST_F(HostFiles, BundleAndDriverRowsOnEsxi4) {
    inventoryOnEsxi4();
    ASSERT_EQ(netsnmp_arch_swver_table_container_load(c), 0);
    auto r = rows<tvxSwVerTable_entry>();
    ASSERT_EQ(r.size(), 4u); // two VIBs, then tg3 and ixgbe once each
    EXPECT_EQ(str(r[0]->version_name, r[0]->version_name_len),
              "qz_qz-esxi-mgmt-agent_410.9.1.0.12-260247");
    EXPECT_EQ(str(r[2]->version_name, r[2]->version_name_len), "tg3");
    EXPECT_EQ(str(r[3]->version_name, r[3]->version_name_len), "ixgbe");
    for (size_t i = 0; i < r.size(); i++)
        EXPECT_EQ(r[i]->version_index, i);
    EXPECT_EQ(r[2]->version_date_len, 7u);
    EXPECT_EQ(r[2]->version_desc_len > strlen("Driver for "), true);
    EXPECT_FALSE(exists("/tmp/qz-inst.txt"));
    EXPECT_FALSE(exists("/tmp/qz-bundle.txt"));

    // read once: the next load before the collector's next inventory has
    // neither bundle nor driver rows
    host_table_free_items(c);
    EXPECT_EQ(netsnmp_arch_swver_table_container_load(c), -1);
    EXPECT_EQ(CONTAINER_SIZE(c), 0u);
}

TEST_F(HostFiles, SasDriverRowsFollowTheNicRows) {
    inventoryOnEsxi4();
    // three HBAs, two of them on the same driver
    const char *names[] = {"mpt2sas", "mptsas", "mpt2sas"};
    SAS_LL_HEAD *sas = getSasList();
    SAS_LL_HBA **tail = &sas->pHead;
    for (const char *name : names) {
        SAS_LL_HBA *h = nullptr;
        ASSERT_EQ(SasGetMemory(sizeof *h, (void **)&h), 0);
        strcpy(h->Data.driverName, name);
        snprintf(h->Data.driverDesc, sizeof h->Data.driverDesc, "%s SAS driver", name);
        strcpy(h->Data.driverVersion, "4.23.01.00");
        strcpy(h->Data.driverDate, "2012-05-03T10:20:30");
        *tail = h;
        tail = &h->pNext;
    }
    int rc = netsnmp_arch_swver_table_container_load(c);
    FreeSasList(sas);
    ASSERT_EQ(rc, 0);
    auto r = rows<tvxSwVerTable_entry>();
    ASSERT_EQ(r.size(), 6u); // two VIBs, tg3, ixgbe, then each SAS driver once
    EXPECT_EQ(str(r[3]->version_name, r[3]->version_name_len), "ixgbe");
    EXPECT_EQ(str(r[4]->version_name, r[4]->version_name_len), "mpt2sas");
    EXPECT_EQ(str(r[5]->version_name, r[5]->version_name_len), "mptsas");
    EXPECT_EQ(str(r[4]->version_desc, r[4]->version_desc_len), "mpt2sas SAS driver");
    EXPECT_EQ(str(r[4]->version_version, r[4]->version_version_len), "4.23.01.00");
    EXPECT_EQ(str(r[4]->version_date, r[4]->version_date_len),
              std::string("\x07\xdc\x05\x03\x0a\x14\x1e", 7));
    EXPECT_EQ(r[5]->version_index, 5u);
}

TEST_F(HostFiles, IdentityStillReadableAfterTheModuleStopped) {
    use("default", kEsxi5);
    EXPECT_EQ(deinit_tvxHost(), 0);
    distro_id_t d;
    getDistro(&d); // the shutdown records may ask for it
    EXPECT_EQ(d.Version, 5);
    EXPECT_EQ(pthread_mutex_trylock(&tvxhostMutex), 0);
    pthread_mutex_unlock(&tvxhostMutex);
}
