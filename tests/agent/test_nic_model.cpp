/* The NIC model built from the simulated host profiles (1, 4 and 12 ports)
 * and host types, through the real collector request, the data files and
 * the simulated NIC devices; the 30 s refresh, the forced refresh after a
 * link change, failing ports, statistics and device scans. */
#include "nic_fake_host.h"

#include <string.h>

#include "tvxNic2/data_access/common_utilities.h"
#include "tvxNic2/data_access/port_map_vmw.h"
#include "utils.h"

namespace {

using nicfake::fake_now;
using nicfake::set_port_key;

::testing::Environment *const env = ::testing::AddGlobalTestEnvironment(new nicfake::Environment);

// The two ESXi types differ only in the third value. kLinux sets none, so it takes neither the
// hypervisor nor the classic path.
const nicfake::HostType kEsxi5 = {1, 0, 1};
const nicfake::HostType kEsxi4 = {1, 0, 0};
const nicfake::HostType kClassic = {0, 1, 0};
const nicfake::HostType kLinux = {0, 0, 0};

/* What a port record must hold; counters follow the profiles' rule for the
 * port at position i (see the device entries under sim/hosts). */
struct Port {
    const char *name;
    // devfn is compared with PCI_Slot; the second port of a card on the same bus has 1 here.
    int bus, devfn, irq;
    // 0 for a port whose link is down.
    unsigned speed;
    // confsd goes with speed and negotiation: in these tables 2 for 1000 autonegotiated, 9 for
    // 10000 without autonegotiation and 1 for the port that is down.
    int autoneg, confsd;
    bool up;
    const char *driver, *version, *fw, *date;
};

// index is the one-based place in the model, file_pos the zero-based place in the profile, from
// which the MAC address and the counters follow. For file_pos 2 the MAC ends in c6, good receives
// are 1200 and good transmits 1000.
void expect_port(const tvxNicIfPhysical_t &p, const Port &e, int index, int file_pos) {
    SCOPED_TRACE(e.name);
    EXPECT_STREQ(p.InterfaceName, e.name);
    EXPECT_EQ(p.AdapterIndex, index);
    // The braces build the string from a list of characters, so its zero bytes are kept and the
    // comparison covers the full eight: the index first, then seven zeros.
    EXPECT_EQ(memcmp(p.AdapterIfNumber, std::string{(char)index, 0, 0, 0, 0, 0, 0, 0}.data(), 8),
              0);
    EXPECT_EQ(p.AdapterRole, 255);
    const unsigned char mac[6] = {0x00, 0x25, 0xb3, 0xa1, 0xb2, (unsigned char)(0xc4 + file_pos)};
    EXPECT_EQ(memcmp(p.AdapterMACAddress, mac, 6), 0);
    EXPECT_EQ(p.PCI_Bus, e.bus);
    EXPECT_EQ(p.PCI_Slot, e.devfn);
    EXPECT_EQ(p.AdapterIrq, e.irq);
    EXPECT_EQ(p.AdapterMTU, 1500);
    EXPECT_EQ(p.AdapterMapSpeedMbps, e.speed);
    EXPECT_EQ(p.AdapterDuplexState, 3);
    EXPECT_EQ(p.AdapterAutoNegotiate, e.autoneg);
    EXPECT_EQ(p.AdapterConfiguredSpeedDuplex, e.confsd);
    // Interface status and condition use different codes: up is 1 in the first and 2 in the
    // others, down is 2 and 4.
    EXPECT_EQ(p.AdapterIfStatus, e.up ? 1 : 2);
    EXPECT_EQ(p.AdapterCondition, e.up ? 2 : 4);
    EXPECT_EQ(p.AdapterStatus, e.up ? 2 : 4);
    EXPECT_EQ(p.AdapterState, e.up ? 2 : 4);
    EXPECT_EQ(p.AdapterStatsValid, 1);
    EXPECT_STREQ(p.pchDriverName, e.driver);
    EXPECT_STREQ(p.pchDriverVersion, e.version);
    EXPECT_STREQ(p.AdapterFWVersion, e.fw);
    EXPECT_STREQ(p.pchDriverDate, e.date);
    // From here to AdapterDma stand the values of a port for which neither a port map nor a model
    // row is loaded; the port map test below shows some of them filled.
    EXPECT_STREQ(p.AdapterName, "EMPTY");
    EXPECT_STREQ(p.AdapterPartNumber, "UNKNOWN");
    EXPECT_EQ(p.AdapterSlot, -1);
    EXPECT_STREQ(p.AdapterHwLocation, "");
    EXPECT_EQ(p.AdapterPort, -1);
    EXPECT_EQ(p.AdapterVirtualPort, -1);
    EXPECT_EQ(p.AdapterIoBayNo, -1);
    EXPECT_EQ(p.AdapterDma, -1);
    EXPECT_EQ(p.AdapterIoAddr, 0);
    unsigned i = (unsigned)file_pos;
    EXPECT_EQ(p.AdapterGoodReceives, 1000 + 100 * i);
    EXPECT_EQ(p.AdapterGoodTransmits, 800 + 100 * i);
    EXPECT_EQ(p.AdapterInOctets, 150000 + 1000 * i);
    EXPECT_EQ(p.AdapterOutOctets, 120000 + 1000 * i);
    EXPECT_EQ(p.AdapterInUCastPackets, 1000 + 100 * i);
    EXPECT_EQ(p.AdapterOutUCastPackets, 800 + 100 * i);
    EXPECT_EQ(p.AdapterInNUCastPackets, 12 + 2 * i);
    EXPECT_EQ(p.AdapterOutNUCastPackets, 5 + i);
    EXPECT_EQ(p.AdapterFCSErrors, i);
    EXPECT_EQ(p.AdapterAlignmentErrors, 1u);
    EXPECT_EQ(p.AdapterBadTransmits, 10u);
    EXPECT_EQ(p.AdapterBadReceives, 1 + i);
    // Wraps after three ports: positions 0 to 3 expect 0, 1, 2, 0.
    EXPECT_EQ(p.AdapterInDiscards, i % 3);
    EXPECT_EQ(p.nStats, 16);
}

unsigned addr(int a, int b, int c, int d) {
    return (unsigned)a | (unsigned)b << 8 | (unsigned)c << 16 | (unsigned)d << 24;
}

class NicModel : public ::testing::Test {
  protected:
    // Host files, listing and clock are set before the library starts again, so that it comes up
    // on this test's host. TearDown leaves the library running, hence the deinit first. The clock
    // stands still from here on unless a test moves it.
    void start(const std::string &profile, nicfake::HostType type, const std::string &vib,
               const std::string &base = "default") {
        nicfake::use_host(profile, type, base);
        nicfake::write_file(vibListFile, vib);
        fake_now() = 1000000;
        deInitLibTvxNic();
        InitLibTvxNic();
    }
    // The copy replaces the empty listing that start() wrote. It has to be done before the first
    // collect(), which takes the driver dates from it.
    void start_profile_vib(const std::string &profile, nicfake::HostType type) {
        start(profile, type, "");
        nicfake::run(std::string("cp " QZ_TEST_SOURCE_DIR "/sim/hosts/") + profile +
                     "/outputs/esxcli_software_vib_list.txt " + vibListFile);
    }
    // Collects only when the model is due or a recache was forced; otherwise the stored model
    // comes back. The pointer is read after the mutex is released, so the tests take it anew after
    // each collection.
    tvxNic_t *collect() {
        lock_mibvar_mutex();
        tvxNic_t *m = pstrGetNicMibVariables();
        unlock_mibvar_mutex();
        return m;
    }
    // Makes the next collection due whatever the clock says, which is why the tests can call it
    // several times within the same fake second.
    tvxNic_t *force() {
        vForceVariableRecache();
        return collect();
    }
    void TearDown() override { fake_now() = 0; }
};

TEST_F(NicModel, OnePortHypervisor) {
    start_profile_vib("default", kEsxi5);
    tvxNic_t *m = collect();
    ASSERT_EQ(m->NumPhysNics, 1);
    expect_port(
        m->pIfPhys[0],
        {"vmnic0", 2, 0, 11, 1000, 1, 2, true, "tg3", "3.123c.v55.5", "5719-v1.31", "2014-01-20"},
        1, 0);
    // Each port gets a logical record of its own. The record refers to the port by its one-based
    // AdapterIndex, not by its array position.
    ASSERT_EQ(m->NumLogNics, 1);
    const tvxNicIfLogical_t &l = m->pIfLog[0];
    EXPECT_EQ(l.MapIndex, 1);
    EXPECT_STREQ(l.InterfaceName, "vmnic0");
    EXPECT_STREQ(l.MapDescription, "Logical Interface for vmnic0");
    EXPECT_EQ(l.MapGroupType, 2);
    EXPECT_EQ(l.MapAdapterCount, 1);
    EXPECT_EQ(l.MapAdapterOKCount, 1);
    EXPECT_EQ(l.MapPhysicalAdapters[0], 1);
    EXPECT_EQ(l.MapSwitchoverMode, 2);
    EXPECT_EQ(l.MapCondition, 2);
    EXPECT_EQ(l.MapStatus, 2);
    EXPECT_EQ(l.MapSpeedMbps, 1000u);
    /* the management interface sits on the port's MAC address */
    EXPECT_STREQ(l.MapIPV4Address, "192.168.10.21");
    EXPECT_STREQ(l.netMask, "255.255.255.0");
    EXPECT_STREQ(l.broadcast, "192.168.10.255");
    EXPECT_STREQ(l.MapIPV6Address, "fe80::225:b3ff:fea1:b2c4/64");
    EXPECT_EQ(l.ipv4_dhcp, 2u);
    EXPECT_EQ(l.ipv6_dhcp, 2u);
    EXPECT_EQ(m->NumVlans, 0);
    ASSERT_EQ(m->NumIPs, 1);
    EXPECT_EQ(m->pIpTable->ipAddress, addr(192, 168, 10, 21));
    EXPECT_EQ(m->pIpTable->netMask, addr(255, 255, 255, 0));
    // Holds 1, not an address like its neighbours; the full broadcast address is checked in the
    // logical record above.
    EXPECT_EQ(m->pIpTable->bcastAddr, 1u);
    EXPECT_EQ(m->pIpTable->ifIndex, 1u);
    EXPECT_EQ(m->pIpTable->reasmMaxSz, 1500u);
    ASSERT_EQ(m->NumRoutes, 2);
    // The second route is the default route, with destination and mask both 0. The next hop of
    // both is the host's own address.
    const unsigned dest[2] = {addr(192, 168, 10, 0), 0}, mask[2] = {addr(255, 255, 255, 0), 0};
    for (int r = 0; r < 2; r++) {
        const ipRouteTable_t &rt = m->pIpRouteTable[r];
        EXPECT_EQ(rt.routeDest, dest[r]);
        EXPECT_EQ(rt.routeMask, mask[r]);
        EXPECT_EQ(rt.routeNextHop, addr(192, 168, 10, 21));
        EXPECT_EQ(rt.routeIfIndex, 1u);
        // 0xFFFFFFFF is -1 read as unsigned, the MIB-II value for a metric that is not used. The
        // classic host below yields 0 instead.
        EXPECT_EQ(rt.routeMetric1, 0xFFFFFFFFu);
        EXPECT_EQ(rt.routeMetric5, 0xFFFFFFFFu);
        EXPECT_EQ(rt.routeType, 1u);
        EXPECT_EQ(rt.routeProto, 1u);
        EXPECT_EQ(rt.routeAge, 0u);
    }
    EXPECT_EQ(m->MibCondition, 2);
    EXPECT_EQ(m->MapOverallCondition, 2);
    // Element 14 of the shared health array carries the same value as MibCondition.
    EXPECT_EQ(tvxHostMibHealthStatusArray[14], 2);
    /* the request's data files are gone once the collection ends */
    EXPECT_NE(access(cfgFile, F_OK), 0);
    EXPECT_NE(access(OXUdone, F_OK), 0);
}

// vmnic3 is down while the other three are up, so this test shows what one bad port does to its
// own records and to the overall condition.
TEST_F(NicModel, FourPortsWithADownLinkAndAMultiWordPortGroup) {
    start_profile_vib("nic4", kEsxi5);
    tvxNic_t *m = collect();
    ASSERT_EQ(m->NumPhysNics, 4);
    const Port ports[4] = {
        {"vmnic0", 2, 0, 16, 1000, 1, 2, true, "tg3", "3.123c.v55.5", "5719-v1.31", "2014-01-20"},
        {"vmnic1", 2, 1, 17, 1000, 1, 2, true, "tg3", "3.123c.v55.5", "5719-v1.31", "2014-01-20"},
        {"vmnic2", 11, 0, 18, 10000, 0, 9, true, "ixgbe", "3.7.13.7.14iov", "0x800003df",
         "2013-09-19"},
        {"vmnic3", 11, 1, 19, 0, 0, 1, false, "ixgbe", "3.7.13.7.14iov", "0x800003df",
         "2013-09-19"}};
    for (int i = 0; i < 4; i++)
        expect_port(m->pIfPhys[i], ports[i], i + 1, i);
    ASSERT_EQ(m->NumLogNics, 4);
    struct {
        const char *v4, *v6;
        unsigned v4dhcp;
        // A logical record has its own code for down: MapStatus is 5 where the physical
        // AdapterStatus is 4. The count of good adapters drops to 0 with it.
        int cond, status, ok;
    } logs[4] = {{"192.168.20.31", "2001:db8:20::31/64", 1, 2, 2, 1},
                 {"", "N/A", 2, 2, 2, 1},
                 {"10.20.0.5", "N/A", 2, 2, 2, 1},
                 {"", "N/A", 2, 4, 5, 0}};
    for (int i = 0; i < 4; i++) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(m->pIfLog[i].MapIPV4Address, logs[i].v4);
        EXPECT_STREQ(m->pIfLog[i].MapIPV6Address, logs[i].v6);
        EXPECT_EQ(m->pIfLog[i].ipv4_dhcp, logs[i].v4dhcp);
        EXPECT_EQ(m->pIfLog[i].MapCondition, logs[i].cond);
        EXPECT_EQ(m->pIfLog[i].MapStatus, logs[i].status);
        EXPECT_EQ(m->pIfLog[i].MapAdapterOKCount, logs[i].ok);
    }
    EXPECT_EQ(m->pIpTable->ipAddress, addr(192, 168, 20, 31));
    EXPECT_EQ(m->pIpTable->ifIndex, 1u);
    ASSERT_EQ(m->NumRoutes, 3);
    EXPECT_EQ(m->pIpRouteTable[1].routeDest, addr(10, 20, 0, 0));
    EXPECT_EQ(m->pIpRouteTable[1].routeMask, addr(255, 255, 0, 0));
    EXPECT_EQ(m->pIpRouteTable[2].routeDest, 0u);
    // One port at 4 is enough to raise the whole model from 2 to 4.
    EXPECT_EQ(m->MibCondition, 4);
    EXPECT_EQ(m->MapOverallCondition, 4);
    EXPECT_EQ(tvxHostMibHealthStatusArray[14], 4);
}

