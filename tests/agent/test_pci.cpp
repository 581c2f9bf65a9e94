/*
 * Builds a PCI device table from files in a scratch tree and checks what the accessors report. A
 * test writes config headers, name lists and an lspci script, starts SMBIOS first if it needs slot
 * records, then calls PCIinit and reads the table. The table and the host flags are state shared
 * by the whole process: the flags are set before PCIinit, and PCI_deInit has to run before a
 * changed tree can be read. PCIinit also answers -1 when the table was built without slot data, so
 * several tests expect that value and carry on.
 */
#include <map>

#include "pci_vmw.h"
#include "smbios_vmw.h"
#include "test_pci_smbios_fixtures.h"

using namespace qzfix;

namespace {

// SetUp puts the files and both host flags back to a known state, as globals would otherwise carry
// over from the previous test. TearDown may run after a test has already taken the table down,
// which PCI_deInit accepts.
class Pci : public ::testing::Test {
  protected:
    void SetUp() override {
        clearScratch();
        writeFile("/qzsim/bin/lspci", "#!/bin/sh\n", 0755); // a listing that knows nothing
        isVMwareESXi_5 = 0;
        isVMwareClassic = 0;
    }
    void TearDown() override {
        PCI_deInit();
        SmBiosDeinit();
    }

    // Class 0 selects all devices. The count starts at -1 and the pointer at null, so both must be
    // written by the call. The caller owns the returned array, so the entries are copied out
    // before it is freed.
    static std::vector<PCIDevice> table(int classCode = 0) {
        PCIDevice *p = nullptr;
        int n = -1;
        std::vector<PCIDevice> out;
        EXPECT_EQ(getPciDeviceInfo(&p, &n, classCode), 0);
        EXPECT_NE(p, nullptr); // an allocation even when empty
        if (p)
            out.assign(p, p + n);
        free(p);
        return out;
    }

