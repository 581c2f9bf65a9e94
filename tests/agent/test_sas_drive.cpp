// Drive interrogation against the simulated controller and devices: what is
// asked of each kind of drive, what its record shows, the status rules over
// passes, the drive carrier, tape drives, and failures of single questions.
#include <stdio.h>
#include <strings.h>

#include <functional>
#include <set>
#include <sstream>

#include "sas_walk_support.h"
#include "tvxScsi2/libSasHba/sas_rules.h"

using namespace sastest;

namespace {

const char kSas15k[] = "5000c50012345678";
const char kSas4t[] = "5000c50087654321";
const char kSasSsd[] = "5000cca000055d01";
const char kSataHdd[] = "500143800ab0c0c1";
const char kSataSsd[] = "500143800ab0c0c2";
const char kOldSsd[] = "5000cca000055d02";
const char kTape[] = "50050763120a0001";

// The arguments are ordered differently from the phy line itself: target comes before type, so
// that end devices can leave out the type 0x10.
std::string phy(unsigned n, const char *attached, const char *target, const char *type = "0x10") {
    char line[256];
    snprintf(line, sizeof line,
             "phy %u own=500143800ab0c0%02x ownphy=%u attached=%s atype=%s atarget=%s\n", n, n, n,
             attached, type, target);
    return line;
}

// The faults and replacement answers in more extend this device's section and do not reach the
// devices that follow.
std::string device(const char *address, const char *answers, const std::string &more = "") {
    return std::string("[device ") + address + "]\nanswers " + answers + "\n" + more;
}

std::string controller(const std::string &phys) {
    return "controller gen=1 ioc=0\nboard 0x3229103C\n" + phys;
}

// The workload log of the SAS SSD with other values (hours, hundredths used, SMART trip).
std::string workload(const char *version, unsigned hours, unsigned used, bool trip) {
    std::ostringstream s;
    // The first four bytes are the page header with length 0x40 = 64, the next four the parameter
    // header with length 0x3c = 60. Those 4 + 60 bytes are what the page length covers.
    s << "answer log36 36 00 00 40 00 00 03 3c";
    // The index i counts from the start of the parameter, whose four header bytes are written
    // above. The 16-bit values are big-endian: 10000 hours is 0x2710, so byte 14 becomes 27 and
    // byte 15 becomes 10. The layout version takes the last four bytes, 60 to 63, so version must
    // have at least four characters.
    for (int i = 4; i < 64; i++) {
        unsigned b = 0;
        if (i == 10)
            b = trip ? 0x08 : 0;
        else if (i == 14)
            b = hours >> 8;
        else if (i == 15)
            b = hours & 0xFF;
        else if (i == 22)
            b = used >> 8;
        else if (i == 23)
            b = used & 0xFF;
        else if (i >= 60)
            b = (unsigned char)version[i - 60];
        char h[4];
        snprintf(h, sizeof h, " %02x", b);
        s << h;
    }
    s << "\n";
    return s.str();
}

// Separates the bytes with blanks, the form in which sg_decode_sense takes them on its command
// line; the blank at the end does no harm.
std::string hexOf(const uint8_t *bytes, size_t n) {
    std::string hex;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x ", bytes[i]);
        hex += b;
    }
    return hex;
}

// Returns only what the command writes to standard output. A command that cannot be started gives
// an empty string, which the callers' comparisons then report as a failure.
std::string run(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    char line[256];
    while (p && fgets(line, sizeof line, p))
        out += line;
    if (p)
        pclose(p);
    return out;
}

class SasDrive : public ::testing::Test {};

