/* Data sources of the NIC model: the ethtool interface and the classic
 * interface ioctls on a NIC's descriptor, and the collector's NIC data files
 * (parsed in nic_parse.cpp). */
#include "tvxNic2/data_access/common_utilities.h"

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tvxNic2/data_access/nic_platform.h"
#include "tvxNic2/data_access/port_map_vmw.h"

namespace {

/* Upper bound on driver statistics a request buffer is sized for. */
const uint32_t nic_max_stats = 4096;

// Tells whether a failed request is worth a debug message. A driver without the command or an
// interface that has gone is an ordinary case. It affects logging only; callers still handle the
// failure.
bool reportable(int err) {
    return err != EOPNOTSUPP && err != ENODEV;
}

// Prepares a request from scratch. ifr_data shares a union with the address, flag and MTU answers,
// so a request that has been used must be filled again before the next ioctl.
void fill_ifreq(struct ifreq *ifr, const char *name, void *data) {
    memset(ifr, 0, sizeof *ifr);
    nic_copy(ifr->ifr_name, IFNAMSIZ, name);
    ifr->ifr_data = (char *)data;
}

// The structure behind cmd starts with the ethtool command number and also receives the answer. A
// negative result leaves the reason in errno, which callers read before any other call can change
// it.
int ethtool_request(int fd, const char *name, void *cmd) {
    struct ifreq ifr;
    fill_ifreq(&ifr, name, cmd);
    return ioctl(fd, SIOCETHTOOL, &ifr);
}

// sin_addr is in network order, so its bytes in memory are already in the order they are printed,
// whatever the byte order of the host.
void dotted(char *dst, size_t size, const struct sockaddr *sa) {
    const unsigned char *b = (const unsigned char *)&((const struct sockaddr_in *)sa)->sin_addr;
    nic_format(dst, size, "%d.%d.%d.%d", b[0], b[1], b[2], b[3]);
}

/* The interface name goes into a shell command line: letters, digits, '.',
 * '_' and '-' only. */
bool shell_safe_name(const char *name) {
    // An empty name would make ifconfig list all active interfaces, and the parser could then take
    // the address of another one.
    if (!name || !*name)
        return false;
    for (const char *c = name; *c; c++) {
        if (!((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') ||
              *c == '.' || *c == '_' || *c == '-'))
            return false;
    }
    return true;
}

/* Last entry (towards the first, skipping ".") of dir whose name begins with prefix. */
bool dir_has_entry_with_prefix(const char *dir, const char *prefix) {
    struct dirent **list = NULL;
    // A directory that is missing or cannot be read counts as having no match; there is no list to
    // free then.
    int n = scandir(dir, &list, NULL, alphasort);
    if (n < 0)
        return false;
    bool found = false;
    // The loop goes on after a match because scandir allocated each entry separately and all of
    // them have to be freed.
    for (int i = n - 1; i >= 0; i--) {
        if (!found && strcmp(list[i]->d_name, ".") != 0 &&
            strncmp(list[i]->d_name, prefix, strlen(prefix)) == 0)
            found = true;
        free(list[i]);
    }
    free(list);
    return found;
}

} // namespace

// Gives a descriptor for interface ioctls, which the caller closes; negative with errno set on
// failure. On the hypervisor it is the device node of the NIC, and type and protocol are ignored.
int openSocket(char *pif_name, int type, int protocol) {
    if (isVMwareHypervisor) {
        char path[30];
        int len = snprintf(path, sizeof path, "/dev/%s", pif_name);
        // snprintf returns the length it wanted. With 30 bytes, "/dev/" and the terminator leave
        // 24 characters for the name; one of 25 gives 30 and is refused instead of opening a cut
        // path.
        if (len < 0 || (size_t)len >= sizeof path) {
            errno = ENAMETOOLONG;
            return -1;
        }
        return open(path, O_RDWR);
    }
    // This socket is not bound to the interface; the name in each ifreq selects the device.
    return socket(AF_INET, type, protocol);
}

// Returns 0 when the MTU cannot be found, on either platform. The hypervisor value comes from the
// collector's file, otherwise the kernel is asked.
int get_mtu(char *pif_name) {
    if (isVMwareHypervisor) {
        FILE *fp = oxu_fopen_data(cfgFile);
        if (!fp) {
            snmp_log(LOG_ERR, "get_mtu(): Unable to open %s\n", cfgFile);
            return 0;
        }
        int mtu = nic_parse_cfg_mtu(fp, pif_name);
        fclose(fp);
        return mtu;
    }
    int fd = openSocket(pif_name, SOCK_RAW, IPPROTO_RAW);
    if (fd < 0) {
        snmp_log(LOG_ERR, "ERROR: get_mtu(): could not open socket for %s, (errno=%d)\n", pif_name,
                 errno);
        return 0;
    }
    struct ifreq ifr;
    fill_ifreq(&ifr, pif_name, NULL);
    int mtu = ioctl(fd, SIOCGIFMTU, &ifr) < 0 ? 0 : ifr.ifr_mtu;
    close(fd);
    return mtu;
}

// Reports the administrative state: IFF_UP says that the interface is enabled, not that a cable
// has carrier. For carrier see get_phys_link_status.
link_status_t get_logical_interface_status(char *pif_name) {
    int fd = openSocket(pif_name, SOCK_RAW, IPPROTO_RAW);
    if (fd < 0)
        return link_unknown;
    struct ifreq ifr;
    fill_ifreq(&ifr, pif_name, NULL);
    link_status_t st = link_unknown;
    if (ioctl(fd, SIOCGIFFLAGS, &ifr) >= 0)
        st = (ifr.ifr_flags & IFF_UP) ? link_up : link_down;
    close(fd);
    return st;
}

// Asks the driver for carrier. A caller with an open descriptor passes it in; a negative fd makes
// the function open one for the call.
link_status_t get_phys_link_status(int fd, char *pif_name) {
    // Stays -1 while the caller's descriptor is in use, so the close at the end touches only a
    // descriptor opened here.
    int own = -1;
    if (fd < 0) {
        own = fd = openSocket(pif_name, SOCK_DGRAM, 0);
        if (fd < 0) {
            snmp_log(LOG_ERR,
                     "ERROR: get_phys_link_status(): could not open socket for %s, (errno=%d)\n",
                     pif_name, errno);
            return link_unknown;
        }
    }
    struct ethtool_value link;
    memset(&link, 0, sizeof link);
    link.cmd = ETHTOOL_GLINK;
    link_status_t st;
    if (ethtool_request(fd, pif_name, &link) < 0) {
        if (reportable(errno))
            DEBUGMSGTL((
                "tvxNic",
                "ERROR: get_phys_link_status(): ETHTOOL_GLINK ioctl to %s failed, (errno=%d, %d)\n",
                pif_name, errno, -1));
        st = link_unknown;
    } else {
        st = link.data ? link_up : link_down;
    }
    if (own >= 0)
        close(own);
    return st;
}

// Runs several ethtool requests over one descriptor and returns 0 or 1. The record is zeroed first
// and filled step by step, so after a return of 1 it can hold the driver texts and link state
// without the rest.
int get_ethtool_info(char *pif_name, ethtool_info *pet_info) {
    memset(pet_info, 0, sizeof *pet_info);
    int fd = openSocket(pif_name, SOCK_DGRAM, 0);
    if (fd < 0) {
        snmp_log(LOG_ERR, "ERROR: get_ethtool_info(): could not open socket for %s, (errno=%d)\n",
                 pif_name, errno);
        return 1;
    }
    struct ethtool_drvinfo drv;
    memset(&drv, 0, sizeof drv);
    drv.cmd = ETHTOOL_GDRVINFO;
    if (ethtool_request(fd, pif_name, &drv) < 0) {
        if (reportable(errno))
            DEBUGMSGTL(("tvxNic",
                        "ERROR: get_ethtool_info(): ETHTOOL_GDRVINFO ioctl to %s failed, "
                        "(errno=%d, %d), %s\n",
                        pif_name, errno, -1, strerror(errno)));
        close(fd);
        return 1;
    }
    // The precision limits the read to the size of the kernel's field, even if the text in it has
    // no terminator.
    nic_format(pet_info->pdriver_name, sizeof pet_info->pdriver_name, "%.*s",
               (int)sizeof drv.driver, drv.driver);
    nic_format(pet_info->pdriver_version, sizeof pet_info->pdriver_version, "%.*s",
               (int)sizeof drv.version, drv.version);
    nic_format(pet_info->pfirmware_version, sizeof pet_info->pfirmware_version, "%.*s",
               (int)sizeof drv.fw_version, drv.fw_version);
    nic_format(pet_info->pbus_info, sizeof pet_info->pbus_info, "%.*s", (int)sizeof drv.bus_info,
               drv.bus_info);
    pet_info->n_stats = drv.n_stats;

    pet_info->link_status = get_phys_link_status(fd, pif_name);

    struct ethtool_cmd settings;
    memset(&settings, 0, sizeof settings);
    settings.cmd = ETHTOOL_GSET;
    if (ethtool_request(fd, pif_name, &settings) < 0) {
        // A driver without this command is accepted: autoneg, duplex and link_speed stay 0 and the
        // address is still read. Any other error ends the call.
        if (errno != EOPNOTSUPP) {
            if (reportable(errno))
                DEBUGMSGTL(("tvxNic",
                            "ERROR: get_ethtool_info(): ETHTOOL_GSET ioctl to %s failed, "
                            "(errno=%d, %d), %s\n",
                            pif_name, errno, -1, strerror(errno)));
            close(fd);
            return 1;
        }
    } else {
        pet_info->autoneg = settings.autoneg;
        pet_info->duplex = settings.duplex;
        // 0xFFFF is the 16-bit form of an unknown speed and leaves link_speed at 0; a value of
        // 1000, in Mb/s, is stored as it is.
        if (settings.speed != 0xFFFF)
            pet_info->link_speed = settings.speed;
    }

    // The kernel structure ends in an array without a size, so the 6 bytes of the address are
    // allocated behind it.
    struct ethtool_perm_addr *perm =
        (struct ethtool_perm_addr *)calloc(1, sizeof(struct ethtool_perm_addr) + 6);
    if (!perm) {
        close(fd);
        return 1;
    }
    perm->cmd = ETHTOOL_GPERMADDR;
    perm->size = 6;
    if (ethtool_request(fd, pif_name, perm) == 0) {
        memcpy(pet_info->perm_addr, perm->data, 6);
    } else if (errno != EOPNOTSUPP) {
        if (reportable(errno))
            DEBUGMSGTL(("tvxNic",
                        "ERROR: get_ethtool_info(): ETHTOOL_GPERMADDR ioctl to %s failed, "
                        "(errno=%d, %d), %s\n",
                        pif_name, errno, -1, strerror(errno)));
        free(perm);
        close(fd);
        // Still a success: driver, link and settings are filled, only perm_addr stays zero.
        return 0;
    } else {
        // Without a permanent address from the driver, the current hardware address stands in for
        // it; that one can have been changed by configuration.
        struct ifreq ifr;
        fill_ifreq(&ifr, pif_name, NULL);
        if (ioctl(fd, SIOCGIFHWADDR, &ifr) == 0)
            memcpy(pet_info->perm_addr, ifr.ifr_hwaddr.sa_data, 6);
    }
    free(perm);
    close(fd);
    return 0;
}

// Collects addresses, MAC, status and DHCP origin. It returns -1 with a zeroed record if no
// descriptor opens; otherwise the result is that of vmw_get_ipv6, so -1 can also come with the
// IPv4 and MAC fields filled.
int get_dynamic_interface_info(char *pif_name, dynamic_interface_info_t *pif) {
    memset(pif, 0, sizeof *pif);
    int fd = openSocket(pif_name, SOCK_RAW, IPPROTO_RAW);
    if (fd < 0)
        return -1;
    struct ifreq ifr;
    if (!isVMwareHypervisor) {
        fill_ifreq(&ifr, pif_name, NULL);
        // Netmask and broadcast are asked for only when there is an IPv4 address; the texts stay
        // empty for an answer that fails.
        if (ioctl(fd, SIOCGIFADDR, &ifr) == 0) {
            dotted(pif->pip_addr, sizeof pif->pip_addr, &ifr.ifr_addr);
            fill_ifreq(&ifr, pif_name, NULL);
            if (ioctl(fd, SIOCGIFNETMASK, &ifr) == 0)
                dotted(pif->pnetmask, sizeof pif->pnetmask, &ifr.ifr_netmask);
            fill_ifreq(&ifr, pif_name, NULL);
            if (ioctl(fd, SIOCGIFBRDADDR, &ifr) == 0)
                dotted(pif->pbroadcast, sizeof pif->pbroadcast, &ifr.ifr_broadaddr);
        }
    }
    // The MAC has to be read before vmw_get_ipv6, because nic_parse_vmknic also matches lines by
    // pcurrent_mac.
    fill_ifreq(&ifr, pif_name, NULL);
    if (ioctl(fd, SIOCGIFHWADDR, &ifr) == 0) {
        const unsigned char *m = (const unsigned char *)ifr.ifr_hwaddr.sa_data;
        nic_format(pif->pcurrent_mac, sizeof pif->pcurrent_mac, "%.2X:%.2X:%.2X:%.2X:%.02X:%.2X",
                   m[0], m[1], m[2], m[3], m[4], m[5]);
    }
    // The hypervisor status is the carrier, elsewhere it is the administrative flag. The DHCP
    // origin must be set before vmw_get_ipv6, which replaces only values of 0.
    if (isVMwareHypervisor) {
        pif->if_status = get_phys_link_status(fd, pif_name);
    } else {
        pif->if_status = get_logical_interface_status(pif_name);
        get_vmw_address_origin(pif_name, pif);
    }
    int rc = vmw_get_ipv6(pif_name, pif);
    close(fd);
    return rc;
}

// On the hypervisor this reads the file that is already there. Elsewhere it runs ifconfig into
// ipFile, parses the output and deletes it. Returns 0 once a file was parsed, even if it held no
// IPv6 address.
int vmw_get_ipv6(char *pif_name, dynamic_interface_info_t *pif) {
    if (isVMwareHypervisor) {
        // Set before the file is opened, so the text is also there when the open fails.
        nic_copy(pif->pipv6_shorthand_addr, sizeof pif->pipv6_shorthand_addr, "N/A");
        FILE *fp = oxu_fopen_data(ipFile);
        if (!fp) {
            snmp_log(LOG_ERR, "vmw_get_ipv6(): Unable to open %s\n", ipFile);
            return -1;
        }
        nic_parse_vmknic(fp, pif_name, pif);
        fclose(fp);
        return 0;
    }
    /* A DHCP origin found by get_vmw_address_origin is kept. */
    if (pif->ipv4_dhcp == 0)
        pif->ipv4_dhcp = 2;
    if (pif->ipv6_dhcp == 0)
        pif->ipv6_dhcp = 2;
    if (!shell_safe_name(pif_name)) {
        snmp_log(LOG_ERR, "ERROR: vmw_get_ipv6(): interface name \"%s\" skipped\n",
                 pif_name ? pif_name : "");
        return -1;
    }
    char cmd[256];
    int len = snprintf(cmd, sizeof cmd, "ifconfig %s > %s 2>/dev/null", pif_name, ipFile);
    // A command that does not fit is dropped; cut short, it could lose its output file.
    if (len < 0 || (size_t)len >= sizeof cmd)
        return -1;
    // The result of the run is not looked at here; the open below decides whether there is output.
    oxu_run_into(cmd, ipFile);
    FILE *fp = oxu_fopen_data(ipFile);
    if (!fp) {
        snmp_log(LOG_ERR, "vmw_get_ipv6(): Unable to execute command %s\n", cmd);
        return -1;
    }
    nic_parse_ifconfig_inet6(fp, pif);
    fclose(fp);
    unlink(ipFile);
    return 0;
}

// Sets each origin to 1 when the DHCP client directory has an entry for vswif0, such as
// "vswif0.leases", and to 2 otherwise. Other interfaces get 2 without a look at the directories.
void get_vmw_address_origin(char *pif_name, dynamic_interface_info_t *pif) {
    pif->ipv4_dhcp = 2;
    pif->ipv6_dhcp = 2;
    if (strcmp(pif_name, "vswif0") != 0)
        return;
    if (dir_has_entry_with_prefix("/var/lib/dhclient/", "vswif0"))
        pif->ipv4_dhcp = 1;
    if (dir_has_entry_with_prefix("/var/lib/dhcpv6/", "vswif0"))
        pif->ipv6_dhcp = 1;
}

int getBusDevFunc(char *pbus_info, int *bus, int *device, int *function) {
    *bus = *device = *function = -1;
    if (!pbus_info)
        return -1;
    // The colon count selects the form. "0a:1f.3" has one and gives bus 10, device 31, function 3,
    // as the parts are hexadecimal; "0000:02:00.1" has two and gives 2, 0 and 1.
    int colons = 0;
    for (const char *c = pbus_info; *c; c++)
        colons += *c == ':';
    unsigned int d = 0, b = 0, s = 0, f = 0;
    // A text without a colon is no PCI address and fails without a log line, unlike one with three
    // or more.
    if (colons == 0)
        return -1;
    if (colons == 1) {
        if (sscanf(pbus_info, "%x:%x.%x", &b, &s, &f) != 3)
            return -1;
    } else if (colons == 2) {
        // The leading domain is read only to get past it; it is not returned.
        if (sscanf(pbus_info, "%x:%x:%x.%x", &d, &b, &s, &f) != 4)
            return -1;
    } else {
        snmp_log(LOG_ERR, "WARNING: getBusDevFunc(): unable to parse \"%s\"\n", pbus_info);
        return -1;
    }
    *bus = (int)b;
    *device = (int)s;
    *function = (int)f;
    return 0;
}

// All five results start at -1 and stay so when the bus text cannot be parsed, which returns 1. A
// return of 0 says only that the address was readable and the lookup was made.
int get_slot_info(char *pbus_info, int *pslot, int *pport, int *pbay_slot, int *pbay_port,
                  int *pvirtual_port) {
    *pslot = *pport = *pbay_slot = *pbay_port = *pvirtual_port = -1;
    int bus, device, function;
    if (getBusDevFunc(pbus_info, &bus, &device, &function) != 0)
        return 1;
    get_slot_bay_info(bus, device, function, pslot, pport, pbay_slot, pbay_port, pvirtual_port);
    return 0;
}

/* Fills the counters from the driver statistics. A failed request returns -1
 * with the record unchanged, so that the caller keeps the port's previous
 * counters rather than reporting them all as 0. */
int vmw_get_stat_values(nic_stats_t *pNicStats) {
    if (!pNicStats) {
        snmp_log(LOG_ERR, "vmw_get_stat_values(): Received NULL pNicStats ptr!\n");
        return -1;
    }
    // Counters are built in this copy, so a failure at any step leaves the caller's record alone.
    // Name and n_stats are carried over because the whole record is assigned back at the end.
    nic_stats_t work;
    memset(&work, 0, sizeof work);
    nic_copy(work.ifname, sizeof work.ifname, pNicStats->ifname);
    work.n_stats = pNicStats->n_stats;

    int fd = openSocket(work.ifname, SOCK_DGRAM, 0);
    if (fd < 0) {
        snmp_log(LOG_ERR,
                 "ERROR: vmw_get_stat_values(): could not open socket for %s, (errno=%d)\n",
                 work.ifname, errno);
        return -1;
    }
    /* The kernel writes as many entries as the driver has now, which can be
     * more than the count the driver information gave: size the buffers by
     * the current count when the driver tells it. */
    uint32_t count = work.n_stats > 0 ? (uint32_t)work.n_stats : 0;
    // The kernel writes one 32-bit count behind the header for each requested set. One set is
    // asked for, so the union adds room for one count and keeps the header aligned.
    union {
        struct ethtool_sset_info hdr;
        unsigned char bytes[sizeof(struct ethtool_sset_info) + sizeof(uint32_t)];
    } sset;
    memset(&sset, 0, sizeof sset);
    sset.hdr.cmd = ETHTOOL_GSSET_INFO;
    sset.hdr.sset_mask = 1ULL << ETH_SS_STATS;
    // The kernel clears the mask bit of a set it does not have, so a successful call alone does
    // not prove that a count was written. Without the bit the caller's n_stats stays in use.
    if (ethtool_request(fd, work.ifname, &sset) == 0 &&
        (sset.hdr.sset_mask & (1ULL << ETH_SS_STATS))) {
        uint32_t current;
        memcpy(&current, sset.bytes + sizeof(struct ethtool_sset_info), sizeof current);
        count = current;
    }
    if (count > nic_max_stats)
        count = nic_max_stats;

    // For a count of 100 this reserves 3200 bytes for names of 32 bytes, and the block below 800
    // bytes for 64-bit values. Zeroed memory leaves unwritten entries empty.
    struct ethtool_gstrings *names = (struct ethtool_gstrings *)calloc(
        1, sizeof(struct ethtool_gstrings) + (size_t)count * ETH_GSTRING_LEN);
    if (!names) {
        snmp_log(LOG_ERR, "vmw_get_stat_values(): No memory available for ethtool strings!\n");
        close(fd);
        return -1;
    }
    struct ethtool_stats *values = (struct ethtool_stats *)calloc(
        1, sizeof(struct ethtool_stats) + (size_t)count * sizeof(uint64_t));
    if (!values) {
        snmp_log(LOG_ERR, "vmw_get_stat_values(): No memory available for ethtool stats!\n");
        free(names);
        close(fd);
        return -1;
    }
    int rc = -1;
    names->cmd = ETHTOOL_GSTRINGS;
    names->string_set = ETH_SS_STATS;
    names->len = count;
    values->cmd = ETHTOOL_GSTATS;
    values->n_stats = count;
    // No statistics counts as a failure, so the earlier counters are kept.
    if (count == 0) {
        DEBUGMSGTL(
            ("tvxNic", "ERROR: vmw_get_stat_values(): %s reports no statistics\n", work.ifname));
    } else if (ethtool_request(fd, work.ifname, names) < 0) {
        if (reportable(errno))
            DEBUGMSGTL(("tvxNic",
                        "ERROR: vmw_get_stat_values(): ETHTOOL_GSTRINGS ioctl to %s failed with "
                        "errno %d %s\n",
                        work.ifname, errno, strerror(errno)));
    } else if (ethtool_request(fd, work.ifname, values) < 0) {
        if (reportable(errno))
            DEBUGMSGTL(("tvxNic",
                        "ERROR: vmw_get_stat_values(): ETHTOOL_GSTATS ioctl to %s failed with "
                        "errno %d %s\n",
                        work.ifname, errno, strerror(errno)));
    } else {
        // Both answers carry their own count, and name i belongs to value i. The smallest count is
        // used: 100 names with 96 values fold 96 pairs.
        uint32_t n = count;
        if (names->len < n)
            n = names->len;
        if (values->n_stats < n)
            n = values->n_stats;
        nic_fold_stats((const char *)names->data, (const uint64_t *)values->data, n, &work);
        *pNicStats = work;
        rc = 0;
    }
    free(values);
    free(names);
    close(fd);
    return rc;
}

// Writes *AdapterIrq only when a parser finds a number, so the caller must set a default first. On
// the hypervisor the IRQ is looked up by netdev, elsewhere by PCI address.
void vmw_get_int_values(char *netdev, int busNum, int deviceNum, int functionNum, int *AdapterIrq) {
    if (isVMwareHypervisor) {
        FILE *fp = oxu_fopen_data(pciFile);
        if (!fp) {
            snmp_log(LOG_ERR, "vmw_get_int_values(): Unable to open %s\n", pciFile);
            return;
        }
        nic_parse_lspci_p_irq(fp, netdev, AdapterIrq);
        fclose(fp);
        return;
    }
    // Negative numbers are what getBusDevFunc leaves for an address it could not parse.
    if (busNum < 0 || deviceNum < 0 || functionNum < 0)
        return;
    char cmd[128];
    // lspci expects hexadecimal: bus 10, device 31, function 3 become "0a:1f.3".
    int len = snprintf(cmd, sizeof cmd, "lspci -v -s %02x:%02x.%x | grep IRQ > %s 2>/dev/null",
                       busNum, deviceNum, functionNum, pciFile);
    if (len < 0 || (size_t)len >= sizeof cmd)
        return;
    oxu_run_into(cmd, pciFile);
    FILE *fp = oxu_fopen_data(pciFile);
    if (!fp) {
        snmp_log(LOG_ERR, "vmw_get_int_values(): Unable to execute command %s\n", cmd);
        return;
    }
    nic_parse_lspci_v_irq(fp, AdapterIrq);
    fclose(fp);
    // Only the output made by the command above is deleted; the hypervisor branch leaves its file
    // in place.
    unlink(pciFile);
}

// Both results are reset before the open, so a missing file gives an empty table. A table the
// caller still holds in *pRouteTable is overwritten, not freed.
void vmw_get_route_info(commonRouteTable_t **pRouteTable, int *numRoutes) {
    *pRouteTable = NULL;
    *numRoutes = 0;
    FILE *fp = oxu_fopen_data(routeFile);
    if (!fp) {
        snmp_log(LOG_ERR, "vmw_get_route_info(): Unable to open file %s\n", routeFile);
        return;
    }
    // The platform flag selects the column layout, as the two route listings differ.
    nic_parse_routes(fp, isVMwareHypervisor, pRouteTable, numRoutes);
    fclose(fp);
}
