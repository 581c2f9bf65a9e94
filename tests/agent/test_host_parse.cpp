// The host module's parsers over recorded and made-up collector outputs:
// the OS identity line, df, the process listing, the bundle listing, the
// CIM software identities, the package query and the release dates.
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "collector.h"
#include "tvxHost/tvxHost.h"
#include "tvxHost/tvxHostTables.h"

namespace {

// Runs the host module's text parsers directly on streams, with no collector process, and checks
// the table rows and identity fields they produce. Input comes from recorded files through
// fixture() or from made-up text through text_stream(). The table tests share the Rows class,
// whose container the parsers fill and rows() reads back in order. Between two parses into the
// same container the old rows must be freed, since the parsers add to what is there. The inputs
// cover short, overlong, wrapped and missing fields as well as outputs beyond the row limit.
const std::string kHosts = QZ_TEST_SOURCE_DIR "/sim/hosts/";

// The stream is rewound because the parsers read from the current position, which after the write
// is the end. The caller closes it, and that also deletes the temporary file.
FILE *text_stream(const std::string &text) {
    FILE *f = tmpfile();
    fwrite(text.data(), 1, text.size(), f);
    rewind(f);
    return f;
}

// Uses EXPECT because the ASSERT macros cannot stand in a function that returns a value. The
// caller closes the stream.
FILE *fixture(const std::string &rel) {
    FILE *f = fopen((kHosts + rel).c_str(), "r");
    EXPECT_TRUE(f) << rel;
    return f;
}

// Gives each test its own empty container. Rows are allocated by the parsers and belong to the
// container until host_table_free_items() releases them.
class Rows : public ::testing::Test {
  protected:
    // The container types have to be registered before netsnmp_container_find() can supply one;
    // once for the whole suite is enough.
    static void SetUpTestSuite() { netsnmp_container_init_list(); }
    void SetUp() override { c = netsnmp_container_find("hosttest:table_container"); }
    void TearDown() override {
        // Rows first, then the container: freeing the container does not free the items in it, and
        // afterwards they could no longer be reached.
        host_table_free_items(c);
        CONTAINER_FREE(c);
    }
    // Returns the container's own pointers, which are good until the rows are freed. The cast is
    // unchecked, so R must be the row type of the parser that filled the container.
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

// Table text comes as a pointer and a length, so the comparison needs no terminator and also
// covers the stored length.
std::string str(const char *field, size_t len) {
    return std::string(field, len);
}

// Seven bytes hold the date: the year with its high byte first, then month, day, hour, minute and
// second, so 0x07 0xDC is 2012. The cast keeps 0xDC from turning negative where char is signed. A
// wrong stored length gives a vector of another size and fails the comparison too.
std::vector<int> bytes7(const tvxSwVerTable_entry *r) {
    std::vector<int> v;
    for (size_t i = 0; i < r->version_date_len; i++)
        v.push_back((unsigned char)r->version_date[i]);
    return v;
}

} // namespace

// The first two words form the vendor, the third is the version, whose first two numbers are
// stored apart, and the digits after "build-" give the build number. The description drops the
// line feed.
TEST(HostDistro, VersionLineFields) {
    distro_id_t d;
    host_parse_distro_line("VMware ESXi 1.2.3 build-77\n", &d);
    EXPECT_STREQ((char *)d.Vendor, "VMware ESXi");
    EXPECT_STREQ((char *)d.VersionString, "1.2.3");
    EXPECT_EQ(d.Version, 1);
    EXPECT_EQ(d.SubVersion, 2);
    EXPECT_EQ(d.BuildNumber, 77);
    EXPECT_STREQ((char *)d.Role, "Server");
    EXPECT_STREQ((char *)d.Code, "Server_3");
    EXPECT_EQ(d.ServicePack, 0);
    EXPECT_STREQ((char *)d.Description, "VMware ESXi 1.2.3 build-77");
    EXPECT_STREQ((char *)d.LongDistro, "VMware ESXi 1.2.3 build-77");
}

TEST(HostDistro, ShortLongAndEmptyLines) {
    // One uninitialised struct serves all three calls, so every field checked here must be set by
    // the call before it. In particular "VMware" may not remain after the empty line.
    distro_id_t d;
    host_parse_distro_line("VMware\n", &d);
    EXPECT_STREQ((char *)d.VersionString, "");
    EXPECT_EQ(d.Version, 0);
    EXPECT_EQ(d.BuildNumber, 0);
    EXPECT_STREQ((char *)d.Description, "VMware");

    // words longer than their fields are cut, the texts too
    std::string huge = std::string(40, 'A') + " " + std::string(40, 'B') +
                       " 12345678901.5 build-9 " + std::string(400, 'x');
    // The two vendor words with their space make 81 characters, of which 29 stay, and the 13
    // characters of the version are cut to 9. Taking strlen() also depends on the cut text being
    // terminated.
    host_parse_distro_line(huge.c_str(), &d);
    EXPECT_EQ(strlen((char *)d.Vendor), 29u);
    EXPECT_EQ(strlen((char *)d.VersionString), 9u);
    EXPECT_EQ(strlen((char *)d.Description), 255u);
    EXPECT_EQ(strlen((char *)d.LongDistro), 127u);

    // Even an empty line gives the fixed role code, as it does not come from the text.
    host_parse_distro_line("", &d);
    EXPECT_STREQ((char *)d.Code, "Server_3");
    EXPECT_STREQ((char *)d.Description, "");
}

TEST_F(Rows, FileSystemsInBytesOnEsxi5) {
    FILE *f = fixture("default/outputs/df.txt");
    // The second argument says that the figures are bytes; 0 means blocks of 1 KiB. Either way the
    // rows hold MiB.
    ASSERT_EQ(filesys_parse(f, 1, c), 0);
    fclose(f);
    auto r = rows<tvxHoFileSysTable_entry>();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0]->idx, 0u);
    EXPECT_EQ(str(r[0]->fsys_desc, r[0]->fsys_desc_len), "VMFS-5 on /vmfs/volumes/datastore1");
    // 293131517952 bytes are 279552 MiB, and 269876 MiB of them are available. The percentage is
    // worked out from these two: 9676 * 100 / 279552 gives 3, with the fraction cut.
    EXPECT_EQ(r[0]->size, 293131517952LL / 1048576);
    EXPECT_EQ(r[0]->used, 10146021376LL / 1048576);
    EXPECT_EQ(r[0]->avail, 282985496576LL / 1048576);
    EXPECT_EQ(r[0]->pct_used, (r[0]->size - r[0]->avail) * 100 / r[0]->size);
    for (auto *row : r) {
        // The df columns carry no inode figures, so both fields are -1.
        EXPECT_EQ(row->inums_total, -1);
        EXPECT_EQ(row->inodes_used, -1);
        EXPECT_EQ(row->fsys_type, 2);
        EXPECT_EQ(row->units, -1);
    }
    EXPECT_EQ(r[2]->idx, 2u);
}

