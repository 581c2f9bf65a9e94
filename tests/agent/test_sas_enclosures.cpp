// Enclosures: the SES tallies against the rule tables, the page walk's
// bounds, naming, identity from INQUIRY or SMP, the managed arrays and the
// end-of-pass sweep.
#include <string.h>

#include "sas_walk_support.h"
#include "tvxScsi2/libSasHba/sasenc.h"
#include "tvxScsi2/libSasHba/saspoll.h"

using namespace sastest;

namespace {

// One row of the tally table: the element codes fed in, in order, and the two results
// SesTallyResult must then give for that kind. An empty list is a valid row and tests the
// untouched tally.
struct TallyCase {
    SesTally kind;
    std::vector<uint8_t> codes;
    uint8_t status, condition;
};

// Status and condition of each kind for one element of every code (codes 0
// and 8 are not tallied: the empty tally), and of a few mixes.
TEST(SasSes, TalliesGiveStatusAndConditionByTheTables) {
    const SesTally F = SES_TALLY_FAN, T = SES_TALLY_TEMPERATURE, P = SES_TALLY_POWER_SUPPLY;
    // The same code can mean different things by kind: code 5 gives 3/4 for fans, 1/1 for
    // temperature and 5/2 for power supplies. A change to one kind's table therefore must not be
    // carried over to the others unchecked.
    const TallyCase cases[] = {
        {F, {}, 4, 2},        {F, {0}, 4, 2},    {F, {1}, 2, 2}, {F, {2}, 3, 4}, {F, {3}, 5, 3},
        {F, {4}, 3, 4},       {F, {5}, 3, 4},    {F, {6}, 1, 1}, {F, {7}, 1, 1}, {F, {8}, 4, 2},
        {T, {}, 5, 2},        {T, {0}, 5, 2},    {T, {1}, 2, 2}, {T, {2}, 4, 4}, {T, {3}, 3, 3},
        {T, {4}, 4, 4},       {T, {5}, 1, 1},    {T, {6}, 1, 1}, {T, {7}, 1, 1}, {T, {8}, 5, 2},
        {P, {}, 5, 2},        {P, {0}, 5, 2},    {P, {1}, 2, 2}, {P, {2}, 4, 4}, {P, {3}, 3, 3},
        {P, {4}, 4, 4},       {P, {5}, 5, 2},    {P, {6}, 1, 1}, {P, {7}, 1, 1}, {P, {8}, 5, 2},
        {F, {1, 1, 3}, 5, 3},                    // two fans OK, one noncritical
        {F, {1, 1, 1}, 2, 2}, {P, {5, 5}, 5, 2}, // all power supplies not installed
        {P, {1, 1}, 2, 2},    {P, {1, 6}, 2, 2}, // unknown lowers only the best
        {P, {2, 6}, 3, 3},                       // worst 5, best below 5
        {T, {6}, 1, 1},                          // the only sensor unknown
        {T, {2, 1}, 3, 3},    {F, {2, 2}, 3, 4},
    };
    for (const TallyCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << c.kind << " codes " << hex(c.codes));
        // SesTallyElement only updates a tally, so the start values 5 and 1 have to be set afresh
        // for every row. With no codes they reach SesTallyResult as they are, which must turn them
        // into 4/2 for fans and 5/2 for the other two kinds.
        SES_TALLY t = {5, 1};
        for (uint8_t code : c.codes)
            SesTallyElement(c.kind, code, &t);
        // No row expects 0, so an output that SesTallyResult leaves unwritten fails the
        // comparison.
        uint8_t status = 0, condition = 0;
        SesTallyResult(c.kind, &t, &status, &condition);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(condition, c.condition);
    }
}

// Builds a SES configuration page from pairs of element type and element count. The type headers
// start at byte 12 + descLength, 48 by default, and take four bytes each. The counts leave out the
// overall element, which the status page carries in addition.
std::vector<uint8_t> configPage(const std::vector<std::pair<uint8_t, uint8_t>> &types,
                                uint8_t descLength = 36) {
    std::vector<uint8_t> p(12 + descLength, 0);
    p[0] = 0x01;
    // Byte 10 holds the number of type headers and byte 11 the length of the enclosure descriptor,
    // by which a reader finds the first header.
    p[10] = static_cast<uint8_t>(types.size());
    p[11] = descLength;
    for (auto &t : types) {
        p.push_back(t.first);
        p.push_back(t.second);
        p.push_back(0);
        p.push_back(0);
    }
    // The page length is big-endian and leaves out its own four leading bytes: two types make 48 +
    // 8 = 56 bytes, so the field holds 52. It can be set only once all headers are appended.
    p[2] = static_cast<uint8_t>((p.size() - 4) >> 8);
    p[3] = static_cast<uint8_t>(p.size() - 4);
    return p;
}