// Twelve ports are needed to tell numeric from alphabetical order, which would put vmnic10 and
// vmnic11 before vmnic2. The MAC address and counters checked for position i would then be those
// of another port.
TEST_F(NicModel, TwelvePortsInNumericOrderWithIpv6OnlyManagement) {
    start_profile_vib("nic12", kEsxi5);
    tvxNic_t *m = collect();
    ASSERT_EQ(m->NumPhysNics, 12);
    for (int i = 0; i < 12; i++) {
        char name[16];
        snprintf(name, sizeof name, "vmnic%d", i);
        // Ports 0 to 3 keep this record, the two blocks below replace it for the rest. Port 10,
        // for example, ends as bnx2x on bus 5 with devfn 4 and interrupt 26. The record points at
        // name, so it is good only within this pass of the loop.
        Port e = {name, 2,    i,     16 + i,         1000,         1,
                  2,    true, "tg3", "3.123c.v55.5", "5719-v1.31", "2014-01-20"};
        if (i >= 4 && i < 6)
            e = {name, 4,    i - 4,   16 + i,           10000,        0,
                 9,    true, "ixgbe", "3.7.13.7.14iov", "0x800003df", "2013-09-19"};
        if (i >= 6)
            e = {name, 5,    i - 6,   16 + i,          10000,       0,
                 9,    true, "bnx2x", "1.78.17.v55.1", "bc 7.8.19", "2014-02-11"};
        expect_port(m->pIfPhys[i], e, i + 1, i);
    }
    /* no IPv4 address anywhere: the IP row comes from the management record */
    ASSERT_EQ(m->NumIPs, 1);
    EXPECT_EQ(m->pIpTable->ipAddress, 0u);
    EXPECT_EQ(m->pIpTable->ifIndex, 0u);
    EXPECT_EQ(m->pIpTable->reasmMaxSz, 1500u);
    EXPECT_EQ(m->NumRoutes, 0);
    EXPECT_STREQ(m->pIfLog[0].MapIPV6Address, "fe80::225:b3ff:fea1:b2c4/64");
    EXPECT_STREQ(m->pIfLog[10].MapIPV6Address, "N/A");
}