TEST_F(SasDrive, SasDiskRecord) {
    loadScenario(controller(phy(5, kSas15k, "0x08")) + device(kSas15k, "sas-hdd-15k"));
    WalkedHba h(5);
    h.pass();
    ASSERT_EQ(h.drives().size(), 1u);
    const TVX_SAS_PHYSICAL &d = h.drives()[0]->Data;
    // The vendor field of 8 characters and the product field of 16 are joined with their padding
    // kept, 24 characters in all.
    EXPECT_STREQ(d.Model, "QZ      QZ15K0300SAS    ");
    EXPECT_STREQ(d.FWRev, "Q102");
    EXPECT_STREQ(d.SerialNumber, "6XN0ABCD0000Z123");
    // The address is shown in capitals, although the scenario gives it in small letters.
    EXPECT_STREQ(d.szSASAddress, "5000C50012345678");
    // Capacity is in units of 1,048,576 bytes, rounded down: 585937500 blocks of 512 bytes are
    // 300,000,000,000 bytes, which gives 286102.
    EXPECT_EQ(uint32_t(d.Capacity), 286102u);
    EXPECT_EQ(uint32_t(d.BlockSize), 512u);
    EXPECT_EQ(uint32_t(d.NumOfBlocks), 585937500u);
    EXPECT_EQ(d.RotationalSpeed, 4);
    EXPECT_EQ(d.phyDrvSmartSupported, 3);
    EXPECT_EQ(d.PredictiveFailure, 2);
    EXPECT_EQ(uint32_t(d.UsedReallocs), 3u);
    EXPECT_EQ(d.Status, 2);
    EXPECT_EQ(d.Condition, 2);
    EXPECT_EQ(d.bDrvType, SAS_DRV_TYPE_SAS);
    EXPECT_EQ(d.HotPlug, 2);
    EXPECT_EQ(d.Placement, 3); // phy 5 of model 5 is external
    EXPECT_EQ(d.MemberLogDrv, SAS_NOT_IN_LOGDRV);
    // Media type 2 is a rotating disk. Wear does not apply to it, so the wear status is 1 and the
    // power-on hours stay unknown.
    EXPECT_EQ(d.phyDrvMediaType, 2);
    EXPECT_EQ(d.phyDrvSSDWearStatus, 1);
    EXPECT_EQ(uint32_t(d.phyDrvPowerOnHours), SAS_UNKNOWN_VALUE);
    EXPECT_EQ(uint32_t(d.Index), 1u);
    EXPECT_EQ(d.OldStatus, 2);
    EXPECT_STREQ(d.HWLocation, "Slot 2");
    EXPECT_STREQ(d.LocationString, "Port 1E Device 5");
    EXPECT_EQ(uint32_t(h.drives()[0]->Position.PhyId), 5u);
}

// Every command the interrogation sent is one sg_decode_sense names.
TEST_F(SasDrive, CommandsSentAreNamedBySgDecodeSense) {
    loadScenario(controller(phy(0, kSas4t, "0x08") + phy(1, kSasSsd, "0x08")) +
                 device(kSas4t, "sas-hdd-7k-4t") + device(kSasSsd, "sas-ssd"));
    sassim::clearLog();
    WalkedHba h(5);
    h.pass();
    // A set is enough here, since only the kinds of command matter and not how often each was
    // sent. The two drives together cover both capacity commands and the log pages of a solid
    // state drive.
    std::set<std::string> names;
    for (const auto &cdb : sentCdbs()) {
        std::string out = run("sg_decode_sense --cdb " + hexOf(cdb.data(), cdb.size()));
        // The first output line is the command's name. If the tool gives no output, an empty name
        // enters the set and the comparison fails.
        names.insert(out.substr(0, out.find('\n')));
    }
    std::set<std::string> expected = {"Inquiry",       "Read capacity(10)", "Read capacity(16)",
                                      "Mode sense(6)", "Log sense",         "Read defect data(10)"};
    EXPECT_EQ(names, expected);
}

TEST_F(SasDrive, SaturatedReadCapacity10AsksTheSixteenByteCommand) {
    loadScenario(controller(phy(0, kSas4t, "0x08")) + device(kSas4t, "sas-hdd-7k-4t"));
    sassim::clearLog();
    WalkedHba h(5);
    h.pass();
    const TVX_SAS_PHYSICAL &d = h.drives()[0]->Data;
    // READ CAPACITY(10) reports the last block address in 32 bits and answers 0xFFFFFFFF when the
    // drive is larger. That value leads to the 16-byte command; adding one to it in 32 bits would
    // give a block count of 0.
    EXPECT_TRUE(sentOpcode(0x25));
    EXPECT_TRUE(sentOpcode(0x9E));
    EXPECT_EQ(uint32_t(d.Capacity), 3815447u); // 4 TB, not 0
    // The record's block count has 32 bits and stays at its maximum, so the size of a large drive
    // must be taken from Capacity and not from this field times the block size.
    EXPECT_EQ(uint32_t(d.NumOfBlocks), 0xFFFFFFFFu);
    EXPECT_EQ(d.RotationalSpeed, 2);
    // Two grown defects at 8 bytes each make the 16 bytes of the list; dividing by the 4 bytes of
    // the short block format would give 4.
    EXPECT_EQ(uint32_t(d.UsedReallocs), 2u); // format 4, 16 bytes
    EXPECT_EQ(d.PredictiveFailure, 4);       // 0x5D/0x10
    // The capacity was read without trouble; status 3 comes from the predicted failure alone.
    EXPECT_EQ(d.Status, 3);
    EXPECT_EQ(d.Condition, 3);
}

