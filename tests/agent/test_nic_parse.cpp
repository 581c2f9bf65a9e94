/* Parsers of the collector's NIC data files, the statistics fold and the
 * adapter model table, over recorded command output. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "tvxNic2/data_access/common_utilities.h"

namespace {

// Turns a string into the FILE pointer the parsers read from. The structure owns both the text and
// the stream, so a parser may use fp only while the Stream is in scope.
struct Stream {
    std::string text;
    FILE *fp;
    // fmemopen reads straight from the buffer it is given, so the stream is opened on the member
    // copy, not on the argument, which may be a temporary. The member is destroyed only after the
    // destructor body has closed fp.
    explicit Stream(const std::string &t) : text(t) { fp = fmemopen(&text[0], text.size(), "r"); }
    ~Stream() { fclose(fp); }
};

// vmnic10 stands ahead of vmnic1 so that a search by prefix would stop at the wrong row and return
// 9000 instead of 1500. The vmnic2 row ends after three fields and so has no eighth one to read.
const char cfg_text[] =
    "vmnic10 0000:0b:00.00 ixgbe       Up   10000Mbps Full   00:1b:21:aa:00:0a 9000   Intel 82599\n"
    "vmnic1  0000:02:00.01 tg3         Down 0Mbps     Half   00:25:b3:a1:b2:c5 1500   Broadcom "
    "BCM5719\n"
    "vmnic2  0000:03:00.00 tg3\n";

// An expected mtu of 0 covers two outcomes: the name is not listed, or its line is too short to
// hold the value.
struct MtuCase {
    const char *name;
    int mtu;
};

// Carries only the parameter. The instantiated cases run under the suite name Table/CfgMtu, which
// keeps them apart from the plain TEST that uses the same name without this fixture.
class CfgMtu : public ::testing::TestWithParam<MtuCase> {};

TEST_P(CfgMtu, TakesTheEighthFieldOfTheExactlyNamedLine) {
    Stream s(cfg_text);
    EXPECT_EQ(nic_parse_cfg_mtu(s.fp, GetParam().name), GetParam().mtu);
}

// vmnic is a prefix of every name in the listing and vmnic3 is in none of the rows. Both must give
// 0, which shows that a name has to agree over its whole length.
INSTANTIATE_TEST_SUITE_P(Table, CfgMtu,
                         ::testing::Values(MtuCase{"vmnic1", 1500}, MtuCase{"vmnic10", 9000},
                                           MtuCase{"vmnic2", 0} /* short line */,
                                           MtuCase{"vmnic3", 0}, MtuCase{"vmnic", 0}));

// The line is 917 characters long, with a first word of 600 and a second of 300, and 1500 is still
// its eighth field. The parser has to get through words of this size without writing past its own
// storage, and return 0 because the first word is not vmnic0.
TEST(CfgMtu, OverlongWordsAreBounded) {
    std::string line = std::string(600, 'x') + " " + std::string(300, 'y') + " a b c d e 1500\n";
    Stream s(line);
    EXPECT_EQ(nic_parse_cfg_mtu(s.fp, "vmnic0"), 0);
}

// Put in front of the lines of each case, so every run also shows that the heading row is not
// mistaken for an interface.
const char vmknic_header[] = "Interface  Port Group/DVPort   IP Family IP Address                  "
                             "            Netmask         "
                             "Broadcast       MAC Address       MTU     TSO MSS   Enabled Type\n";

// One listing, the interface asked for and the state expected afterwards. An address family
// without a matching line is written as empty strings, prefix 0 and DHCP value 0.
struct VmknicCase {
    const char *label;
    const char *lines;
    const char *name;
    const char *mac; // current MAC of the queried interface
    const char *ip, *mask, *bcast, *v6;
    unsigned prefix;
    // The DHCP values are 0 when no line of that family matched, 1 for DHCP and 2 for STATIC.
    int v4dhcp, v6dhcp, mtu;
};

class Vmknic : public ::testing::TestWithParam<VmknicCase> {};