TEST_F(NicModel, RefreshesEvery30SecondsAndAtOnceWhenForced) {
    start_profile_vib("nic4", kEsxi5);
    // This command stands for one collection: the number of its runs tells whether the model was
    // gathered again or served from memory. Counts are taken relative to before, since the log may
    // already hold runs.
    const std::string request = "esxcfg-vmknic -l";
    int before = nicfake::command_count(request);
    collect();
    EXPECT_EQ(nicfake::command_count(request), before + 1);
    // Both changes are made right after the first collection, so what the model shows later
    // depends only on when it reads the device again.
    set_port_key("vmnic1", "link", "down");
    set_port_key("vmnic1", "stat.rx_packets", "5000");
    // At 29 seconds the old counter, 1000 + 100 x 1 = 1100, must still be there.
    fake_now() += 29;
    tvxNic_t *m = collect();
    EXPECT_EQ(nicfake::command_count(request), before + 1);
    EXPECT_EQ(m->pIfPhys[1].AdapterGoodReceives, 1100u);
    // The thirtieth second is already due, so the limit is inclusive.
    fake_now() += 1;
    m = collect();
    EXPECT_EQ(nicfake::command_count(request), before + 2);
    /* an ordinary refresh takes new counters but keeps the stored status */
    EXPECT_EQ(m->pIfPhys[1].AdapterGoodReceives, 5000u);
    EXPECT_EQ(m->pIfPhys[1].AdapterIfStatus, 1);
    EXPECT_EQ(m->pIfPhys[1].AdapterCondition, 2);
    // The clock has not moved since the last refresh, so this run comes from the force alone. It
    // also reads the link again, which the timed refresh left out.
    m = force();
    EXPECT_EQ(nicfake::command_count(request), before + 3);
    EXPECT_EQ(m->pIfPhys[1].AdapterIfStatus, 2);
    EXPECT_EQ(m->pIfPhys[1].AdapterCondition, 4);
    EXPECT_EQ(m->pIfPhys[1].AdapterStatus, 4);
    EXPECT_EQ(m->pIfPhys[1].AdapterState, 4);
    // A link that can't be read is not the same as one that is down: the status becomes 4 instead
    // of 2 and the condition 1 instead of 4.
    set_port_key("vmnic1", "link", "fail");
    m = force();
    EXPECT_EQ(m->pIfPhys[1].AdapterIfStatus, 4);
    EXPECT_EQ(m->pIfPhys[1].AdapterCondition, 1);
    EXPECT_EQ(m->pIfPhys[1].AdapterStatus, 1);
    EXPECT_EQ(m->pIfPhys[1].AdapterState, 1);
}

