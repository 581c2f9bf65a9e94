// Topology discovery against the simulated controller, expanders and
// devices: the phy table, expanders explored through SMP until none is left
// (cascades, wide ports, loops), positions, failures of the SMP functions,
// drives that vanish behind an expander, and the location texts.
#include <stdio.h>
#include <strings.h>

#include <map>
#include <set>

#include "sas_walk_support.h"

using namespace sastest;

namespace {

const char kExpA[] = "500143800ab0e0a0";
const char kExpB[] = "500143800ab0e0b0";

// Builds one phy line of the controller's table. The number n serves as the phy index, the own phy
// id and the last byte of the HBA's own address, so phy 4 owns 500143800ab0c004.
std::string phy(unsigned n, const char *attached, const char *type, const char *target) {
    char line[256];
    snprintf(line, sizeof line,
             "phy %u own=500143800ab0c0%02x ownphy=%u attached=%s atype=%s atarget=%s\n", n, n, n,
             attached, type, target);
    return line;
}

// The text in more follows the answers line directly, so it still belongs to this device's
// section; a fault or "gone" line passed there affects this drive alone.
std::string disk(const char *address, const char *answers = "sas-hdd-15k", const char *more = "") {
    return std::string("[device ") + address + "]\nanswers " + answers + "\n" + more;
}

// Two cascaded expanders, A on a wide port of HBA phys 0 and 1, B on a wide
// link of A's phys 4 and 5; B links back to A (phy 6) and reports its own
// address on phy 7; drive b3 hangs on B and directly on HBA phy 4.
std::string cascade(const char *a1 = "", const char *extraA = "") {
    // The position of the two parameters decides what they act on: extraA is inserted before the
    // header of B and so belongs to expander A, while a1 is added to the section of drive a1. The
    // sections can stand in a fixed order because expanders and drives refer to each other by
    // address.
    return std::string("controller gen=1 ioc=0\nboard 0x322D103C\n") +
           phy(0, kExpA, "0x20", "0x02") + phy(1, kExpA, "0x20", "0x02") +
           phy(4, "5000c500000000b3", "0x10", "0x08") +
           "[expander 500143800ab0e0a0]\nphys 12\n"
           "phy 0 ssp 5000c500000000a0\nphy 1 ssp 5000c500000000a1\nphy 2 sata 500143800ab0c0a2\n"
           "phy 4 expander 500143800ab0e0b0\nphy 5 expander 500143800ab0e0b0\n" +
           extraA +
           "[expander 500143800ab0e0b0]\nphys 8\n"
           "phy 0 ssp 5000c500000000b0\nphy 1 ssp 5000c500000000b1\nphy 3 ssp 5000c500000000b3\n"
           "phy 6 expander 500143800ab0e0a0\nphy 7 expander 500143800ab0e0b0\n" +
           disk("5000c500000000a0") + disk("5000c500000000a1", "sas-hdd-15k", a1) +
           disk("500143800ab0c0a2", "sata-hdd") + disk("5000c500000000b0") +
           disk("5000c500000000b1") + disk("5000c500000000b3");
}

// SMP requests in the log: "<expander address> <function>[/<phy>]".
std::multiset<std::string> smpRequests() {
    // A multiset keeps repeated requests, so a phy asked twice counts as two and a walk that loops
    // shows up in the totals.
    std::multiset<std::string> out;
    for (const sassim::Entry &e : sassim::log()) {
        // The highest byte read below is 45, the phy number of a DISCOVER request (36 + 9), so
        // shorter entries must be skipped before any indexing.
        if (e.code != CC_CSMI_SAS_SMP_PASSTHRU || e.sent.size() < 48)
            continue;
        char b[64];
        char addr[17];
        // Each call writes two digits and a terminator that the next call overwrites; the last
        // terminator lands in addr[16], hence 17 bytes.
        for (int i = 0; i < 8; i++)
            snprintf(addr + 2 * i, 3, "%02x", e.sent[24 + i]);
        // The SMP frame starts at byte 36 of the sent buffer with its function code in byte 37.
        // Function 0x10 is DISCOVER, which alone is logged with its phy; REPORT GENERAL appears as
        // "00".
        if (e.sent[37] == 0x10)
            snprintf(b, sizeof b, "%s discover/%u", addr, e.sent[36 + 9]);
        else
            snprintf(b, sizeof b, "%s %02x", addr, e.sent[37]);
        out.insert(b);
    }
    return out;
}

// Every element is compared, so the result counts repeated requests too.
size_t countPrefix(const std::multiset<std::string> &set, const std::string &prefix) {
    size_t n = 0;
    for (const std::string &s : set)
        n += s.compare(0, prefix.size(), prefix) == 0;
    return n;
}

TEST(SasDiscovery, CascadeWithALoopFindsEveryDriveOnceAndEnds) {
    loadScenario(cascade());
    WalkedHba h(7);
    sassim::clearLog();
    h.pass();

    std::vector<SAS_LL_EXPANDER *> exps = h.expanders();
    ASSERT_EQ(exps.size(), 2u) << "the wide port and the loop name each expander once";
    // Indexes follow the order of the walk: expander A gets 1, drive b3 on the HBA gets 2, the
    // three drives on A get 3 to 5, then B gets 6 and its two new drives 7 and 8. A Position.Index
    // of 0 stands for the HBA itself.
    EXPECT_EQ(uint32_t(exps[0]->Index), 1u);
    EXPECT_EQ(uint32_t(exps[0]->Position.Index), 0u);
    EXPECT_EQ(uint32_t(exps[0]->Position.PhyId), 0u);
    EXPECT_EQ(exps[0]->NumberOfPhys, 12);
    EXPECT_EQ(uint32_t(exps[1]->Index), 6u);
    EXPECT_EQ(uint32_t(exps[1]->Position.Index), 1u);
    // B is linked through A's phys 4 and 5; the first one met stays as its position.
    EXPECT_EQ(uint32_t(exps[1]->Position.PhyId), 4u);
    EXPECT_EQ(exps[1]->bPhyIdentifier, 0) << "reached through HBA phy 0";

    struct Expect {
        uint32_t index, at, phy;
        int behind;
    };
    // Each entry holds the drive's own index, the index of its parent, the phy on that parent, and
    // whether an expander lies between. Drive b3 is also listed on phy 3 of B but keeps its place
    // on HBA phy 4, so it appears once with behind = 0.
    std::map<std::string, Expect> expected = {
        {"5000C500000000B3", {2, 0, 4, 0}}, {"5000C500000000A0", {3, 1, 0, 1}},
        {"5000C500000000A1", {4, 1, 1, 1}}, {"500143800AB0C0A2", {5, 1, 2, 1}},
        {"5000C500000000B0", {7, 6, 0, 1}}, {"5000C500000000B1", {8, 6, 1, 1}},
    };
    std::vector<SAS_LL_PHYDRV *> drives = h.drives();
    ASSERT_EQ(drives.size(), expected.size());
    for (SAS_LL_PHYDRV *d : drives) {
        SCOPED_TRACE(d->Data.szSASAddress);
        // This assertion must come before the lookup below, because operator[] would add an empty
        // entry for an unexpected address.
        ASSERT_EQ(expected.count(d->Data.szSASAddress), 1u);
        const Expect &e = expected[d->Data.szSASAddress];
        EXPECT_EQ(uint32_t(d->Data.Index), e.index);
        EXPECT_EQ(uint32_t(d->Position.Index), e.at);
        EXPECT_EQ(uint32_t(d->Position.PhyId), e.phy);
        EXPECT_EQ(d->Data.phyDrvBehindExpander, e.behind);
        EXPECT_EQ(d->Data.Status, 2);
    }
    // The device number is the phy on the direct parent (phy 2 of A), whereas the connector comes
    // from the HBA phy through which the branch is reached.
    EXPECT_STREQ(h.drive("500143800ab0c0a2")->Data.LocationString, "Port 1E Device 2");
    EXPECT_STREQ(h.drive("5000c500000000b3")->Data.LocationString, "Port 2E Device 4");

    std::multiset<std::string> smp = smpRequests();
    EXPECT_EQ(smp.count(std::string(kExpA) + " 00"), 1u);
    EXPECT_EQ(smp.count(std::string(kExpB) + " 00"), 1u);
    EXPECT_EQ(countPrefix(smp, std::string(kExpA) + " discover/"), 12u);
    EXPECT_EQ(countPrefix(smp, std::string(kExpB) + " discover/"), 8u);
    // One REPORT GENERAL for each expander plus 12 and 8 DISCOVERs make 2 + 12 + 8 = 22, so no
    // other SMP function was sent and no phy was asked twice.
    EXPECT_EQ(smp.size(), 22u);

    // a second pass finds the same, gives no new indexes, asks the same
    sassim::clearLog();
    h.pass();
    EXPECT_EQ(h.drives().size(), expected.size());
    EXPECT_EQ(h.expanders().size(), 2u);
    // NextIndex still equals the highest index given in the first pass, which shows that known
    // records were matched and not created again.
    EXPECT_EQ(uint32_t(h.hba.NextIndex), 8u);
    EXPECT_EQ(smpRequests(), smp);
}

TEST(SasDiscovery, DriveVanishingBehindAnExpanderIsAgedThenRemoved) {
    loadScenario(cascade());
    WalkedHba h(7);
    h.pass();
    // Expander A still lists a1 on its phy 1; only the device itself stops answering. The first
    // pass after that marks the record, the second one drops it.
    loadScenario(cascade("gone\n"));
    h.pass();
    SAS_LL_PHYDRV *a1 = h.drive("5000c500000000a1");
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->Data.Status, 6);
    EXPECT_EQ(a1->Data.Condition, 4);
    // The pointer a1 must not be used after this pass, since its record leaves the list.
    h.pass();
    EXPECT_EQ(h.drive("5000c500000000a1"), nullptr);
    EXPECT_EQ(h.drives().size(), 5u);
}

