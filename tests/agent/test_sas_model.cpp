// The SAS topology model: sorted inserts, the de-duplicating expander
// insert, lookups by identity, the enclosure registry and the text helpers.
#include <string.h>

#include <string>
#include <vector>

#include "sas_test_support.h"

namespace {

// SasGetMemory hands the block back through a void pointer and returns 0 on success. The tests
// count on zeroed memory: OtherLookups, for one, inserts into DiskIds without first setting
// NumEntries. The caller owns the node until a list or HBA that is freed later takes it over.
template <typename Node> Node *node() {
    Node *n = nullptr;
    EXPECT_EQ(SasGetMemory(sizeof(Node), reinterpret_cast<void **>(&n)), 0);
    return n;
}

// The tag goes into StatusTrapCount only to tell apart two drives with the same Index; order()
// prints a tagged drive with an apostrophe.
SAS_LL_PHYDRV *drive(uint32_t index, uint8_t tag = 0) {
    SAS_LL_PHYDRV *d = node<SAS_LL_PHYDRV>();
    d->Data.Index = index;
    d->Data.StatusTrapCount = tag;
    return d;
}

void setAddress(uint8_t *out, uint64_t value) {
    // The most significant byte goes first: for 0x500605b000000aaa, i = 0 shifts by 56 and stores
    // 0x50, and i = 7 shifts by 0 and stores 0xaa.
    for (int i = 0; i < 8; i++)
        out[i] = static_cast<uint8_t>(value >> (56 - 8 * i));
}

// Walks from the head and writes each index followed by a blank, so expected strings end in a
// blank and an empty list gives an empty string.
std::string order(SAS_LL_PHYDRV *head) {
    std::string out;
    for (SAS_LL_PHYDRV *d = head; d; d = d->pNext)
        out += std::to_string(d->Data.Index) + (d->Data.StatusTrapCount ? "'" : "") + " ";
    return out;
}

TEST(SasModel, SortedInsertsPutANewNodeBeforeEqualKeys) {
    SAS_LL_PHYDRV *head = nullptr;
    for (uint32_t i : {3u, 1u, 2u})
        head = InsertPhyDrv(head, drive(i));
    EXPECT_EQ(order(head), "1 2 3 ");
    // The tagged 2 lands in front of the old 2, the tagged 1 becomes the new head and the tagged 4
    // goes to the end. Since any insert can change the head, the returned pointer has to be stored
    // each time.
    head = InsertPhyDrv(head, drive(2, 1));
    head = InsertPhyDrv(head, drive(1, 1));
    head = InsertPhyDrv(head, drive(4, 1));
    EXPECT_EQ(order(head), "1' 1 2' 2 3 4' ");
    FreePhysDrvList(head);

    // the same rule for the other sorted lists
    SAS_LL_HBA *hbas = nullptr;
    SAS_LL_HBA *first = node<SAS_LL_HBA>(), *second = node<SAS_LL_HBA>();
    // With equal keys the later node must come out as the head, which is the same rule the drive
    // list follows.
    first->Data.Index = second->Data.Index = 5;
    hbas = InsertHba(hbas, first);
    hbas = InsertHba(hbas, second);
    EXPECT_EQ(hbas, second);
    SAS_LL_LOGDRV *logs = nullptr, *l1 = node<SAS_LL_LOGDRV>(), *l2 = node<SAS_LL_LOGDRV>();
    l1->Data.Index = 2;
    l2->Data.Index = 1;
    // The inner call runs first, so l1 with index 2 is already listed when l2 with index 1 arrives
    // and takes the front.
    logs = InsertLogDrv(InsertLogDrv(logs, l1), l2);
    EXPECT_EQ(logs, l2);
    SAS_LL_TAPE_DRV *tapes = nullptr, *t1 = node<SAS_LL_TAPE_DRV>(), *t2 = node<SAS_LL_TAPE_DRV>();
    t1->Data.Index = t2->Data.Index = 7;
    tapes = InsertTapeDrv(InsertTapeDrv(tapes, t1), t2);
    EXPECT_EQ(tapes, t2);
    // Both tapes have index 7, so the lookup has two candidates and must return the one nearest
    // the head, t2.
    EXPECT_EQ(FindTapeDrvByIndex(tapes, 7), t2);
    EXPECT_EQ(FindLogDrv(logs, 2), l1);
    // The lists built above are hung under the first HBA, so that the single FreeSasList call
    // releases the HBAs together with their logical and tape drives. Nothing made since the drive
    // list was freed may be used after it.
    SAS_LL_HEAD head2 = {};
    head2.pHead = hbas;
    hbas->pLogDrvHead = logs;
    hbas->pTapeDrvHead = tapes;
    EXPECT_EQ(FreeSasList(&head2), 0);
    EXPECT_EQ(head2.pHead, nullptr);
}

TEST(SasModel, AnExpanderAlreadyListedIsReleasedNotAdded) {
    SAS_LL_EXPANDER *head = nullptr;
    SAS_LL_EXPANDER *a = node<SAS_LL_EXPANDER>(), *b = node<SAS_LL_EXPANDER>(),
                    *again = node<SAS_LL_EXPANDER>();
    setAddress(a->bSASAddress, 0x500605b000000aaa);
    setAddress(b->bSASAddress, 0x500605b000000bbb);
    setAddress(again->bSASAddress, 0x500605b000000aaa);
    // The return value is the head of the list, so it is a in all three calls: a starts the list,
    // b goes behind it, and the third node repeats the address of a. That node belongs to the list
    // code once passed in and must not be touched again.
    EXPECT_EQ(InsertExpander(&head, a), a);
    EXPECT_EQ(InsertExpander(&head, b), a);
    EXPECT_EQ(InsertExpander(&head, again), a); // freed: the leak checker sees it otherwise
    EXPECT_EQ(head->pNext, b);
    // The null link after b shows that the duplicate was not appended either.
    EXPECT_EQ(b->pNext, nullptr);
    uint8_t addr[8];
    setAddress(addr, 0x500605b000000bbb);
    EXPECT_EQ(FindExpanderBySasAddress(head, addr), b);
    POSITION where = {0, 0};
    b->Position = {3, 9};
    where = {3, 9};
    // The position is compared by value: where is a separate object that holds the same pair as b.
    EXPECT_EQ(FindExpanderByPosition(head, &where), b);
    // Removal unlinks the node but does not free it. The second call finds b no longer listed and
    // returns null, and b then needs its own free at the end.
    EXPECT_EQ(RemoveExpander(&head, b), b);
    EXPECT_EQ(RemoveExpander(&head, b), nullptr);
    FreeExpanderList(head);
    FreeExpanderList(b);
}

TEST(SasModel, RemovalUnlinksOnlyNodesOfTheList) {
    SAS_LL_PHYDRV *head = nullptr;
    SAS_LL_PHYDRV *d1 = drive(1), *d2 = drive(2), *stranger = drive(9);
    head = InsertPhyDrv(InsertPhyDrv(head, d1), d2);
    // A node that is not on the list gives null, and the drives already listed stay as they are.
    EXPECT_EQ(RemovePhyDrv(&head, stranger), nullptr);
    EXPECT_EQ(RemovePhyDrv(&head, d1), d1);
    // The link of a removed node must be cleared. Otherwise freeing d1 as a list of its own would
    // run on into d2, which is freed through head.
    EXPECT_EQ(d1->pNext, nullptr);
    EXPECT_EQ(head, d2);
    SAS_LL_HBA *hbas = nullptr, *h = node<SAS_LL_HBA>();
    h->Data.Index = 4;
    h->Data.Slot = 3;
    hbas = InsertHba(hbas, h);
    // The HBA has index 4 and slot 3. Asking for index 5 leaves it listed, so the removal by slot
    // that follows can still find it.
    EXPECT_EQ(RemoveHbaByIndex(&hbas, 5), nullptr);
    EXPECT_EQ(RemoveHbaBySlot(&hbas, 3), h);
    EXPECT_EQ(hbas, nullptr);
    hbas = InsertHba(hbas, h);
    // Unlike the remove calls, this one also releases the HBA, so h must not be used or freed
    // afterwards.
    EXPECT_EQ(FreeHbaByIndex(&hbas, 4), 0);
    EXPECT_EQ(FreeHbaData(nullptr), -1);
    FreePhysDrvList(head);
    FreePhysDrvList(d1);
    FreePhysDrvList(stranger);
}

// One row pairs the identity stored in a drive with the identity asked for. An address of 0 stands
// for no address.
struct NameCase {
    const char *what;
    uint8_t type;          // drive's bDrvType
    uint64_t driveAddress; // drive's bSASAddress
    const char *driveSerial;
    uint64_t askAddress;
    const char *askSerial;
    bool found;
};

// A drive of type 2 is compared by address alone when both sides have one: SER1 on both sides does
// not help if the addresses end in 1 and 2. Type 3, or a missing address on either side, goes by
// serial. There blanks are dropped, case is ignored and only 16 characters count, so the
// 19-character request ending in QRS matches the drive ending in P. A serial that is empty after
// cleaning matches nothing.
TEST(SasModel, DrivesAreFoundBySasAddressOrByCleanedSerial) {
    const NameCase cases[] = {
        {"SAS drive by address", 2, 0x5000c50000000001, "SER1", 0x5000c50000000001, "OTHER", true},
        {"SAS drive never by serial alone", 2, 0x5000c50000000001, "SER1", 0x5000c50000000002,
         "SER1", false},
        {"SATA drive only by serial", 3, 0x5000c50000000001, "SER1", 0x5000c50000000001, "OTHER",
         false},
        {"SATA drive by serial", 3, 0x5000c50000000001, "SER1", 0x1234, "SER1", true},
        {"blanks before, inside and after", 3, 0, "WDABC123", 0, "  WD ABC 123  ", true},
        {"case ignored", 3, 0, "wdabc123", 0, "WDABC123", true},
        {"first 16 characters", 3, 0, "ABCDEFGHIJKLMNOP", 0, "ABCDEFGHIJKLMNOPQRS", true},
        {"shorter serial differs", 3, 0, "ABCDEFGH", 0, "ABCDEFG", false},
        {"drive without address: serial", 2, 0, "SER1", 0x5000c50000000001, "SER1", true},
        {"no address asked: serial", 2, 0x5000c50000000001, "SER1", 0, "SER1", true},
        {"empty serial is no identity", 3, 0, "", 0, "   ", false},
    };
    for (const NameCase &c : cases) {
        SCOPED_TRACE(c.what);
        SAS_LL_PHYDRV *d = drive(1);
        d->Data.bDrvType = c.type;
        setAddress(d->bSASAddress, c.driveAddress);
        snprintf(d->Data.SerialNumber, sizeof d->Data.SerialNumber, "%s", c.driveSerial);
        uint8_t ask[8];
        setAddress(ask, c.askAddress);
        // The list holds this one drive, so it is enough to check whether anything was found. The
        // length is passed separately from the text.
        EXPECT_EQ(FindPhyDrvByName(d, ask, c.askSerial,
                                   static_cast<uint32_t>(strlen(c.askSerial))) != nullptr,
                  c.found);
        FreePhysDrvList(d);
    }
}

TEST(SasModel, ARaidDriveEntryIsMatchedByItsAddressAndFortyByteSerial) {
    SAS_LL_PHYDRV *head = nullptr;
    SAS_LL_PHYDRV *sas = drive(1), *sata = drive(2);
    sas->Data.bDrvType = 2;
    setAddress(sas->bSASAddress, 0x5000c500000000aa);
    sata->Data.bDrvType = 3;
    strcpy(sata->Data.SerialNumber, "S1XNNX0H123456");
    head = InsertPhyDrv(InsertPhyDrv(head, sas), sata);
    CSMI_SAS_RAID_DRIVES entry;
    memset(&entry, ' ', sizeof entry.bSerialNumber);
    memset(entry.bSerialNumber, ' ', sizeof entry.bSerialNumber); // blank-padded, no NUL
    // The serial sits behind 6 blanks and is followed by 20 more, filling the 40 bytes. With no
    // terminator in the field, the lookup has to go by the field's size and drop the padding.
    memcpy(entry.bSerialNumber + 6, "S1XNNX0H123456", 14);
    // No drive in the list has this address, so the match can only come from the serial of the
    // type 3 drive.
    setAddress(entry.bSASAddress, 0x4433221100000002);
    EXPECT_EQ(FindPhyDrvByConfig(head, &entry), sata);
    // The entry now has the address of the SAS drive but still the serial of the SATA drive. The
    // SAS drive, first in the list with index 1, is the expected answer.
    setAddress(entry.bSASAddress, 0x5000c500000000aa);
    EXPECT_EQ(FindPhyDrvByConfig(head, &entry), sas);
    FreePhysDrvList(head);
}

TEST(SasModel, OtherLookups) {
    SAS_LL_PHYDRV *head = nullptr;
    SAS_LL_PHYDRV *a = drive(1), *b = drive(2);
    // Both drives share the second member, 4, and differ only in the first, so a lookup that
    // ignored either member would return the wrong drive. The later request {0, 5} matches a in
    // one member only and must find nothing.
    a->Position = {0, 4};
    b->Position = {0x10000001, 4};
    setAddress(b->bSASAddress, 0x77);
    head = InsertPhyDrv(InsertPhyDrv(head, a), b);
    POSITION p = {0x10000001, 4};
    EXPECT_EQ(FindPhyDrvByPosition(head, &p), b);
    p = {0, 5};
    EXPECT_EQ(FindPhyDrvByPosition(head, &p), nullptr);
    EXPECT_EQ(FindPhyDrvByPosition(head, nullptr), nullptr);
    uint8_t addr[8];
    setAddress(addr, 0x77);
    EXPECT_EQ(FindPhyDrvBySasAddress(head, addr), b);
    EXPECT_EQ(FindPhyDrv(head, 2), b);
    EXPECT_EQ(FindPhyDrv(head, 3), nullptr);
    FreePhysDrvList(head);

    SAS_LL_LOGDRV *logs = nullptr, *l1 = node<SAS_LL_LOGDRV>(), *l2 = node<SAS_LL_LOGDRV>(),
                  *l3 = node<SAS_LL_LOGDRV>();
    l1->Data.Index = 1;
    l2->Data.Index = 2;
    l3->Data.Index = 3;
    InsertItemInList(&l1->Data.DiskIds, 16, 9);
    InsertItemInList(&l2->Data.DiskIds, 16, 4);
    InsertItemInList(&l3->Data.DiskIds, 16, 2);
    // The third logical drive has the lowest disk, 2, but it already has a device name and is
    // passed over. Of the two without a name, disk 4 beats disk 9, so l2 is the answer.
    strcpy(l3->Data.OsName, "/dev/sg3");
    logs = InsertLogDrv(InsertLogDrv(InsertLogDrv(logs, l1), l2), l3);
    EXPECT_EQ(FindLowestPhy(logs), l2);
    FreeLogDrvList(logs);
}

// Each mark is first given a value that differs from the one expected after the reset, so a call
// that did nothing would fail. The HBA lives on the stack and its nodes are linked by hand, which
// is why they are freed one by one at the end.
TEST(SasModel, StartOfPassMarks) {
    SAS_LL_HBA hba = {};
    SAS_LL_PHYDRV *d = drive(1);
    d->Status = 1;
    d->BayId = 4;
    d->Data.MemberLogDrv = 2;
    hba.pPhyDrvHead = d;
    SAS_LL_LOGDRV *l = node<SAS_LL_LOGDRV>();
    strcpy(l->Data.OsName, "/dev/sg1");
    hba.pLogDrvHead = l;
    SAS_LL_EXPANDER *e = node<SAS_LL_EXPANDER>();
    e->Status = 1;
    hba.pExpanderHead = e;
    SAS_LL_TAPE_DRV *t = node<SAS_LL_TAPE_DRV>();
    t->DataStatus = 1;
    t->Data.Status = 2;
    t->Data.Condition = 2;
    hba.pTapeDrvHead = t;
    SAS_LL_BOX *box = node<SAS_LL_BOX>();
    box->Explored = box->Status = 1;
    hba.pBoxHead = box;

    ClearPhyDrvStatus(&hba);
    EXPECT_EQ(d->Status, 0);
    EXPECT_EQ(d->BayId, 0);
    ClearPhyDriveMapping(&hba);
    // The reset value is 4, not 0: it is the value the roll-up test gives to a drive in no logical
    // drive.
    EXPECT_EQ(d->Data.MemberLogDrv, 4);
    ClearLogicalDriveMapping(&hba);
    EXPECT_STREQ(l->Data.OsName, "");
    ClearExpanderStatus(&hba);
    EXPECT_EQ(e->Status, 0);
    SetTapeDrivesOffline(&hba);
    EXPECT_EQ(t->DataStatus, 0);
    // Tapes are not cleared but put into a failed state: only DataStatus drops to 0, while
    // Condition 4 is the value that wins in the roll-up.
    EXPECT_EQ(t->Data.Status, 3);
    EXPECT_EQ(t->Data.Condition, 4);
    ClearBoxExplored(&hba);
    EXPECT_EQ(box->Explored, 0);
    EXPECT_EQ(box->Status, 0);

    FreePhysDrvList(d);
    FreeLogDrvList(l);
    FreeExpanderList(e);
    FreeTapeDrvList(t);
    SasFreeMemory(box); // never entered the registry
}

// ---- enclosures and their registry ----

SAS_LL_BOX *box(uint32_t controller, uint8_t bus, const char *connector = "",
                uint8_t onConnector = 0) {
    SAS_LL_BOX *b = node<SAS_LL_BOX>();
    b->SsBox.RegStorSys.tvxSSboxNewCntlrIndex = controller;
    b->SsBox.RegStorSys.tvxSSboxBusIndex = bus;
    // The size of 4 leaves room for three characters and the terminator; a longer connector name
    // would be cut.
    snprintf(b->SsBox.RegStorSys.tvxSSboxHostConnector, 4, "%s", connector);
    b->SsBox.RegStorSys.tvxSSboxBoxOnConnector = onConnector;
    return b;
}

// Prints each entry as controller.bus@instance in array order: 0.3@1 is bus 3 on controller 0 with
// instance number 1. An instance number should equal the entry's place in the array.
std::string registry() {
    std::string out;
    for (int i = 0; i < storage_boxes.bNumInstance; i++) {
        const STOR_BOX_INSTANCE *s = storage_boxes.stor_boxes[i];
        out += std::to_string(s->RegStorSys.tvxSSboxNewCntlrIndex) + "." +
               std::to_string(s->RegStorSys.tvxSSboxBusIndex) + "@" +
               std::to_string(s->bStorageInstance) + " ";
    }
    return out;
}

// The registry is one global shared by all tests, so every test has to take out what it put in.
// TearDown only checks this and does not clean up, so entries left by one test would also disturb
// the next.
class SasRegistry : public ::testing::Test {
  protected:
    void TearDown() override { EXPECT_EQ(storage_boxes.bNumInstance, 0) << "a test left entries"; }
};

TEST_F(SasRegistry, InstancesAreKeptInControllerAndBusOrder) {
    SAS_LL_BOX *hba1 = nullptr, *hba0 = nullptr;
    // Two HBA lists feed the same registry, in the order 1.2, 0.3, 1.1, 0.1. It sorts by
    // controller first and by bus second, so the later inserts move earlier entries up and change
    // their instance numbers.
    hba1 = InsertBox(hba1, box(1, 2));
    hba0 = InsertBox(hba0, box(0, 3));
    hba1 = InsertBox(hba1, box(1, 1));
    hba0 = InsertBox(hba0, box(0, 1));
    EXPECT_EQ(registry(), "0.1@0 0.3@1 1.1@2 1.2@3 ");
    EXPECT_EQ(hba1->SsBox.RegStorSys.tvxSSboxBusIndex, 1);
    EXPECT_EQ(FindBoxByIndex(hba1, 2)->SsBox.bStorageInstance, 3);
    // The search covers only the list it is given: bus 3 exists, but under the other controller.
    EXPECT_EQ(FindBoxByIndex(hba1, 3), nullptr);
    FreeBoxList(hba0);
    // Freeing a box list also takes its boxes out of the registry, and the instances that were 2
    // and 3 move down to 0 and 1.
    EXPECT_EQ(registry(), "1.1@0 1.2@1 ");
    FreeBoxList(hba1);
}

TEST_F(SasRegistry, RemovingAnEnclosureRenumbersTheOnesAfterIt) {
    SAS_LL_BOX *head = nullptr;
    for (uint8_t bus : {1, 2, 3})
        head = InsertBox(head, box(0, bus));
    // The flag and the counter are set by hand as a pair, because removing an initialised entry
    // must clear the one and lower the other from 1 to 0.
    head->pNext->SsBox.bIsInited = 1;
    storage_boxes.bNumInited = 1;
    // RemoveBox takes the enclosure out of its HBA's list only; the registry entry stays until
    // BoxRemoveInstance is called.
    SAS_LL_BOX *second = RemoveBox(&head, head->pNext);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(BoxRemoveInstance(&second->SsBox), 0);
    EXPECT_EQ(second->SsBox.bIsInited, 0);
    EXPECT_EQ(storage_boxes.bNumInited, 0);
    EXPECT_EQ(registry(), "0.1@0 0.3@1 ");
    // The entry is already gone, so the memory is released directly: FreeBoxList would try to
    // remove it again and report an error.
    SasFreeMemory(second);

    ::testing::internal::CaptureStderr();
    EXPECT_EQ(BoxRemoveInstance(&head->SsBox), 0);
    EXPECT_EQ(BoxRemoveInstance(&head->SsBox), -1); // no longer in the registry
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zhqsasd:Error Deleting storbox entry\n");
    // Puts the entry back so that FreeBoxList finds one for every box in the list and prints
    // nothing.
    EXPECT_EQ(BoxInsertInstance(&head->SsBox), 0);
    FreeBoxList(head);
    ::testing::internal::CaptureStderr();
    STOR_BOX_INSTANCE lone = {};
    EXPECT_EQ(BoxRemoveInstance(&lone), -1); // empty registry
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zhqsasd:Error Deleting storbox entry\n");
}

TEST_F(SasRegistry, TheHundredAndTwentyNinthEnclosureIsRefused) {
    SAS_LL_BOX *head = nullptr;
    // Fills the registry completely: buses 1 to 128 take the instance numbers 0 to 127.
    for (int i = 1; i <= 128; i++)
        head = InsertBox(head, box(0, static_cast<uint8_t>(i)));
    EXPECT_EQ(storage_boxes.bNumInstance, 128);
    SAS_LL_BOX *extra = box(0, 129);
    ::testing::internal::CaptureStderr();
    head = InsertBox(head, extra);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zhqsasd: Storage Box Array Full\n");
    EXPECT_EQ(storage_boxes.bNumInstance, 128);
    EXPECT_EQ(FindBoxByIndex(head, 129), extra); // still in its HBA's list
    // Taken out of the list first, so that the free below acts on this box alone and not on the
    // 128 registered ones.
    SAS_LL_BOX *unlinked = RemoveBox(&head, extra);
    ::testing::internal::CaptureStderr();
    FreeBoxList(unlinked); // has no entry: reported, nothing else touched
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "zhqsasd:Error Deleting storbox entry\n");
    EXPECT_EQ(storage_boxes.bNumInstance, 128);
    // Had the failed removal shifted the array, the last slot would no longer hold instance 127.
    EXPECT_EQ(storage_boxes.stor_boxes[127]->bStorageInstance, 127);
    FreeBoxList(head);
}