TEST_F(NicModel, APortThatFailsToLoadMovesTheOthersUpAndBack) {
    start_profile_vib("nic4", kEsxi5);
    tvxNic_t *m = collect();
    // Without driver information the port is left out of the model altogether instead of staying
    // as a half-filled record.
    set_port_key("vmnic1", "drvinfo", "fail");
    m = force();
    ASSERT_EQ(m->NumPhysNics, 3);
    ASSERT_EQ(m->NumLogNics, 3);
    const char *names[3] = {"vmnic0", "vmnic2", "vmnic3"};
    // The indexes stay without gaps: vmnic2 moves from 3 to 2. Its AdapterIfNumber and the logical
    // record that refers to it have to move along, or they would point at another port.
    for (int i = 0; i < 3; i++) {
        EXPECT_STREQ(m->pIfPhys[i].InterfaceName, names[i]);
        EXPECT_EQ(m->pIfPhys[i].AdapterIndex, i + 1);
        EXPECT_EQ(m->pIfPhys[i].AdapterIfNumber[0], i + 1);
        EXPECT_STREQ(m->pIfLog[i].InterfaceName, names[i]);
        EXPECT_EQ(m->pIfLog[i].MapIndex, i + 1);
        EXPECT_EQ(m->pIfLog[i].MapPhysicalAdapters[0], i + 1);
    }
    set_port_key("vmnic1", "drvinfo", "ok");
    m = force();
    ASSERT_EQ(m->NumPhysNics, 4);
    for (int i = 0; i < 4; i++) {
        // The std::string on the right makes this a comparison of text, not of pointers.
        EXPECT_EQ(m->pIfPhys[i].InterfaceName, "vmnic" + std::to_string(i));
        EXPECT_EQ(m->pIfPhys[i].AdapterIndex, i + 1);
    }
}