TEST(SasDiscovery, SmpFailures) {
    // In both cases the one drive left is b3, which hangs directly on HBA phy 4, and the one
    // expander is A, because B is known only through A's phys. Without REPORT GENERAL there is no
    // phy count and no DISCOVER follows; with it, all 12 phys are asked although each one fails.
    const struct {
        const char *label;
        const char *extraA;
        size_t drives, expanders;
        size_t discoversOfA;
    } cases[] = {
        {"REPORT GENERAL fails", "fail general\n", 1, 1, 0},
        {"every DISCOVER fails", "fail discover\n", 1, 1, 12},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        loadScenario(cascade("", c.extraA));
        WalkedHba h(7);
        sassim::clearLog();
        h.pass();
        EXPECT_EQ(h.drives().size(), c.drives);
        EXPECT_EQ(h.expanders().size(), c.expanders);
        // A failed exploration still counts as done. This is what lets the loop over unexplored
        // expanders end when an expander gives no usable answer.
        EXPECT_EQ(h.expanders()[0]->Status, 1) << "explored";
        EXPECT_EQ(countPrefix(smpRequests(), std::string(kExpA) + " discover/"), c.discoversOfA);
    }
}

TEST(SasDiscovery, ExpanderWithoutSmpIsNotAsked) {
    // The target bits 0x00 lack the SMP bit 0x02 that the other tests set. The expander is still
    // recorded, but the drive behind it stays unknown.
    loadScenario(std::string("controller gen=1 ioc=0\n") + phy(0, kExpA, "0x20", "0x00") +
                 "[expander 500143800ab0e0a0]\nphys 4\nphy 0 ssp 5000c500000000a0\n" +
                 disk("5000c500000000a0"));
    WalkedHba h(7);
    sassim::clearLog();
    h.pass();
    EXPECT_TRUE(smpRequests().empty());
    EXPECT_EQ(h.expanders().size(), 1u);
    EXPECT_TRUE(h.drives().empty());
}