TEST_F(SasRegistry, NextBoxNumberOnAConnector) {
    SAS_LL_BOX *head = nullptr;
    EXPECT_EQ(FindNextBoxNumber(head, "1E"), 1);
    head = InsertBox(head, box(0, 1, "1E", 1));
    head = InsertBox(head, box(0, 2, "1e", 2));
    head = InsertBox(head, box(0, 3, "2I", 5));
    // The answer is the highest number on the connector plus one, with the case of the name
    // ignored: 1E and 1e hold 1 and 2, which gives 3. Gaps are not filled, so a single box
    // numbered 5 gives 6, and an unused connector starts at 1.
    EXPECT_EQ(FindNextBoxNumber(head, "1E"), 3);
    EXPECT_EQ(FindNextBoxNumber(head, "2i"), 6);
    EXPECT_EQ(FindNextBoxNumber(head, "1I"), 1);
    // From 255 the next number wraps to 0, which differs from the 1 of an empty connector.
    FindBoxByIndex(head, 3)->SsBox.RegStorSys.tvxSSboxBoxOnConnector = 255;
    EXPECT_EQ(FindNextBoxNumber(head, "2I"), 0); // byte arithmetic
    uint8_t addr[8];
    setAddress(addr, 0x500605b0000000e1);
    setAddress(FindBoxByIndex(head, 2)->bSASAddress, 0x500605b0000000e1);
    EXPECT_EQ(FindBoxBySasAddress(head, addr), FindBoxByIndex(head, 2));
    FreeBoxList(head);
}