// Builds an enclosure status page with four bytes per element after an eight-byte header. The
// caller must list the overall element of each type before its single elements, in the order of
// the configuration page, or every later code shifts to the wrong element.
std::vector<uint8_t> statusPage(const std::vector<uint8_t> &codes) {
    std::vector<uint8_t> p(8, 0);
    p[0] = 0x02;
    for (uint8_t c : codes) {
        p.push_back(c);
        p.push_back(0);
        p.push_back(0);
        p.push_back(0);
    }
    // The high byte matters for large pages: 300 codes make 1208 bytes, a length of 1204, stored
    // as 4 and 180.
    p[2] = static_cast<uint8_t>((p.size() - 4) >> 8);
    p[3] = static_cast<uint8_t>(p.size() - 4);
    return p;
}

// The caller owns the box and gives it back with SasFreeMemory. The check is an EXPECT because a
// fatal gtest assertion cannot be used in a function that returns a value.
SAS_LL_BOX *freshBox() {
    SAS_LL_BOX *b = nullptr;
    EXPECT_EQ(SasGetMemory(sizeof *b, reinterpret_cast<void **>(&b)), 0);
    return b;
}

TEST(SasSes, ArraySlotStatusesSitAfterTheOverallElement) {
    // power supply x1, array slots x3; the overall slot element differs from bay 1
    auto cfg = configPage({{SES_TYPE_POWER_SUPPLY, 1}, {SES_TYPE_ARRAY_DEVICE_SLOT, 3}});
    // Read by type, the codes are 0 for the power supplies overall, 1 for the one supply, 6 for
    // the slots overall, then 1, 3 and 5 for the bays. Bay n lands at index n + 1 of the status
    // array, as the overall element takes index 1.
    auto st = statusPage({0, 1, /* slots */ 6, 1, 3, 5});
    SAS_LL_BOX *box = freshBox();
    SesTallyPages(box, cfg.data(), cfg.size(), st.data(), st.size());
    const TVX_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
    EXPECT_EQ(+s.tvxSSboxTotalBays, 3);
    EXPECT_EQ(s.tvxSSboxArrayDeviceElementStatus[1], 6); // overall
    EXPECT_EQ(s.tvxSSboxArrayDeviceElementStatus[2], 1); // bay 1
    EXPECT_EQ(s.tvxSSboxArrayDeviceElementStatus[4], 5); // bay 3
    EXPECT_EQ(+s.tvxSSboxFtpsStatus, 2);
    SasFreeMemory(box);
}

TEST(SasSes, CountsBeyondThePagesAreNotFollowed) {
    // 255 headers claimed, two present; 255 slots claimed, with a status
    // page holding them all: the array is filled up to its last entry only
    std::vector<uint8_t> cfg =
        configPage({{SES_TYPE_ARRAY_DEVICE_SLOT, 255}, {SES_TYPE_COOLING, 200}});
    // Overwrites the true count of 2 after the page is built; the page length stays at 52, so only
    // the real size tells where the headers end.
    cfg[10] = 255;
    // The slots use 256 of these codes, one overall and 255 bays. The remaining 44 fall to the
    // fans, which claim 201, so the page runs out within them.
    std::vector<uint8_t> codes(300, 1);
    auto st = statusPage(codes);
    SAS_LL_BOX *box = freshBox();
    // exact-size copies, so that any read beyond is seen by the sanitizer
    std::vector<uint8_t> cfgExact(cfg), stExact(st);
    SesTallyPages(box, cfgExact.data(), cfgExact.size(), stExact.data(), stExact.size());
    const TVX_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
    EXPECT_EQ(+s.tvxSSboxTotalBays, 255);
    EXPECT_EQ(s.tvxSSboxArrayDeviceElementStatus[255], 1);
    // With the overall element at index 1, bay 255 would belong at index 256, one past the last
    // entry. These bytes must stay zero to show that nothing was written there.
    for (uint8_t b : s.tvxSSReserved2)
        EXPECT_EQ(b, 0);
    // the status page ends inside the fans: those present still count
    EXPECT_EQ(+s.tvxSSboxFanStatus, 2);
    // a configuration page shorter than its header list, an empty status page
    SesTallyPages(box, cfg.data(), 14, st.data(), 8);
    // The box is reused, so the change from 2 to 4 shows that a call replaces the earlier result
    // even when it finds no elements. The 14 bytes passed end well before the first type header at
    // byte 48.
    EXPECT_EQ(+s.tvxSSboxFanStatus, 4);
    EXPECT_EQ(+s.tvxSSboxFtpsStatus, 5);
    SasFreeMemory(box);
}