TEST_P(Vmknic, AppliesMatchingLines) {
    const VmknicCase &c = GetParam();
    Stream s(std::string(vmknic_header) + c.lines);
    dynamic_interface_info_t q;
    // Fields without a matching line are expected to be empty or 0, and those values come from
    // this clearing. Without it the "no match" and "IPv6 only" cases would compare leftover stack
    // contents.
    memset(&q, 0, sizeof q);
    // Has to be set before the parse, because the parser also accepts a line whose MAC column
    // equals this address, whatever interface name the line carries.
    snprintf(q.pcurrent_mac, sizeof q.pcurrent_mac, "%s", c.mac);
    nic_parse_vmknic(s.fp, c.name, &q);
    EXPECT_STREQ(q.pip_addr, c.ip) << c.label;
    EXPECT_STREQ(q.pnetmask, c.mask) << c.label;
    EXPECT_STREQ(q.pbroadcast, c.bcast) << c.label;
    EXPECT_STREQ(q.pipv6_shorthand_addr, c.v6) << c.label;
    // The same text is expected in the shorthand field and in the full field; the address is not
    // expanded to eight groups.
    EXPECT_STREQ(q.pipv6_addr, c.v6) << c.label;
    EXPECT_EQ(q.pipv6_refix_length, c.prefix) << c.label;
    EXPECT_EQ(q.ipv4_dhcp, c.v4dhcp) << c.label;
    EXPECT_EQ(q.ipv6_dhcp, c.v6dhcp) << c.label;
    EXPECT_EQ(q.mtu, c.mtu) << c.label;
    // The listing has no scope column, so an address taken from it is expected to have the
    // unspecified scope. Cases without an IPv6 address make no statement about the scope.
    if (c.v6[0]) {
        EXPECT_EQ(q.ipv6_scope, ipv6_unspecified_scope) << c.label;
    }
}

// The number of words in the group name moves the columns behind it: the address is word 4 after
// "vMotion", word 5 after "Management Network" and word 6 after "VM Network 2". A fixed word index
// would therefore fail. Prefix lengths come in decimal and in hex, 0x40 being 64, and "STATIC,
// PREFERRED" counts as STATIC. In the MAC case the name vmnic0 appears nowhere in the listing, so
// only the address, compared without regard to case, can select the line.
INSTANTIATE_TEST_SUITE_P(
    Table, Vmknic,
    ::testing::Values(VmknicCase{"two-word group, both families",
                                 "vmk0       Management Network  IPv4      192.168.10.21    "
                                 "255.255.255.0   192.168.10.255  "
                                 "00:25:b3:a1:b2:c4 1500    65535     true    STATIC\n"
                                 "vmk0       Management Network  IPv6      "
                                 "fe80::225:b3ff:fea1:b2c4 64   00:25:b3:a1:b2:c4 1500    "
                                 "65535     true    STATIC, PREFERRED\n",
                                 "vmk0", "", "192.168.10.21", "255.255.255.0", "192.168.10.255",
                                 "fe80::225:b3ff:fea1:b2c4", 64, 2, 2, 1500},
                      VmknicCase{"DHCP on both",
                                 "vmk0 Management Network IPv4 10.1.1.5 255.255.0.0 10.1.255.255 "
                                 "00:25:b3:a1:b2:c4 1500 65535 "
                                 "true DHCP\n"
                                 "vmk0 Management Network IPv6 2001:db8::5 0x40 00:25:b3:a1:b2:c4 "
                                 "1500 65535 true DHCP\n",
                                 "vmk0", "", "10.1.1.5", "255.255.0.0", "10.1.255.255",
                                 "2001:db8::5", 64, 1, 1, 1500},
                      VmknicCase{"IPv6 only",
                                 "vmk0 Management Network IPv6 2001:db8:0:1::21 64 "
                                 "00:25:b3:a1:b2:c4 9000 65535 true STATIC\n",
                                 "vmk0", "", "", "", "", "2001:db8:0:1::21", 64, 0, 2, 9000},
                      VmknicCase{"one-word and three-word groups",
                                 "vmk1 vMotion IPv4 10.9.0.7 255.255.255.0 10.9.0.255 "
                                 "00:50:56:aa:bb:01 9000 65535 true STATIC\n"
                                 "vmk2 VM Network 2 IPv4 10.8.0.7 255.255.0.0 10.8.255.255 "
                                 "00:50:56:aa:bb:02 1500 65535 true "
                                 "DHCP\n",
                                 "vmk2", "", "10.8.0.7", "255.255.0.0", "10.8.255.255", "", 0, 1, 0,
                                 1500},
                      VmknicCase{"matched by the port's MAC, lower-case in the file",
                                 "vmk0 Management Network IPv4 192.168.10.21 255.255.255.0 "
                                 "192.168.10.255 00:25:b3:a1:b2:c4 1500 "
                                 "65535 true STATIC\n",
                                 "vmnic0", "00:25:B3:A1:B2:C4", "192.168.10.21", "255.255.255.0",
                                 "192.168.10.255", "", 0, 2, 0, 1500},
                      VmknicCase{"later line overrides",
                                 "vmk0 Management Network IPv4 10.0.0.1 255.0.0.0 10.255.255.255 "
                                 "00:25:b3:a1:b2:c4 1500 65535 "
                                 "true STATIC\n"
                                 "vmk0 Management Network IPv4 10.0.0.2 255.0.0.0 10.255.255.255 "
                                 "00:25:b3:a1:b2:c4 1600 65535 "
                                 "true STATIC\n",
                                 "vmk0", "", "10.0.0.2", "255.0.0.0", "10.255.255.255", "", 0, 2, 0,
                                 1600},
                      VmknicCase{"no match",
                                 "vmk1 vMotion IPv4 10.9.0.7 255.255.255.0 10.9.0.255 "
                                 "00:50:56:aa:bb:01 9000 65535 true STATIC\n",
                                 "vmk0", "", "", "", "", "", 0, 0, 0, 0}));