TEST(SasDiscovery, OnlyTheCountedPresentEntriesAreHandled) {
    // The count of 2 applies to present entries and not to table slots: phys 4 and 9 are taken and
    // phy 12 is left out. Read as slots 0 and 1, it would find no drive at all.
    loadScenario(std::string("controller gen=1 ioc=0\nphys 2\n") +
                 phy(4, "5000c500000000a4", "0x10", "0x08") +
                 phy(9, "5000c500000000a9", "0x10", "0x08") +
                 phy(12, "5000c500000000ac", "0x10", "0x08") + disk("5000c500000000a4") +
                 disk("5000c500000000a9") + disk("5000c500000000ac"));
    WalkedHba h(5);
    h.pass();
    ASSERT_EQ(h.drives().size(), 2u);
    EXPECT_NE(h.drive("5000c500000000a4"), nullptr);
    EXPECT_NE(h.drive("5000c500000000a9"), nullptr);
}

TEST(SasDiscovery, FailedPhyTableSkipsTheWalk) {
    // The failing control code is the request for the phy table, so the expander described on phy
    // 0 is never learned of.
    loadScenario(std::string("controller gen=1 ioc=0\nfail code=0xCC770014 rc=1\n") +
                 phy(0, kExpA, "0x20", "0x02") + "[expander 500143800ab0e0a0]\nphys 4\n");
    WalkedHba h(5);
    sassim::clearLog();
    h.pass();
    EXPECT_TRUE(h.expanders().empty());
    EXPECT_TRUE(smpRequests().empty());
}