// ---- enclosures behind a simulated controller ----

const uint64_t kBoxA = 0x500605b0000e00a1, kBoxB = 0x500605b0000e00b1, kTbm = 0x500605b0000e00c1;
// Has an expander section but no device section in the scenario, so no INQUIRY answer is set up
// for it.
const uint64_t kSmpOnly = 0x500605b0000e00d1;

std::string scenarioText() {
    // The page has 60 bytes, and byte 3 counts the 56 after the four-byte header. The two address
    // texts sit at bytes 8 and 36, with zeros around them.
    std::vector<uint8_t> vpd85(60, 0);
    vpd85[0] = 0x0D;
    vpd85[1] = 0x85;
    vpd85[3] = 56;
    putText(vpd85, 8, "10.1.2.3", 8);
    vpd85[8 + 8] = 0; // address text ends at its NUL
    putText(vpd85, 36, "10.1.2.4", 8);
    std::string s = "controller gen=1 ioc=0\n";
    // Only this enclosure has the 0x04 argument and a serial number page. The naming test relies
    // on both: it expects drive authentication 1 here and 0 for kBoxB, and the serial "ABC"
    // without its three trailing spaces.
    s += "[device 500605b0000e00a1]\nanswer inquiry " +
         hex(inquiryData(0x0D, "QZ", "D2700 Encl", "0150", 0x04)) +
         "\nanswer vpd80 0d 80 00 06 41 42 43 20 20 20\n";
    s += "[device 500605b0000e00b1]\nanswer inquiry " +
         hex(inquiryData(0x0D, "QZ", "D2700 Encl", "0150")) + "\n";
    s += "[device 500605b0000e00c1]\nanswer inquiry " +
         hex(inquiryData(0x0D, "QZ", "ZMV7731ka MSA", "G100")) + "\nanswer vpd85 " + hex(vpd85) +
         "\n";
    s += "[expander 500605b0000e00d1]\nphys 16\n";
    return s;
}

class SasEnclosures : public ::testing::Test {
  protected:
    void SetUp() override { loadScenario(scenarioText()); }
    // Runs after the test body has returned, when its TestHba objects are already destroyed. It
    // thus checks that every box registered through them has left the global list, which would
    // otherwise upset the counts in the next test.
    void TearDown() override { EXPECT_EQ(storage_boxes.bNumInstance, 0); }
};

