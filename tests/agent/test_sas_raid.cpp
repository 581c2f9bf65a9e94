// Logical drives, OS device names and the roll-up: the value maps, one RAID
// set's members, spares, ghosts and rebuild, the logical-drive step against
// the simulated controller, the /dev/sg mapping and the condition rules.
#include <string.h>

#include "sas_test_support.h"
#include "tvxScsi2/libSasHba/saslog.h"
#include "tvxScsi2/libSasHba/saspoll.h"

using namespace sastest;

namespace {

TEST(SasRaid, ValueMaps) {
    // Each pair is the controller's RAID type and the level reported for it. Types without a level
    // of their own, such as 0, 6, 7 and 9, all give 1.
    const uint8_t levels[][2] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6},
                                 {8, 7}, {0, 1}, {6, 1}, {7, 1}, {9, 1}};
    for (auto &l : levels)
        EXPECT_EQ(SasRaidLevel(l[0]), l[1]) << int(l[0]);
    // Each row holds the set's status, then the expected status and condition. States 1 and 2
    // differ in status, 3 against 4, but share condition 3; unknown states give 1 for both.
    const uint8_t states[][3] = {{0, 2, 2}, {1, 3, 3}, {2, 4, 3},  {3, 5, 4},
                                 {4, 6, 4}, {5, 1, 1}, {255, 1, 1}};
    for (auto &s : states) {
        uint8_t status, condition;
        SasLogDrvStatus(s[0], &status, &condition);
        EXPECT_EQ(status, s[1]) << int(s[0]);
        EXPECT_EQ(condition, s[2]) << int(s[0]);
    }
    // Drive states 0 and 1 both map to 2, so a drive being rebuilt is reported like a good one.
    // Unknown states fall back to 1.
    const uint8_t drives[][2] = {{0, 2}, {1, 2}, {2, 5}, {3, 3}, {4, 1}, {200, 1}};
    for (auto &d : drives)
        EXPECT_EQ(SasRaidDriveStatus(d[0]), d[1]) << int(d[0]);
}

TEST(SasPoll, BoardIdsAndControllerStatus) {
    // Several board ids may share one model, as the four rows for model 3 do. An id outside the
    // list, 0 included, falls back to model 2.
    const struct {
        uint32_t board;
        uint8_t model;
    } boards[] = {{0x1312103C, 3},  {0x132C103C, 3},  {0x170D103C, 3},  {0x3228103C, 3},
                  {0x1704103C, 4},  {0x3229103C, 5},  {0x322B103C, 6},  {0x322D103C, 7},
                  {0x3371103C, 8},  {0x00441590, 9},  {0x00421590, 10}, {0x00461590, 11},
                  {0x00411590, 12}, {0x00431590, 13}, {0x3020103C, 2},  {0, 2}};
    for (auto &b : boards)
        EXPECT_EQ(SasModelFromBoardId(b.board), b.model) << std::hex << b.board;
    // Only controller states 1 and 2 have a meaning here; everything else gives 1.
    EXPECT_EQ(SasHbaStatusFromController(1), 2);
    EXPECT_EQ(SasHbaStatusFromController(2), 3);
    EXPECT_EQ(SasHbaStatusFromController(0), 1);
    EXPECT_EQ(SasHbaStatusFromController(3), 1);
}

// Builds a SAS drive and links it into the HBA's sorted list, so it is released together with the
// HBA. The member value is 2 for a member, 3 for a spare and 4 for a drive in no logical drive.
// The drive gets no serial, so a RAID entry can find it only by its address.
SAS_LL_PHYDRV *addDrive(SAS_LL_HBA *hba, uint32_t index, uint8_t condition, uint8_t member,
                        uint64_t address = 0) {
    SAS_LL_PHYDRV *d = nullptr;
    EXPECT_EQ(SasGetMemory(sizeof *d, reinterpret_cast<void **>(&d)), 0);
    d->Data.Index = index;
    d->Data.Condition = condition;
    d->Data.MemberLogDrv = member;
    d->Data.bDrvType = SAS_DRV_TYPE_SAS;
    d->Data.Status = 2;
    for (int i = 0; i < 8; i++)
        d->bSASAddress[i] = static_cast<uint8_t>(address >> (56 - 8 * i));
    hba->pPhyDrvHead = InsertPhyDrv(hba->pPhyDrvHead, d);
    return d;
}