TEST_F(NicModel, APortWhoseStatisticsFailKeepsItsCounters) {
    start_profile_vib("nic4", kEsxi5);
    tvxNic_t *m = collect();
    ASSERT_EQ(m->pIfPhys[1].AdapterGoodReceives, 1100u);
    // The counter is changed together with the fault, so a 9999 in the model would show that the
    // failed read had been used after all.
    set_port_key("vmnic1", "stats", "fail");
    set_port_key("vmnic1", "stat.rx_packets", "9999");
    m = force();
    EXPECT_EQ(m->pIfPhys[1].AdapterGoodReceives, 1100u);
    // 150000 + 1000 x 1, still the value from the first collection.
    EXPECT_EQ(m->pIfPhys[1].AdapterInOctets, 151000u);
    EXPECT_EQ(m->pIfPhys[1].AdapterBadTransmits, 10u);
    // The failure stays with its own port; the neighbour's counter is as before.
    EXPECT_EQ(m->pIfPhys[0].AdapterGoodReceives, 1000u);
    set_port_key("vmnic1", "stats", "ok");
    m = force();
    EXPECT_EQ(m->pIfPhys[1].AdapterGoodReceives, 9999u);
}

TEST_F(NicModel, FailedDeviceScansNeverWriteBeyondTheArrays) {
    /* off the hypervisor the loopback record follows the ports */
    start("nic4", kLinux, "");
    tvxNic_t *m = collect();
    ASSERT_EQ(m->NumPhysNics, 4);
    ASSERT_EQ(m->NumLogNics, 5);
    // The loopback has a logical record only, so its index 5 has no physical port behind it.
    const tvxNicIfLogical_t &lo = m->pIfLog[4];
    EXPECT_STREQ(lo.InterfaceName, "lo");
    EXPECT_STREQ(lo.MapDescription, "loopback");
    EXPECT_EQ(lo.MapIndex, 5);
    EXPECT_EQ(lo.MapIfNumber[0], 5);
    EXPECT_EQ(lo.MapSpeedMbps, 0u);
    EXPECT_STREQ(lo.MapIPV4Address, "127.0.0.1");
    EXPECT_EQ(m->NumIPs, 0); // the IP row is kept only on hypervisor and classic hosts

    // Moving the directory away makes the scan for devices fail while the rest of the host stays
    // as it was.
    nicfake::run("mv /tmp/vmkdriver /tmp/vmkdriver.away");
    // The second pass starts from a model that is already empty, where counting down or writing at
    // the last element would leave the arrays.
    for (int pass = 0; pass < 2; pass++) {
        m = force();
        EXPECT_EQ(m->NumPhysNics, 0);
        // The loopback record goes too: the count is 0, not 1.
        EXPECT_EQ(m->NumLogNics, 0);
    }
    nicfake::run("mv /tmp/vmkdriver.away /tmp/vmkdriver");
    // An empty model must be able to grow again to its full size, loopback included.
    m = force();
    EXPECT_EQ(m->NumPhysNics, 4);
    EXPECT_EQ(m->NumLogNics, 5);
}