TEST_F(SasEnclosures, EnclosuresAreNamedByConnectorAndNumberedOnIt) {
    TestHba hba(1, 0, 7); // model 7: phys 0-3 "1E", 4 and up "2E"
    strcpy(hba->Data.HWLocation, "Slot 3");
    // Phys 1 and 2 both belong to connector "1E", so the two enclosures share it and are told
    // apart by box number alone.
    CSMI_SAS_PHY_ENTITY a = entityFor(kBoxA, 1), b = entityFor(kBoxB, 2);
    POSITION pa = {0, 1}, pb = {0, 2};
    ProcessBox(hba.hba, &a, &pa);
    ProcessBox(hba.hba, &b, &pb);
    SAS_LL_BOX *first = FindBoxByIndex(hba->pBoxHead, 1),
               *second = FindBoxByIndex(hba->pBoxHead, 2);
    ASSERT_TRUE(first && second);
    const TVX_STORAGE_SYSTEM &s1 = first->SsBox.RegStorSys, &s2 = second->SsBox.RegStorSys;
    EXPECT_STREQ(s1.tvxSSboxLocationString, "Port 1E Box 1");
    EXPECT_STREQ(s2.tvxSSboxLocationString, "Port 1E Box 2");
    EXPECT_STREQ(s1.tvxSSboxHostConnector, "1E");
    EXPECT_STREQ(s1.tvxSSboxVendor, "QZ");
    EXPECT_STREQ(s1.tvxSSboxModel, "D2700 Encl");
    EXPECT_STREQ(s1.tvxSSboxFWRev, "0150");
    EXPECT_STREQ(s1.tvxSSboxSerialNumber, "ABC");
    EXPECT_STREQ(s1.tvxSSboxHardwareLocation, "Slot 3");
    EXPECT_STREQ(first->szSASAddress, "500605B0000E00A1");
    EXPECT_EQ(+s1.tvxSSboxSupportsDriveAuthentication, 1);
    EXPECT_EQ(+s2.tvxSSboxSupportsDriveAuthentication, 0);
    // no SES page answered: the defaults stay, and the enclosure is seen
    EXPECT_EQ(+s1.tvxSSboxFanStatus, 4);
    EXPECT_EQ(+s1.tvxSSboxTempStatus, 5);
    EXPECT_EQ(+s1.tvxSSboxFtpsStatus, 5);
    EXPECT_EQ(+s1.tvxSSboxCondition, 1);
    EXPECT_EQ(first->Status, 1);
    EXPECT_EQ(storage_boxes.bNumInstance, 2);

    // a model without known connectors names them by bus index
    TestHba other(1, 0, 2);
    other->Data.Index = 1;
    CSMI_SAS_PHY_ENTITY c = entityFor(kBoxB, 0);
    ProcessBox(other.hba, &c, &pa);
    EXPECT_STREQ(other->pBoxHead->SsBox.RegStorSys.tvxSSboxLocationString, "Index 1 Box 1");
    // The list holds a pointer to the SsBox inside the HBA's own record, not a copy, so a record
    // must leave the list before its memory is released.
    EXPECT_EQ(+storage_boxes.stor_boxes[2], &other->pBoxHead->SsBox);
}

TEST_F(SasEnclosures, AnEnclosureThatAnswersOnlySmpTakesTheManufacturerInformation) {
    TestHba hba(1, 0, 5);
    CSMI_SAS_PHY_ENTITY e = entityFor(kSmpOnly, 4);
    POSITION p = {3, 14};
    ProcessBox(hba.hba, &e, &p);
    ASSERT_NE(hba->pBoxHead, nullptr);
    const TVX_STORAGE_SYSTEM &s = hba->pBoxHead->SsBox.RegStorSys;
    // The SMP texts keep their padding to 8 and 16 characters, unlike the INQUIRY texts, which are
    // expected trimmed.
    EXPECT_STREQ(s.tvxSSboxVendor, "QZ      ");
    EXPECT_STREQ(s.tvxSSboxModel, "QZ SAS EXPANDER ");
    EXPECT_STREQ(s.tvxSSboxFWRev, "0120");
    EXPECT_EQ(+s.tvxSSboxTotalBays, 12);
    EXPECT_STREQ(s.tvxSSboxLocationString, "Port 1E Box 1");
}

