/* NIC devices of the simulated hypervisor: /dev/<nic> for every device entry
 * /vmfs/devices/char/vmkdriver/<nic> of the host profile (a test may add
 * descriptions of interfaces that are no ports, such as vswif0). The entry file
 * describes the port, one "key=value" per line, and is read again on every
 * request, so a test changes a port (its link, say) by rewriting the file:
 *
 *   driver=tg3            version=3.123c       firmware=5719-v1.31
 *   bus=0000:02:00.0      link=up|down|fail    speed=1000 (0xffff unknown)
 *   duplex=full|half      autoneg=on|off       mtu=1500
 *   permaddr=00:25:b3:a1:b2:c4 | unsupported   hwaddr=00:25:b3:a1:b2:c4
 *   flags=up|down         drvinfo=ok|fail      settings=ok|unsupported|fail
 *   stats=ok|fail         stat.<name>=<value>  (in the driver's order)
 *   ioaddr=0 dma=0 memstart=0 ipv4=a.b.c.d netmask=... broadcast=...
 *
 * Requests answered: SIOCETHTOOL (GDRVINFO, GSET, GLINK, GPERMADDR,
 * GSSET_INFO, GSTRINGS, GSTATS), SIOCGIFHWADDR, SIOCGIFFLAGS, SIOCGIFMTU,
 * SIOCGIFMAP and, when the port has an IPv4 address, SIOCGIFADDR,
 * SIOCGIFNETMASK and SIOCGIFBRDADDR.
 * Like the kernel, the string and statistics requests write as many entries
 * as the port has. */
#include <errno.h>
#include <fcntl.h>
#include <linux/ethtool.h>
#include <linux/sockios.h>
#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "simdev.h"

namespace {

// Also used for its length: sizeof counts the closing NUL, so sizeof dev_prefix - 1 is 5, the
// offset of the name in "/dev/vmnic0".
const char dev_prefix[] = "/dev/";
const char entry_dir[] = "/vmfs/devices/char/vmkdriver/";
// Equals SIM_MAX_FDS of preload.c, so a descriptor that nic_open accepts also fits the owner table
// there. Change the two together.
const int max_fds = 4096;
// Port name behind each open descriptor, indexed by descriptor. An empty name means that the
// descriptor is no NIC; nic_open fills the slot, nic_close empties it and nic_ioctl refuses an
// empty one. Only the name is kept, never parsed data.
char fd_port[max_fds][IFNAMSIZ];

// One reading of an entry file. The order of stats matters: GSTRINGS and GSTATS both walk it by
// index, and that index is all that ties a name to its value.
struct port {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<std::pair<std::string, unsigned long long>> stats;

    // The first line with the key wins when a key is repeated. The default stands in for a missing
    // key only; "speed=" with nothing after it yields an empty string.
    std::string get(const char *key, const char *dflt = "") const {
        for (const auto &kv : keys)
            if (kv.first == key)
                return kv.second;
        return dflt;
    }
};

// Builds the entry path for a device name. An empty name or one with a slash is refused, so the
// result is always a direct child of entry_dir, and "/dev/" or "/dev/a/b" never match.
bool entry_path(const char *name, char *out, size_t size) {
    if (!*name || strchr(name, '/'))
        return false;
    int n = snprintf(out, size, "%s%s", entry_dir, name);
    // snprintf returns the length it needed, so n >= size means a truncated path, which could name
    // another entry.
    return n > 0 && (size_t)n < size;
}

// Reads and parses the whole entry file into p. Lines are appended, so p has to be a fresh object.
// False means that the entry could not be opened, which nic_ioctl reports as ENODEV.
bool load_port(const char *name, port *p) {
    char path[256];
    if (!entry_path(name, path, sizeof path))
        return false;
    // Goes past the interposed open, so that reading an entry does not start another search
    // through the device families.
    int fd = sim_real_open(path, O_RDONLY, 0);
    if (fd < 0)
        return false;
    std::string text;
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        text.append(buf, (size_t)got);
    sim_real_close(fd);
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        // The last line may lack its newline; pos then ends up past the text and stops the loop.
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos)
            continue;
        // Splits at the first '=', so a value may itself contain one. The key is not trimmed: a
        // blank before '=' becomes part of it.
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        // Values are compared as whole strings later, so the '\r' of a file with DOS line ends
        // would turn "up" into something else.
        while (!v.empty() && (v.back() == ' ' || v.back() == '\r'))
            v.pop_back();
        // "stat.rx_bytes=0x10" becomes the pair rx_bytes, 16. Base 0 takes decimal, 0x hex and
        // leading-zero octal; text that is no number counts as 0.
        if (k.compare(0, 5, "stat.") == 0)
            p->stats.emplace_back(k.substr(5), strtoull(v.c_str(), NULL, 0));
        else
            p->keys.emplace_back(k, v);
    }
    return true;
}