TEST_F(SasDrive, CapacityFailures) {
    // The 16-byte answer needs 8 bytes of block address and 4 of block length, so 11 bytes are
    // refused and 12 are enough. Any failure gives capacity 0 and status 5, also when the 10-byte
    // command succeeded and only the second one failed. The last case shows 3 because this drive
    // predicts its failure.
    const struct {
        const char *label;
        std::string more;
        uint32_t capacity;
        uint8_t status;
    } cases[] = {
        {"16-byte command refused", "fault readcap16 check 5 20 0\n", 0, 5},
        {"10-byte command times out", "fault readcap10 timeout\n", 0, 5},
        {"short 10-byte answer", "fault readcap10 short 6\n", 0, 5},
        {"short 16-byte answer", "fault readcap16 short 11\n", 0, 5},
        {"16-byte answer of 12 bytes", "fault readcap16 short 12\n", 3815447, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        loadScenario(controller(phy(0, kSas4t, "0x08")) + device(kSas4t, "sas-hdd-7k-4t", c.more));
        WalkedHba h(5);
        h.pass();
        ASSERT_EQ(h.drives().size(), 1u);
        EXPECT_EQ(uint32_t(h.drives()[0]->Data.Capacity), c.capacity);
        EXPECT_EQ(h.drives()[0]->Data.Status, c.status);
        EXPECT_EQ(h.drives()[0]->Data.Condition, sas_drive_condition(c.status));
    }
}

TEST_F(SasDrive, SasSolidStateWear) {
    // Usage is in hundredths of a percent, and the hours left are hours * (10000 - used) / used,
    // rounded down. With 10000 hours and 9500 used, that is 10000 * 500 / 9500 = 526; with 9800
    // used, it is 204. An empty log keeps the built-in answer of the simulated drive, the half
    // used case.
    const struct {
        const char *label;
        std::string log;
        uint8_t wear;
        uint32_t hours, used, left;
        uint8_t status;
    } cases[] = {
        {"half used", "", 2, 10000, 5000, 10000, 2},
        {"95 %", workload("QZ03", 10000, 9500, false), 4, 10000, 9500, 526, 2},
        {"98 %", workload("QZ03", 10000, 9800, false), 5, 10000, 9800, 204, 2},
        {"worn out", workload("QZ03", 10000, 10000, true), 6, 10000, 10000, 0, 10},
        {"1,000 hours left", workload("QZ03", 1000, 5000, false), 3, 1000, 5000, 1000, 2},
        {"invalid hours", workload("QZ03", 0xFFFF, 5000, false), 1, SAS_UNKNOWN_VALUE,
         SAS_UNKNOWN_VALUE, SAS_UNKNOWN_VALUE, 2},
        {"older layout", workload("QZ02", 10000, 5000, false), 1, SAS_UNKNOWN_VALUE,
         SAS_UNKNOWN_VALUE, SAS_UNKNOWN_VALUE, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        loadScenario(controller(phy(0, kSasSsd, "0x08")) + device(kSasSsd, "sas-ssd", c.log));
        WalkedHba h(5);
        h.pass();
        const TVX_SAS_PHYSICAL &d = h.drives()[0]->Data;
        // These checks hold for all cases, also those with unusable values: the drive is still
        // recognized as solid state and the page still counts as supported.
        EXPECT_EQ(d.phyDrvMediaType, 3);
        EXPECT_EQ(d.RotationalSpeed, 5);
        EXPECT_EQ(d.phyDrvSupportsWorkLoadLogPage, 1);
        EXPECT_EQ(d.phyDrvSSDWearStatus, c.wear);
        EXPECT_EQ(uint32_t(d.phyDrvPowerOnHours), c.hours);
        EXPECT_EQ(uint32_t(d.phyDrvSSDPercentEnduranceUsed), c.used);
        EXPECT_EQ(uint32_t(d.phyDrvSSDEstHoursRemaining), c.left);
        // Wear alone does not change the drive status: at 98 % it is still 2, and only the worn
        // out drive shows 10.
        EXPECT_EQ(d.Status, c.status);
        EXPECT_EQ(d.Condition, sas_drive_condition(c.status));
    }
}

// The chosen rule for a workload log of an older layout: the values read
// before do not stay; the wear and the three values turn unknown.
TEST_F(SasDrive, OlderWorkloadLayoutAfterAGoodReadMakesTheValuesUnknown) {
    std::string base = controller(phy(0, kOldSsd, "0x08"));
    loadScenario(base + device(kOldSsd, "sas-ssd", ""));
    WalkedHba h(5);
    h.pass();
    EXPECT_EQ(uint32_t(h.drives()[0]->Data.phyDrvPowerOnHours), 10000u);
    EXPECT_EQ(h.drives()[0]->Data.phyDrvSSDWearStatus, 2);
    // The address is the same as in the first scenario, so this pass updates the existing record,
    // which already holds good values.
    loadScenario(base + device(kOldSsd, "sas-ssd", workload("QZ02", 10000, 5000, false)));
    h.pass();
    const TVX_SAS_PHYSICAL &d = h.drives()[0]->Data;
    EXPECT_EQ(d.phyDrvSSDWearStatus, 1);
    EXPECT_EQ(uint32_t(d.phyDrvPowerOnHours), SAS_UNKNOWN_VALUE);
    EXPECT_EQ(uint32_t(d.phyDrvSSDPercentEnduranceUsed), SAS_UNKNOWN_VALUE);
    EXPECT_EQ(uint32_t(d.phyDrvSSDEstHoursRemaining), SAS_UNKNOWN_VALUE);
    EXPECT_EQ(d.Status, 2);
}

TEST_F(SasDrive, SataDrives) {
    // Target bit 0x01 marks a SATA device, where the SAS drives use 0x08. This decides the drive
    // type and with it the questions asked.
    loadScenario(controller(phy(0, kSataHdd, "0x01") + phy(1, kSataSsd, "0x01")) +
                 device(kSataHdd, "sata-hdd") + device(kSataSsd, "sata-ssd"));
    sassim::clearLog();
    WalkedHba h(3);
    h.pass();
    const TVX_SAS_PHYSICAL &hdd = h.drive(kSataHdd)->Data;
    EXPECT_EQ(hdd.bDrvType, SAS_DRV_TYPE_SATA);
    EXPECT_STREQ(hdd.SerialNumber, "WD0QZ1A2B3C4");
    EXPECT_STREQ(hdd.Model, "ATA     QZ1000SATA7K    ");
    EXPECT_EQ(hdd.RotationalSpeed, 1); // SATA: never asked
    EXPECT_EQ(hdd.phyDrvMediaType, 2);
    EXPECT_EQ(hdd.phyDrvSSDWearStatus, 1);
    EXPECT_EQ(uint32_t(hdd.Capacity), 953869u);
    EXPECT_EQ(hdd.Placement, 2); // model 3: every phy internal
    EXPECT_FALSE(sentOpcode(0x37, kSataHdd)) << "no grown defects of SATA drives";

    const TVX_SAS_PHYSICAL &ssd = h.drive(kSataSsd)->Data;
    EXPECT_EQ(ssd.phyDrvMediaType, 3);
    EXPECT_EQ(ssd.RotationalSpeed, 5);
    EXPECT_EQ(ssd.phyDrvSupportsWorkLoadLogPage, 1);
    EXPECT_EQ(uint32_t(ssd.phyDrvPowerOnHours), 20000u);
    EXPECT_EQ(uint32_t(ssd.phyDrvSSDPercentEnduranceUsed), 9600u);
    // The same formula as for SAS drives: 20000 * (10000 - 9600) / 9600 = 833, rounded down.
    EXPECT_EQ(uint32_t(ssd.phyDrvSSDEstHoursRemaining), 833u);
    EXPECT_EQ(ssd.phyDrvSSDWearStatus, 4);

    // the ATA commands: IDENTIFY and READ LOG EXT of the directory and the
    // workload log, each for one whole 512-byte page
    std::vector<std::string> ata;
    for (const sassim::Entry &e : sassim::log())
        if (e.code == CC_CSMI_SAS_STP_PASSTHRU) {
            char b[64];
            uint32_t len;
            // The length is copied out because the log holds plain bytes. In the ATA frame, which
            // starts at byte 36, byte 2 is the command, byte 4 the low address byte that selects
            // the log, and byte 12 the sector count.
            memcpy(&len, e.sent.data() + 60, 4);
            snprintf(b, sizeof b, "%02x/%02x/%u/%u", e.sent[36 + 2], e.sent[36 + 4],
                     e.sent[36 + 12], len);
            ata.push_back(b);
        }
    // IDENTIFY (ec) goes to both drives, since it tells rotating from solid state. The log
    // directory (2f/00) is read only for the solid state drive and comes before the workload log
    // (2f/b6).
    EXPECT_EQ(ata, (std::vector<std::string>{"ec/00/1/512", "ec/00/1/512", "2f/00/1/512",
                                             "2f/b6/1/512"}));
}

TEST_F(SasDrive, AtaErrorIsNoData) {
    loadScenario(controller(phy(0, kSataSsd, "0x01")) +
                 device(kSataSsd, "sata-ssd", "fault identify check 4 0 0\n"));
    WalkedHba h(3);
    h.pass();
    const TVX_SAS_PHYSICAL &d = h.drives()[0]->Data;
    // Without IDENTIFY data the media type is unknown (1), not assumed to be a rotating disk (2),
    // and no wear is derived.
    EXPECT_EQ(d.phyDrvMediaType, 1);
    EXPECT_EQ(d.phyDrvSSDWearStatus, 1);
    EXPECT_EQ(uint32_t(d.phyDrvSSDEstHoursRemaining), SAS_UNKNOWN_VALUE);
}

TEST_F(SasDrive, SingleQuestionsFailing) {
    // Each case spoils one answer of an otherwise healthy drive, so the checks name only the
    // fields that depend on that answer. Only the missing identity changes the status; other
    // failed questions leave a field empty, 0 or at 1 for unknown.
    const struct {
        const char *label;
        std::string fault;
        std::function<void(const TVX_SAS_PHYSICAL &)> check;
    } cases[] = {
        {"no identity", "fault inquiry short 20\n",
         [](const TVX_SAS_PHYSICAL &d) {
             EXPECT_STREQ(d.Model, "");
             EXPECT_EQ(d.Status, 4);
             EXPECT_EQ(d.Condition, 4);
         }},
        {"serial refused", "fault vpd80 check 5 24 0\n",
         [](const TVX_SAS_PHYSICAL &d) {
             EXPECT_STREQ(d.SerialNumber, "");
             EXPECT_EQ(d.Status, 2);
         }},
        {"geometry page short", "fault mode04 short 25\n",
         [](const TVX_SAS_PHYSICAL &d) { EXPECT_EQ(d.RotationalSpeed, 1); }},
        {"exceptions control page refused", "fault mode1c check 5 24 0\n",
         [](const TVX_SAS_PHYSICAL &d) {
             EXPECT_EQ(d.phyDrvSmartSupported, 1);
             EXPECT_EQ(d.PredictiveFailure, 1);
         }},
        {"exceptions log times out", "fault log2f timeout\n",
         [](const TVX_SAS_PHYSICAL &d) {
             EXPECT_EQ(d.phyDrvSmartSupported, 3);
             EXPECT_EQ(d.PredictiveFailure, 1);
             EXPECT_EQ(d.Status, 2);
         }},
        {"defect list refused", "fault defects check 5 20 0\n",
         [](const TVX_SAS_PHYSICAL &d) { EXPECT_EQ(uint32_t(d.UsedReallocs), 0u); }},
        {"defect header short", "fault defects short 3\n",
         [](const TVX_SAS_PHYSICAL &d) { EXPECT_EQ(uint32_t(d.UsedReallocs), 0u); }},
        {"supported pages refused", "fault log00 check 5 24 0\n",
         [](const TVX_SAS_PHYSICAL &d) {
             EXPECT_EQ(d.phyDrvMediaType, 1);
             EXPECT_EQ(d.phyDrvSSDWearStatus, 1);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        loadScenario(controller(phy(0, kSas15k, "0x08")) + device(kSas15k, "sas-hdd-15k", c.fault));
        WalkedHba h(5);
        h.pass();
        ASSERT_EQ(h.drives().size(), 1u);
        c.check(h.drives()[0]->Data);
    }
}

TEST_F(SasDrive, DisabledQuestionsAreNotAsked) {
    loadScenario(controller(phy(0, kSas4t, "0x08")) + device(kSas4t, "sas-hdd-7k-4t"));
    sassim::clearLog();
    WalkedHba h(5);
    // The flags must be set before the first pass, since the pass decides with them what to ask.
    h.hba.ulHbaDisableFlags = SAS_DISABLE_SMART | SAS_DISABLE_REALLOCS;
    h.pass();
    EXPECT_FALSE(sentOpcode(0x37));
    for (const auto &cdb : sentCdbs())
        EXPECT_FALSE(cdb[0] == 0x4D && (cdb[2] & 0x3F) == 0x2F);
    // A question never asked leaves 0, unlike 1 for one that was asked and failed. This drive
    // predicts its failure and would otherwise show status 3.
    EXPECT_EQ(h.drives()[0]->Data.PredictiveFailure, 0);
    EXPECT_EQ(h.drives()[0]->Data.Status, 2);
}

TEST_F(SasDrive, ReadOnceValuesAreNotAskedAgain) {
    loadScenario(controller(phy(0, kSas15k, "0x08")) + device(kSas15k, "sas-hdd-15k"));
    WalkedHba h(5);
    h.pass();
    // Clearing the log between the passes leaves only the second pass to be checked.
    sassim::clearLog();
    h.pass();
    std::set<uint8_t> opcodes;
    for (const auto &cdb : sentCdbs())
        opcodes.insert(cdb[0]);
    // a known SAS drive: identity and the per-pass questions, no capacity or speed
    EXPECT_EQ(opcodes.count(0x25), 0u);
    int modeSense = 0;
    for (const auto &cdb : sentCdbs())
        modeSense += cdb[0] == 0x1A;
    EXPECT_EQ(modeSense, 0) << "speed and SMART support are asked once";
    // INQUIRY must still be sent, because it confirms in each pass that the same drive still
    // answers.
    EXPECT_EQ(opcodes.count(0x12), 1u);
}

TEST_F(SasDrive, DriveCarrier) {
    // The authentication results are 1 for no carrier, 2 for not supported, 3 for not
    // authenticated and 4 for authenticated. Only 3 changes the drive status, to 12, and a drive
    // that has already failed keeps its 5.
    const struct {
        const char *label;
        std::string carrier;
        std::string drive;
        uint8_t auth, status, app, boot;
    } cases[] = {
        {"authenticated",
         "[carrier 0]\ninfo present=1 auth=0x01\nregisters 00 00 12 00 00 00 00 00 00 00 00 00 "
         "05\n",
         "", 4, 2, 0x12, 0x05},
        {"not authenticated", "[carrier 0]\ninfo present=1 auth=0xff\n", "", 3, 12, 0, 0},
        {"not authenticated, failed drive", "[carrier 0]\ninfo present=1 auth=0xff\n",
         "fault readcap10 check 3 11 0\n", 3, 5, 0, 0},
        {"not supported", "[carrier 0]\ninfo present=1 auth=0\n", "", 2, 2, 0, 0},
        {"no carrier", "[carrier 0]\ninfo present=0 auth=1\n", "", 1, 2, 0, 0},
        {"registers cannot be read", "[carrier 0]\ninfo present=1 auth=1\n", "", 4, 2, 0, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        loadScenario(controller(phy(0, kSas15k, "0x08")) + device(kSas15k, "sas-hdd-15k", c.drive) +
                     c.carrier);
        WalkedHba h(5);
        h.pass();
        const TVX_SAS_PHYSICAL &d = h.drives()[0]->Data;
        EXPECT_EQ(d.phyDrvAuthenticationStatus, c.auth);
        EXPECT_EQ(d.Status, c.status);
        EXPECT_EQ(d.Condition, sas_drive_condition(c.status));
        EXPECT_EQ(d.phyDrvQuillFrameAppFWVersion, c.app);
        EXPECT_EQ(d.phyDrvQuillFrameBootldrFwVersion, c.boot);
    }
}

TEST_F(SasDrive, StatesOverPasses) {
    std::string devices = device(kSas15k, "sas-hdd-15k") + device(kSas4t, "sas-hdd-7k-4t");
    loadScenario(controller(phy(0, kSas15k, "0x08") + phy(1, kSas4t, "0x08")) + devices);
    WalkedHba h(5);
    h.pass();
    ASSERT_EQ(h.drives().size(), 2u);
    EXPECT_EQ(h.drive(kSas15k)->Data.Status, 2);
    EXPECT_EQ(h.drive(kSas4t)->Data.Status, 3);
    // Membership decides what happens after the drive is pulled: an unassigned drive is marked 6
    // and then removed, a member is marked 7 and kept.
    h.drive(kSas4t)->Data.MemberLogDrv = SAS_MEMBER_OF_LOGDRV; // as the RAID step marks it

    // both pulled
    loadScenario(controller("") + devices);
    h.pass();
    ASSERT_EQ(h.drives().size(), 2u);
    EXPECT_EQ(h.drive(kSas15k)->Data.Status, 6);
    EXPECT_EQ(h.drive(kSas15k)->Data.Condition, 4);
    EXPECT_EQ(h.drive(kSas4t)->Data.Status, 7);

    h.pass();
    ASSERT_EQ(h.drives().size(), 1u) << "the missing drive is gone, the member stays";
    EXPECT_EQ(h.drives()[0]->Data.Status, 7);

    // back: found again by its address, interrogated afresh
    loadScenario(controller(phy(0, kSas15k, "0x08") + phy(1, kSas4t, "0x08")) + devices);
    h.pass();
    EXPECT_EQ(h.drives().size(), 2u);
    EXPECT_EQ(h.drive(kSas4t)->Data.Status, 3);
    EXPECT_EQ(h.drive(kSas15k)->Data.Status, 2);
    // Indexes 1 and 2 went to the first two records and are not used again, so the drive whose
    // record was removed returns as number 3. The member's record had stayed and is filled again.
    EXPECT_EQ(uint32_t(h.drive(kSas15k)->Data.Index), 3u) << "a new record";
}

TEST_F(SasDrive, DriveThatStopsAnsweringIsAged) {
    std::string topo = controller(phy(0, kSas15k, "0x08"));
    loadScenario(topo + device(kSas15k, "sas-hdd-15k"));
    WalkedHba h(5);
    h.pass();
    // The drive is still attached and listed by the controller. A timeout of INQUIRY alone is
    // enough to age it like a pulled drive, and the next failed pass removes it.
    loadScenario(topo + device(kSas15k, "sas-hdd-15k", "fault inquiry timeout\n"));
    h.pass();
    ASSERT_EQ(h.drives().size(), 1u);
    EXPECT_EQ(h.drives()[0]->Data.Status, 6);
    loadScenario(topo + device(kSas15k, "sas-hdd-15k", "gone\n"));
    h.pass();
    EXPECT_EQ(h.drives().size(), 0u);
}

TEST_F(SasDrive, MovedDriveKeepsItsRecord) {
    std::string devices = device(kSas15k, "sas-hdd-15k");
    loadScenario(controller(phy(0, kSas15k, "0x08")) + devices);
    WalkedHba h(5);
    h.pass();
    // The index is copied as a number, because it has to be compared after a further pass has
    // updated the records.
    uint32_t index = h.drives()[0]->Data.Index;
    loadScenario(controller(phy(2, kSas15k, "0x08")) + devices);
    // The drive is matched by its identity and not by its phy, so moving it from phy 0 to phy 2
    // neither ages it nor uses up an index.
    h.pass();
    ASSERT_EQ(h.drives().size(), 1u);
    EXPECT_EQ(uint32_t(h.drives()[0]->Data.Index), index);
    EXPECT_EQ(h.drives()[0]->Data.Status, 2);
}

// Moved to a phy visited before its recorded one: met by identity first, it
// is not turned missing when the walk then reaches its old, empty place.
TEST_F(SasDrive, DriveMovedToAnEarlierPhyStaysOk) {
    std::string devices = device(kSas15k, "sas-hdd-15k");
    loadScenario(controller(phy(2, kSas15k, "0x08")) + devices);
    WalkedHba h(5);
    h.pass();
    // Phy 2 stays in the table with nothing attached, so the walk really visits the old place
    // after it has met the drive on phy 0.
    loadScenario(controller(phy(0, kSas15k, "0x08") + phy(2, "0000000000000000", "0x08", "0")) +
                 devices);
    h.pass();
    // The second pass would remove a drive that the first one had wrongly marked as missing.
    h.pass();
    ASSERT_EQ(h.drives().size(), 1u);
    EXPECT_EQ(h.drives()[0]->Data.Status, 2);
    EXPECT_EQ(h.drives()[0]->Data.Condition, 2);
}

TEST_F(SasDrive, TapeDrives) {
    // The second tape answers the vendor page with length 0, so its name has to be built from the
    // standard INQUIRY data that is supplied along with it.
    const char plainTape[] = "50050763120a0002";
    loadScenario(controller(phy(3, kTape, "0x08") + phy(6, plainTape, "0x08")) +
                 device(kTape, "tape") +
                 device(plainTape, "tape",
                        "answer vpdcc 01 cc 00 00\nanswer inquiry "
                        "01 80 06 12 6f 00 00 02 51 5a 20 20 20 20 20 20 "
                        "51 5a 54 41 50 45 36 20 20 20 20 20 20 20 20 20 "
                        "54 36 41 31 00 00 00 00 00 00\n"));
    WalkedHba h(5);
    h.pass();
    // Tape drives are kept in a list of their own and do not appear among the physical drives.
    EXPECT_TRUE(h.drives().empty());
    std::vector<SAS_LL_TAPE_DRV *> tapes;
    for (SAS_LL_TAPE_DRV *t = h.hba.pTapeDrvHead; t; t = t->pNext)
        tapes.push_back(t);
    ASSERT_EQ(tapes.size(), 2u);
    const TVX_SAS_TAPE_DRV &t = tapes[0]->Data;
    // The tape on phy 3 carries the number 4 both here and in its location text, whereas the first
    // disk found in these tests gets index 1.
    EXPECT_EQ(uint32_t(t.Index), 4u);
    EXPECT_STREQ(t.Name, "TALVEX QZ TAPE GEN6");
    EXPECT_STREQ(t.FWRev, "T6A1");
    EXPECT_STREQ(t.SerialNumber, "QZT6000123");
    EXPECT_STREQ(t.LocationString, "Device 4");
    EXPECT_STREQ(t.szSASAddress, "50050763120A0001");
    EXPECT_EQ(t.Status, 2);
    EXPECT_EQ(t.Condition, 2);
    EXPECT_EQ(tapes[0]->DataStatus, 1);
    EXPECT_STREQ(tapes[1]->Data.Name, "QZ QZTAPE6"); // no vendor page flag: standard identity

    // a tape not seen stays, offline
    loadScenario(controller(phy(3, kTape, "0x08")) + device(kTape, "tape"));
    h.pass();
    // The pointers collected before this pass may still be used, because a tape record stays in
    // the list. The state is 3 here, where a disk would show 6 and then be removed.
    EXPECT_EQ(tapes[1]->Data.Status, 3);
    EXPECT_EQ(tapes[1]->Data.Condition, 4);
    EXPECT_EQ(tapes[0]->Data.Status, 2);

    // A fresh HBA is needed, since the first one already holds tape records; with tapes disabled,
    // the same scenario leaves the list empty.
    WalkedHba off(5);
    off.hba.ulHbaDisableFlags = SAS_DISABLE_TAPES;
    off.pass();
    EXPECT_EQ(off.hba.pTapeDrvHead, nullptr);
}

// Sense data the simulated devices send back is well-formed for sg_decode_sense.
TEST_F(SasDrive, InjectedSenseIsDecodedBySgDecodeSense) {
    // The command is sent directly and no pass is run, so the status block can be examined as the
    // pass-through call leaves it.
    loadScenario(controller(phy(0, kSas15k, "0x08")) +
                 device(kSas15k, "sas-hdd-15k", "fault readcap10 check 3 11 0\n"));
    WalkedHba h(5);
    SAS_TARGET t{};
    t.bPhyIdentifier = 0;
    t.bPortIdentifier = 0xFF;
    sassim::parseSasAddress(kSas15k, t.bSASAddress);
    CSMI_SAS_SSP_PASSTHRU_BUFFER *b = nullptr;
    // The block has room for 8 bytes of data, the length of a READ CAPACITY(10) answer, and must
    // match uDataLength below.
    ASSERT_EQ(SasGetMemory(CSMI_SAS_SSP_BLOCK_SIZE(8), (void **)&b), 0);
    b->Parameters.bPhyIdentifier = 0;
    b->Parameters.bPortIdentifier = 0xFF;
    memcpy(b->Parameters.bDestinationSASAddress, t.bSASAddress, 8);
    b->Parameters.bCDBLength = 10;
    b->Parameters.bCDB[0] = 0x25;
    b->Parameters.uFlags = CSMI_SAS_SSP_READ;
    b->Parameters.uDataLength = 8;
    // The call fails with -2 but still fills the status block: SCSI status 2 is CHECK CONDITION,
    // and data present 2 says that the response bytes hold sense data. These checks do not end the
    // test, so the buffer is still freed further down.
    EXPECT_EQ(CsmiSasSspPassThru(h.hba.hHBA, b), -2);
    EXPECT_EQ(b->Status.bStatus, 2);
    EXPECT_EQ(b->Status.bDataPresent, 2);
    // The 18 bytes are turned into text here, before the buffer is released. The injected values
    // 3, 11 and 0 are sense key, additional code and qualifier, which the tool names as the medium
    // error and the unrecovered read error expected below.
    std::string out = run("sg_decode_sense " + hexOf(b->Status.bResponse, 18));
    SasFreeMemory(b);
    EXPECT_NE(out.find("Sense key: Medium Error"), std::string::npos) << out;
    EXPECT_NE(out.find("Unrecovered read error"), std::string::npos) << out;
}

} // namespace