// Lines without enough figures, "short 1 2" and the run of 20000 letters, give no row and use up
// no index. A name alone on its line is joined with the figures on the next one.
TEST_F(Rows, FileSystemsInKilobytesZeroSizeHugeAndWrapped) {
    const std::string long_fs(5000, 'f');
    const std::string df = "Filesystem 1K-blocks Used Available Use% Mounted on\n"
                           "proc 0 0 0 - /proc\n"
                           "big 4398046511104 0 4398046511104 0% /big\n" // 4 PiB in KiB
                           "/dev/mapper/a-very-long-volume-name\n"
                           "   2048 1024 1024 50% /wrapped\n"
                           "short 1 2\n" +
                           long_fs + " 1024 0 1024 0% /long\n" + std::string(20000, 'z') + "\n";
    FILE *f = text_stream(df);
    ASSERT_EQ(filesys_parse(f, 0, c), 0);
    fclose(f);
    auto r = rows<tvxHoFileSysTable_entry>();
    ASSERT_EQ(r.size(), 4u);
    // A size of 0 must not be used as a divisor, so the percentage is set to 0.
    EXPECT_EQ(r[0]->size, 0);
    EXPECT_EQ(r[0]->pct_used, 0);
    // 4398046511104 KiB are 4294967296 MiB, more than a signed 32-bit value can hold, so the size
    // stops at the largest one.
    EXPECT_EQ(r[1]->size, 2147483647L); // kept within the column's range
    EXPECT_EQ(str(r[2]->fsys_desc, r[2]->fsys_desc_len),
              "/dev/mapper/a-very-long-volume-name on /wrapped");
    EXPECT_EQ(r[2]->size, 2);
    EXPECT_EQ(r[2]->pct_used, 50);
    // The 5000-character name is cut at a different length in each field: 4096 in the path and 254
    // in the description.
    EXPECT_EQ(strlen(r[3]->path), 4096u);
    EXPECT_EQ(r[3]->fsys_desc_len, 254u);
    EXPECT_EQ(r[3]->idx, 3u);
}