TEST_F(SasEnclosures, AManagedArrayAppearsLateAndVanishesForOnePass) {
    TestHba hba(1, 0, 7);
    // Must be set before ProcessBox, since the pending trap checked below depends on it at the
    // time the record is made.
    hba->bAgentStart = 1; // the third pass or later
    CSMI_SAS_PHY_ENTITY e = entityFor(kTbm, 5);
    POSITION p = {0, 5};
    ProcessBox(hba.hba, &e, &p);
    SAS_LL_BOX *box = hba->pBoxHead;
    ASSERT_NE(box, nullptr);
    // Refers into the box itself, so it may be read only while the box lives, which is up to the
    // second sweep.
    const TVX_STORAGE_SYSTEM &s = box->SsBox.RegStorSys;
    EXPECT_EQ(+s.tvxSSboxTargetBasedManagement, 3);
    EXPECT_EQ(+s.tvxSSboxConnectionStatus, 3);
    EXPECT_EQ(+s.tvxSSboxTotalBays, 255);
    EXPECT_EQ(+s.tvxSSboxCondition, 2);
    EXPECT_EQ(+s.tvxSSboxFanStatus, 1);
    EXPECT_EQ(box->isTrapPending, 1);
    EXPECT_STREQ(s.tvxSSboxLocalManageIpAddress, "10.1.2.3");
    EXPECT_STREQ(s.tvxSSboxPartnerManageIpAddress, "10.1.2.4");
    EXPECT_STREQ(s.tvxSSboxInitiatorSasAddress, "500605B000000100");
    EXPECT_STREQ(s.tvxSSboxTargetSasAddress, "500605B0000E00C1");
    EXPECT_STREQ(s.tvxSSboxLocationString, "Port 2E Box 1");

    // an ordinary enclosure beside it
    CSMI_SAS_PHY_ENTITY plain = entityFor(kBoxB, 1);
    POSITION pp = {0, 1};
    ProcessBox(hba.hba, &plain, &pp);
    EXPECT_EQ(storage_boxes.bNumInstance, 2);

    // Clearing the marks and sweeping without a ProcessBox call between them plays a pass in which
    // nothing was found.
    ClearBoxExplored(hba.hba); // neither is met in this pass
    SweepUnseenBoxes(hba.hba);
    // The managed array outlives its first missed pass, with connection status going from 3 to 4
    // and condition from 2 to 4. The ordinary enclosure is dropped at once, taking the global
    // count from 2 to 1.
    ASSERT_EQ(hba->pBoxHead, box);
    EXPECT_EQ(box->pNext, nullptr);
    EXPECT_EQ(+s.tvxSSboxConnectionStatus, 4);
    EXPECT_EQ(+s.tvxSSboxCondition, 4);
    EXPECT_EQ(storage_boxes.bNumInstance, 1);
    ClearBoxExplored(hba.hba);
    // A second missed pass in a row removes the managed array too. From here on box and s dangle,
    // so the checks below go through pBoxHead.
    SweepUnseenBoxes(hba.hba);
    EXPECT_EQ(hba->pBoxHead, nullptr);

    // in the first two passes a new managed array raises no trap
    hba->bAgentStart = 0;
    ProcessBox(hba.hba, &e, &p);
    EXPECT_EQ(hba->pBoxHead->isTrapPending, 0);
}

TEST_F(SasEnclosures, ABoxThatIsMetAgainKeepsItsRecord) {
    TestHba hba(1, 0, 7);
    CSMI_SAS_PHY_ENTITY e = entityFor(kBoxA, 1);
    POSITION p = {0, 1};
    ProcessBox(hba.hba, &e, &p);
    ClearBoxExplored(hba.hba);
    // This second meeting must find the record by its address and mark it as seen again; otherwise
    // the sweep would drop it, or a duplicate would raise NextBoxIndex to 2.
    ProcessBox(hba.hba, &e, &p);
    SweepUnseenBoxes(hba.hba);
    ASSERT_NE(hba->pBoxHead, nullptr);
    EXPECT_EQ(hba->pBoxHead->pNext, nullptr);
    EXPECT_EQ(+hba->NextBoxIndex, 1u);
    EXPECT_EQ(storage_boxes.bNumInstance, 1);
}

} // namespace

// ---- enclosures whose bays name enclosures ----

namespace {

// Additional element status page: one SAS descriptor per bay, each with one
// phy descriptor naming the device address in it.
std::vector<uint8_t> baysPage(const std::vector<uint64_t> &devices) {
    std::vector<uint8_t> p(8, 0);
    p[0] = 0x0A;
    uint8_t element = 0;
    for (uint64_t device : devices) {
        std::vector<uint8_t> d(8 + 28, 0);
        d[0] = 0x16; // element index present, SAS
        // The descriptor length leaves out its first two bytes, 36 - 2 = 34, and is what leads a
        // reader to the next bay.
        d[1] = static_cast<uint8_t>(d.size() - 2);
        d[3] = element++;
        d[4] = 1; // one phy descriptor
        d[8] = 0x10;
        d[8 + 3] = CSMI_SAS_PROTOCOL_SSP;
        // Both addresses are written big-endian, the top byte first with a shift of 56. The
        // attached address goes to bytes 12 to 19, and the address of the device in the bay to
        // bytes 20 to 27.
        for (int i = 0; i < 8; i++) {
            d[8 + 4 + i] = static_cast<uint8_t>(0x500605b000000100ull >> (56 - 8 * i));
            d[8 + 12 + i] = static_cast<uint8_t>(device >> (56 - 8 * i));
        }
        p.insert(p.end(), d.begin(), d.end());
    }
    p[2] = static_cast<uint8_t>((p.size() - 4) >> 8);
    p[3] = static_cast<uint8_t>(p.size() - 4);
    return p;
}

std::string address(uint64_t a) {
    // Sixteen hex digits and the closing NUL.
    char text[17];
    snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(a));
    return text;
}