// The line field brings its own newline, or is empty to leave the fixed line that follows it as
// the only inet6 entry.
struct Inet6Case {
    const char *line;
    const char *addr;
    unsigned prefix;
    ipv6_link_scope_t scope;
};

class IfconfigInet6 : public ::testing::TestWithParam<Inet6Case> {};

// Each text ends with the global address 2001:db8::99/48. A case that supplies its own line must
// win over it, and the case with an empty line must fall through to it. The IPv4 line above has a
// similar "inet addr:" label and must not be taken.
TEST_P(IfconfigInet6, TakesTheFirstInet6Line) {
    std::string text =
        std::string("vswif0    Link encap:Ethernet  HWaddr 00:50:56:4A:11:22\n"
                    "          inet addr:10.0.0.9  Bcast:10.0.0.255  Mask:255.255.255.0\n") +
        GetParam().line + "          inet6 addr: 2001:db8::99/48 Scope:Global\n";
    Stream s(text);
    dynamic_interface_info_t q;
    memset(&q, 0, sizeof q);
    nic_parse_ifconfig_inet6(s.fp, &q);
    EXPECT_STREQ(q.pipv6_addr, GetParam().addr);
    EXPECT_STREQ(q.pipv6_shorthand_addr, GetParam().addr);
    EXPECT_EQ(q.pipv6_refix_length, GetParam().prefix);
    EXPECT_EQ(q.ipv6_scope, GetParam().scope);
}

// The word after "Scope:" decides the value: Link, Host and Global each have their own, with Host
// giving the loopback scope, while Site is expected as unspecified.
INSTANTIATE_TEST_SUITE_P(
    Table, IfconfigInet6,
    ::testing::Values(Inet6Case{"          inet6 addr: fe80::250:56ff:fe4a:1122/64 Scope:Link\n",
                                "fe80::250:56ff:fe4a:1122", 64, ipv6_link_scope},
                      Inet6Case{"          inet6 addr: ::1/128 Scope:Host\n", "::1", 128,
                                ipv6_loopback_scope},
                      Inet6Case{"          inet6 addr: fec0::1/10 Scope:Site\n", "fec0::1", 10,
                                ipv6_unspecified_scope},
                      Inet6Case{"", "2001:db8::99", 48, ipv6_global_scope}));

