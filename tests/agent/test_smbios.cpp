/*
 * Writes SMBIOS tables made for each case to a scratch device file and checks the records that the
 * reader makes of them. A test encodes structures or raw bytes, lets SmBiosInit read the file and
 * then asks getSmbiosRecordsByType for one type at a time. The reader keeps one loaded table as
 * shared state, so SmBiosDeinit has to come before a changed file can be read. The cases run from
 * the start-up rules through the fields of types 9, 195, 204 and 222 to cut, oversized and random
 * tables.
 */
#include <stdio.h>

#include "smbios_vmw.h"
#include "test_pci_smbios_fixtures.h"

using namespace qzfix;

namespace {

class Smbios : public ::testing::Test {
  protected:
    // Removes what an earlier test left behind; the first test depends on finding no device file.
    void SetUp() override { clearScratch(); }
    // Runs after every test, also when the test has already released the table or never loaded
    // one, so SmBiosDeinit must accept both.
    void TearDown() override { SmBiosDeinit(); }

    void load(const std::vector<Smb> &structs) { load(smbDevice(structs)); }
    // A failed ASSERT leaves only this function, not the test that called it, so the checks after
    // a failed load still run and fail in turn.
    void load(const std::string &bytes) {
        writeSmbios(bytes);
        ASSERT_EQ(SmBiosInit(), 0);
    }