TEST_F(NicModel, ClassicHostUsesSocketsIfconfigAndRouteListing) {
    // The last argument picks the classic base in place of the default one, and the listing has
    // the older three-column form.
    start("default", kClassic,
          "cross_vmware-esx-drivers-net-tg3_400.3.123c.v55.5-1OEM installed 2010-11-08T13:38\n",
          "classic");
    set_port_key("vmnic0", "ioaddr", "0x2000");
    set_port_key("vmnic0", "dma", "0");
    set_port_key("vmnic0", "memstart", "0xf7e00000");
    // vswif0 lies beside the NIC devices and supplies the management address, but it must not be
    // counted as a port.
    nicfake::write_file("/tmp/vmkdriver/vswif0",
                        "ipv4=192.168.10.30\nnetmask=255.255.255.0\n"
                        "broadcast=192.168.10.255\nmtu=1500\nlink=up\nhwaddr=00:50:56:4a:11:22\n");
    // The file is named after the command it answers, with blanks and the colon turned into
    // underscores. Its interrupt 30 differs from the 11 in the profile, so the check below can
    // tell which source was used.
    nicfake::write_file("/tmp/simout/test/lspci_-v_-s_02_00.0.txt",
                        "\tFlags: bus master, fast devsel, latency 0, IRQ 30\n");
    nicfake::write_file("/tmp/simout/test/ifconfig_vswif0.txt",
                        "vswif0    Link encap:Ethernet  HWaddr 00:50:56:4A:11:22\n"
                        "          inet6 addr: fe80::250:56ff:fe4a:1122/64 Scope:Link\n");
    tvxNic_t *m = collect();
    ASSERT_EQ(m->NumPhysNics, 1);
    const tvxNicIfPhysical_t &p = m->pIfPhys[0];
    EXPECT_EQ(p.AdapterIoAddr, 0x2000);
    // The device reports 0 here, which the model turns into -1, its value for no DMA channel.
    EXPECT_EQ(p.AdapterDma, -1);
    EXPECT_EQ(p.AdapterMemAddr, 0xf7e00000u);
    EXPECT_EQ(p.AdapterIrq, 30);
    EXPECT_EQ(p.AdapterMTU, 1500);
    EXPECT_STREQ(p.pchDriverDate, "2010-11-08T13:38");
    /* bus, device and function go to lspci in hexadecimal */
    EXPECT_EQ(nicfake::command_count("lspci -v -s 02:00.0"), 1);
    // The port and the loopback; vswif0 adds no record.
    ASSERT_EQ(m->NumLogNics, 2);
    EXPECT_STREQ(m->pIfLog[1].InterfaceName, "lo");
    ASSERT_EQ(m->NumIPs, 1);
    EXPECT_EQ(m->pIpTable->ipAddress, addr(192, 168, 10, 30));
    // The address belongs to vswif0, which is no port of the model, so there is no index to give.
    // On the hypervisor the same field is 1.
    EXPECT_EQ(m->pIpTable->ifIndex, 0u);
    EXPECT_EQ(m->pIpTable->reasmMaxSz, 1500u);
    ASSERT_EQ(m->NumRoutes, 3);
    EXPECT_EQ(m->pIpRouteTable[1].routeDest, addr(169, 254, 0, 0));
    EXPECT_EQ(m->pIpRouteTable[1].routeMetric1, 0u);
    EXPECT_EQ(m->pIpRouteTable[2].routeNextHop, addr(192, 168, 10, 30));
}