// Answers of random bytes from everything: the walk still ends, within its
// bounds.
TEST(SasDiscovery, GarbageAnswersEndTheWalk) {
    for (int seed : {1, 7, 42}) {
        SCOPED_TRACE(seed);
        loadScenario("controller gen=1 ioc=0\ngarbage seed=" + std::to_string(seed) + "\n");
        WalkedHba h(5);
        h.pass();
        // The second pass also runs over whatever records the first one made from the random
        // answers.
        h.pass();
        EXPECT_LE(h.expanders().size(), (size_t)SAS_MAX_EXPANDERS);
    }
}

// A chain of expanders longer than an HBA keeps: the walk follows the first
// ones and ends.
TEST(SasDiscovery, ExpanderChainBeyondTheBoundIsCut) {
    std::string s =
        std::string("controller gen=1 ioc=0\n") + phy(0, "5000000000010000", "0x20", "0x02");
    // The 44 expanders past the limit make sure that the bound ends the walk, and not the end of
    // the chain.
    const int chain = SAS_MAX_EXPANDERS + 44;
    for (int i = 0; i < chain; i++) {
        char sec[160];
        // Expander i links back to i - 1 on phy 0 and on to i + 1 on phy 1; the first one links
        // back to itself. The walk therefore meets known addresses at each step as well as new
        // ones.
        snprintf(sec, sizeof sec,
                 "[expander 5000000000%06x]\nphys 2\nphy 0 expander 5000000000%06x\n"
                 "phy 1 expander 5000000000%06x\n",
                 0x10000 + i, 0x10000 + (i == 0 ? 0 : i - 1), 0x10000 + i + 1);
        s += sec;
    }
    loadScenario(s);
    WalkedHba h(5);
    sassim::clearLog();
    h.pass();
    EXPECT_EQ(h.expanders().size(), (size_t)SAS_MAX_EXPANDERS);
    // Each address in the chain starts with 5, so this counts all requests: one REPORT GENERAL and
    // two DISCOVERs for each expander kept, and none for those beyond the limit.
    EXPECT_EQ(countPrefix(smpRequests(), "5"), (size_t)SAS_MAX_EXPANDERS * 3);
}