// The interrupt column may hold blanks: "11/ 17/0x70" is ISA 11, irq 17 and vector 0x70, yet
// splitting on white space makes two words of it. The row for vmnic10 comes before vmnic1, and
// vmnic2x is there to catch a query for vmnic2.
const char lspci_p[] = "Bus:Sl.F Vend:Dvid Subv:Subd ISA/irq/Vec P M Module       Name\n"
                       "                                                          Spawned bus\n"
                       "011:000:00.0 8086:10fb 103c:17d3  11/ 42/0x68 A V ixgbe        vmnic10\n"
                       "002:000:01.0 14e4:1657 103c:22be  11/ 17/0x70 A V tg3          vmnic1\n"
                       "002:000:02.0 14e4:1657 103c:22be  11/ 18/0x78 A V tg3          vmnic2x\n";

TEST(LspciIrq, NameColumnComparedExactly) {
    struct {
        const char *name;
        int rc, irq;
    } cases[] = {{"vmnic1", 0, 17}, {"vmnic10", 0, 42}, {"vmnic2", -1, -7}, {"vmnic", -1, -7}};
    for (const auto &c : cases) {
        Stream s(lspci_p);
        // -7 is a marker that no row contains. Finding it again after a return of -1 shows that a
        // failed lookup does not write to the output.
        int irq = -7;
        EXPECT_EQ(nic_parse_lspci_p_irq(s.fp, c.name, &irq), c.rc) << c.name;
        EXPECT_EQ(irq, c.irq) << c.name;
    }
}

// The line holds other numbers on both sides, latency 0 before and NUMA node 0 after, so only the
// one directly behind "IRQ" is right. A listing without that word returns -1.
TEST(LspciIrq, VerboseListingTakesTheNumberAfterIrq) {
    Stream s("\tFlags: bus master, fast devsel, latency 0, IRQ 16, NUMA node 0\n");
    int irq = -1;
    EXPECT_EQ(nic_parse_lspci_v_irq(s.fp, &irq), 0);
    EXPECT_EQ(irq, 16);
    Stream none("\tFlags: fast devsel\n");
    irq = -1;
    EXPECT_EQ(nic_parse_lspci_v_irq(none.fp, &irq), -1);
    EXPECT_EQ(irq, -1);
}

// The argument 1 selects the hypervisor layout. Two routes must remain after the title, the
// heading and the blank line are skipped, and the word "default" must come out as the destination
// 0.0.0.0.
TEST(Routes, HypervisorListing) {
    Stream s("VMkernel Routes:\n"
             "Network          Netmask          Gateway          Interface\n"
             "192.168.10.0     255.255.255.0    Local Subnet     vmk0\n"
             "\n"
             "default          0.0.0.0          192.168.10.1     vmk0\n");
    commonRouteTable_t *t = NULL;
    int n = -1;
    nic_parse_routes(s.fp, 1, &t, &n);
    // A fatal check, because the lines below index the table and must not run when fewer than two
    // routes were returned.
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(t[0].routeDest, "192.168.10.0");
    EXPECT_STREQ(t[0].routeMask, "255.255.255.0");
    EXPECT_STREQ(t[1].routeDest, "0.0.0.0");
    EXPECT_STREQ(t[1].routeMask, "0.0.0.0");
    EXPECT_STREQ(t[1].routeNextHop, "");
    EXPECT_EQ(t[1].routeMetric1, 0u);
    // The parser allocates the table and the caller releases it with free.
    free(t);
}

TEST(Routes, RouteDashNTakesMaskAndMetric) {
    Stream s("Kernel IP routing table\n"
             "Destination     Gateway         Genmask         Flags Metric Ref    Use Iface\n"
             "0.0.0.0         10.0.0.1        0.0.0.0         UG    100    0        0 vswif0\n"
             "10.0.0.0        0.0.0.0         255.255.255.0   U     0      0        0 vswif0\n");
    commonRouteTable_t *t = NULL;
    int n = -1;
    nic_parse_routes(s.fp, 0, &t, &n);
    ASSERT_EQ(n, 2);
    EXPECT_STREQ(t[0].routeDest, "0.0.0.0");
    EXPECT_STREQ(t[0].routeMask, "0.0.0.0");
    EXPECT_EQ(t[0].routeMetric1, 100u);
    EXPECT_STREQ(t[1].routeMask, "255.255.255.0");
    free(t);
}