TEST_F(NicModel, Esxi4TakesTheThirdColumnAsTheDriverDate) {
    // The columns are package, the word "installed" and the date, so the date is the third.
    start("default", kEsxi4,
          "cross_vmware-esx-drivers-net-tg3_400.3.123c.v55.5-1OEM installed 2010-11-08T13:38\n");
    tvxNic_t *m = collect();
    ASSERT_EQ(m->NumPhysNics, 1);
    EXPECT_STREQ(m->pIfPhys[0].pchDriverDate, "2010-11-08T13:38");
}

TEST_F(NicModel, UnsafeInterfaceNamesNeverReachTheShell) {
    start("default", kClassic, "");
    // The single quotes keep the semicolon inside the file name for this cp. Were the name later
    // put into a command line unquoted, the shell would run "touch x" and leave a file x in the
    // working directory.
    nicfake::run("cp /tmp/vmkdriver/vmnic0 '/tmp/vmkdriver/vmnic1;touch x'");
    collect();
    // Shows that the command is run for an ordinary name, without which the 0 on the next check
    // would prove nothing.
    EXPECT_EQ(nicfake::command_count("ifconfig vmnic0"), 1);
    EXPECT_EQ(nicfake::command_count("ifconfig vmnic1;touch x"), 0);
    EXPECT_NE(access("x", F_OK), 0);
}