// The byte figures do not fit in 32 bits, but the MiB values do: 3 TiB become 3145728. They have
// to be read in a wider type and divided before they are stored. Used space is 1048576 * 100 /
// 3145728, which is 33.
TEST_F(Rows, FileSystemAbove2TiBInBytes) {
    FILE *f =
        text_stream("Filesystem Bytes Used Available Use% Mounted on\n"
                    "VMFS-5 3298534883328 1099511627776 2199023255552 33% /vmfs/volumes/big\n");
    ASSERT_EQ(filesys_parse(f, 1, c), 0);
    fclose(f);
    auto r = rows<tvxHoFileSysTable_entry>();
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0]->size, 3145728);
    EXPECT_EQ(r[0]->used, 1048576);
    EXPECT_EQ(r[0]->avail, 2097152);
    EXPECT_EQ(r[0]->pct_used, 33);
}

// An output without data lines counts as success with an empty table, not as a failure. The first
// line is skipped whatever it says, as both parsers also get the other's header here, once without
// a line feed.
TEST_F(Rows, EmptyAndHeaderOnlyOutputsGiveNoRows) {
    for (const char *text :
         {"", "Filesystem Bytes Used Available Use% Mounted on\n", "WID CID World Name"}) {
        FILE *f = text_stream(text);
        EXPECT_EQ(filesys_parse(f, 1, c), 0);
        // The first parser has read to the end, so the second would otherwise see an empty stream
        // and prove nothing.
        rewind(f);
        EXPECT_EQ(swrun_parse(f, 0, c), 0);
        fclose(f);
        EXPECT_EQ(CONTAINER_SIZE(c), 0u) << text;
    }
}

// The first word is the identifier and the word count picks the name. With two or three words it
// is the second, hence "0" for "3 0 world". With four it is the third, or the fourth on a classic
// host. A single word gives no row.
TEST_F(Rows, ProcessListingNamesByWordCountAndHostType) {
    const std::string ps = "WID CID World Name Command\n"
                           "1 idle\n"
                           "lonely\n"
                           "3 0 world\n"
                           "10 8002 vmsyslogd /bin/python\n" +
                           std::string("20 1 ") + std::string(100, 'n') + " x\n";
    for (int classic : {0, 1}) {
        // Without this the second pass would add its rows to those of the first and find 8 instead
        // of 4.
        host_table_free_items(c);
        FILE *f = text_stream(ps);
        ASSERT_EQ(swrun_parse(f, classic, c), 0);
        fclose(f);
        auto r = rows<tvxSwRunTable_entry>();
        ASSERT_EQ(r.size(), 4u);
        EXPECT_EQ(str(r[0]->hrSWRun_name, r[0]->hrSWRun_name_len), "idle");
        EXPECT_EQ(str(r[1]->hrSWRun_name, r[1]->hrSWRun_name_len), "0");
        EXPECT_EQ(str(r[2]->hrSWRun_name, r[2]->hrSWRun_name_len),
                  classic ? "/bin/python" : "vmsyslogd");
        EXPECT_EQ(str(r[2]->hrSWRun_Identifier, r[2]->hrSWRun_Identifier_len), "10");
        // The last line has a name of 100 letters, cut to 64. A classic host takes the fourth word
        // "x" instead, so the length is 1.
        EXPECT_EQ(r[3]->hrSWRun_name_len, classic ? 1u : 64u);
        for (size_t i = 0; i < r.size(); i++) {
            // Indexes count rows, not lines: "lonely" leaves no gap.
            EXPECT_EQ(r[i]->hrSWRun_index, i);
            // Lengths cannot be negative, so a sum of 0 means that all four texts are empty.
            EXPECT_EQ(r[i]->hrSWRun_description_len + r[i]->hrSWRun_version_len +
                          r[i]->hrSWRun_date_len + r[i]->hrSWRun_EventTime_len,
                      0u);
            EXPECT_EQ(r[i]->hrSWRun_monitor, 1);
            EXPECT_EQ(r[i]->hrSWRun_state, 1);
            EXPECT_EQ(r[i]->hrSWRun_Status, 1);
            EXPECT_EQ(r[i]->hrSWRun_ConfigStatus, 1);
            EXPECT_EQ(r[i]->hrSWRun_count + r[i]->hrSWRun_CountMin + r[i]->hrSWRun_CountMax +
                          r[i]->hrSWRun_RedundancyMode,
                      0);
        }
    }
}