    // Must run before PCIinit, which takes the slots from the SMBIOS data. A failing ASSERT leaves
    // only this helper, not the test that called it.
    static void smbios(const std::vector<Smb> &structs) {
        writeSmbios(smbDevice(structs));
        ASSERT_EQ(SmBiosInit(), 0);
    }
};

// A network function: class 2, subclass 0. The numbers before them are bus, device, function,
// vendor and device ID.
Cfg nic(int bus, int dev, int fn) {
    Cfg c{bus, dev, fn, 0x14e4, 0x1657, 2, 0};
    c.subvendor = 0x103c;
    c.subdevice = 0x22be;
    return c;
}

TEST_F(Pci, AccessorsAnswerMinusOneBeforeInitAndAfterDeinit) {
    // Used in three states: before the first start, after a PCI_deInit that had nothing to
    // release, and after a real one.
    auto expectAllFail = [] {
        PCIDevice *p = nullptr;
        int n = 0, v = 0;
        PCIDevice d;
        char a[PCI_NAME_LEN], b[PCI_NAME_LEN];
        EXPECT_EQ(getPciDeviceInfo(&p, &n, 0), -1);
        EXPECT_EQ(p, nullptr);
        EXPECT_EQ(getPCIDeviceSlotNum(0, 3, 0, &v), -1);
        EXPECT_EQ(getPCIDeviceRevision(0, 3, 0, &v), -1);
        EXPECT_EQ(getPCIDeviceRevisionStr(0, 3, 0, a), -1);
        EXPECT_EQ(getPCIDevice(0, 3, 0, &d), -1);
        EXPECT_EQ(getPCIDeviceNameFromBusDevFn(0, 3, 0, a, b), -1);
        EXPECT_EQ(getPCIDeviceNameFromPCIids(0x14e4, 0x1657, 0x103c, 0x22be, a, b), -1);
    };
    expectAllFail();
    EXPECT_EQ(PCI_deInit(), 0); // nothing built
    expectAllFail();

    writeConfig(nic(0, 3, 0));
    EXPECT_EQ(PCIinit(), -1); // no slot data
    // A second start is refused, and the table from the first one stays in use, as the lookups
    // below show.
    EXPECT_EQ(PCIinit(), -1); // already built
    // Preset to values the calls should not produce, so that the -1 below must have been written.
    int slot = 7, rev = 9;
    EXPECT_EQ(getPCIDeviceSlotNum(0, 3, 0, &slot), 0);
    // The return value tells whether the function exists, and the output tells its slot. Here the
    // function is found (0) but its slot is unknown (-1).
    EXPECT_EQ(slot, -1);
    EXPECT_EQ(getPCIDeviceRevision(0, 3, 0, &rev), 0);
    EXPECT_EQ(getPCIDeviceSlotNum(0, 4, 0, &slot), -1); // no such function
    EXPECT_EQ(table().size(), 1u);

    EXPECT_EQ(PCI_deInit(), 0);
    expectAllFail();
    EXPECT_EQ(PCI_deInit(), 0);
}

TEST_F(Pci, WalkTakesNonBridgeFunctionsWithWholeHeaders) {
    Cfg sata{0, 0x1f, 2, 0x8086, 0x8c02, 1, 6, 0x01, 0x05};
    sata.irq = 11;
    sata.status = 0x02b0;
    sata.cacheLine = 0x08;
    // Memory and I/O addresses with their low flag bits, an unused 0 and all ones. They are
    // expected back unchanged, so the walk must not mask or skip any of the six registers.
    uint32_t bars[6] = {0x2000, 0xfe000000, 0x3001, 0, 0xffffffff, 0x12345678};
    memcpy(sata.bars, bars, sizeof bars);
    sata.subvendor = 0x103c;
    sata.subdevice = 0x8001;
    // Class 6 is a bridge. Subclasses 4 and 0 are both tried, to show that the class alone
    // excludes a function.
    Cfg bridge{0, 0x01, 0, 0x8086, 0x0c01, 6, 4};
    Cfg hostBridge{0, 0x00, 0, 0x8086, 0x0c00, 6, 0};
    Cfg shortHeader{0, 0x02, 0, 0x8086, 0x0c02, 3, 0};
    // One byte less than the 64-byte standard header, so the function is left out. exact64 has
    // just the whole header and is taken.
    shortHeader.size = 63;
    Cfg exact64{0, 0x03, 0, 0x102b, 0x0533, 3, 0};
    exact64.size = 64;
    // Bus 0x0a lives in the directory 0a, so directory names have to be read as hexadecimal.
    Cfg otherBus = nic(0x0a, 0, 1);
    otherBus.rev = 0x0a;
    for (const Cfg &c : {sata, bridge, hostBridge, shortHeader, exact64, otherBus})
        writeConfig(c);
    // names the walk must pass over
    writeFile("/proc/bus/pci/devices", "0000\t80860c00\t0\n");
    mkdir("/proc/bus/pci/zz", 0755);
    // These files have 64 bytes and a class byte of 0x11, which is no bridge. Neither size nor
    // class would exclude them, so only their names can.
    writeFile("/proc/bus/pci/zz/00.0", std::string(64, '\x11'));
    mkdir("/proc/bus/pci/0000:00", 0755);
    // A bus directory with a domain in front is not taken either.
    writeFile("/proc/bus/pci/0000:00/04.0", std::string(64, '\x11'));
    writeFile("/proc/bus/pci/00/README", std::string(64, '\x11'));
    writeFile("/proc/bus/pci/00/5.0", std::string(64, '\x11'));
    writeFile("/proc/bus/pci/00/x5.0", std::string(64, '\x11'));

    ASSERT_EQ(PCIinit(), -1);
    auto t = table();

    // Of the six functions written, these three remain: two are bridges and one has a short
    // header.
    std::map<std::string, Cfg> taken = {
        {"00/1f.2", sata}, {"00/03.0", exact64}, {"0a/00.1", otherBus}};
    // The table follows the order in which the directories list their entries, which is not sorted
    // and can differ between file systems. The expected order is therefore taken from the same
    // listing.
    std::vector<std::string> order;
    for (const auto &bus : dirOrder("/proc/bus/pci"))
        for (const auto &fn : dirOrder("/proc/bus/pci/" + bus))
            if (taken.count(bus + "/" + fn))
                order.push_back(bus + "/" + fn);
    // An ASSERT, because the loop below indexes order with positions from t.
    ASSERT_EQ(t.size(), order.size());
    for (size_t i = 0; i < t.size(); i++) {
        const Cfg &c = taken[order[i]];
        EXPECT_EQ(t[i].busNum, c.bus) << order[i];
        EXPECT_EQ(t[i].deviceNum, c.dev);
        EXPECT_EQ(t[i].functionNum, c.fn);
    }

    PCIDevice d;
    ASSERT_EQ(getPCIDevice(0, 0x1f, 2, &d), 0);
    EXPECT_EQ(d.classCode, 1);
    EXPECT_EQ(d.subClassCode, 6);
    EXPECT_EQ(d.progIF, 1);
    EXPECT_EQ(d.vendorID, 0x8086);
    EXPECT_EQ(d.deviceID, 0x8c02);
    EXPECT_EQ(d.revisionID, 5);
    EXPECT_STREQ(d.revisionStr, "05");
    EXPECT_EQ(d.cacheLineSize, 8);
    EXPECT_EQ(d.subsystemVendorID, 0x103c);
    EXPECT_EQ(d.subsystemID, 0x8001);
    EXPECT_EQ(d.IRQ, 11);
    EXPECT_EQ(d.status, 0x02b0);
    for (int b = 0; b < 6; b++)
        EXPECT_EQ(d.BaseAddressReg[b], bars[b]) << b;
    char rev[PCI_REVSTR_LEN];
    // The revision string has two lower-case hexadecimal digits with a leading zero: 0x0a gives
    // 0a.
    ASSERT_EQ(getPCIDeviceRevisionStr(0x0a, 0, 1, rev), 0);
    EXPECT_STREQ(rev, "0a");
}

TEST_F(Pci, NoSlotDataGivesMinusOneEverywhere) {
    // The first pass has no SMBIOS data. The second has two slot records without a usable address:
    // one has 0xFF for bus and device, the other names bus 5 but has 0xFF for the device. Bus 5
    // alone must not match the function at 5:0.0, so both passes give the same result.
    for (bool withSmbios : {false, true}) {
        if (withSmbios)
            smbios({slot9(1, "Slot 1", 0xA6, 0x0D, 3, 4, 1, 0xFF, 0xFF),
                    slot9(2, "Slot 2", 0xA6, 0x0D, 3, 4, 2, 5, 0xFF), endOfTable()});
        writeConfig(nic(5, 0, 0));
        writeConfig(Cfg{0, 0x1f, 2, 0x8086, 0x8c02, 1, 6});
        EXPECT_EQ(PCIinit(), -1);
        for (const PCIDevice &d : table()) {
            EXPECT_EQ(d.slot, -1);
            EXPECT_EQ(d.slotType, 0);
            EXPECT_EQ(d.embeddedID, 0);
        }
        // Both are taken down inside the loop, since the second pass would otherwise meet a table
        // that is already built.
        PCI_deInit();
        SmBiosDeinit();
    }
}

// The last two bytes of a slot record are the bus and the combined device and function number,
// with the device in the upper five bits. 0x08 is therefore device 1, function 0, which ties slot
// 4 to 6:1.0. The record with 0xFF in both bytes matches nothing.
TEST_F(Pci, SlotsFromSmbiosAndEmbeddedNumbering) {
    smbios({slot9(1, "PCIe 3", 0xA6, 0x0D, 4, 4, 3, 0x05, 0x00),
            slot9(2, "PCIe 4", 0xAB, 0x0D, 4, 4, 4, 0x06, 0x08),
            slot9(3, "Legacy", 0x06, 0x05, 4, 3, 9, 0x77, 0x77, 13),
            slot9(4, "Empty", 0xA6, 0x0D, 3, 4, 5, 0xFF, 0xFF), endOfTable()});
    // 5:0.1 shares slot 3 with 5:0.0, so a match needs bus and device but not the function. 6:0.0
    // is on the bus of slot 4 but is another device, so it counts as embedded. The function at
    // 0:0.0 has class 8, because a bridge would not reach the table.
    std::vector<Cfg> fns = {nic(5, 0, 0),
                            nic(5, 0, 1),
                            Cfg{6, 1, 0, 0x1000, 0x0087, 1, 7},
                            nic(6, 0, 0),
                            Cfg{0, 0, 0, 0x8086, 0x0c00, 8, 0},
                            Cfg{0, 0x1f, 2, 0x8086, 0x8c02, 1, 6},
                            nic(9, 3, 0)};
    for (const Cfg &c : fns)
        writeConfig(c);
    // One usable slot record is enough to turn the result from -1 into 0.
    ASSERT_EQ(PCIinit(), 0);

    struct {
        int bus, dev, fn, slot, type;
    } want[] = {
        {5, 0, 0, 3, 0xA6}, {5, 0, 1, 3, 0xA6}, {6, 1, 0, 4, 0xAB},
        {0, 0, 0, 9, 0x06}, // the short record reads as bus 0, device 0
        {6, 0, 0, 0, 1},    {0, 0x1f, 2, 0, 1}, {9, 3, 0, 0, 1},
    };
    // A function without a slot record gets slot 0 and type 1 here. The -1 and type 0 of the
    // previous test are kept for hosts with no slot data at all.
    for (auto &w : want) {
        PCIDevice d;
        ASSERT_EQ(getPCIDevice(w.bus, w.dev, w.fn, &d), 0);
        EXPECT_EQ(d.slot, w.slot) << w.bus << ":" << w.dev << "." << w.fn;
        EXPECT_EQ(d.slotType, w.type) << w.bus << ":" << w.dev << "." << w.fn;
        int slot = -5;
        EXPECT_EQ(getPCIDeviceSlotNum(w.bus, w.dev, w.fn, &slot), 0);
        EXPECT_EQ(slot, w.slot);
    }
    // Embedded devices are numbered from 1 in table order, and functions in a slot keep 0. Three
    // of the seven have no slot, so the next number ends at 4.
    int next = 1;
    for (const PCIDevice &d : table()) {
        if (d.slot == 0)
            EXPECT_EQ(d.embeddedID, next++) << d.busNum << ":" << d.deviceNum;
        else
            EXPECT_EQ(d.embeddedID, 0);
    }
    EXPECT_EQ(next, 4);
}

TEST_F(Pci, ClassSelectionCopiesInTableOrder) {
    for (const Cfg &c : {nic(5, 0, 0), Cfg{0, 0x1f, 2, 0x8086, 0x8c02, 1, 6}, nic(5, 0, 1),
                         nic(0, 0x19, 0), Cfg{3, 0, 0, 0x1000, 0x0087, 1, 7}})
        writeConfig(c);
    // The result is not checked: without slot data it is -1, and the table is there all the same.
    PCIinit();
    auto all = table(0);
    ASSERT_EQ(all.size(), 5u);
    EXPECT_EQ(getDeviceCount(0), 5);
    // The three network functions are 5:0.0, 5:0.1 and 0:19.0. The two storage functions have
    // class 1.
    EXPECT_EQ(getDeviceCount(2), 3);
    std::vector<PCIDevice> expectNic;
    for (const PCIDevice &d : all)
        if (d.classCode == 2)
            expectNic.push_back(d);
    auto nics = table(2);
    ASSERT_EQ(nics.size(), expectNic.size());
    // Compares whole structures, so the selection has to hand out exact copies, names and slot
    // fields included.
    for (size_t i = 0; i < nics.size(); i++)
        EXPECT_EQ(memcmp(&nics[i], &expectNic[i], sizeof(PCIDevice)), 0) << i;
    // A class without devices is a success with count 0, and table() checks that an array is
    // allocated even then.
    EXPECT_TRUE(table(0x0c).empty());
}

// ---- names ----

const char kPciIds[] = "# test list\n"
                       "1111  Vendor One\n"
                       "\t0001  Device One\n"
                       "\t\t2222 0001  Sub Under One\n"
                       "\t\t2222 1234  Sub whose id looks like a device key\n"
                       "\t1234  Device 1234 real\n"
                       "\t\t1111 1234  Sub Of 1234\n"
                       "\t2222  Mentions 1234  in its text\n"
                       "# comment inside the block\n"
                       "\t00aa  Other\n"
                       "\t\tabcd 0001  Sub Under Other\n"
                       "\t00bb  Device BB\n"
                       "\t00CC  Upper-case id\n"
                       "2222  Vendor Two\n"
                       "\t0001  Two One\n"
                       "\t\tabcd 0002  Sub of another vendor\n"
                       "8086  Intel Corporation\n"
                       "\t1572  Ethernet Controller X710 for 10GbE SFP+\n"
                       "103c  QZ Systems\n"
                       "\t3306  MP device in the main list\n"
                       "1000  Broadcom / LSI\n"
                       "\t0087  SAS2308 PCI-Express Fusion-MPT SAS-2\n"
                       "C 00  Unclassified device\n"
                       "\t00  Non-VGA unclassified device\n";

// One lookup: the function to write, the host flags, the extra files and the two expected names.
// The expected names are plain pointers, so strings built at run time must outlive the array of
// cases.
struct NameCase {
    const char *what;
    Cfg cfg;
    bool esxi5, classic;
    std::map<std::string, std::string> files; // in addition to /etc/vmware/pci.ids
    const char *vendor, *product;
};

// Device 3 and function 0 are fixed to agree with the 03.0 in the lspci listing. A case picks its
// listing line through the bus alone.
Cfg fn(uint16_t vendor, uint16_t device, uint8_t cls, uint8_t sub, uint16_t sv = 0, uint16_t sd = 0,
       int bus = 0) {
    Cfg c{bus, 3, 0, vendor, device, cls, sub};
    c.subvendor = sv;
    c.subdevice = sd;
    return c;
}

// Bus 0x10 is 10 in the classic form and 016 in the decimal form. The line with 010 is a trap for
// code that prints the hexadecimal digits in the decimal form. 017 is bus 0x11, whose line ends
// without a text. The quoted EOF keeps the shell from expanding anything in the listing.
const char kLspci[] = "#!/bin/sh\ncat <<'EOF'\n"
                      "10:03.0 Network controller: Listed by classic address\n"
                      "000:000:03.0 Wrong line\n"
                      "000:016:03.0 Network controller: Listed by decimal address\n"
                      "000:010:03.0 Network controller: Wrong, hexadecimal read as decimal\n"
                      "000:017:03.0\n"
                      "EOF\n";

// The two management processor lists and the driver list use vendor names that differ from the
// main list and from each other, so the name found tells which file was read.
const std::string kMpEsxi5 =
    "103c  QZ\n\t3306  Management Processor\n\t\t103c 3381  Standard Chipset\n"
    "\t3307  Second Function\n\t\t103c 3381  Standard Chipset 2\n";
const std::string kMpOther = "103c  QZ classic list\n\t3306  MP\n\t\t103c 3381  Classic Chipset\n";
const std::string kMpt2sas = "1000  LSI Logic\n\t0087  SAS2308 from the driver list\n";

TEST_F(Pci, NameLookup) {
    // Names are cut to 127 characters, which leaves room for the terminator in a 128-byte field.
    std::string longName(200, 'n'), cutName(127, 'n');
    // Each entry isolates one rule. In the first, 1234 is also the second number of a subsystem
    // line and part of another device's text, and neither may be taken for the device. The
    // subsystem name is used for network and SAS functions but not for IDE, SATA or display. A
    // missing vendor gives an empty string and a missing product gives Unknown, except that a
    // listing with no matching line leaves the product empty.
    NameCase cases[] = {
        {"device key only on device lines",
         fn(0x1111, 0x1234, 3, 0),
         false,
         false,
         {},
         "Vendor One",
         "Device 1234 real"},
        {"subsystem of the device",
         fn(0x1111, 0x1234, 2, 0, 0x1111, 0x1234),
         false,
         false,
         {},
         "Vendor One",
         "Sub Of 1234"},
        {"subsystem only under its device",
         fn(0x1111, 0x00bb, 2, 0, 0xabcd, 0x0001),
         false,
         false,
         {},
         "Vendor One",
         "Device BB"},
        {"subsystem after a comment",
         fn(0x1111, 0x00aa, 2, 0, 0xabcd, 0x0001),
         false,
         false,
         {},
         "Vendor One",
         "Sub Under Other"},
        {"subsystem not in the next vendor",
         fn(0x1111, 0x00bb, 2, 0, 0xabcd, 0x0002),
         false,
         false,
         {},
         "Vendor One",
         "Device BB"},
        {"upper-case ids",
         fn(0x1111, 0x00cc, 3, 0),
         false,
         false,
         {},
         "Vendor One",
         "Upper-case id"},
        {"IDE storage ignores the subsystem",
         fn(0x1111, 0x0001, 1, 1, 0x2222, 0x0001),
         false,
         false,
         {},
         "Vendor One",
         "Device One"},
        {"SATA storage ignores the subsystem",
         fn(0x1111, 0x0001, 1, 6, 0x2222, 0x0001),
         false,
         false,
         {},
         "Vendor One",
         "Device One"},
        {"SAS storage takes the subsystem",
         fn(0x1111, 0x0001, 1, 7, 0x2222, 0x0001),
         false,
         false,
         {},
         "Vendor One",
         "Sub Under One"},
        {"display ignores the subsystem",
         fn(0x1111, 0x0001, 3, 0, 0x2222, 0x0001),
         false,
         false,
         {},
         "Vendor One",
         "Device One"},
        {"vendor unknown", fn(0x3333, 0x0001, 3, 0), false, false, {}, "", "Unknown"},
        {"class lines are no vendor", fn(0x000c, 0x0000, 3, 0), false, false, {}, "", "Unknown"},
        {"product unknown", fn(0x1111, 0x9999, 3, 0), false, false, {}, "Vendor One", "Unknown"},
        {"Intel unknown: listing, decimal address",
         fn(0x8086, 0x10fb, 2, 0, 0, 0, 0x10),
         false,
         false,
         {},
         "Intel Corporation",
         "Network controller: Listed by decimal address"},
        {"Intel unknown: listing, classic address",
         fn(0x8086, 0x10fb, 2, 0, 0, 0, 0x10),
         false,
         true,
         {},
         "Intel Corporation",
         "Network controller: Listed by classic address"},
        {"listing line without blank",
         fn(0x1590, 0x0001, 2, 0, 0, 0, 0x11),
         false,
         false,
         {},
         "",
         "Unknown"},
        {"listing without output", fn(0x1590, 0x0001, 2, 0, 0, 0, 0x12), false, false, {}, "", ""},
        {"driver lists, last file first",
         fn(0x4444, 0x0001, 3, 0),
         true,
         false,
         {{"/usr/share/hwdata/driver.pciids.d/a.ids", "4444  Vendor A\n\t0001  From A\n"},
          {"/usr/share/hwdata/driver.pciids.d/b.ids", "4444  Vendor B\n\t0001  From B\n"},
          {"/usr/share/hwdata/driver.pciids.d/c.ids", "4444  Vendor C\n\t0002  Not this one\n"}},
         "Vendor B",
         "From B"},
        {"driver lists only on ESXi 5",
         fn(0x4444, 0x0001, 3, 0),
         false,
         false,
         {{"/usr/share/hwdata/driver.pciids.d/b.ids", "4444  Vendor B\n\t0001  From B\n"}},
         "",
         "Unknown"},
        {"SAS2 device corrected on ESXi 5",
         fn(0x1000, 0x0087, 1, 7, 0x1000, 0x3020),
         true,
         false,
         {{"/usr/share/hwdata/driver.pciids.d/mpt2sas.ids", kMpt2sas}},
         "LSI Logic",
         "SAS2308 from the driver list"},
        {"SAS2 device from the main list elsewhere",
         fn(0x1000, 0x0087, 1, 7, 0x1000, 0x3020),
         false,
         false,
         {{"/usr/share/hwdata/driver.pciids.d/mpt2sas.ids", kMpt2sas}},
         "Broadcom / LSI",
         "SAS2308 PCI-Express Fusion-MPT SAS-2"},
        {"management processor, ESXi 5 list",
         fn(0x103c, 0x3306, 8, 0x80, 0x103c, 0x3381),
         true,
         false,
         {{"/opt/qz/qz-oxu/qz_pci.ids", kMpEsxi5}, {"/usr/lib/ext/qz/qz-oxu/qz_pci.ids", kMpOther}},
         "QZ",
         "Management Processor (Standard Chipset)"},
        {"management processor, other hosts' list",
         fn(0x103c, 0x3306, 8, 0x80, 0x103c, 0x3381),
         false,
         false,
         {{"/opt/qz/qz-oxu/qz_pci.ids", kMpEsxi5}, {"/usr/lib/ext/qz/qz-oxu/qz_pci.ids", kMpOther}},
         "QZ classic list",
         "MP (Classic Chipset)"},
        {"management processor missing from the main list",
         fn(0x103c, 0x3307, 8, 0x80, 0x103c, 0x3381),
         true,
         false,
         {{"/opt/qz/qz-oxu/qz_pci.ids", kMpEsxi5}},
         "QZ",
         "Second Function (Standard Chipset 2)"},
        {"management processor subsystem not listed",
         fn(0x103c, 0x3306, 8, 0x80, 0x103c, 0x3381),
         true,
         false,
         {{"/opt/qz/qz-oxu/qz_pci.ids", "103c  QZ\n\t3306  Management Processor\n\t3307  X\n"
                                        "\t\t103c 3381  Under another device\n"}},
         "QZ",
         "Unknown"},
        {"long names are cut",
         fn(0x5555, 0x0001, 3, 0),
         false,
         false,
         {{"/etc/vmware/pci.ids", "5555  " + longName + "\n\t0001  " + longName + "\n"}},
         cutName.c_str(),
         cutName.c_str()},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case starts from an empty tree, so that a driver list from one case cannot name the
        // device of the next.
        clearScratch();
        writeFile("/etc/vmware/pci.ids", kPciIds);
        writeFile("/qzsim/bin/lspci", kLspci, 0755);
        // Written after the main list, so a case can replace it by giving the same path, as the
        // one with long names does.
        for (const auto &f : c.files)
            writeFile(f.first, f.second);
        writeConfig(c.cfg);
        isVMwareESXi_5 = c.esxi5;
        isVMwareClassic = c.classic;
        PCIinit();
        PCIDevice d;
        // An ASSERT, since the names below are read from d, which is not initialized unless the
        // call succeeds.
        ASSERT_EQ(getPCIDevice(c.cfg.bus, c.cfg.dev, c.cfg.fn, &d), 0);
        EXPECT_STREQ(d.vendorName, c.vendor);
        EXPECT_STREQ(d.productName, c.product);
        char v[PCI_NAME_LEN], p[PCI_NAME_LEN];
        ASSERT_EQ(getPCIDeviceNameFromBusDevFn(c.cfg.bus, c.cfg.dev, c.cfg.fn, v, p), 0);
        EXPECT_STREQ(p, c.product);
        // Uses a subsystem that the lists do not have. Only the vendor is compared, because
        // without a matching subsystem the product can differ from the one expected for the
        // device.
        ASSERT_EQ(getPCIDeviceNameFromPCIids(c.cfg.vendor, c.cfg.device, 0x7777, 0x7777, v, p), 0);
        EXPECT_STREQ(v, c.vendor);
        // Needed before the next case: PCIinit refuses to build while a table exists, and the old
        // names would be reported again.
        PCI_deInit();
    }
}

// With no list files at all, both vendor names stay empty. The products differ: the network
// function falls back to the lspci listing, which prints nothing and leaves an empty name, while
// the management processor does not and gets Unknown.
TEST_F(Pci, MissingListsCountAsNotFound) {
    writeConfig(fn(0x103c, 0x3306, 8, 0x80, 0x103c, 0x3381));
    writeConfig(fn(0x8086, 0x1572, 2, 0, 0x8086, 0x0001, 1));
    isVMwareESXi_5 = 1;
    PCIinit();
    for (const PCIDevice &d : table()) {
        EXPECT_STREQ(d.vendorName, "");
        EXPECT_STREQ(d.productName, d.vendorID == 0x8086 ? "" : "Unknown"); // no lspci here
    }
}

} // namespace

// The tests write to absolute paths such as /proc/bus/pci and /etc/vmware/pci.ids, so they run
// under this main instead of the stock one of GoogleTest.
QZ_SANDBOXED_TEST_MAIN()