TEST(Routes, HeadersOnlyGiveNoRoutes) {
    Stream s("VMkernel Routes:\nNetwork Netmask Gateway Interface\n");
    // Both outputs start with values that cannot be a result. The test passes only if the parser
    // itself stores NULL and 0 when it finds no routes; the made-up pointer is never dereferenced
    // or freed.
    commonRouteTable_t *t = (commonRouteTable_t *)1;
    int n = -1;
    nic_parse_routes(s.fp, 1, &t, &n);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(t, nullptr);
}

// On the hypervisor (argument 1) the date is the fifth word of the row, otherwise the third. The
// driver is asked for without the "net-" in front of its listed name, and the version given is
// only the leading part of the listed one.
TEST(DriverDate, ColumnByHostType) {
    const char vib[] = "Name                 Version                              Vendor   "
                       "Acceptance Level  Install Date\n"
                       "-------------------  -----------------------------------  -------  "
                       "----------------  ------------\n"
                       "net-tg3              3.123c.v55.5-1OEM.550.0.0.1331820    Broadcom "
                       "VMwareCertified   2014-01-20\n"
                       "net-ixgbe            3.7.13.7.14iov-10vmw.550.0.0.1331820 VMware   "
                       "VMwareCertified   2013-09-19\n"
                       "net-short            1.0\n";
    char date[128];
    {
        Stream s(vib);
        snprintf(date, sizeof date, "old");
        EXPECT_EQ(nic_parse_driver_date(s.fp, 1, "ixgbe", "3.7.13.7.14iov", date, sizeof date), 0);
        EXPECT_STREQ(date, "2013-09-19");
    }
    {
        Stream s("tg3 3.123c 2012-05-01\n");
        EXPECT_EQ(nic_parse_driver_date(s.fp, 0, "tg3", "3.123c", date, sizeof date), 0);
        EXPECT_STREQ(date, "2012-05-01");
    }
    {
        Stream s(vib);
        // The earlier blocks left a date in the buffer, so a known text is stored first. Both
        // failures, a row that ends before the date and a driver that is not listed, must leave it
        // alone.
        snprintf(date, sizeof date, "old");
        EXPECT_EQ(nic_parse_driver_date(s.fp, 1, "short", "1.0", date, sizeof date), -1);
        EXPECT_STREQ(date, "old");
        // The first call has already read from the stream. Without going back to the start, the
        // second search could fail merely because rows were used up.
        rewind(s.fp);
        EXPECT_EQ(nic_parse_driver_date(s.fp, 1, "e1000", "8.0", date, sizeof date), -1);
        EXPECT_STREQ(date, "old");
    }
}

struct Stat {
    const char *name;
    uint64_t value;
};

// Packs the names into one block of 32-byte slots, name i starting at byte i * 32, with the value
// at the same index of a parallel array. The result is cleared before the fold, so counters that
// no name feeds read as 0.
nic_stats_t fold(const std::vector<Stat> &stats) {
    std::vector<char> names(stats.size() * 32, 0);
    std::vector<uint64_t> values;
    for (size_t i = 0; i < stats.size(); i++) {
        // Copies at most one slot, so a long name cannot spill into the next. A name of 32
        // characters would get no terminating NUL.
        strncpy(&names[i * 32], stats[i].name, 32);
        values.push_back(stats[i].value);
    }
    nic_stats_t out;
    memset(&out, 0, sizeof out);
    nic_fold_stats(names.data(), values.data(), (uint32_t)stats.size(), &out);
    return out;
}