// An enclosure device whose bays hold the given devices.
std::string enclosureSection(uint64_t self, const std::vector<uint64_t> &bays) {
    return "[device " + address(self) + "]\nanswer inquiry " +
           hex(inquiryData(0x0D, "QZ", "D2700 Encl", "0150")) + "\nanswer diag01 " +
           hex(configPage({{SES_TYPE_COOLING, 1}})) + "\nanswer diag02 " + hex(statusPage({1, 1})) +
           "\nanswer diag0a " + hex(baysPage(bays)) + "\n";
}

std::string phyLine(unsigned entry, uint64_t attached) {
    return "phy " + std::to_string(entry) + " own=500605b000000100 attached=" + address(attached) +
           " atype=0x10 atarget=0x08 ownphy=" + std::to_string(entry) + "\n";
}

// RECEIVE DIAGNOSTIC RESULTS requests sent to an address.
int diagnosticReads(uint64_t a) {
    int n = 0;
    for (const auto &cdb : sastest::sentCdbs(address(a).c_str()))
        n += !cdb.empty() && cdb[0] == 0x1C;
    return n;
}

TEST(SasEnclosureBays, EnclosuresNamingThemselvesOrEachOtherAreExploredOncePerPass) {
    const uint64_t kA = 0x500605b0000e0aa1, kB = 0x500605b0000e0bb1;
    struct {
        const char *what;
        std::string scenario;
        unsigned boxes;
    } cases[] = {
        {"an enclosure listing its own address",
         "raid sets=0 maxdrives=4\n" + phyLine(0, kA) + enclosureSection(kA, {kA}), 1},
        {"two enclosures listing each other",
         "raid sets=0 maxdrives=4\n" + phyLine(0, kA) + phyLine(1, kB) +
             enclosureSection(kA, {kB}) + enclosureSection(kB, {kA}),
         2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        loadScenario("controller gen=1 ioc=0\nboard 0x322D103C\n" + c.scenario);
        // a walk without end overflows the stack: it runs in a child
        std::string out = inChild([&] {
            std::string r;
            TestHba hba(1, 0, 7);
            // The second pass starts with the records of the first in place, and must neither add
            // boxes nor skip reading the pages again.
            for (int pass = 0; pass < 2; pass++) {
                // Without this the second pass would also count the reads of the first, 6 in place
                // of 3.
                sassim::clearLog();
                UpdateSasHbaData(hba.hba);
                unsigned boxes = 0;
                for (SAS_LL_BOX *b = hba->pBoxHead; b; b = b->pNext)
                    boxes++;
                r += "pass " + std::to_string(pass) + ": boxes " + std::to_string(boxes) +
                     " reads " + std::to_string(diagnosticReads(kA)) + " " +
                     std::to_string(diagnosticReads(kB)) + "\n";
            }
            return r;
        });
        // In the first case kB is not part of the scenario, so no read may go to it.
        const std::string reads = c.boxes == 1 ? " reads 3 0\n" : " reads 3 3\n";
        const std::string boxes = "boxes " + std::to_string(c.boxes);
        EXPECT_EQ(out, "pass 0: " + boxes + reads + "pass 1: " + boxes + reads);
    }
}

TEST(SasEnclosureBays, ChainsOfEnclosuresAreBoundedInDepthAndNumber) {
    // each enclosure names the next new one in its bay
    std::string s = "controller gen=1 ioc=0\nboard 0x322D103C\nraid sets=0 maxdrives=4\n";
    const uint64_t first = 0x500605b0000f0000;
    // Has to stay above SAS_MAX_ENCLOSURE_DEPTH, or the chain would end by itself and the limit
    // would go untested.
    const unsigned chain = 300;
    s += phyLine(0, first);
    for (unsigned i = 0; i < chain; i++)
        s += enclosureSection(first + i, {first + i + 1});
    loadScenario(s);
    std::string out = inChild([&] {
        TestHba hba(1, 0, 7);
        UpdateSasHbaData(hba.hba);
        unsigned boxes = 0;
        for (SAS_LL_BOX *b = hba->pBoxHead; b; b = b->pNext)
            boxes++;
        // The log size bounds the work as well as the result: a walk that kept few boxes but still
        // queried far along the chain would give 0 here.
        return std::to_string(boxes) + " " + std::to_string(sassim::log().size() < 2000);
    });
    EXPECT_EQ(out, std::to_string(SAS_MAX_ENCLOSURE_DEPTH) + " 1");
}

TEST(SasEnclosureBays, AnHbaKeepsAtMostAsManyEnclosuresAsTheRegistryHolds) {
    // an expander whose phys all lead to enclosure devices of their own
    const uint64_t kExpander = 0x500605b0000d0000, first = 0x500605b0000c0000;
    // Has to exceed STORAGE_LIST_MAX for the cap to be reached. The enclosures all hang off one
    // expander, so the depth limit does not come into play.
    const unsigned many = 200;
    std::string s = "controller gen=1 ioc=0\nboard 0x322D103C\nraid sets=0 maxdrives=4\n" +
                    std::string("phy 0 own=500605b000000100 attached=") + address(kExpander) +
                    " atype=0x20 atarget=0x02\n[expander " + address(kExpander) + "]\nphys " +
                    std::to_string(many) + "\n";
    // The phy lines belong to the expander section opened above, so all of them must be written
    // before the first device section begins.
    for (unsigned i = 0; i < many; i++)
        s += "phy " + std::to_string(i) + " ses " + address(first + i) + "\n";
    for (unsigned i = 0; i < many; i++)
        s += "[device " + address(first + i) + "]\nanswer inquiry " +
             hex(inquiryData(0x0D, "QZ", "D2700 Encl", "0150")) + "\n";
    loadScenario(s);
    TestHba hba(1, 0, 7);
    // Repeated because the second pass meets the kept enclosures again along with those turned
    // away, and the count must stay exactly at the cap.
    for (int pass = 0; pass < 2; pass++) {
        UpdateSasHbaData(hba.hba);
        unsigned boxes = 0;
        for (SAS_LL_BOX *b = hba->pBoxHead; b; b = b->pNext)
            boxes++;
        EXPECT_EQ(boxes, unsigned(STORAGE_LIST_MAX)) << "pass " << pass;
        EXPECT_EQ(storage_boxes.bNumInstance, STORAGE_LIST_MAX);
    }
}

} // namespace