// ---- text helpers ----

TEST(SasText, InsertItemInListKeepsAscendingOrderUpToTheMaximum) {
    SAS_DRV_LIST list = {};
    // Equal values are kept, unlike in the expander list: 5, 1, 5, 3 becomes 1, 3, 5, 5.
    for (uint32_t v : {5u, 1u, 5u, 3u})
        EXPECT_EQ(InsertItemInList(&list, 16, v), 0);
    ASSERT_EQ(list.NumEntries, 4u);
    EXPECT_EQ(std::vector<uint32_t>(list.drives, list.drives + 4),
              (std::vector<uint32_t>{1, 3, 5, 5}));
    // The maximum passed in is a limit on the entries. With 4 already stored the insert fails and
    // leaves the list unchanged.
    EXPECT_EQ(InsertItemInList(&list, 4, 2), -1);
    EXPECT_EQ(list.NumEntries, 4u);
    // Twelve more values, 10 to 21, bring the 4 entries to 16 and fill the array.
    for (uint32_t v = 10; v < 22; v++)
        EXPECT_EQ(InsertItemInList(&list, 16, v), 0);
    EXPECT_EQ(InsertItemInList(&list, 16, 0), -1);
    EXPECT_EQ(InsertItemInList(&list, 200, 0), -1); // never past the array
    EXPECT_EQ(list.NumEntries, 16u);
    // A refused 0 would have belonged at the front, so the last value still being 21 shows that
    // nothing was shifted out.
    EXPECT_EQ(list.drives[15], 21u);
}