// The rest of an overlong line must be dropped with it. Read as a line of its own, the tail "b c"
// could become a row and push "next" to a later index.
TEST_F(Rows, ProcessListingLongLineIsOneRow) {
    FILE *f = text_stream("PID CMD\n1 " + std::string(600, 'a') + " b c\n2 next\n");
    ASSERT_EQ(swrun_parse(f, 0, c), 0);
    fclose(f);
    auto r = rows<tvxSwRunTable_entry>();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(str(r[1]->hrSWRun_name, r[1]->hrSWRun_name_len), "next");
}

// Two steps are checked in turn: the text becomes digits in the order year to second, with X for a
// missing time, and the digits become seven bytes. The bundle name matters, as the classic one has
// month-day-year, so 05-03-2012 becomes 20120503. A zone offset is ignored. Overlong parts are cut
// to their width without a range check, which lets day 45 through.
TEST(HostSwVerDates, ReleaseDateTexts) {
    struct Case {
        const char *id, *text, *fourteen;
        std::vector<int> bytes;
    } cases[] = {
        {"some-bundle", "2012-05-03T10:20:30", "20120503102030", {0x07, 0xDC, 5, 3, 10, 20, 30}},
        {"x-qz-classic-mgmt-solution-1",
         "05-03-2012",
         "20120503XXXXXX",
         {0x07, 0xDC, 5, 3, 0, 0, 0}},
        {"NIC Driver", "2014-01-20", "20140120XXXXXX", {0x07, 0xDE, 1, 20, 0, 0, 0}},
        {"b", "2011-05-20T08:00:00-08:00", "20110520080000", {0x07, 0xDB, 5, 20, 8, 0, 0}},
        {"b", "", "YYYYXXXXXXXXXX", {0, 0, 0, 0, 0, 0, 0}},
        {"b", "123456789-123-45678T1:2", "1234124512XX", {0x04, 0xD2, 12, 45, 12, 0, 0}},
    };
    for (const Case &k : cases) {
        // Room for 14 characters and the terminator.
        char out[15];
        process_rel_date(k.id, k.text, out);
        EXPECT_STREQ(out, k.fourteen) << k.text;
        unsigned char b[7];
        // Placeholder letters convert to 0, so a date without a time ends in three zero bytes.
        EXPECT_EQ(ConvertChTime_2_NumTime(out, b), 0);
        EXPECT_EQ(std::vector<int>(b, b + 7), k.bytes) << k.text;
    }
    unsigned char b[7];
    ConvertChTime_2_NumTime("2014", b); // short text: the missing slices are 0
    EXPECT_EQ(std::vector<int>(b, b + 7), (std::vector<int>{0x07, 0xDE, 0, 0, 0, 0, 0}));
}

// The version is the third part of the VIB name, split at underscores. Both rows come from the
// first bundle, as BundleNumbersFollowRowsAlreadyThere gets two rows from that bundle alone.
TEST_F(Rows, BundleListingOfEsxi4) {
    bundle_st list[] = {{"qz-esxi-mgmt-bundle-4.1.0"}, {"ESXi410-201101201-SG"}};
    FILE *f = fixture("esxi4/outputs/esxupdate_info.txt");
    ASSERT_EQ(swver_parse_bundles(f, list, 2, c), 0);
    fclose(f);
    auto r = rows<tvxSwVerTable_entry>();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(str(r[0]->version_name, r[0]->version_name_len),
              "qz_qz-esxi-mgmt-agent_410.9.1.0.12-260247");
    EXPECT_EQ(str(r[0]->version_version, r[0]->version_version_len), "410.9.1.0.12-260247");
    EXPECT_EQ(str(r[0]->version_desc, r[0]->version_desc_len),
              "Constituent VIB found in bundle [qz-esxi-mgmt-bundle-4.1.0] described as QZ "
              "management bundle for "
              "ESXi 4.1");
    EXPECT_EQ(bytes7(r[0]), (std::vector<int>{0x07, 0xDB, 5, 20, 8, 0, 0}));
    EXPECT_EQ(r[0]->version_status, 2);
    EXPECT_EQ(r[0]->version_type, 1);
    EXPECT_EQ(r[0]->version_loc_len, 0u);
    EXPECT_EQ(r[1]->version_index, 1u);
}

