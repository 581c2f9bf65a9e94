/* The PCI module's data copies and its slot, function and memory loaders,
 * over the default host profile's PCI and SMBIOS files and over fixtures
 * written for single cases. Runs in the snapshot sandbox. */
#include <map>
#include <tuple>

#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "test_pci_smbios_fixtures.h"
#include "tvxSe2/tvxStdPciTable.h"

using namespace qzfix;

namespace {

// Checks the PCI module end to end: files are laid out, the module takes its copies of them, the
// three loaders fill containers, and the rows are compared with expected values. The agent library
// is set up once per process by this environment, before the first test. Each test then works
// through the fixture class, which must write files before take() and call take() before load().
// The copies are process-wide globals, so the teardown releases them to let the next test start
// from its own files. Rows are copied into maps keyed by their index, which makes single rows easy
// to look up.
class AgentEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        // The role is set before init_agent, which reads it while starting; 1 selects the subagent
        // role.
        netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
        init_agent("pcitest");
    }
};

::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new AgentEnvironment);

const std::string kProfile = std::string(QZ_TEST_SOURCE_DIR) + "/sim/hosts/default/root";

// A file that cannot be opened reads as an empty string.
std::string readFile(const std::string &path) {
    std::ifstream f(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// A missing source is skipped without an error, so a profile may lack some of the files. The
// parent of the target must exist. Copied files get mode 0644 whatever the source had.
void copyTree(const std::string &from, const std::string &to) {
    struct stat st;
    if (stat(from.c_str(), &st) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        writeFile(to, readFile(from));
        return;
    }
    mkdir(to.c_str(), 0755);
    for (const auto &name : dirOrder(from))
        copyTree(from + "/" + name, to + "/" + name);
}

// Wide enough for the longest index used here, the memory table's bus, device, function and
// running number.
typedef std::tuple<oid, oid, oid, oid> Key;

// Index parts that a table lacks become 0, so a slot row indexed by bus 1 and device 0 has the key
// {1, 0, 0, 0}. Rows are copied by value and stay valid after the container is cleared.
template <typename R> std::map<Key, R> rowsOf(netsnmp_container *c) {
    std::map<Key, R> out;
    for (void *p = CONTAINER_FIRST(c); p; p = CONTAINER_NEXT(c, p)) {
        // The same pointer is read as an index and, below, as a row; this needs the index to be
        // the first member of every row type.
        const netsnmp_index *i = (const netsnmp_index *)p;
        Key k{i->oids[0], i->len > 1 ? i->oids[1] : 0, i->len > 2 ? i->oids[2] : 0,
              i->len > 3 ? i->oids[3] : 0};
        out[k] = *(const R *)p;
    }
    return out;
}

// The length is passed in because values such as class codes contain zero bytes, which would end a
// C string early.
std::string str(const char *p, size_t n) {
    return std::string(p, n);
}

class PciTables : public ::testing::Test {
  protected:
    void SetUp() override {
        clearScratch();
        // Written after clearScratch, which empties this directory too. The script prints nothing
        // and has to be executable.
        writeFile("/qzsim/bin/lspci", "#!/bin/sh\n", 0755);
        // Set again for every test because one of them switches to the other hypervisor path.
        isVMwareESXi_5 = 1;
        isVMwareClassic = 0;
        for (netsnmp_container **c : {&slots, &funcs, &mems})
            *c = netsnmp_container_find("pcitest:table_container");
    }
    // The module keeps copies it has already taken, so without this release the next test would
    // see this test's devices. The rows are freed before their containers, since freeing a
    // container does not free what it holds.
    void TearDown() override {
        netsnmp_arch_pci_deinit();
        PCI_deInit();
        SmBiosDeinit();
        for (netsnmp_container *c : {slots, funcs, mems}) {
            clear(c);
            CONTAINER_FREE(c);
        }
    }
    static void clear(netsnmp_container *c) {
        CONTAINER_CLEAR(
            c, [](void *row, void *) { qz_table_free_entry(row); }, NULL);
    }
    // Call it before take(). The targets lie in scratch directories that SetUp has emptied, so
    // only profile files are found there, apart from the lspci script.
    void useDefaultProfile() {
        copyTree(kProfile + "/vmfs/devices/char/mem/smbios", "/vmfs/devices/char/mem/smbios");
        copyTree(kProfile + "/proc/bus/pci", "/proc/bus/pci");
        copyTree(kProfile + "/etc/vmware/pci.ids", "/etc/vmware/pci.ids");
        copyTree(kProfile + "/usr/share/hwdata/driver.pciids.d",
                 "/usr/share/hwdata/driver.pciids.d");
        copyTree(kProfile + "/opt/qz/qz-oxu", "/opt/qz/qz-oxu");
    }
    // The SMBIOS and PCI readers start first and the module takes its copies last, in the order
    // that the module start test uses as well.
    void take() {
        SmBiosInit();
        PCIinit();
        netsnmp_arch_pci_init();
    }
    // Old rows are cleared first, so a test can load again after changing a file and see only the
    // new result. The loaders are expected to return 0 even when they build no rows.
    void load() {
        for (netsnmp_container *c : {slots, funcs, mems})
            clear(c);
        EXPECT_EQ(netsnmp_arch_pcislot_container_load(slots), 0);
        EXPECT_EQ(netsnmp_arch_pcifunc_container_load(funcs), 0);
        EXPECT_EQ(netsnmp_arch_pcimem_container_load(mems), 0);
    }
    std::map<Key, tvxSePciSlotTable_entry> slotRows() {
        return rowsOf<tvxSePciSlotTable_entry>(slots);
    }
    std::map<Key, tvxSePciFunctTable_entry> funcRows() {
        return rowsOf<tvxSePciFunctTable_entry>(funcs);
    }
    std::map<Key, tvxSePciMemoryTable_entry> memRows() {
        return rowsOf<tvxSePciMemoryTable_entry>(mems);
    }

    netsnmp_container *slots = nullptr, *funcs = nullptr, *mems = nullptr;
};

// A line of the hardware listing with its value at character 68.
std::string listing(const std::string &label, const std::string &value) {
    // The label must leave the head at 68 characters or fewer, or the subtraction would wrap. For
    // "Bus" the head has 14 characters and gets 54 dots.
    std::string head = "      |----" + label;
    return head + std::string(68 - head.size(), '.') + value + "\n";
}

// Builds one device's part of the listing. The sizes are written in the given order, zeros
// included, and the loader has to match them to the address registers.
std::string block(int bus, int dev, int fn, const std::vector<int> &sizes) {
    char b[8], d[8], f[8];
    snprintf(b, sizeof b, "0x%02x", bus);
    snprintf(d, sizeof d, "0x%02x", dev);
    snprintf(f, sizeof f, "0x%02x", fn);
    std::string out =
        "   \\==+PCI Device : \n" + listing("Bus", b) + listing("Slot", d) + listing("Function", f);
    for (int s : sizes)
        out += listing("Size", std::to_string(s));
    return out;
}

TEST_F(PciTables, DefaultProfileFunctionRows) {
    useDefaultProfile();
    take();
    ASSERT_TRUE(pci_init_done);
    ASSERT_GT(deviceCount, 0);
    load();
    struct Want {
        Key key;
        std::string classCode;
        const char *desc;
        long vendor, device, rev, irq, status;
    };
    // The class code is three bytes in the order programming interface, subclass, class:
    // "\x20\x03\x0c" is class 12, subclass 3. Codes with zero bytes need the explicit length 3, or
    // the string would stop at the first zero.
    const Want want[] = {
        {{0, 0x1a, 0, 0}, "\x20\x03\x0c", "USB Controller", 0x8086, 0x8d2d, 5, 11, 2},
        {{0, 0x1f, 2, 0},
         std::string("\x01\x06\x01", 3),
         "SATA Contrller",
         0x8086,
         0x8d02,
         5,
         10,
         2},
        {{1, 0, 0, 0},
         std::string("\x00\x80\x08", 3),
         "Base System Peripheral",
         0x103C,
         0x3306,
         7,
         11,
         2},
        {{1, 0, 1, 0},
         std::string("\x00\x00\x03", 3),
         "VGA/8514 Compatible Controller",
         0x102B,
         0x0533,
         0,
         11,
         2},
        {{1, 0, 2, 0},
         std::string("\x00\x80\x08", 3),
         "Base System Peripheral",
         0x103C,
         0x3307,
         7,
         11,
         2},
        {{2, 0, 0, 0},
         std::string("\x00\x00\x02", 3),
         "Ethernet Controller",
         0x103C,
         0x22be,
         1,
         5,
         2},
        {{2, 0, 3, 0},
         std::string("\x00\x00\x02", 3),
         "Ethernet Controller",
         0x103C,
         0x22be,
         1,
         8,
         2},
        {{4, 0, 1, 0},
         std::string("\x00\x00\x02", 3),
         "Ethernet Controller",
         0x103C,
         0x22fd,
         1,
         7,
         2},
        {{5, 0, 0, 0}, std::string("\x00\x07\x01", 3), "SAS Controller", 0x1000, 0x0087, 5, 14, 2},
    };
    auto rows = funcRows();
    // The map merges rows with equal keys, so equal counts also show that no two functions share
    // an index.
    EXPECT_EQ((int)rows.size(), deviceCount);
    EXPECT_EQ(rows.size(), 12u); // every non-bridge function
    for (const auto &w : want) {
        SCOPED_TRACE(std::get<0>(w.key) * 1000 + std::get<1>(w.key) * 10 + std::get<2>(w.key));
        // Checked before the lookup below, because operator[] would insert an empty row for a
        // missing key.
        ASSERT_EQ(rows.count(w.key), 1u);
        const auto &r = rows[w.key];
        EXPECT_EQ(r.tvxSePciFunctBusNumberIndex, std::get<0>(w.key));
        EXPECT_EQ(r.tvxSePciFunctDeviceNumberIndex, std::get<1>(w.key));
        EXPECT_EQ(r.tvxSePciFunctIndex, std::get<2>(w.key));
        EXPECT_EQ(str(r.tvxSePciFunctClassCode, r.tvxSePciFunctClassCode_len), w.classCode);
        EXPECT_EQ(str(r.tvxSePciFunctClassDescription, r.tvxSePciFunctClassDescription_len),
                  w.desc);
        // For network functions these are the subsystem ids and not the chip's own; the
        // single-case test below shows the difference.
        EXPECT_EQ(r.tvxSePciFunctVendorID, w.vendor);
        EXPECT_EQ(r.tvxSePciFunctDeviceID, w.device);
        EXPECT_EQ(r.tvxSePciFunctRevID, w.rev);
        EXPECT_EQ(r.tvxSePciFunctIntLine, w.irq);
        EXPECT_EQ(r.tvxSePciFunctDevStatus, w.status);
    }
}

TEST_F(PciTables, DefaultProfileSlotRows) {
    useDefaultProfile();
    take();
    ASSERT_GT(slotCount, 0);
    load();
    // A slot row stands for a whole device, so the expected board name comes from the product name
    // of its function 0.
    std::map<std::pair<int, int>, std::string> names;
    for (int i = 0; i < deviceCount; i++)
        if (pPciDeviceTbl[i].functionNum == 0)
            names[{pPciDeviceTbl[i].busNum, pPciDeviceTbl[i].deviceNum}] =
                pPciDeviceTbl[i].productName;
    struct Want {
        oid bus, dev;
        long phys;
        const char *subsys; // NULL: eight 0xFF bytes
        long width, ext, type, maxSpeed;
    };
    // The subsystem id is text, two 16-bit numbers as eight upper-case hex digits. Rows with
    // physical slot 0 expect no extended information and a maximum speed of 0.
    const Want want[] = {
        {0, 0x1a, 0, "80868D2D", 2, 0, 6, 0},
        {1, 0, 0, "103C3306", 2, 0, 6, 0},
        {2, 0, 0, "14E41657", 2, 0, 6, 0},
        {4, 0, 1, "80861572", 11, 2, 6, 133},
        {5, 0, 2, "10000087", 9, 2, 6, 133},
        {6, 0, 3, NULL, 11, 2, 6, 133},    // empty PCI Express slot
        {255, 255, 4, NULL, 8, 2, 6, 133}, // empty slot without bus data
    };
    auto rows = slotRows();
    EXPECT_EQ(rows.size(), sizeof want / sizeof want[0]); // 00:1f has no function 0 in the snapshot
    for (const auto &w : want) {
        SCOPED_TRACE(w.bus * 1000 + w.dev);
        Key k{w.bus, w.dev, 0, 0};
        ASSERT_EQ(rows.count(k), 1u);
        const auto &r = rows[k];
        EXPECT_EQ(r.tvxSePciPhysSlot, w.phys);
        // An empty slot has eight 0xFF bytes here, not the letters "FF".
        std::string id = w.subsys ? w.subsys : std::string(8, '\xFF');
        EXPECT_EQ(str(r.tvxSePciSlotSubSystemID, r.tvxSePciSlotSubSystemID_len), id);
        std::string board = w.subsys ? names[{(int)w.bus, (int)w.dev}] : "(Empty)";
        EXPECT_EQ(str(r.tvxSePciSlotBoardName, r.tvxSePciSlotBoardName_len), board);
        EXPECT_EQ(r.tvxSePciSlotWidth, w.width);
        EXPECT_EQ(r.tvxSePciSlotSpeed, 1);
        EXPECT_EQ(r.tvxSePciSlotExtendedInfo, w.ext);
        EXPECT_EQ(r.tvxSePciSlotType, w.type);
        EXPECT_EQ(r.tvxSePciSlotCurrentMode, 2);
        EXPECT_EQ(r.tvxSePciMaxSlotSpeed, w.maxSpeed);
        EXPECT_EQ(r.tvxSePciXMaxSlotSpeed, 0);
        EXPECT_EQ(r.tvxSePciCurrentSlotSpeed, 33);
    }
}

TEST_F(PciTables, DefaultProfileMemoryRows) {
    useDefaultProfile();
    take();
    load();
    // The listing's sizes: I/O 8 << n, memory 4096 << n
    // (sim/fixtures/smbios_pci/build_profiles.py).
    std::map<Key, tvxSePciMemoryTable_entry> rows = memRows();
    // The last index part counts on across all functions and does not restart for each one. The
    // loop goes from the last device to the first because the loader numbers the rows in that
    // order.
    oid running = 0;
    size_t expected = 0;
    for (int i = deviceCount - 1; i >= 0; i--) {
        const PCIDevice &d = pPciDeviceTbl[i];
        for (int n = 0; n < 6; n++) {
            unsigned int reg = d.BaseAddressReg[n];
            // An unused register gives no row and uses up no number.
            if (!reg)
                continue;
            ++running;
            ++expected;
            SCOPED_TRACE(std::to_string(d.busNum) + ":" + std::to_string(d.deviceNum) + "." +
                         std::to_string(d.functionNum) + " BAR " + std::to_string(n));
            Key k{(oid)d.busNum, (oid)d.deviceNum, (oid)d.functionNum, running};
            ASSERT_EQ(rows.count(k), 1u);
            const auto &r = rows[k];
            // Bit 0 of a base address register marks I/O space. The low two bits are then flags,
            // while a memory register has four flag bits, hence the two masks.
            bool io = reg & 1;
            EXPECT_EQ(r.tvxSePciMemoryType, io ? 2 : 3);
            EXPECT_EQ(r.tvxSePciMemoryBaseAddr,
                      (long)(int32_t)(reg & (io ? 0xFFFFFFFCu : 0xFFFFFFF0u)));
            // The size depends on the register's position: for register 2 it is 8 << 2 = 32 for
            // I/O and 4096 << 2 = 16384 for memory.
            EXPECT_EQ(r.tvxSePciMemorySize, (io ? 8L : 4096L) << n);
        }
    }
    EXPECT_EQ(rows.size(), expected);
    EXPECT_EQ(expected, 21u);
    // bases from 0x80000000 up are served as negative INTEGERs
    bool negative = false;
    // Makes sure that the profile really contains such a base, so the signed comparison above is
    // put to the test.
    for (const auto &kv : rows)
        negative |= kv.second.tvxSePciMemoryBaseAddr < 0;
    EXPECT_TRUE(negative);
}

TEST_F(PciTables, MemoryRowsOfSingleCases) {
    Cfg a{3, 0, 0, 0x1234, 0xABCD, 1, 4};
    a.bars[0] = 0xFE000000; // memory
    a.bars[1] = 0x00001001; // I/O
    Cfg b{3, 0, 1, 0x1234, 0xABCD, 1, 4};
    b.bars[2] = 0x8000000C; // register 0 is 0: no search, size 0
    Cfg c{3, 1, 0, 0x1234, 0xABCD, 1, 4};
    c.bars[0] = 0xC000000C; // 64-bit: its upper half is a register of its own
    c.bars[1] = 0x00000002;
    // This device is left out of the listing written below.
    Cfg missing{7, 0, 0, 0x1234, 0xABCD, 1, 4};
    missing.bars[0] = 0xF0000000;
    for (const Cfg &x : {a, b, c, missing})
        writeConfig(x);
    // Zero sizes are passed over: for 03:00.0 the list 0, 4096, 0, 256 gives 4096 to register 0
    // and 256 to register 1.
    writeFile(PCI_MEMSIZE_FILE_ESXI5, "\\==+PCI Info : \n" + block(3, 0, 0, {0, 4096, 0, 256}) +
                                          block(3, 0, 1, {0, 0, 8192}) +
                                          block(3, 1, 0, {65536, 77, 0}));
    take();
    ASSERT_EQ(deviceCount, 4);
    load();
    auto rows = memRows();
    ASSERT_EQ(rows.size(), 6u);
    // The last key part is the row's position within its function, not the register number.
    // Function 03:00.1 uses only register 2, and its row is found at position 0.
    std::map<std::tuple<oid, oid, oid, int>, std::tuple<long, long, long>>
        got; // (b,d,f,bar#) -> base, type, size
    std::map<std::tuple<oid, oid, oid>, std::vector<oid>> indexes;
    for (const auto &kv : rows) {
        auto f =
            std::make_tuple(std::get<0>(kv.first), std::get<1>(kv.first), std::get<2>(kv.first));
        // The map is sorted, so running numbers arrive in rising order within a function. The push
        // comes first, as the next statement takes the position from the new size.
        indexes[f].push_back(std::get<3>(kv.first));
        got[{std::get<0>(f), std::get<1>(f), std::get<2>(f), (int)indexes[f].size() - 1}] =
            std::make_tuple(kv.second.tvxSePciMemoryBaseAddr, kv.second.tvxSePciMemoryType,
                            kv.second.tvxSePciMemorySize);
    }
    typedef std::tuple<long, long, long> V;
    // 0xFE000000 read as a signed 32-bit number is -33554432.
    EXPECT_EQ(got[std::make_tuple(3, 0, 0, 0)], V((long)(int32_t)0xFE000000u, 3, 4096));
    // 0x1001 has bit 0 set, so it is I/O; without its flag bits the base is 0x1000.
    EXPECT_EQ(got[std::make_tuple(3, 0, 0, 1)], V(0x1000, 2, 256));
    EXPECT_EQ(got[std::make_tuple(3, 0, 1, 0)], V((long)(int32_t)0x80000000u, 3, 0));
    EXPECT_EQ(got[std::make_tuple(3, 1, 0, 0)], V((long)(int32_t)0xC0000000u, 3, 65536));
    // The register holds 2, which is not zero and so gets a row. Bit 0 is clear, which makes it
    // memory, and masking the flag bits leaves base 0.
    EXPECT_EQ(got[std::make_tuple(3, 1, 0, 1)], V(0, 3, 77));
    EXPECT_EQ(got[std::make_tuple(7, 0, 0, 0)],
              V((long)(int32_t)0xF0000000u, 3, 0)); // not in the listing
    // running numbers: consecutive within a function, all distinct
    std::vector<oid> all;
    for (auto &kv : indexes) {
        for (size_t i = 1; i < kv.second.size(); i++)
            EXPECT_EQ(kv.second[i], kv.second[i - 1] + 1);
        all.insert(all.end(), kv.second.begin(), kv.second.end());
    }
    // Sorted because the functions were numbered from the last device back, while the map lists
    // them from the first.
    std::sort(all.begin(), all.end());
    EXPECT_EQ(all, (std::vector<oid>{1, 2, 3, 4, 5, 6}));

    // Without the file every size is 0; rows and bases stay.
    unlink(PCI_MEMSIZE_FILE_ESXI5);
    load();
    auto again = memRows();
    ASSERT_EQ(again.size(), rows.size());
    for (const auto &kv : again) {
        EXPECT_EQ(kv.second.tvxSePciMemorySize, 0);
        // Looking up by the same key also checks that the running numbers did not change between
        // loads.
        EXPECT_EQ(kv.second.tvxSePciMemoryBaseAddr, rows[kv.first].tvxSePciMemoryBaseAddr);
    }
    // Off the version-5 hypervisor the other path is read.
    isVMwareESXi_5 = 0;
    // Only bus 7 is listed, so the other functions must get size 0, with nothing left from the
    // first file.
    writeFile(PCI_MEMSIZE_FILE_OTHER, block(7, 0, 0, {123}));
    load();
    for (const auto &kv : memRows())
        EXPECT_EQ(kv.second.tvxSePciMemorySize, std::get<0>(kv.first) == 7 ? 123 : 0);
}

TEST_F(PciTables, SlotAndFunctionRowsOfSingleCases) {
    Cfg nic{8, 0, 0, 0x14E4, 0x165F, 2, 0};
    // Differs from the vendor and device ids above, so the test can tell which pair is served.
    nic.subvendor = 0x0E11;
    nic.subdevice = 0x00FE;
    nic.status = 0x0000; // capabilities bit clear
    // Has no subsystem ids and no SMBIOS record; its slot row must come from the PCI function
    // alone.
    Cfg sto{9, 0, 0, 0xABCD, 0xEF01, 1, 9};
    for (const Cfg &x : {nic, sto})
        writeConfig(x);
    // In these structures usage 3 means available and 4 in use. An empty slot with bus and devfn
    // 0xFF is indexed as 255, 255, so two of them collide. Slot 8 claims to be in use, but no PCI
    // function exists on bus 10.
    writeSmbios(
        smbDevice({slot9(0x900, "Slot 5", 0xB6, 0x0D, 4, 4, 5, 8, 0x00),
                   slot9(0x901, "Slot 6", 0x01, 0x05, 3, 4, 6, 0xFF, 0xFF), // empty, type 1
                   slot9(0x902, "Slot 7", 0xAA, 0x08, 3, 4, 7, 0xFF, 0xFF), // same index: dropped
                   slot9(0x903, "Slot 8", 0xAA, 0x08, 4, 4, 8, 0x0A, 0x00), // in use: no row
                   endOfTable()}));
    take();
    load();
    auto f = funcRows();
    ASSERT_EQ(f.size(), 2u);
    const auto &n = f[Key{8, 0, 0, 0}];
    EXPECT_EQ(n.tvxSePciFunctVendorID, 0x0E11);
    EXPECT_EQ(n.tvxSePciFunctDeviceID, 0x00FE);
    // Status 3 goes with the clear capabilities bit; the storage function below keeps the default
    // 0x0010 and gets 2.
    EXPECT_EQ(n.tvxSePciFunctDevStatus, 3);
    const auto &s = f[Key{9, 0, 0, 0}];
    EXPECT_EQ(str(s.tvxSePciFunctClassDescription, s.tvxSePciFunctClassDescription_len),
              "Storage Controller");
    EXPECT_EQ(s.tvxSePciFunctVendorID, 0xABCD); // only network functions take the subsystem ids
    EXPECT_EQ(s.tvxSePciFunctDevStatus, 2);

    auto sl = slotRows();
    // The three rows are 8/0 with a record, 9/0 without one, and the shared empty index 255/255.
    ASSERT_EQ(sl.size(), 3u);
    // With both subsystem ids at 0, the text is made from the vendor and device ids.
    EXPECT_EQ(str(sl[Key{9, 0, 0, 0}].tvxSePciSlotSubSystemID, 8), "ABCDEF01");
    const auto &occupied = sl[Key{8, 0, 0, 0}];
    EXPECT_EQ(occupied.tvxSePciPhysSlot, 5);
    // The served width is two below the SMBIOS byte in both cases checked here: 0x0D gives 11 and,
    // further down, 0x05 gives 3.
    EXPECT_EQ(occupied.tvxSePciSlotWidth, 11);
    EXPECT_EQ(occupied.tvxSePciSlotExtendedInfo, 2);
    EXPECT_EQ(occupied.tvxSePciSlotType, 6);
    const auto &empty = sl[Key{255, 255, 0, 0}];
    EXPECT_EQ(empty.tvxSePciPhysSlot, 6); // the first of the two stays
    EXPECT_EQ(empty.tvxSePciSlotType, 1);
    EXPECT_EQ(empty.tvxSePciSlotWidth, 3);
}

TEST_F(PciTables, NoSnapshotBuildsNothingAndDeinitReleases) {
    // One empty slot and no PCI files, so the two sources disagree about whether there is anything
    // to show.
    writeSmbios(smbDevice({slot9(0x900, "Slot 1", 0xB6, 0x0D, 3, 4, 1, 0xFF, 0xFF), endOfTable()}));
    take(); // slot records but no PCI functions
    // The copies count as taken even when no function was found, so this flag alone does not mean
    // that a device table exists.
    EXPECT_TRUE(pci_init_done);
    EXPECT_EQ(pPciDeviceTbl, nullptr);
    load();
    EXPECT_EQ(CONTAINER_SIZE(slots), 0u); // not even the empty slot
    EXPECT_EQ(CONTAINER_SIZE(funcs), 0u);
    EXPECT_EQ(CONTAINER_SIZE(mems), 0u);

    netsnmp_arch_pci_deinit();
    // Repeated release has to be harmless, since TearDown calls it once more after this test.
    netsnmp_arch_pci_deinit(); // a second release does nothing
    EXPECT_FALSE(pci_init_done);
    EXPECT_EQ(pPciSlotInfo, nullptr);
    EXPECT_EQ(slotCount, 0);
}

TEST_F(PciTables, ModuleStartRegistersTheTablesAndTakesTheCopiesOnce) {
    useDefaultProfile();
    // The readers are started here by hand because init_tvxStdPciTable stands in for the last step
    // of take(). TearDown stops them again.
    SmBiosInit();
    PCIinit();
    init_tvxStdPciTable();
    ASSERT_TRUE(pci_init_done);
    // Kept to compare addresses later: a second copy would replace the pointer.
    PCIDevice *first = pPciDeviceTbl;
    ASSERT_NE(first, nullptr);
    const struct {
        qz_table_t *table;
        const char *container;
    } tables[] = {{&tvxSePciSlotTable, "PciSlotTable container"},
                  {&tvxSePciFunctTable, "PciFuncTable container"},
                  {&tvxSePciMemoryTable, "PciMemTable container"}};
    for (const auto &t : tables) {
        ASSERT_NE(t.table->container, nullptr) << t.table->name;
        EXPECT_STREQ(t.table->container->container_name, t.container);
        EXPECT_EQ(t.table->cache_timeout, 1200);
        EXPECT_EQ(t.table->cache_flags, (unsigned)NETSNMP_CACHE_DONT_INVALIDATE_ON_SET);
        // Registering a table must leave it empty, as rows are built when a load is asked for.
        EXPECT_EQ(CONTAINER_SIZE(t.table->container), 0u); // no load at start-up
    }
    netsnmp_arch_pci_init();
    EXPECT_EQ(pPciDeviceTbl, first); // taken once
    deinit_tvxStdPciTable();
    EXPECT_FALSE(pci_init_done);
    EXPECT_EQ(pPciDeviceTbl, nullptr);
    // The loader must cope with released copies: it still reports 0 and adds no rows.
    EXPECT_EQ(netsnmp_arch_pcifunc_container_load(funcs), 0);
    EXPECT_EQ(CONTAINER_SIZE(funcs), 0u); // after the stop no rows are built
}

// Needs no fixture files or containers, as these functions depend only on their arguments. The
// cases pair exact subclass matches with the general text for a class, such as 1/9 "Storage
// Controller", and with "Other" for classes that have no text.
TEST(PciClassDescription, Texts) {
    struct {
        int cls, sub;
        const char *text;
    } cases[] = {
        {1, 0, "SCSI Controller"},
        {1, 6, "SATA Contrller"},
        {1, 8, "SSD Controller"},
        {1, 9, "Storage Controller"},
        {2, 3, "ATM controller"},
        {2, 0x80, "Network Controller"},
        {3, 1, "XGA Controller"},
        {3, 2, "Display Controller"},
        {4, 1, "Audio device"},
        {4, 5, "Multimedia Device"},
        {5, 1, "Flash memory controller"},
        {5, 2, "Memory Controller"},
        {6, 1, "PCI/ISA bridge"},
        {6, 4, "Bridge Device"},
        {8, 0, "Base System Peripheral"},
        {12, 3, "USB Controller"},
        {12, 5, "Serial Bus Controller"},
        {17, 0, "Signal Processing Controller"},
        {7, 0, "Other"},
        {0xFF, 0, "Other"},
    };
    for (const auto &c : cases)
        EXPECT_STREQ(get_pci_class_desc(c.cls, c.sub), c.text) << c.cls << "/" << c.sub;
    // The first argument is a slot type: 165 gives 2 while 164, just below, gives 0. With a second
    // argument of 0 even type 182 gives 0.
    EXPECT_EQ(get_pci_extended_info(165, 1), 2);
    EXPECT_EQ(get_pci_extended_info(164, 1), 0);
    EXPECT_EQ(get_pci_extended_info(182, 0), 0);
    EXPECT_EQ(get_pci_max_Pci_Speed(-1), 0);
    EXPECT_EQ(get_pci_speed(), 1);
}

} // namespace

// Has to stand outside the unnamed namespace, because main must be a global function.
QZ_SANDBOXED_TEST_MAIN()