TEST_F(NicModel, PortMapAndAdapterModelFillSlotPortAndName) {
    start_profile_vib("nic4", kEsxi5);
    PCIDevice devs[4];
    memset(devs, 0, sizeof devs);
    // Functions 0 and 1 on bus 2 are in slot 3, the two on bus 11 have slot 0. Bus and function
    // have to agree with the profile's ports for the map to find them.
    const int bus[4] = {2, 2, 11, 11}, fn[4] = {0, 1, 0, 1}, slot[4] = {3, 3, 0, 0};
    for (int i = 0; i < 4; i++) {
        devs[i].busNum = bus[i];
        devs[i].functionNum = fn[i];
        devs[i].classCode = 2;
        devs[i].vendorID = i < 2 ? 0x14e4 : 0x8086;
        devs[i].deviceID = i < 2 ? 0x1657 : 0x10fb;
        devs[i].subsystemVendorID = 0x103c;
        devs[i].subsystemID = i < 2 ? 0x22be : 0x17d3;
        devs[i].slot = slot[i];
    }
    // The map and the model table must be loaded before collect(), which copies from them into the
    // port records.
    ASSERT_EQ(port_map_build(devs, 4), 0);
    // The first four columns are the identifiers of the two ports on bus 2. The sixth column
    // becomes the part number and the last the adapter name.
    std::string rows = "0x14e4|0x1657|0x103c|0x22be|QZ|P-1G-4|S|A|RJ45|PCIe|9|Test 1G 2P\n";
    FILE *fp = fmemopen(&rows[0], rows.size(), "r");
    nic_hw_load(fp);
    fclose(fp);
    tvxNic_t *m = collect();
    ASSERT_EQ(m->NumPhysNics, 4);
    EXPECT_EQ(m->pIfPhys[0].AdapterSlot, 3);
    EXPECT_STREQ(m->pIfPhys[0].AdapterHwLocation, "Slot 3");
    EXPECT_EQ(m->pIfPhys[0].AdapterPort, 2); // the table lists function 1 first
    EXPECT_EQ(m->pIfPhys[1].AdapterPort, 1);
    EXPECT_EQ(m->pIfPhys[0].VendorID, 0x14e4);
    EXPECT_EQ(m->pIfPhys[0].SubsysDeviceID, 0x22be);
    EXPECT_STREQ(m->pIfPhys[0].AdapterName, "Test 1G 2P");
    EXPECT_STREQ(m->pIfPhys[0].AdapterPartNumber, "P-1G-4");
    // This port is in the map but has no model row: the slot is 0 instead of -1, while name and
    // part number keep their defaults.
    EXPECT_EQ(m->pIfPhys[2].AdapterSlot, 0);
    EXPECT_STREQ(m->pIfPhys[2].AdapterName, "EMPTY");
    EXPECT_STREQ(m->pIfPhys[2].AdapterPartNumber, "UNKNOWN");
    // The map is global; left in place it would break the tests that expect slot -1.
    port_map_deinit();
}

TEST_F(NicModel, LastChangeIsTheUptimeOfTheUpdate) {
    start_profile_vib("nic4", kEsxi5);
    tvxNic_t *m = collect();
    // 0 until the first update is recorded, the same answer as for an unknown name.
    EXPECT_EQ(iGetIfLastChange("vmnic2"), 0u);
    iUpdateIfLastChange(&m->pIfPhys[2]);
    long up = _get_kern_uptime();
    // The two uptimes are read one after the other, so they may differ by a tick; two seconds are
    // allowed.
    EXPECT_NEAR((double)iGetIfLastChange("vmnic2"), (double)up, 2.0);
    EXPECT_EQ(iGetIfLastChange("vmnic9"), 0u);
    /* a reload in place keeps it */
    m = force();
    EXPECT_NEAR((double)m->pIfPhys[2].ulLastChanged, (double)up, 2.0);
}

TEST(NicPortList, NumericOrderAndConditionRollUp) {
    // In the alphabetical order of a directory listing, with other prefixes mixed in, since only
    // the number at the end decides.
    const char *scan[] = {"vmnic0", "vmnic1", "vmnic10", "vmnic11", "vmnic2", "peth3", "eth2"};
    NicPort *head = NULL;
    // Sized once and never grown, because the list links point into the vector and a reallocation
    // would leave them dangling.
    std::vector<NicPort> nodes(7);
    for (int i = 0; i < 7; i++) {
        memset(&nodes[i], 0, sizeof nodes[i]);
        nodes[i].iStructIndex = i;
        nodes[i].iInterfaceNumber = nic_interface_number(scan[i]);
        nic_insert_port(&head, &nodes[i]);
    }
    std::vector<int> order;
    for (NicPort *n = head; n; n = n->next)
        order.push_back(n->iStructIndex);
    /* equal numbers keep the scan order: vmnic2 before eth2 */
    EXPECT_EQ(order, (std::vector<int>{0, 1, 4, 6, 5, 2, 3}));
    struct {
        std::vector<int> conds;
        int result;
    } cases[] = {{{2, 2}, 2}, {{2, 1}, 1}, {{1, 3}, 3}, {{3, 1}, 3}, {{4, 3, 1}, 4}, {{2, 7}, 2}};
    for (const auto &c : cases) {
        // 2 is the lowest rank, so starting from it does not hide a worse condition.
        int r = 2;
        for (int v : c.conds)
            r = nic_rollup_condition(r, v);
        EXPECT_EQ(r, c.result);
    }
}

} // namespace