TEST(SasText, Conversions) {
    EXPECT_EQ(ReorderDword(0x11223344), 0x44332211u);
    // Eight bytes need 16 digits and a terminator. Digits are upper case and small bytes keep
    // their leading zero, so 0x0a gives 0A.
    char hex[17];
    const uint8_t addr[8] = {0x50, 0x06, 0x05, 0xb0, 0x00, 0x0a, 0xbc, 0xde};
    EXPECT_STREQ(HexArrayToString(hex, addr, 8), "500605B0000ABCDE");
    char s[] = "ABC   ";
    EXPECT_STREQ(RemoveTrailingBlanks(s), "ABC");
    char t[] = "   ";
    EXPECT_STREQ(RemoveTrailingBlanks(t), "");
}

// Despite its name the function drops every blank, not just the leading ones. The destination size
// includes the terminator, so 41 keeps 40 characters and 1 leaves an empty string. Dropped blanks
// take no room: A, B and the terminator fit in 3 bytes.
TEST(SasText, RemoveLeadingBlanksDropsEveryBlankWithinItsBounds) {
    struct {
        const char *src;
        uint32_t srcLen, destSize;
        const char *expected;
    } cases[] = {
        {"  AB CD  ", 9, 41, "ABCD"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcdefgh", 44, 41,
         "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789abcd"},
        {"ABCDEF", 3, 41, "ABC"},
        {"ABCDEF", 0, 41, ""},
        {"ABCDEF", 6, 1, ""},
        {"A B", 3, 3, "AB"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.src);
        char dest[64];
        // Filled with x so that a missing terminator shows up as extra characters in the
        // comparison.
        memset(dest, 'x', sizeof dest);
        RemoveLeadingBlanks(dest, c.destSize, c.src, c.srcLen);
        EXPECT_STREQ(dest, c.expected);
    }
}

} // namespace