TEST(SasPoll, RollUpCountsSparesAndMembersByTheirRules) {
    // The HBA starts at condition 1 and rises to the worst condition that counts. A spare's 4 is
    // lowered to 3. A member raises the result only with 3: its 4 is left to the logical drive, so
    // the result stays 1. A drive in no logical drive counts as it is.
    struct {
        const char *what;
        uint8_t condition, member, expected;
    } cases[] = {
        {"failed spare counts as degraded", 4, 3, 3},
        {"degraded spare", 3, 3, 3},
        {"failed member: its logical drive speaks", 4, 2, 1},
        {"degraded member counts", 3, 2, 3},
        {"ok member", 2, 2, 1},
        {"failed drive in no logical drive", 4, 4, 4},
        {"ok drive in no logical drive", 2, 4, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SAS_LL_HBA *hba = nullptr;
        ASSERT_EQ(SasGetMemory(sizeof *hba, reinterpret_cast<void **>(&hba)), 0);
        hba->Data.Condition = 1;
        addDrive(hba, 1, c.condition, c.member);
        EXPECT_EQ(SasRollUpHbaCondition(hba), c.expected);
        FreeHbaData(hba);
    }
    // logical drives, tapes, enclosures and the controller itself
    SAS_LL_HBA *hba = nullptr;
    ASSERT_EQ(SasGetMemory(sizeof *hba, reinterpret_cast<void **>(&hba)), 0);
    // Each step adds something worse than the result so far, so every rise has one cause: the
    // failed member leaves the controller's own 2, the logical drive raises it to 3 and the tape
    // to 4.
    hba->Data.Condition = 2;
    addDrive(hba, 1, 4, 2);
    EXPECT_EQ(SasRollUpHbaCondition(hba), 2);
    SAS_LL_LOGDRV *ld = nullptr;
    ASSERT_EQ(SasGetMemory(sizeof *ld, reinterpret_cast<void **>(&ld)), 0);
    ld->Data.Condition = 3;
    hba->pLogDrvHead = ld;
    EXPECT_EQ(SasRollUpHbaCondition(hba), 3);
    SAS_LL_TAPE_DRV *tape = nullptr;
    ASSERT_EQ(SasGetMemory(sizeof *tape, reinterpret_cast<void **>(&tape)), 0);
    tape->Data.Condition = 4;
    hba->pTapeDrvHead = tape;
    EXPECT_EQ(SasRollUpHbaCondition(hba), 4);
    FreeHbaData(hba);

    // The head starts out all zero, so both values of 1 checked below must have been written by
    // UpdateSasData, even with no HBA to look at.
    SAS_LL_HEAD head = {};
    EXPECT_EQ(UpdateSasData(&head), 0);
    EXPECT_EQ(head.bOverallCondition, 1); // no HBA
    EXPECT_EQ(head.bAgentStart, 1);
}

// A RAID configuration block with room for `room` drive entries.
struct RaidBlock {
    // The size covers the head and the drive entries, and is passed along with the block so that
    // the reader knows how many entries can be there.
    explicit RaidBlock(uint32_t room)
        : size(CSMI_SAS_RAID_CONFIG_HEAD_SIZE + room * sizeof(CSMI_SAS_RAID_DRIVES)) {
        EXPECT_EQ(SasGetMemory(size, reinterpret_cast<void **>(&b)), 0);
    }
    // The block belongs to this object, so references into it, such as cfg in the test below, must
    // not outlive it.
    ~RaidBlock() { SasFreeMemory(b); }
    CSMI_SAS_RAID_DRIVES &drive(uint32_t i) { return b->Configuration.Drives[i]; }
    void entry(uint32_t i, uint64_t address, const char *serial, uint8_t status, uint8_t usage) {
        CSMI_SAS_RAID_DRIVES &d = drive(i);
        memset(d.bModel, ' ', sizeof d.bModel);
        memcpy(d.bModel, "QZ      QZ15K0300SAS", 20);
        memset(d.bFirmware, ' ', sizeof d.bFirmware);
        memcpy(d.bFirmware, "Q102", 4);
        memset(d.bSerialNumber, ' ', sizeof d.bSerialNumber);
        // The serial starts after two blanks and is copied without its terminator, so the code
        // under test has to clean the field and stop at its end.
        memcpy(d.bSerialNumber + 2, serial, strlen(serial));
        for (int k = 0; k < 8; k++)
            d.bSASAddress[k] = static_cast<uint8_t>(address >> (56 - 8 * k));
        d.bDriveStatus = status;
        d.bDriveUsage = usage;
    }
    uint32_t size;
    CSMI_SAS_RAID_CONFIG_BUFFER *b = nullptr;
};

TEST(SasRaid, OneSetNamesItsMembersSparesAndGhosts) {
    SAS_LL_HBA *hba = nullptr;
    ASSERT_EQ(SasGetMemory(sizeof *hba, reinterpret_cast<void **>(&hba)), 0);
    hba->Data.Model = 5;
    // NextIndex holds the last index given out: with drives 1 to 4 present, the ghost found below
    // gets 5.
    hba->NextIndex = 4;
    strcpy(hba->Data.HWLocation, "Slot 2");
    SAS_LL_PHYDRV *a = addDrive(hba, 1, 2, 4, 0xA1), *b = addDrive(hba, 2, 2, 4, 0xA2),
                  *c = addDrive(hba, 3, 2, 4, 0xA3);
    SAS_LL_PHYDRV *d = addDrive(hba, 4, 2, 4, 0xA4);
    SAS_LL_LOGDRV *ld = nullptr;
    ASSERT_EQ(SasGetMemory(sizeof *ld, reinterpret_cast<void **>(&ld)), 0);
    ld->Data.Index = 1;
    hba->pLogDrvHead = ld;

    RaidBlock set(6);
    CSMI_SAS_RAID_CONFIG &cfg = set.b->Configuration;
    // Type 4 becomes RAID level 5, and status 2 becomes status 4 with condition 3, following the
    // value maps tested above.
    cfg.bRaidType = 4;
    cfg.bStatus = 2; // rebuilding
    cfg.bInformation = 40;
    cfg.uCapacity = 1000;
    cfg.uStripeSize = 128;
    // The entries name the drives in falling index order, 3, 2, 1, so the ascending disk list
    // checked below cannot come from copying them as they arrive.
    set.entry(0, 0xA3, "S3", 0, 1);
    set.entry(1, 0xA2, "S2", 1, 1);     // being rebuilt
    set.entry(2, 0xA1, "S1", 2, 1);     // reported failed
    set.entry(3, 0xA4, "S4", 3, 2);     // degraded spare
    set.entry(4, 0xE9, "GH OST", 0, 7); // not found: a ghost, usage other
    set.entry(5, 0xA9, "NOROOM", 0, 1);
    cfg.bDriveCount = 5; // the sixth entry is not the set's

    EXPECT_EQ(UpdateLogDrvData(hba, ld, set.b, set.size), 0);
    // The unary plus turns byte fields into int, so that a failed check prints a number and not a
    // character.
    EXPECT_EQ(+ld->Data.RaidLevel, 5);
    EXPECT_EQ(+ld->Data.Status, 4);
    EXPECT_EQ(+ld->Data.Condition, 3);
    EXPECT_EQ(+ld->Data.RebuildingPercent, 40);
    // This is the index of the drive, not its place in the set: the rebuilding entry has place 1
    // and address 0xA2, which belongs to drive 2.
    EXPECT_EQ(+ld->Data.RebuildingDisk, 2u);
    EXPECT_EQ(+ld->Data.Capacity, 1000u);
    EXPECT_STREQ(ld->Data.HWLocation, "Slot 2");
    // Disks 3, 2 and 1 and the ghost 5 are listed, although the ghost's usage of 7 is not the
    // members' 1. The spare, drive 4, appears only in SpareIds.
    EXPECT_EQ(std::vector<uint32_t>(ld->Data.DiskIds.drives,
                                    ld->Data.DiskIds.drives + ld->Data.DiskIds.NumEntries),
              (std::vector<uint32_t>{1, 2, 3, 5}));
    EXPECT_EQ(+ld->Data.SpareIds.NumEntries, 1u);
    EXPECT_EQ(+ld->Data.SpareIds.drives[0], 4u);
    // The state reported by the set replaces the drive's earlier values: failed state 2 turns
    // status 2 into 5 and condition 2 into 4.
    EXPECT_EQ(+a->Data.Status, 5);
    EXPECT_EQ(+a->Data.Condition, 4);
    EXPECT_EQ(+b->Data.Status, 2);
    EXPECT_EQ(+c->Data.MemberLogDrv, 2);
    EXPECT_EQ(+d->Data.MemberLogDrv, 3);
    EXPECT_EQ(+d->Data.Status, 3);
    EXPECT_EQ(+d->Data.Condition, 3);
    EXPECT_EQ(a->Status, 1); // seen
    SAS_LL_PHYDRV *ghost = FindPhyDrv(hba->pPhyDrvHead, 5);
    ASSERT_NE(ghost, nullptr);
    EXPECT_EQ(ghost->bGhost, 1);
    // Being listed in DiskIds does not make the ghost a member: with its usage of 7 it keeps 4,
    // the value for no logical drive.
    EXPECT_EQ(+ghost->Data.MemberLogDrv, 4);
    // The blank inside the serial is dropped, while the firmware text below keeps its padding to
    // the full 8 characters.
    EXPECT_STREQ(ghost->Data.SerialNumber, "GHOST");
    EXPECT_STREQ(ghost->Data.FWRev, "Q102    ");
    EXPECT_STREQ(ghost->Data.szSASAddress, "00000000000000E9");
    EXPECT_EQ(+ghost->Data.HotPlug, 2);
    EXPECT_EQ(+ghost->Data.phyDrvSSDEstHoursRemaining, 0xFFFFFFFFu);
    EXPECT_EQ(+ghost->Data.phyDrvAuthenticationStatus, 1);
    // The sixth entry lies inside the block but beyond bDriveCount. Had it been read, a second
    // ghost would have received index 6.
    EXPECT_EQ(FindPhyDrv(hba->pPhyDrvHead, 6), nullptr);

    // a count beyond the block's room is cut to it
    cfg.bDriveCount = 200;
    EXPECT_EQ(UpdateLogDrvData(hba, ld, set.b,
                               CSMI_SAS_RAID_CONFIG_HEAD_SIZE + 2 * sizeof(CSMI_SAS_RAID_DRIVES)),
              0);
    // The length passed has room for two entries, so the count of 200 becomes 2. The list is also
    // rebuilt rather than added to: it drops from four disks to drives 3 and 2.
    EXPECT_EQ(+ld->Data.DiskIds.NumEntries, 2u);
    FreeHbaData(hba);
}

// ---- against the simulated controller ----

std::string controller(const std::string &raid, const std::string &more = "") {
    // The HBA is SCSI host 4, and of these devices only sg0, sg1 and sg4 can be mapped. The raid
    // text comes directly after the controller's own lines and so belongs to it; further sections
    // such as locations go last.
    return "[sg 0]\nid host=4 channel=0 target=0 lun=0 type=0\n"
           "[sg 1]\nid host=4 channel=0 target=1 lun=0 type=0\n"
           "[sg 2]\nid host=5 channel=0 target=1 lun=0 type=0\n" // another host
           "[sg 3]\nid host=4 channel=0 target=2 lun=0 type=5\n" // a CD-ROM
           "[sg 4]\nid host=4 channel=0 target=3 lun=0 type=1\n" // a tape
           "[sg 5]\nid host=4 channel=0 target=4 lun=0 type=0\nfail\n"
           "controller gen=1 ioc=0\nhostno 4\n" +
           raid + "\n" + more;
}

// The controller reports two sets, but the request for the first one fails, so only one of them
// can ever answer.
const char kSets[] = "raid sets=2 maxdrives=4\n"
                     "[raidset 0]\nset type=1 status=0 fail\n"
                     "[raidset 1]\nset type=2 status=1 capacity=77\n"
                     "drive sas=00000000000000a1 serial=S1 status=0 usage=1\n";

TEST(SasRaidPass, AFailedSetRequestRemovesThatLogicalDriveOnly) {
    loadScenario(controller(kSets));
    TestHba hba(1, 0, 2);
    // A logical drive's index is one above the number of its set: 1 belongs to set 0, which fails,
    // and 2 to set 1, which answers. Index 3 has no reported set at all.
    for (uint32_t i : {1u, 2u, 3u}) {
        SAS_LL_LOGDRV *ld = nullptr;
        ASSERT_EQ(SasGetMemory(sizeof *ld, reinterpret_cast<void **>(&ld)), 0);
        ld->Data.Index = i;
        hba->pLogDrvHead = InsertLogDrv(hba->pLogDrvHead, ld);
    }
    // Status 1 marks the drive as seen in this pass, without which the RAID step would turn it
    // missing.
    addDrive(hba.hba, 1, 2, 4, 0xA1)->Status = 1;
    EXPECT_EQ(CreateSasLogDrvList(hba.hba), 0);
    EXPECT_EQ(FindLogDrv(hba->pLogDrvHead, 1), nullptr);
    SAS_LL_LOGDRV *two = FindLogDrv(hba->pLogDrvHead, 2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(+two->Data.RaidLevel, 3);
    EXPECT_EQ(+two->Data.Capacity, 77u);
    EXPECT_EQ(FindLogDrv(hba->pLogDrvHead, 3), nullptr); // its set (index 2) was asked and failed
    // with one set short, every index up to 253 is asked
    auto asked = [] {
        // The log starts afresh with each loadScenario, which is why the second count below is 1
        // and does not include the first pass.
        int n = 0;
        for (const sassim::Entry &e : sassim::log())
            n += e.code == CC_CSMI_SAS_GET_RAID_CONFIG;
        return n;
    };
    // Indexes 0 to 253 make 254 requests. The search cannot stop earlier because only one of the
    // two reported sets has answered.
    EXPECT_EQ(asked(), 254);

    // once every set the controller reports has answered, logical drives
    // beyond the last set asked are sets it no longer has
    loadScenario(controller("raid sets=1 maxdrives=4\n[raidset 0]\nset type=1 status=0\n"));
    SAS_LL_LOGDRV *ld = nullptr;
    ASSERT_EQ(SasGetMemory(sizeof *ld, reinterpret_cast<void **>(&ld)), 0);
    ld->Data.Index = 3;
    hba->pLogDrvHead = InsertLogDrv(hba->pLogDrvHead, ld);
    EXPECT_EQ(CreateSasLogDrvList(hba.hba), 0);
    // The same HBA is used again: logical drive 1, removed in the first pass, is created anew from
    // set 0, while drive 2, good until now, goes along with 3.
    EXPECT_NE(FindLogDrv(hba->pLogDrvHead, 1), nullptr);
    EXPECT_EQ(FindLogDrv(hba->pLogDrvHead, 2), nullptr);
    EXPECT_EQ(FindLogDrv(hba->pLogDrvHead, 3), nullptr);
    // The first answer already accounts for the one reported set, so no further index is tried.
    EXPECT_EQ(asked(), 1);
}

TEST(SasRaidPass, ASetNoLongerReportedIsGoneAndTheHbaConditionFollowsTheRest) {
    // The first set maps to condition 2 and the failed one to condition 4, so the HBA's condition
    // shows whether the failed set still counts.
    const std::string first = "[raidset 0]\nset type=4 status=0 capacity=100\n",
                      failed = "[raidset 1]\nset type=1 status=3 capacity=50\n";
    // In the first two cases the section of the failed set is still in the second scenario, so
    // only the lower reported count can make its logical drive disappear. With no sets left the
    // condition is 2, not the 4 from before.
    struct {
        const char *what;
        std::string before, after;
        std::vector<uint32_t> left;
        uint8_t condition;
    } cases[] = {
        {"the count drops from 2 to 1",
         "raid sets=2 maxdrives=4\n" + first + failed,
         "raid sets=1 maxdrives=4\n" + first + failed,
         {1},
         2},
        {"the count drops to 0",
         "raid sets=2 maxdrives=4\n" + first + failed,
         "raid sets=0 maxdrives=4\n" + first + failed,
         {},
         2},
        {"the failed set stays reported",
         "raid sets=2 maxdrives=4\n" + first + failed,
         "raid sets=2 maxdrives=4\n" + first + failed,
         {1, 2},
         4},
        {"without RAID information nothing is brought up to date",
         "raid sets=2 maxdrives=4\n" + first + failed,
         "",
         {1, 2},
         4},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        loadScenario(controller(c.before));
        TestHba hba(1, 0, 5);
        // The first pass builds both logical drives. The second runs on the same HBA under the new
        // scenario, so whatever the first one left behind has to be removed or kept correctly.
        UpdateSasHbaData(hba.hba);
        ASSERT_NE(FindLogDrv(hba->pLogDrvHead, 2), nullptr);
        EXPECT_EQ(+hba->Data.OverallCondition, 4);
        loadScenario(controller(c.after));
        UpdateSasHbaData(hba.hba);
        std::vector<uint32_t> left;
        for (SAS_LL_LOGDRV *ld = hba->pLogDrvHead; ld; ld = ld->pNext)
            left.push_back(ld->Data.Index);
        EXPECT_EQ(left, c.left);
        EXPECT_EQ(+hba->Data.OverallCondition, c.condition);
    }
}

TEST(SasRaidPass, NoDrivesPerSetIsNoOverflow) {
    // the configuration block is then only its head: never cleared past it
    loadScenario(controller("raid sets=1 maxdrives=0\n[raidset 0]\nset type=4 status=0\n"
                            "drive sas=00000000000000a1 serial=S1\n"));
    TestHba hba(1, 0, 2);
    EXPECT_EQ(CreateSasLogDrvList(hba.hba), 0);
    ASSERT_NE(hba->pLogDrvHead, nullptr);
    // The scenario does name a drive, but with a maximum of 0 the block has no room for its entry,
    // so the set ends up without disks.
    EXPECT_EQ(+hba->pLogDrvHead->Data.DiskIds.NumEntries, 0u);
    const sassim::Entry *cfg = nullptr;
    // The cfg pointer refers to elements of this local copy, which therefore has to live until the
    // last check. If several requests were logged, the loop keeps the last.
    std::vector<sassim::Entry> log = sassim::log();
    for (const sassim::Entry &e : log)
        if (e.code == CC_CSMI_SAS_GET_RAID_CONFIG)
            cfg = &e;
    ASSERT_NE(cfg, nullptr);
    EXPECT_EQ(cfg->length, 36u);
}

TEST(SasRaidPass, AControllerAnsweringGarbageAddsABoundedNumberOfGhosts) {
    // The results of the calls below are ignored on purpose: garbage may be accepted or rejected,
    // and only the growth of the drive list matters.
    loadScenario("controller gen=1 ioc=0\ngarbage seed=9\n");
    TestHba hba(1, 0, 2);
    unsigned before = 0;
    for (int pass = 0; pass < 3; pass++) {
        CreateSasLogDrvList(hba.hba);
        unsigned drives = 0;
        for (SAS_LL_PHYDRV *d = hba->pPhyDrvHead; d; d = d->pNext)
            drives++;
        // The limit applies to each pass, not to the sum, so every pass is compared with the count
        // left by the one before it.
        EXPECT_LE(drives, before + SAS_MAX_NEW_GHOSTS_PER_PASS) << "pass " << pass;
        before = drives;
        // Clears the seen marks as at the start of a pass, so that the drives of this pass do not
        // count as already seen in the next.
        ClearPhyDrvStatus(hba.hba);
    }
}

TEST(SasRaidPass, WithoutRaidInformationUnseenDrivesStay) {
    loadScenario(controller(""));
    TestHba hba(1, 0, 2);
    // Two fields are in play: Status of the node, left at 0 here, says whether the drive was seen
    // in this pass, while Data.Status is the reported state, which starts at 2.
    SAS_LL_PHYDRV *d = addDrive(hba.hba, 1, 2, 4, 0xA1);
    strcpy(d->Data.OsName, "/dev/sg9");
    EXPECT_NE(CreateSasLogDrvList(hba.hba), 0);
    EXPECT_EQ(+d->Data.Status, 2);            // not aged
    EXPECT_STREQ(d->Data.OsName, "/dev/sg9"); // not mapped
    // with RAID information an unseen drive turns missing
    loadScenario(controller("raid sets=0 maxdrives=4"));
    EXPECT_EQ(CreateSasLogDrvList(hba.hba), 0);
    // A missing drive gets status 6 with condition 4, and its old device name is cleared because
    // no device answers for it now.
    EXPECT_EQ(+d->Data.Status, 6);
    EXPECT_EQ(+d->Data.Condition, 4);
    EXPECT_STREQ(d->Data.OsName, "");
}

TEST(SasOsNames, DevicesOfTheHbasHostAreMappedByLocation) {
    // The numbers of a location are host, channel, target and LUN, as in the id lines of the
    // devices, so target 3 belongs to sg4. The SAS address in the answer selects the drive. If
    // that drive is in a set, the logical drive gets the name; otherwise the drive itself does.
    const char locations[] = "[location 4 0 0 0]\n" // the logical drive
                             "id flags=0x21 sas=00000000000000a1 bay=5\n"
                             "id flags=0x21 sas=00000000000000a4 bay=6\n"
                             "[location 4 0 1 0]\n" // a physical drive in no set
                             "id flags=0x21 sas=00000000000000a2 bay=4\n"
                             "[location 4 0 3 0]\n" // a tape's identifier names a drive
                             "id flags=0x01 sas=00000000000000a3\n"
                             "[location 4 0 4 0]\n"
                             "id flags=0x21 sas=00000000000000a5 bay=2\n"
                             "[location 5 0 1 0]\n"
                             "id flags=0x21 sas=00000000000000a5 bay=3\n"
                             "[location 4 0 2 0]\n"
                             "id flags=0x21 sas=00000000000000a5 bay=1\n";
    loadScenario(controller("raid sets=1 maxdrives=4\n[raidset 0]\nset type=1 status=0\n"
                            "drive sas=00000000000000a1 serial=S1 usage=1\n"
                            "drive sas=00000000000000a4 serial=S4 usage=2\n",
                            locations));
    TestHba hba(1, 0, 5);
    SAS_LL_PHYDRV *member = addDrive(hba.hba, 1, 2, 4, 0xA1),
                  *single = addDrive(hba.hba, 2, 2, 4, 0xA2);
    SAS_LL_PHYDRV *third = addDrive(hba.hba, 3, 2, 4, 0xA3),
                  *spare = addDrive(hba.hba, 4, 2, 4, 0xA4);
    // The locations of sg2, sg3 and sg5 all name this drive, and each of these devices is ruled
    // out for a different reason. If any one of the three checks were lost, the drive would get a
    // name.
    SAS_LL_PHYDRV *other = addDrive(hba.hba, 5, 2, 4, 0xA5);
    spare->Position.Index = SAS_POSITION_BOX_BIT + 1; // in an enclosure bay: keeps its own bay
    spare->Position.PhyId = 7;
    // Marked as seen by hand because no discovery runs here; the RAID step would otherwise treat
    // the drives it does not find in a set as missing.
    for (SAS_LL_PHYDRV *d : {member, single, third, spare, other})
        d->Status = 1;
    EXPECT_EQ(CreateSasLogDrvList(hba.hba), 0);
    ASSERT_NE(hba->pLogDrvHead, nullptr);
    // The location of sg0 lists a1 and a4, both in the set, so the name goes to the logical drive.
    // The member takes only bay 5 from the answer and keeps an empty name.
    EXPECT_STREQ(hba->pLogDrvHead->Data.OsName, "/dev/sg0");
    EXPECT_EQ(member->BayId, 5);
    EXPECT_STREQ(member->Data.OsName, "");
    EXPECT_STREQ(single->Data.OsName, "/dev/sg1");
    EXPECT_EQ(single->BayId, 4);
    EXPECT_STREQ(third->Data.OsName, "/dev/sg4"); // type 1 is mapped
    EXPECT_EQ(third->BayId, 0);                   // no bay flag
    EXPECT_EQ(spare->BayId, 0);           // in an enclosure bay: the answer's bay 6 is not taken
    EXPECT_STREQ(other->Data.OsName, ""); // sg2 other host, sg3 CD-ROM, sg5 fails
    // The host number is asked for once in the whole pass, not once for each device compared with
    // it.
    int hostInfo = 0;
    for (const sassim::Entry &e : sassim::log())
        hostInfo += e.request == sassim::kHostInfoRequest && e.ioc == 0;
    EXPECT_EQ(hostInfo, 1);

    // a failed host-information request leaves the names as they are: the
    // handle is not in the map, so it goes to an IOC the driver lacks
    iocNum.HbaIndex = 1;
    // The old name can survive only if the mapping touches the names after the host information
    // has arrived, so keep that order.
    SasGetLogicalDriveMapping(hba.hba);
    EXPECT_STREQ(single->Data.OsName, "/dev/sg1");
}

} // namespace