// Needs six hexadecimal groups and leaves mac untouched otherwise, so words such as "unsupported"
// are rejected at the first conversion. Each group is cut to its low byte.
bool parse_mac(const std::string &text, unsigned char mac[6]) {
    unsigned int b[6];
    if (sscanf(text.c_str(), "%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5]) != 6)
        return false;
    for (int i = 0; i < 6; i++)
        mac[i] = (unsigned char)b[i];
    return true;
}

// Cuts a long value to size - 1 characters and always terminates it, as the fixed fields of
// ethtool_drvinfo need.
void copy_field(char *dst, size_t size, const std::string &src) {
    snprintf(dst, size, "%s", src.c_str());
}

int fail(int err) {
    errno = err;
    return -1;
}

// Asks the file system on every call, so a port appears or vanishes as soon as its entry file
// does. preload.c calls this for each path it is asked about until a family claims it.
int nic_match(const char *path) {
    if (strncmp(path, dev_prefix, sizeof dev_prefix - 1) != 0)
        return 0;
    const char *name = path + sizeof dev_prefix - 1;
    char entry[256];
    struct stat st;
    return entry_path(name, entry, sizeof entry) && sim_real_stat(entry, &st) == 0;
}

int nic_stat(const char *, struct stat *st) {
    memset(st, 0, sizeof *st);
    st->st_mode = S_IFCHR | 0600;
    return 0;
}

// Expects a path that nic_match accepted, which is why the prefix is skipped unchecked. Names of
// 16 characters or more do not fit an fd_port slot and give ENODEV.
int nic_open(const char *path, int) {
    const char *name = path + sizeof dev_prefix - 1;
    if (strlen(name) >= IFNAMSIZ)
        return fail(ENODEV);
    // A real socket supplies the descriptor, so the kernel keeps its number unique and the final
    // real close has something to release.
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    if (fd >= max_fds) {
        sim_real_close(fd);
        return fail(EMFILE);
    }
    snprintf(fd_port[fd], IFNAMSIZ, "%s", name);
    return fd;
}

// Forgets the name only; the socket itself is closed by close() in preload.c after this returns.
void nic_close(int fd) {
    if (fd >= 0 && fd < max_fds)
        fd_port[fd][0] = '\0';
}

int ethtool(const port &p, void *data) {
    uint32_t cmd;
    // Every ethtool structure starts with its 32-bit command, so this can be read before the type
    // of the buffer is known.
    memcpy(&cmd, data, sizeof cmd);
    switch (cmd) {
    case ETHTOOL_GDRVINFO: {
        if (p.get("drvinfo", "ok") == "fail")
            return fail(EIO);
        struct ethtool_drvinfo *d = (struct ethtool_drvinfo *)data;
        copy_field(d->driver, sizeof d->driver, p.get("driver"));
        copy_field(d->version, sizeof d->version, p.get("version"));
        copy_field(d->fw_version, sizeof d->fw_version, p.get("firmware"));
        copy_field(d->bus_info, sizeof d->bus_info, p.get("bus"));
        // Callers size their buffers for GSTRINGS and GSTATS from this count, so it has to be the
        // same list size.
        d->n_stats = (uint32_t)p.stats.size();
        return 0;
    }
    case ETHTOOL_GSET: {
        std::string mode = p.get("settings", "ok");
        if (mode == "unsupported")
            return fail(EOPNOTSUPP);
        if (mode == "fail")
            return fail(EIO);
        struct ethtool_cmd *c = (struct ethtool_cmd *)data;
        unsigned long speed = strtoul(p.get("speed", "0").c_str(), NULL, 0);
        // The speed is spread over two 16-bit fields: 100000 is 0x186A0, giving speed 0x86A0 and
        // speed_hi 1. The unknown value 0xffff gives 0xFFFF and 0.
        c->speed = (uint16_t)(speed & 0xFFFF);
        c->speed_hi = (uint16_t)(speed >> 16);
        c->duplex = p.get("duplex", "full") == "full" ? DUPLEX_FULL : DUPLEX_HALF;
        c->autoneg = p.get("autoneg", "off") == "on" ? AUTONEG_ENABLE : AUTONEG_DISABLE;
        return 0;
    }
    case ETHTOOL_GLINK: {
        std::string link = p.get("link", "up");
        if (link == "fail")
            return fail(EIO);
        ((struct ethtool_value *)data)->data = link == "up" ? 1 : 0;
        return 0;
    }
    case ETHTOOL_GPERMADDR: {
        std::string perm = p.get("permaddr", "unsupported");
        if (perm == "unsupported")
            return fail(EOPNOTSUPP);
        struct ethtool_perm_addr *a = (struct ethtool_perm_addr *)data;
        // A buffer that is too small gets the needed size written back along with E2BIG, so the
        // caller can learn what to allocate.
        if (a->size < 6) {
            a->size = 6;
            return fail(E2BIG);
        }
        if (!parse_mac(perm, a->data))
            return fail(EIO);
        a->size = 6;
        return 0;
    }
    case ETHTOOL_GSSET_INFO: {
        struct ethtool_sset_info *s = (struct ethtool_sset_info *)data;
        uint64_t asked = s->sset_mask;
        // The mask is both question and answer. It is cleared after being saved, and only the
        // statistics bit is set again, so other sets asked for read as absent.
        s->sset_mask = 0;
        if (asked & (1ULL << ETH_SS_STATS)) {
            uint32_t count = (uint32_t)p.stats.size();
            s->sset_mask = 1ULL << ETH_SS_STATS;
            // The count goes right behind the structure, so the caller's buffer must hold four
            // bytes more than sizeof *s.
            memcpy((char *)data + sizeof *s, &count, sizeof count);
        }
        return 0;
    }
    case ETHTOOL_GSTRINGS: {
        struct ethtool_gstrings *g = (struct ethtool_gstrings *)data;
        if (g->string_set != ETH_SS_STATS)
            return fail(EOPNOTSUPP);
        if (p.get("stats", "ok") == "fail")
            return fail(EIO);
        g->len = (uint32_t)p.stats.size();
        for (size_t i = 0; i < p.stats.size(); i++) {
            // Names lie in fixed slots of ETH_GSTRING_LEN bytes, entry i at i times that length. A
            // name that fills its slot has no terminating NUL, and a longer one is cut.
            char *slot = (char *)g->data + i * ETH_GSTRING_LEN;
            memset(slot, 0, ETH_GSTRING_LEN);
            memcpy(slot, p.stats[i].first.c_str(),
                   std::min(p.stats[i].first.size(), (size_t)ETH_GSTRING_LEN));
        }
        return 0;
    }
    case ETHTOOL_GSTATS: {
        struct ethtool_stats *s = (struct ethtool_stats *)data;
        if (p.get("stats", "ok") == "fail")
            return fail(EIO);
        s->n_stats = (uint32_t)p.stats.size();
        for (size_t i = 0; i < p.stats.size(); i++) {
            uint64_t v = p.stats[i].second;
            memcpy((char *)s->data + i * sizeof v, &v, sizeof v);
        }
        return 0;
    }
    default:
        return fail(EOPNOTSUPP);
    }
}

int nic_ioctl(int fd, unsigned long request, void *arg) {
    if (fd < 0 || fd >= max_fds || !fd_port[fd][0] || !arg)
        return fail(EBADF);
    struct ifreq *ifr = (struct ifreq *)arg;
    port p;
    if (!load_port(fd_port[fd], &p))
        return fail(ENODEV);
    switch (request) {
    case SIOCETHTOOL:
        return ifr->ifr_data ? ethtool(p, ifr->ifr_data) : fail(EFAULT);
    case SIOCGIFHWADDR: {
        unsigned char mac[6];
        // Without a hwaddr line the permanent address is used. If that is missing too, or says
        // "unsupported", parsing fails and the caller gets EADDRNOTAVAIL.
        if (!parse_mac(p.get("hwaddr", p.get("permaddr", "").c_str()), mac))
            return fail(EADDRNOTAVAIL);
        ifr->ifr_hwaddr.sa_family = 1;
        memcpy(ifr->ifr_hwaddr.sa_data, mac, 6);
        return 0;
    }
    case SIOCGIFFLAGS:
        // IFF_RUNNING follows the flags key and not the link key, so a port can be up with its
        // link down.
        ifr->ifr_flags =
            p.get("flags", "up") == "up" ? (IFF_UP | IFF_BROADCAST | IFF_RUNNING) : IFF_BROADCAST;
        return 0;
    case SIOCGIFMTU:
        ifr->ifr_mtu = atoi(p.get("mtu", "1500").c_str());
        return 0;
    case SIOCGIFMAP:
        memset(&ifr->ifr_map, 0, sizeof ifr->ifr_map);
        ifr->ifr_map.base_addr = (unsigned short)strtoul(p.get("ioaddr", "0").c_str(), NULL, 0);
        ifr->ifr_map.dma = (unsigned char)strtoul(p.get("dma", "0").c_str(), NULL, 0);
        ifr->ifr_map.mem_start = strtoul(p.get("memstart", "0").c_str(), NULL, 0);
        return 0;
    case SIOCGIFADDR:
    case SIOCGIFNETMASK:
    case SIOCGIFBRDADDR: {
        const char *key =
            request == SIOCGIFADDR ? "ipv4" : (request == SIOCGIFNETMASK ? "netmask" : "broadcast");
        struct sockaddr_in sin;
        memset(&sin, 0, sizeof sin);
        sin.sin_family = AF_INET;
        // A port without the key yields an empty string, which inet_pton rejects. Each of the
        // three addresses is therefore optional on its own.
        if (inet_pton(AF_INET, p.get(key).c_str(), &sin.sin_addr) != 1)
            return fail(EADDRNOTAVAIL);
        memcpy(&ifr->ifr_addr, &sin, sizeof sin);
        return 0;
    }
    default:
        return fail(ENOTTY);
    }
}

const sim_device_ops nic_ops = {"nic", nic_match, nic_stat, nic_open, nic_ioctl, nic_close};

// Runs when the library is loaded, before main. The tables in preload.c are plain zero-initialised
// statics, so registering does not depend on the order of constructors.
__attribute__((constructor)) void register_nic(void) {
    sim_register_device(&nic_ops);
}

} // namespace