TEST_F(SasEnclosures, BusIndexesStayUniqueAmongLiveEnclosures) {
    // A stays; B drops out every other pass and comes back, 300 times
    TestHba hba(1, 0, 2);
    CSMI_SAS_PHY_ENTITY a = entityFor(kBoxA, 1), b = entityFor(kBoxB, 2);
    POSITION pa = {0, 1}, pb = {0, 2};
    // The bus index is a uint8_t and B returns 300 times, enough to wrap it. A plain counter
    // giving A 1 and B 2, 3, 4 and so on would reach 0 at B's 255th appearance and A's own 1 at
    // the 256th.
    for (int pass = 0; pass < 600; pass++) {
        ClearBoxExplored(hba.hba);
        ProcessBox(hba.hba, &a, &pa);
        if (pass % 2)
            ProcessBox(hba.hba, &b, &pb);
        SweepUnseenBoxes(hba.hba);
        SAS_LL_BOX *first = hba->pBoxHead;
        ASSERT_NE(first, nullptr);
        // On even passes B was not met and has been swept, so there is no second record to
        // compare.
        if (pass % 2 == 0)
            continue;
        ASSERT_NE(first->pNext, nullptr);
        const uint8_t i = first->SsBox.RegStorSys.tvxSSboxBusIndex,
                      j = first->pNext->SsBox.RegStorSys.tvxSSboxBusIndex;
        ASSERT_NE(i, j) << "pass " << pass;
        ASSERT_NE(i, 0) << "pass " << pass;
        ASSERT_NE(j, 0) << "pass " << pass;
        // Index 1 must still lead to A, found here by its address, however often B has come and
        // gone.
        ASSERT_EQ(FindBoxBySasAddress(hba->pBoxHead, a.Attached.bSASAddress),
                  FindBoxByIndex(hba->pBoxHead, 1));
    }
}