    // Runs one search and checks its contract: success gives a buffer and a count, failure gives a
    // null pointer and a count of 0. T has to be the record type that belongs to the number, since
    // the buffer is simply cast to it.
    template <typename T> std::vector<T> records(int type) {
        unsigned char *p = nullptr;
        // An impossible count, so that the check for 0 proves that a failed search writes the
        // count itself.
        int n = -7;
        std::vector<T> out;
        if (getSmbiosRecordsByType(type, &p, &n) == 0) {
            EXPECT_NE(p, nullptr);
            out.assign((T *)p, (T *)p + n);
        } else {
            EXPECT_EQ(p, nullptr);
            EXPECT_EQ(n, 0);
        }
        // The buffer belongs to the caller. The records have been copied out by now, and after a
        // failed search p is null, which free accepts.
        free(p);
        return out;
    }
};

// Start-up needs both a device file and the "_SM_" anchor at an offset divisible by four; a table
// without an anchor is refused. The anchor alone is enough, even with nothing but NULs after it.
TEST_F(Smbios, InitNeedsDeviceAndAnchorAtMultipleOfFour) {
    EXPECT_EQ(SmBiosInit(), -1); // no device file

    std::string table = smbTable({slot9(1, "S1", 0xA6, 0x0D, 4, 4, 1, 2, 0), endOfTable()});
    // The fourth case fills up to a multiple of four and adds one byte, so its anchor starts one
    // byte past an allowed offset.
    struct {
        std::string bytes;
        int rc;
    } cases[] = {
        {"", -1},
        {table, -1},
        {table + std::string(2, '\0') + "_SM_", -1}, // misaligned only
        {std::string(4, '\0') + table + std::string((4 - (4 + table.size()) % 4) % 4 + 1, '\0') +
             "_SM_",
         -1},
        {smbDevice({slot9(1, "S1", 0xA6, 0x0D, 4, 4, 1, 2, 0), endOfTable()}), 0},
        {"_SM_" + std::string(28, '\0'), 0}, // anchor at offset 0 counts
    };
    for (auto &c : cases) {
        // Each case replaces the file. The release at the end of the loop is needed even though
        // some cases fail, because a table that stayed loaded would make the next start-up return
        // -1.
        writeSmbios(c.bytes);
        EXPECT_EQ(SmBiosInit(), c.rc) << c.bytes.size();
        SmBiosDeinit();
    }
}

// A second start-up returns -1 but must leave the loaded table usable, which the search after it
// shows. After the release a search finds nothing until the device has been read again.
TEST_F(Smbios, SecondInitFailsAndDeinitEndsSearches) {
    load({slot9(1, "S1", 0xA6, 0x0D, 4, 4, 1, 2, 0), endOfTable()});
    EXPECT_EQ(SmBiosInit(), -1);
    EXPECT_EQ(records<SMBIOS_SYSTEM_SLOT>(9).size(), 1u);
    SmBiosDeinit();
    EXPECT_TRUE(records<SMBIOS_SYSTEM_SLOT>(9).empty());
    SmBiosDeinit();             // harmless twice
    ASSERT_EQ(SmBiosInit(), 0); // the device is read again
    EXPECT_EQ(records<SMBIOS_SYSTEM_SLOT>(9).size(), 1u);
}

// Three different reasons lead to the same empty answer: no table loaded, a type that is not
// decoded although the table has it, and a decoded type that the table lacks.
TEST_F(Smbios, SearchRefusesUnknownAndAbsentTypes) {
    EXPECT_TRUE(records<SMBIOS_SYSTEM_SLOT>(9).empty()); // not initialised
    load({Smb{5, 0x500, {1, 2, 3}, {}}, endOfTable()});
    EXPECT_TRUE(records<SMBIOS_SYSTEM_SLOT>(5).empty()); // not a decoded type
    EXPECT_TRUE(records<SMBIOS_SYSTEM_SLOT>(9).empty()); // none in the table
    // With nowhere to put the result, the search has to return -1 and must not write through the
    // null pointers.
    EXPECT_EQ(getSmbiosRecordsByType(9, nullptr, nullptr), -1);
}

TEST_F(Smbios, SystemSlotFieldsAndLengthRule) {
    // The second slot is given bus 0x33 and device/function 0x44, but its formatted length of 13
    // ends before them. Reading 0 there shows that the length decides and not the bytes that
    // happen to follow.
    load({slot9(0x900, "PCIe Slot 1", 0xA6, 0x0D, 4, 4, 0x0102, 0x05, 0x08),
          slot9(0x901, "Old", 0x06, 0x05, 3, 3, 7, 0x33, 0x44, 13), endOfTable()});
    auto r = records<SMBIOS_SYSTEM_SLOT>(9);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].Header.byType, 9);
    EXPECT_EQ(r[0].Header.byLength, 17);
    EXPECT_EQ(r[0].Header.wHandle, 0x900);
    EXPECT_STREQ(r[0].slotDesignation, "PCIe Slot 1");
    EXPECT_EQ(r[0].slotType, 0xA6);
    EXPECT_EQ(r[0].dataBusWidth, 0x0D);
    EXPECT_EQ(r[0].currentUsage, 4);
    EXPECT_EQ(r[0].slotLength, 4);
    // The two bytes differ, so a swapped byte order would show.
    EXPECT_EQ(r[0].slotID, 0x0102);
    EXPECT_EQ(r[0].characteristics1, 0x04);
    EXPECT_EQ(r[0].characteristics2, 0x01);
    EXPECT_EQ(r[0].busNum, 0x05);
    EXPECT_EQ(r[0].devFuncNum, 0x08);
    // formatted length 13: no segment, bus or device/function
    EXPECT_EQ(r[1].Header.byLength, 13);
    EXPECT_STREQ(r[1].slotDesignation, "Old");
    EXPECT_EQ(r[1].slotID, 7);
    EXPECT_EQ(r[1].segmentGroupNum, 0);
    EXPECT_EQ(r[1].busNum, 0);
    EXPECT_EQ(r[1].devFuncNum, 0);
}

// String numbers count from 1; number 0 or one beyond the last string gives "Undefined". Bytes
// outside the printable ASCII range become dots one for one, so four such bytes before "~ " give
// "....~ ". Long text is cut to 127 characters.
TEST_F(Smbios, StringRules) {
    std::string longName(200, 'x');
    struct {
        uint8_t number;
        std::vector<std::string> strings;
        std::string expect;
    } cases[] = {
        {1, {"plain"}, "plain"},
        {0, {"ignored"}, "Undefined"},
        {3, {"a", "b"}, "Undefined"},
        {2, {"a", "b\tc"}, "b.c"},
        {1, {"\x01\x7f\x80\xff~ "}, "....~ "},
        {1, {longName}, longName.substr(0, 127)},
        {1, {}, "Undefined"},
    };
    std::vector<Smb> structs;
    for (auto &c : cases) {
        Smb s = slot9(1, "", 0, 0, 0, 0, 0, 0, 0);
        // The first byte after the header is the number of the designation string, so overwriting
        // it picks the string independently of those supplied.
        s.data[0] = c.number;
        s.strings = c.strings;
        structs.push_back(s);
    }
    load(structs);
    for (int pass = 0; pass < 2; pass++) { // the replaced characters stay replaced
        auto r = records<SMBIOS_SYSTEM_SLOT>(9);
        ASSERT_EQ(r.size(), std::size(cases));
        for (size_t i = 0; i < r.size(); i++)
            EXPECT_EQ(std::string(r[i].slotDesignation), cases[i].expect) << i;
    }
}