// Covers VIB names with too few parts or repeated underscores, a bundle ID that occurs twice, and
// a listed bundle from another vendor, which gives no rows.
TEST_F(Rows, BundleBlocksVendorCheckCarriedValuesAndShortVibs) {
    const std::string info = "   ID:            qz-b\n"
                             "   Release Date:  2012-05-03T10:20:30\n"
                             "   Vendor:        Brannock-Tiller\n"
                             "   Summary:       first\n"
                             "   Constituent VIB List:\n"
                             "      qz_single\n"
                             "      __qz__a__1.0\n"
                             "\n"
                             "   ID:            qz-b\n"
                             "   Severity:      general\n" // no Release line: the last date stands
                             "   Vendor:        Brannock-Tiller\n"
                             "   Category:      x\n"
                             "   Constituent VIB List:\n"
                             "      qz_two_2.0\n"
                             "\n"
                             "   ID:            other\n"
                             "   Release Date:  2013-01-01T00:00:00\n"
                             "   Vendor:        Someone-Else\n"
                             "   Summary:       not ours\n"
                             "   Constituent VIB List:\n"
                             "      x_y_3\n";
    // Being listed is not enough for a row: "other" fails the vendor check, and "qz-b-missing"
    // does not occur in the output at all.
    bundle_st list[] = {{"qz-b"}, {"other"}, {"qz-b-missing"}};
    FILE *f = text_stream(info);
    ASSERT_EQ(swver_parse_bundles(f, list, 3, c), 0);
    fclose(f);
    auto r = rows<tvxSwVerTable_entry>();
    ASSERT_EQ(r.size(), 3u);
    // "qz_single" has two parts and so no version; the placeholder text includes its outer spaces.
    EXPECT_EQ(str(r[0]->version_version, r[0]->version_version_len), " Unknown_Version_Number ");
    // Repeated underscores count as one separator, so "__qz__a__1.0" still has 1.0 as its third
    // part.
    EXPECT_EQ(str(r[1]->version_version, r[1]->version_version_len), "1.0");
    EXPECT_EQ(str(r[2]->version_name, r[2]->version_name_len), "qz_two_2.0");
    EXPECT_EQ(str(r[2]->version_version, r[2]->version_version_len), "2.0");
    // The second block has neither a release date nor a summary, so both are carried over from the
    // block before it.
    EXPECT_EQ(bytes7(r[2]), (std::vector<int>{0x07, 0xDC, 5, 3, 10, 20, 30}));
    EXPECT_EQ(str(r[2]->version_desc, r[2]->version_desc_len),
              "Constituent VIB found in bundle [qz-b] described as first");
}

// Numbering goes on from the rows already in the container. Starting again at 0 would give two
// rows the same index.
TEST_F(Rows, BundleNumbersFollowRowsAlreadyThere) {
    bundle_st list[] = {{"qz-esxi-mgmt-bundle-4.1.0"}};
    netsnmp_swver_entry_t *first = netsnmp_swver_entry_create(0);
    ASSERT_TRUE(first);
    // From here on the container holds the row, and TearDown() frees it along with the parsed
    // ones.
    CONTAINER_INSERT(c, first);
    FILE *f = fixture("esxi4/outputs/esxupdate_info.txt");
    ASSERT_EQ(swver_parse_bundles(f, list, 1, c), 0);
    fclose(f);
    auto r = rows<tvxSwVerTable_entry>();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[1]->version_index, 1u);
    EXPECT_EQ(r[2]->version_index, 2u);
}

// A row needs the right manufacturer, so three recorded instances give two rows. The release date
// has no time of day, which leaves the last three bytes 0.
TEST_F(Rows, SoftwareIdentitiesOfTheMaker) {
    FILE *f = fixture("default/outputs/enum_instances_CIM_SoftwareIdentity_root_cimv2.txt");
    ASSERT_EQ(swver_parse_swidentity(f, c), 0);
    fclose(f);
    auto r = rows<tvxSwVerTable_entry>();
    ASSERT_EQ(r.size(), 2u); // the third instance is not the maker's
    EXPECT_EQ(str(r[0]->version_name, r[0]->version_name_len), "qz-esxi-mgmt-agent");
    EXPECT_EQ(str(r[0]->version_version, r[0]->version_version_len), "9.1.0-12");
    EXPECT_EQ(str(r[0]->version_desc, r[0]->version_desc_len), "QZ management agent for ESXi");
    EXPECT_EQ(bytes7(r[0]), (std::vector<int>{0x07, 0xDE, 1, 20, 0, 0, 0}));
    EXPECT_EQ(str(r[1]->version_name, r[1]->version_name_len), "qzukr");
    EXPECT_EQ(str(r[1]->version_version, r[1]->version_version_len), "550.9.1.0.12");
    EXPECT_EQ(str(r[1]->version_desc, r[1]->version_desc_len),
              "Management processor channel driver");
    EXPECT_EQ(r[1]->version_index, 1u);
    EXPECT_EQ(r[1]->version_status, 2);
}

