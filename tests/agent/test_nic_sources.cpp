/* The NIC data sources over the simulated NIC devices (driver answers and
 * their failures) and the Ethernet port map over PCI and SMBIOS records. */
#include "nic_fake_host.h"

#include <string.h>

#include "smbios_vmw.h"
#include "tvxNic2/data_access/common_utilities.h"
#include "tvxNic2/data_access/port_map_vmw.h"

namespace {

::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new nicfake::Environment);

// Gives each test one simulated port, vmnic0, described by key=value lines in a file under
// /tmp/vmkdriver. Tests change single keys to make the driver answer differently.
class NicSources : public ::testing::Test {
  protected:
    void SetUp() override {
        isVMwareHypervisor = 1;
        // The directory is rebuilt for every test, so failure keys or ports set up by one test
        // cannot reach the next.
        nicfake::run("rm -rf /tmp/vmkdriver && mkdir -p /tmp/vmkdriver");
        nicfake::write_file("/tmp/vmkdriver/vmnic0",
                            "driver=tg3\nversion=3.1\nfirmware=fw-1\nbus=0000:0a:1f.7\n"
                            "link=up\nspeed=1000\nduplex=half\nautoneg=on\n"
                            "permaddr=00:11:22:33:44:55\nhwaddr=02:00:00:00:00:09\n");
    }
    void set(const std::string &key, const std::string &value) {
        nicfake::set_port_key("vmnic0", key, value);
    }
    // Asks for the port's information and checks the return code. The structure is not cleared
    // first, so its fields mean something only after a return of 0. The name is a local array
    // because the function takes a writable string.
    ethtool_info info(int expect_rc) {
        ethtool_info et;
        char name[] = "vmnic0";
        EXPECT_EQ(get_ethtool_info(name, &et), expect_rc);
        return et;
    }
};