// Length 5 is the four header bytes plus one string number. The second structure has one byte
// more: it is still returned as a record, but its text stays empty. The third shows that the text
// is cut to 31 characters.
TEST_F(Smbios, ServerSystemIdOnlyWithLengthFive) {
    load({Smb{195, 1, {1}, {"QZ-000123"}}, Smb{195, 2, {1, 0}, {"ignored"}},
          Smb{195, 3, {1}, {std::string(40, 'z')}}, endOfTable()});
    auto r = records<KTSMBIOS_SERV_SYS_ID>(195);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_STREQ((char *)r[0].serverSystemIdStr, "QZ-000123");
    EXPECT_EQ(r[1].Header.byLength, 6);
    EXPECT_STREQ((char *)r[1].serverSystemIdStr, "");
    EXPECT_EQ(std::string((char *)r[2].serverSystemIdStr), std::string(31, 'z'));
}

TEST_F(Smbios, RackLocation) {
    // The bytes after the header are the string numbers for rack, enclosure, model and bay, then
    // the total and used bays, then the string number of the serial. The bay is text in the table
    // and a number in the record, so "7" becomes 7 and "abc" becomes 0.
    auto rack = [](const std::string &bay, uint16_t handle) {
        return Smb{
            204, handle, {1, 2, 3, 4, 16, 9, 5}, {"Rack A", "Enc 1", "Model 7", bay, "SN123"}};
    };
    // bay string number 0: "Undefined"
    Smb noBayString{204, 4, {1, 2, 3, 0, 16, 9, 4}, {"Rack A", "Enc 1", "Model 7", "SN123"}};
    // Six data bytes make a length of 10, one less than a full structure. The record then keeps
    // only its header: even the 16 total bays, which are present in the bytes, read as 0.
    Smb shortOne{204, 5, {1, 2, 3, 4, 16, 9}, {"R", "E", "M", "3"}}; // formatted length 10
    Smb longRack = rack("1", 6);
    longRack.strings[0] = std::string(300, 'r');
    load({rack("7", 1), rack("abc", 2), noBayString, shortOne, longRack, endOfTable()});

    auto r = records<KTSMBIOS_TVX_RACK_INFO>(204);
    ASSERT_EQ(r.size(), 5u);
    EXPECT_STREQ((char *)r[0].rackName, "Rack A");
    EXPECT_STREQ((char *)r[0].enclosureName, "Enc 1");
    EXPECT_STREQ((char *)r[0].enclosureModel, "Model 7");
    EXPECT_EQ(r[0].enclosureBayNumber, 7);
    EXPECT_EQ(r[0].totalEnclosureBays, 16);
    EXPECT_EQ(r[0].usedEnclosureBays, 9);
    EXPECT_STREQ((char *)r[0].enclosureSerialNumber, "SN123");
    EXPECT_EQ(r[1].enclosureBayNumber, 0); // not numeric
    EXPECT_EQ(r[2].enclosureBayNumber, 0); // "Undefined"
    EXPECT_STREQ((char *)r[2].enclosureSerialNumber, "SN123");
    EXPECT_EQ(r[3].Header.byLength, 10);
    EXPECT_STREQ((char *)r[3].rackName, "");
    EXPECT_EQ(r[3].totalEnclosureBays, 0);
    EXPECT_EQ(std::string((char *)r[4].rackName), std::string(255, 'r'));
}

// Builds the bytes that follow the header: two leading bytes, then entries of 16 bytes each, then
// filler that does not make a full entry.
std::vector<uint8_t> portMapData(int entries, int extraBytes = 0) {
    std::vector<uint8_t> d = {3, 0xEE}; // version, unused byte 5
    // Byte k of the entries holds k + 1, so none is 0 and a copy from the wrong offset can be told
    // from a missing one.
    for (int i = 0; i < entries * 16; i++)
        d.push_back((uint8_t)(i + 1));
    d.resize(d.size() + extraBytes, 0xAB);
    return d;
}