// Broadcast and multicast add up to 5 + 7 = 12, the two length errors to 2 + 3 = 5, and the
// repeated tx_dropped to 4 + 6 = 10. Where a unicast name exists it takes precedence over the
// total, so 33 is expected and not 40. The entry rx_packets_extra must match nothing, or its 999
// would show up in the good receives.
TEST(FoldStats, SumsSetsAndFallbacks) {
    nic_stats_t s = fold({{"rx_broadcast", 5},
                          {"rx_multicast", 7},
                          {"rx_packets", 100},
                          {"tx_packets", 40},
                          {"tx_ucast_packets", 33},
                          {"rx_bytes", 1},
                          {"rx_octets", 0x100000002ULL}, // set: the last match wins, low 32 bits
                          {"rx_long_length_errors", 2},
                          {"rx_length_errors", 3},
                          {"tx_dropped", 4},
                          {"tx_dropped", 6},
                          {"rx_errors", 9},
                          {"rx_packets_extra", 999}});
    EXPECT_EQ(s.AdapterInNUCastPackets, 12u);
    EXPECT_EQ(s.AdapterInUCastPackets, 100u); // no unicast name: good receives
    EXPECT_EQ(s.AdapterOutUCastPackets, 33u);
    EXPECT_EQ(s.AdapterGoodReceives, 100u);
    EXPECT_EQ(s.AdapterInOctets, 2u);
    EXPECT_EQ(s.AdapterFrameTooLongs, 5u);
    EXPECT_EQ(s.AdapterOutDiscards, 10u);
    EXPECT_EQ(s.AdapterInternalMacReceiveErrors, 9u);
}

TEST(FoldStats, NameOfFullWidthIsComparedWithoutOverrun) {
    // The block is exactly one slot long, so a comparison that ran on in search of a NUL would
    // leave the vector's memory. The name matches no counter, and the 5 must not be added.
    std::vector<char> names(32, 'r'); // 32 bytes, no terminating NUL
    uint64_t v = 5;
    nic_stats_t out;
    memset(&out, 0, sizeof out);
    nic_fold_stats(names.data(), &v, 1, &out);
    EXPECT_EQ(out.AdapterInOctets, 0u);
}

// The table is shared state: nic_hw_load fills it, get_nic_hw_info searches it by all four ids,
// and nic_hw_free empties it. The pointers returned here are last read before the table is freed.
TEST(NicHw, ShipsEmptyAndLooksUpRowsOfItsSource) {
    Stream empty("# no rows\n");
    EXPECT_EQ(nic_hw_load(empty.fp), 0);
    EXPECT_EQ(get_nic_hw_info(0x14e4, 0x1657, 0x103c, 0x22be), nullptr);

    Stream rows(
        "# pci_ven|pci_dev|sub_ven|sub_dev|oem|pca|spares|rev|port|bus|len|name\n"
        "0x14e4|0x1657|0x103c|0x22be|QZ|P-100-1|S-100-2|A|RJ45|PCIe|17|Test Quad Port 1G\r\n"
        "0x14e4|0x1657|0x103c|0x22be|QZ|P-dup|S|A|RJ45|PCIe|3|Duplicate\n"
        "0x8086|0x10fb|0x103c|0x17d3|QZ|P-200|S-200|B|SFP+|PCIe||Test Dual Port 10G\n"
        "0x8086|zz|0x103c|0x17d3|QZ|bad|bad|B|SFP+|PCIe|1|Bad number\n"
        "0x8086|0x10fb|0x103c\n");
    // Three of the five data rows count: both rows with the same ids and the one with an empty
    // length field. The row with "zz" for a number and the row that stops after three fields are
    // dropped.
    EXPECT_EQ(nic_hw_load(rows.fp), 3);
    nic_hw_db *hw = get_nic_hw_info(0x14e4, 0x1657, 0x103c, 0x22be);
    ASSERT_NE(hw, nullptr);
    // The source row ends in a carriage return and a newline, and neither may remain in the name.
    EXPECT_STREQ(hw->pname, "Test Quad Port 1G"); // first row in table order
    EXPECT_STREQ(hw->ppca_part_number, "P-100-1");
    EXPECT_EQ(hw->inf_name_len, 17);
    hw = get_nic_hw_info(0x8086, 0x10fb, 0x103c, 0x17d3);
    ASSERT_NE(hw, nullptr);
    EXPECT_STREQ(hw->pname, "Test Dual Port 10G");
    EXPECT_STREQ(hw->pport_type, "SFP+");
    // Only the last id differs from a loaded row, 0x17d4 against 0x17d3, so a match on three ids
    // is not enough.
    EXPECT_EQ(get_nic_hw_info(0x8086, 0x10fb, 0x103c, 0x17d4), nullptr);
    nic_hw_free();
    EXPECT_EQ(get_nic_hw_info(0x8086, 0x10fb, 0x103c, 0x17d3), nullptr);
}

} // namespace