TEST(SasDiscovery, LocationTexts) {
    loadScenario(std::string("controller gen=1 ioc=0\n") +
                 phy(5, "5000c500000000a5", "0x10", "0x08") +
                 phy(0, "5000c500000000a0", "0x10", "0x08") + disk("5000c500000000a5") +
                 disk("5000c500000000a0"));
    WalkedHba h(5);
    h.pass();
    SAS_LL_PHYDRV *d5 = h.drive("5000c500000000a5"), *d0 = h.drive("5000c500000000a0");
    ASSERT_TRUE(d5 && d0);
    EXPECT_STREQ(d5->Data.LocationString, "Port 1E Device 5");
    EXPECT_STREQ(d0->Data.LocationString, "Port 2I Device 0");

    // A bay number other than 0 replaces the "Device" part of the text, while the connector stays.
    d5->BayId = 3; // from the location request
    UpdatePhyDrvLocationInfo(&h.hba);
    EXPECT_STREQ(d5->Data.LocationString, "Port 1E Bay 3");
    d5->BayId = 0; // a text once written stays
    UpdatePhyDrvLocationInfo(&h.hba);
    EXPECT_STREQ(d5->Data.LocationString, "Port 1E Bay 3");

    // The ghost flag overrides connector and bay and shows the drive's index instead.
    d0->bGhost = 1;
    UpdatePhyDrvLocationInfo(&h.hba);
    char ghost[32];
    snprintf(ghost, sizeof ghost, "Unknown (%u)", d0->Data.Index);
    EXPECT_STREQ(d0->Data.LocationString, ghost);
    d0->bGhost = 0;

    // a drive in bay 7 of enclosure 1
    SAS_LL_BOX *box = nullptr;
    ASSERT_EQ(SasGetMemory(sizeof *box, (void **)&box), 0);
    box->SsBox.RegStorSys.tvxSSboxBusIndex = 1;
    strcpy(box->SsBox.RegStorSys.tvxSSboxLocationString, "Port 2E Box 1");
    h.hba.pBoxHead = box;
    // With the box bit set, the rest of Position.Index is matched against the bus index of a box,
    // here 1, and PhyId holds a bay number instead of a phy.
    d0->Position.Index = SAS_POSITION_BOX_BIT | 1;
    d0->Position.PhyId = 7;
    UpdatePhyDrvLocationInfo(&h.hba);
    EXPECT_STREQ(d0->Data.LocationString, "Port 2E Box 1 Bay 7");
    EXPECT_EQ(d0->BayId, 7);
    d0->Position.PhyId = 0; // bay 0: the text is left
    UpdatePhyDrvLocationInfo(&h.hba);
    EXPECT_STREQ(d0->Data.LocationString, "Port 2E Box 1 Bay 7");
    // The list must let go of the box before it is freed, or the HBA would keep a pointer to
    // released memory.
    h.hba.pBoxHead = nullptr;
    SasFreeMemory(box);

    WalkedHba other(2);
    other.pass();
    for (SAS_LL_PHYDRV *d : other.drives())
        EXPECT_EQ(strncmp(d->Data.LocationString, "Port ?? Device ", 15), 0);
}

TEST(SasDiscovery, ManufacturerInformation) {
    loadScenario(cascade());
    WalkedHba h(7);
    // The entity is filled by hand, without a pass: the request needs only the expander's address
    // and a way to reach it, here phy 0 from the zeroed structure.
    CSMI_SAS_PHY_ENTITY e;
    memset(&e, 0, sizeof e);
    e.bPortIdentifier = 0xFF;
    sassim::parseSasAddress(kExpA, e.Attached.bSASAddress);
    SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION info;
    ASSERT_EQ(CsmiSmpReportManufacturerInformation(&h.hba, &e, &info), 0);
    // These fields have a fixed width, are padded with blanks and carry no terminator, so each
    // string is built with an explicit length.
    EXPECT_EQ(std::string((char *)info.bVendorIdentification, 8), "QZ      ");
    EXPECT_EQ(std::string((char *)info.bProductIdentification, 16), "QZ SAS EXPANDER ");
    EXPECT_EQ(std::string((char *)info.bProductRevisionLevel, 4), "0120");
    // The caller may pass no buffer when only success or failure matters.
    EXPECT_EQ(CsmiSmpReportManufacturerInformation(&h.hba, &e, nullptr), 0);
    loadScenario(cascade("", "fail manufacturer\n"));
    EXPECT_NE(CsmiSmpReportManufacturerInformation(&h.hba, &e, &info), 0);
}

TEST(SasDiscovery, ConnectorNames) {
    char id[3];
    EXPECT_STREQ(GetPortId(5, 5, id), "1E");
    EXPECT_STREQ(GetPortId(7, 2, id), "1E");
    EXPECT_STREQ(GetPortId(2, 0, id), "??");
    EXPECT_STREQ(GetPortId(13, 255, id), "2I");
}

} // namespace