// The number of entries follows from the length less the 6 bytes before them: 38 - 6 = 32 bytes
// make two. A remainder is dropped, and more than four are cut to what the record can hold.
TEST_F(Smbios, NicPortMapCountsEntriesFromLength) {
    struct {
        std::vector<uint8_t> data;
        int bays;
    } cases[] = {
        {portMapData(4), 4},     // length 70
        {portMapData(2), 2},     // length 38
        {portMapData(2, 15), 2}, // partial entry not counted
        {portMapData(15, 1), 4}, // length 250: only four fit the record
        {{}, 0},                 // length 4: header only
    };
    std::vector<Smb> structs;
    for (auto &c : cases)
        structs.push_back(Smb{222, 0x2200, c.data, {}});
    load(structs);
    auto r = records<SMBIOS_NIC_PORT_MAP_INFO>(222);
    ASSERT_EQ(r.size(), std::size(cases));
    for (size_t i = 0; i < r.size(); i++) {
        EXPECT_EQ(r[i].byIOBays, cases[i].bays) << i;
        const uint8_t *b = (const uint8_t *)r[i].GbxConnectorEntry;
        // Compares the whole room for four entries of 16 bytes. What lies beyond the counted
        // entries must be 0, so filler and partial entries may not leak into the record.
        for (int k = 0; k < 64; k++)
            EXPECT_EQ(b[k], k < cases[i].bays * 16 ? k + 1 : 0) << i << ":" << k;
    }
    EXPECT_EQ(r[0].byGbxTableVersion, 3);
    EXPECT_EQ(r[4].byGbxTableVersion, 0);
}

// Each element takes two bytes. In the first, 0xF3 splits into port 3 from the low half and
// connection 0xF from the high half. In the second, 0x85 gives offset 5 from the low bits and
// width 1 from the top bit, and 0x1F gives offset 0x1F and width 0.
TEST_F(Smbios, PortMapElementBits) {
    std::vector<uint8_t> d = {1, 1, 0xF3, 0x85, 0x21, 0x1F};
    // Fills the data up to one whole entry, because a partial one would not be counted.
    d.resize(2 + 16, 0);
    load({Smb{222, 1, d, {}}, endOfTable()});
    auto r = records<SMBIOS_NIC_PORT_MAP_INFO>(222);
    ASSERT_EQ(r.size(), 1u);
    const SMBIOS_PORT_MAP_ELEMENT &e0 = r[0].GbxConnectorEntry[0].portMap[0];
    EXPECT_EQ(e0.mezzPortNumber, 3);
    EXPECT_EQ(e0.connection, 0xF);
    EXPECT_EQ(e0.portOffsetFromSVBBay, 5);
    EXPECT_EQ(e0.bayWidth, 1);
    const SMBIOS_PORT_MAP_ELEMENT &e1 = r[0].GbxConnectorEntry[0].portMap[1];
    EXPECT_EQ(e1.mezzPortNumber, 1);
    EXPECT_EQ(e1.connection, 2);
    EXPECT_EQ(e1.portOffsetFromSVBBay, 0x1F);
    EXPECT_EQ(e1.bayWidth, 0);
}

// To reach the next slot the walk has to step over a foreign structure with its strings, including
// type 17, which has strings but no data after its header.
TEST_F(Smbios, RecordsInTableOrderAmongOtherTypes) {
    load({Smb{0, 1, {1, 2}, {"bios"}}, slot9(0x10, "A", 1, 1, 1, 1, 1, 1, 0),
          Smb{195, 0x11, {1}, {"ID"}}, slot9(0x12, "B", 1, 1, 1, 1, 2, 2, 0),
          Smb{17, 2, {}, {"x", "y"}}, slot9(0x13, "C", 1, 1, 1, 1, 3, 3, 0), endOfTable()});
    auto r = records<SMBIOS_SYSTEM_SLOT>(9);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_STREQ(r[0].slotDesignation, "A");
    EXPECT_STREQ(r[1].slotDesignation, "B");
    EXPECT_STREQ(r[2].slotDesignation, "C");
    EXPECT_EQ(records<KTSMBIOS_SERV_SYS_ID>(195).size(), 1u);
}