// The first instance has the right maker but no name, the second a name but another maker. Values
// must not cross from one to the other, or a row would appear. The 1000-letter key tests a line
// longer than a usual buffer.
TEST_F(Rows, SoftwareIdentityWithoutElementNameGivesNoRow) {
    FILE *f =
        text_stream("    InstanceID = a\n    Manufacturer = qz\n    VersionString = 1\n"
                    "    InstanceID = b\n    Manufacturer = VMware\n    ElementName = theirs\n" +
                    std::string(1000, 'k') + " = v\n");
    ASSERT_EQ(swver_parse_swidentity(f, c), 0);
    fclose(f);
    EXPECT_EQ(CONTAINER_SIZE(c), 0u);
}

// Fields are separated by plus signs, and those trailing the description are dropped. The second
// line ends after three fields, so its description gets a placeholder text and its date seven zero
// bytes.
TEST_F(Rows, PackageQueryLines) {
    FILE *f = text_stream("qz-agent++9.1.0++Brannock-Tiller++0++The agent+++ \n"
                          " qz-tools++1.2++Brannock-Tiller\n");
    ASSERT_EQ(swver_parse_rpms(f, c), 0);
    fclose(f);
    auto r = rows<tvxSwVerTable_entry>();
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(str(r[0]->version_name, r[0]->version_name_len), "qz-agent");
    EXPECT_EQ(str(r[0]->version_version, r[0]->version_version_len), "9.1.0");
    EXPECT_EQ(str(r[0]->version_desc, r[0]->version_desc_len), "The agent");
    EXPECT_EQ(r[0]->version_date_len, 7u);
    // Package rows carry status 1, while the rows from bundles and software identities carry 2.
    EXPECT_EQ(r[0]->version_status, 1);
    EXPECT_EQ(str(r[1]->version_desc, r[1]->version_desc_len), "No Data available");
    EXPECT_EQ(bytes7(r[1]), (std::vector<int>{0, 0, 0, 0, 0, 0, 0}));
}

/* One huge output per table: each takes at most OXU_MAX_OUTPUT_ROWS rows. */
TEST_F(Rows, HugeOutputsAreCutAtTheRowBound) {
    // Well above the bound, so that the row count can only come from the cut and not from the
    // length of the input.
    const int lines = OXU_MAX_OUTPUT_ROWS + 2500;
    struct Case {
        const char *what;
        std::string header, line;
        // A plain function pointer is enough, since the lambdas capture nothing. They fix the
        // extra argument of the first two parsers, and the other two fit as they are.
        int (*parse)(FILE *, netsnmp_container *);
    };
    const Case cases[] = {
        {"df", "Filesystem Bytes Used Available Use% Mounted on\n",
         "vfat 4293591040 4293591040 0 100% /vmfs/volumes/v\n",
         [](FILE *f, netsnmp_container *c) { return filesys_parse(f, 1, c); }},
        {"ps", "WID CID WORLD NAME\n", "1 1 idle1 idle1\n",
         [](FILE *f, netsnmp_container *c) { return swrun_parse(f, 0, c); }},
        {"packages", "", "qz-agent++9.1.0++Brannock-Tiller++0++The agent\n", swver_parse_rpms},
        {"CIM dump", "", "    InstanceID = a\n    Manufacturer = qz\n    ElementName = e\n",
         swver_parse_swidentity},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.what);
        std::string text = k.header;
        for (int i = 0; i < lines; i++)
            text += k.line;
        FILE *f = text_stream(text);
        // Reaching the bound is not an error: the rows up to it are kept and the parser reports
        // success.
        ASSERT_EQ(k.parse(f, c), 0);
        fclose(f);
        EXPECT_EQ(CONTAINER_SIZE(c), (size_t)OXU_MAX_OUTPUT_ROWS);
        // Empties the container for the next parser, whose row type differs and whose count must
        // start from 0.
        host_table_free_items(c);
    }
}