// The permanent address differs from the current one (hwaddr) in the port file, so the last
// comparison shows which of the two was read. Half duplex is 0 and autonegotiation on is 1.
TEST_F(NicSources, DriverInformationSettingsLinkAndPermanentAddress) {
    ethtool_info et = info(0);
    EXPECT_STREQ(et.pdriver_name, "tg3");
    EXPECT_STREQ(et.pdriver_version, "3.1");
    EXPECT_STREQ(et.pfirmware_version, "fw-1");
    EXPECT_STREQ(et.pbus_info, "0000:0a:1f.7");
    EXPECT_EQ(et.duplex, 0);
    EXPECT_EQ(et.autoneg, 1);
    EXPECT_EQ(et.link_speed, 1000);
    EXPECT_EQ(et.link_status, link_up);
    const unsigned char perm[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(memcmp(et.perm_addr, perm, 6), 0);
}

// The keys accumulate from step to step, so the order matters. Settings that are unsupported still
// give a return of 0, while settings or driver information that fail give 1. A failing link
// request is milder: the call succeeds and reports link_unknown.
TEST_F(NicSources, DriverAnswerVariants) {
    set("speed", "0xffff");
    EXPECT_EQ(info(0).link_speed, 0); // speed unknown

    set("permaddr", "unsupported"); // the current address stands in
    const unsigned char hw[6] = {0x02, 0, 0, 0, 0, 0x09};
    EXPECT_EQ(memcmp(info(0).perm_addr, hw, 6), 0);

    set("settings", "unsupported"); // not supported: the rest still comes
    ethtool_info et = info(0);
    EXPECT_EQ(et.link_speed, 0);
    EXPECT_STREQ(et.pdriver_name, "tg3");

    set("settings", "fail");
    info(1);
    set("settings", "ok");
    set("link", "down");
    EXPECT_EQ(info(0).link_status, link_down);
    set("link", "fail");
    EXPECT_EQ(info(0).link_status, link_unknown);
    set("drvinfo", "fail");
    info(1);
    char missing[] = "vmnic7";
    ethtool_info none;
    EXPECT_EQ(get_ethtool_info(missing, &none), 1);
    EXPECT_EQ(get_phys_link_status(-1, missing), link_unknown);
}

// Unlike the unsupported request, a failing one does not fall back to the current address. The
// call still returns 0, and the six zero bytes must come from the call itself, since the structure
// was not cleared beforehand.
TEST_F(NicSources, PermanentAddressFailureLeavesItZero) {
    set("permaddr", "garbage"); // the driver fails the request
    ethtool_info et = info(0);
    const unsigned char zero[6] = {0};
    EXPECT_EQ(memcmp(et.perm_addr, zero, 6), 0);
}

TEST_F(NicSources, StatisticsFoldAndFailure) {
    nicfake::write_file("/tmp/vmkdriver/vmnic0",
                        "stat.rx_broadcast=5\nstat.rx_multicast=7\nstat.rx_packets=100\n"
                        "stat.tx_ucast=3\n");
    nic_stats_t st;
    memset(&st, 0, sizeof st);
    snprintf(st.ifname, sizeof st.ifname, "vmnic0");
    st.n_stats = 1; // stale count from the driver information: the current one sizes the buffers
    ASSERT_EQ(vmw_get_stat_values(&st), 0);
    EXPECT_EQ(st.AdapterInNUCastPackets, 12u);
    EXPECT_EQ(st.AdapterInUCastPackets, 100u);
    EXPECT_EQ(st.AdapterOutUCastPackets, 3u);

    nicfake::set_port_key("vmnic0", "stats", "fail");
    // A copy taken before the failing call; the comparison covers the entire structure, so a
    // failure may not alter even one counter.
    nic_stats_t kept = st;
    EXPECT_EQ(vmw_get_stat_values(&st), -1);
    EXPECT_EQ(memcmp(&kept, &st, sizeof st), 0);
    EXPECT_EQ(vmw_get_stat_values(NULL), -1);
}

// The address line belongs to vmk0 and is found for vmnic0 through the MAC, which equals the
// port's current address and not its permanent one. With no IPv6 line the shorthand address reads
// "N/A". Once the address file is removed the whole query returns -1.
TEST_F(NicSources, InterfaceAddressesOnTheHypervisor) {
    nicfake::write_file(
        ipFile,
        "Interface  Port Group/DVPort   IP Family IP Address Netmask Broadcast MAC Address MTU "
        "TSO MSS Enabled Type\n"
        "vmk0 Management Network IPv4 10.0.0.5 255.0.0.0 10.255.255.255 02:00:00:00:00:09 1500 "
        "65535 true DHCP\n");
    dynamic_interface_info_t q;
    char name[] = "vmnic0";
    ASSERT_EQ(get_dynamic_interface_info(name, &q), 0);
    EXPECT_STREQ(q.pcurrent_mac, "02:00:00:00:00:09");
    EXPECT_STREQ(q.pip_addr, "10.0.0.5");
    EXPECT_EQ(q.ipv4_dhcp, 1);
    EXPECT_STREQ(q.pipv6_shorthand_addr, "N/A");
    EXPECT_EQ(q.if_status, link_up);
    unlink(ipFile);
    EXPECT_EQ(get_dynamic_interface_info(name, &q), -1);
}

// The parts are hexadecimal, so 0b:1f.7 gives bus 11, device 31 and function 7. On failure all
// three outputs must become -1; they start at 9 to show that they were really written.
TEST(NicBusText, ParsesOneOrTwoColons) {
    struct {
        const char *text;
        int rc, bus, dev, fn;
    } cases[] = {
        {"03:00.1", 0, 3, 0, 1},    {"0000:03:00.1", 0, 3, 0, 1},  {"0000:0b:1f.7", 0, 11, 31, 7},
        {"030001", -1, -1, -1, -1}, {"a:b:c:d.1", -1, -1, -1, -1}, {"zz:yy", -1, -1, -1, -1},
        {"", -1, -1, -1, -1}};
    for (const auto &c : cases) {
        int b = 9, d = 9, f = 9;
        // The parser takes a writable string, so each case works on its own copy of the literal.
        std::string text = c.text;
        EXPECT_EQ(getBusDevFunc(&text[0], &b, &d, &f), c.rc) << c.text;
        EXPECT_EQ(b, c.bus) << c.text;
        EXPECT_EQ(d, c.dev) << c.text;
        EXPECT_EQ(f, c.fn) << c.text;
    }
}

// Builds a record of PCI class 2, a network controller, with the fields not named here set to
// zero. The vendor id carries the function number, which lets a lookup prove which function it
// found.
PCIDevice nic(int bus, int dev, int fn, int slot) {
    PCIDevice d;
    memset(&d, 0, sizeof d);
    d.busNum = bus;
    d.deviceNum = dev;
    d.functionNum = fn;
    d.classCode = 2;
    d.vendorID = 0x18000 + fn; // cut to 16 bits by the lookup
    d.deviceID = 0x10fb;
    d.subsystemVendorID = 0x103c;
    d.subsystemID = 0x17d3;
    d.slot = slot;
    return d;
}

struct BayInfo {
    int slot, port, bay, bay_port, vport;
};

// The outputs start at -9 because -1 is a real answer, meaning that the device has no such value.
// A remaining -9 means that the lookup wrote nothing.
BayInfo bay_info(int bus, int dev, int fn) {
    BayInfo b = {-9, -9, -9, -9, -9};
    get_slot_bay_info(bus, dev, fn, &b.slot, &b.port, &b.bay, &b.bay_port, &b.vport);
    return b;
}

// Two adapters are mapped: a dual-port one in slot 2, and one with eight functions, which counts
// as partitioned. Its functions share virtual ports in pairs, f / 2 + 1, so functions 6 and 7 are
// both on 4. The virtual ports are filled in by a separate call that needs the built map.
TEST(NicPortMap, DualPortOrderPartitionsAndLookups) {
    std::vector<PCIDevice> devs = {nic(3, 0, 0, 2), nic(3, 0, 1, 2)};
    for (int f = 0; f < 8; f++)
        devs.push_back(nic(5, 1, f, 0));
    ASSERT_EQ(port_map_build(devs.data(), (int)devs.size()), 0);
    update_virtual_port_info();
    /* function 1 comes first in the table, so it is port 1 */
    EXPECT_EQ(bay_info(3, 0, 1).port, 1);
    EXPECT_EQ(bay_info(3, 0, 0).port, 2);
    EXPECT_EQ(bay_info(3, 0, 0).vport, -1);
    EXPECT_EQ(isAdapterPartitioned(5, 1), 1);
    EXPECT_EQ(isAdapterPartitioned(3, 0), 0);
    const int vports[8] = {1, 1, 2, 2, 3, 3, 4, 4};
    for (int f = 0; f < 8; f++) {
        BayInfo b = bay_info(5, 1, f);
        EXPECT_EQ(b.vport, vports[f]) << f;
        if (f > 1) {
            EXPECT_EQ(b.port, -1) << f;
        }
    }
    BayInfo none = bay_info(9, 9, 9);
    EXPECT_EQ(none.slot, -9);
    EXPECT_EQ(get_slot_number(5, 0x09), 0); // device 1, function 1
    EXPECT_EQ(get_slot_number(3, 0x01), 2);
    // The second argument packs device and function as device * 8 + function. 0x01 is function 1
    // of device 0, which exists on bus 3, whereas 0x09 is device 1 there, which does not.
    EXPECT_EQ(get_slot_number(3, 0x09), -1);
    unsigned short v = 1, d = 1, sv = 1, sd = 1;
    // This lookup wants the PCI domain in front, so the short form is refused even though
    // getBusDevFunc accepts it.
    char full[] = "0000:05:01.3", short_text[] = "05:01.3", other[] = "0000:07:00.0";
    EXPECT_EQ(get_pci_info(full, &v, &d, &sv, &sd), 0);
    // Function 3 was built with 0x18003, of which the low 16 bits are 0x8003.
    EXPECT_EQ(v, 0x8003);
    EXPECT_EQ(sd, 0x17d3);
    v = 1;
    EXPECT_EQ(get_pci_info(short_text, &v, &d, &sv, &sd), 1);
    EXPECT_EQ(get_pci_info(other, &v, &d, &sv, &sd), 1);
    EXPECT_EQ(get_pci_info(NULL, &v, &d, &sv, &sd), 1);
    EXPECT_EQ(v, 1);
    // The map is global, so each test that builds it also tears it down.
    port_map_deinit();
    EXPECT_EQ(ethDeviceCount, 0);
    EXPECT_EQ(get_slot_number(3, 0x01), -1);
}

/* A decoded type-222 record with the given elements in connector entry 0. */
std::vector<unsigned char>
port_map_record(int version, int entries,
                std::vector<std::pair<int, std::pair<int, int>>> elements) {
    SMBIOS_NIC_PORT_MAP_INFO rec;
    memset(&rec, 0, sizeof rec);
    rec.Header.byType = 222;
    // The length must fit in one byte: 2 entries give 38, and 15 entries, giving 246, are the most
    // that do.
    rec.Header.byLength = (uint8_t)(6 + 16 * entries);
    rec.byGbxTableVersion = (uint8_t)version;
    rec.byIOBays = (uint8_t)entries;
    // The position in the list becomes the element index, from which the bay is later derived.
    // Each item reads as connection, then port number and port offset.
    for (size_t k = 0; k < elements.size(); k++) {
        rec.GbxConnectorEntry[0].portMap[k].connection = (uint8_t)elements[k].first;
        rec.GbxConnectorEntry[0].portMap[k].mezzPortNumber = (uint8_t)elements[k].second.first;
        rec.GbxConnectorEntry[0].portMap[k].portOffsetFromSVBBay =
            (uint8_t)elements[k].second.second;
    }
    std::vector<unsigned char> out(sizeof rec);
    memcpy(out.data(), &rec, sizeof rec);
    return out;
}

// The first argument of port_map_apply_bays is added to an element's offset to give the bay port:
// 4 + 3 = 7 for the first element. The bay is the element index modulo the number of bays, plus 1,
// so elements 0, 1 and 2 fall into bays 1, 2 and 1.
TEST(NicPortMap, BladeBaysFromThePortMap) {
    /* embedded dual port (slot 0) and a mezzanine port in slot 1 */
    std::vector<PCIDevice> devs = {nic(2, 0, 0, 0), nic(2, 0, 1, 0), nic(6, 0, 0, 1)};
    ASSERT_EQ(port_map_build(devs.data(), (int)devs.size()), 0);
    /* elements: embedded port 0, embedded port 1, slot 1 port 0 */
    std::vector<unsigned char> rec =
        port_map_record(1, 2, {{15, {0, 3}}, {15, {1, 4}}, {1, {0, 5}}});
    port_map_apply_bays(4, rec.data());
    BayInfo f1 = bay_info(2, 0, 1), f0 = bay_info(2, 0, 0), mezz = bay_info(6, 0, 0);
    EXPECT_EQ(f1.bay, 1); // function 1 is port 0 (first in the table): element 0
    EXPECT_EQ(f1.bay_port, 7);
    EXPECT_EQ(f0.bay, 2);
    EXPECT_EQ(f0.bay_port, 8);
    EXPECT_EQ(mezz.bay, 2 % 2 + 1); // element 2 of a table with 2 bays
    EXPECT_EQ(mezz.bay_port, 9);
    /* table version 0: the element index numbers the bay */
    port_map_deinit();
    ASSERT_EQ(port_map_build(devs.data(), (int)devs.size()), 0);
    // With a single bay the modulo rule would put element 1 in bay 1, so the expected 2 tells the
    // two table versions apart. The bay port is 1 + 2 = 3. The temporary record lives until the
    // call has returned.
    port_map_apply_bays(1, port_map_record(0, 1, {{0, {0, 0}}, {1, {0, 2}}}).data());
    EXPECT_EQ(bay_info(6, 0, 0).bay, 2);
    EXPECT_EQ(bay_info(6, 0, 0).bay_port, 3);
    /* no element for this slot: -1 */
    port_map_deinit();
    ASSERT_EQ(port_map_build(devs.data(), (int)devs.size()), 0);
    // The only element names connection 3, while the mezzanine device sits in slot 1.
    port_map_apply_bays(1, port_map_record(1, 1, {{3, {0, 0}}}).data());
    EXPECT_EQ(bay_info(6, 0, 0).bay, -1);
    EXPECT_EQ(bay_info(6, 0, 0).bay_port, -1);
    port_map_deinit();
}

} // namespace