// A damaged structure ends the walk, but the complete ones before it are still served, so each
// case expects exactly the one good slot.
TEST_F(Smbios, TruncatedOrBrokenStructuresEndTheWalk) {
    std::string good = smbTable({slot9(1, "A", 1, 1, 1, 1, 1, 1, 0)});
    std::string second = slot9(2, "B", 1, 1, 1, 1, 2, 2, 0).encode();
    Smb tooShort = slot9(3, "C", 1, 1, 1, 1, 3, 3, 0);
    // The complete slot placed after this structure must not be found, since a length below the
    // header size gives no way to tell where the next one starts.
    tooShort.length = 3; // cannot hold its own header
    struct {
        std::string name, bytes;
        size_t slots;
    } cases[] = {
        {"string set cut", good + second.substr(0, second.size() - 1), 1},
        {"formatted area cut", good + second.substr(0, 10), 1},
        {"header cut", good + second.substr(0, 3), 1},
        {"length below header", good + tooShort.encode() + second, 1},
        {"length past end", good + std::string("\x09\xff\x01\x00", 4), 1},
    };
    for (auto &c : cases) {
        // no anchor after the bytes: it sits in front, so the walk reaches the end
        std::string bytes = c.bytes;
        // The anchor goes behind the bytes, filled up to an offset divisible by four. The filler
        // is 'x' because a NUL could complete the string set that the first case cuts short.
        writeSmbios(bytes + std::string((4 - bytes.size() % 4) % 4, 'x') + "_SM_");
        // the anchor's bytes are walked too; they start a structure that does not fit
        ASSERT_EQ(SmBiosInit(), 0) << c.name;
        EXPECT_EQ(records<SMBIOS_SYSTEM_SLOT>(9).size(), c.slots) << c.name;
        SmBiosDeinit();
    }
}

TEST_F(Smbios, OnlyTheFirst64KiBAreRead) {
    // The anchor is the text of a string in the first structure, right after its four header
    // bytes, so the table is found although it starts in front of the anchor.
    std::string bytes = Smb{5, 0, {}, {"_SM_"}}.encode(); // the anchor at offset 4
    int n = 0;
    while (bytes.size() < 70000) {
        bytes += slot9((uint16_t)n, "S", 1, 1, 1, 1, (uint16_t)n, 1, 0).encode();
        n++;
    }
    writeSmbios(bytes);
    ASSERT_EQ(SmBiosInit(), 0);
    auto r = records<SMBIOS_SYSTEM_SLOT>(9);
    EXPECT_GT(r.size(), 0u);
    EXPECT_LT(r.size(), (size_t)n);
    // All the slots encode to the same size, as only fixed-width numbers differ between them. The
    // records found times this size must therefore fit in what was read, and a slot cut by the
    // limit is not counted.
    size_t per = slot9(0, "S", 1, 1, 1, 1, 0, 1, 0).encode().size();
    EXPECT_LE(r.size() * per, (size_t)SMBIOS_READ_MAX);
}

// The generator starts from a fixed seed, so a failing round can be repeated. Counts are not
// compared, as random bytes may or may not form records; the test is that each search returns
// without touching memory beyond the table.
TEST_F(Smbios, GarbageTablesNeverReadOutOfBounds) {
    unsigned seed = 12345;
    auto rnd = [&seed]() {
        seed = seed * 1103515245u + 12345u;
        // Takes higher bits of the state, because the lowest bits of such a generator repeat after
        // a short period.
        return (uint8_t)(seed >> 16);
    };
    for (int round = 0; round < 40; round++) {
        std::string bytes = "_SM_";
        // The lengths spread over 4 to 3003 bytes: round 0 has the bare anchor, round 1 has 981
        // bytes and round 4 has 912.
        size_t len = 4 + (round * 977) % 3000;
        while (bytes.size() < len) {
            uint8_t b = rnd();
            // mostly decoded types and small lengths, with runs of NULs
            if (b < 40)
                bytes += (char)std::vector<uint8_t>{9, 195, 204, 222}[b % 4];
            else if (b < 120)
                bytes += (char)(b % 24);
            else if (b < 180)
                bytes += '\0';
            else
                bytes += (char)b;
        }
        writeSmbios(bytes);
        ASSERT_EQ(SmBiosInit(), 0);
        for (int type : {9, 195, 204, 222}) {
            // Starts as null so that the free below is valid when the search finds nothing.
            unsigned char *p = nullptr;
            int count = 0;
            getSmbiosRecordsByType(type, &p, &count);
            free(p);
        }
        SmBiosDeinit();
    }
}

} // namespace

QZ_SANDBOXED_TEST_MAIN()
