// The PCI domain (segment) of an adapter, found through sysfs by its node
// name: first the SCSI host class entries, then a walk of /sys/devices.
#include "hbaapi_internal.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr size_t kNodeNameChars = 18; // "0x" and sixteen hex digits
constexpr unsigned char kNoDomain = 255;

std::string node_name_text(const HBA_WWN &wwn) {
    char text[24];
    const HBA_UINT8 *w = wwn.wwn;
    snprintf(text, sizeof text, "0x%02x%02x%02x%02x%02x%02x%02x%02x", w[0], w[1], w[2], w[3], w[4],
             w[5], w[6], w[7]);
    return text;
}

// True when the file starts with the node name text.
bool file_starts_with(const std::string &path, const std::string &node, size_t max_read) {
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return false;
    char buf[257];
    size_t n = fread(buf, 1, max_read, f);
    fclose(f);
    return n >= kNodeNameChars && memcmp(buf, node.data(), kNodeNameChars) == 0;
}

bool starts_with(const char *name, const char *prefix) {
    return strncmp(name, prefix, strlen(prefix)) == 0;
}

// Calls visit(name) for every entry of dir whose name starts with prefix,
// until visit returns true; returns whether one did.
template <class Visit> bool each_entry(const std::string &dir, const char *prefix, Visit visit) {
    DIR *d = opendir(dir.c_str());
    if (!d)
        return false;
    bool done = false;
    while (!done) {
        struct dirent *e = readdir(d);
        if (!e)
            break;
        if (strcmp(e->d_name, ".") == 0 || strcmp(e->d_name, "..") == 0 ||
            !starts_with(e->d_name, prefix))
            continue;
        done = visit(std::string(e->d_name));
    }
    closedir(d);
    return done;
}

// Hex number at text; true with *value when at least one digit is followed by ':'.
bool hex_before_colon(const char *text, unsigned long *value) {
    char *end = nullptr;
    *value = strtoul(text, &end, 16);
    return end != text && *end == ':';
}

// The tree walk: /sys/devices/pci*/<e2>/bus/drivers/nrvq/<e3>/host*/fc_host*/node_name*.
bool walk_devices(const std::string &node, unsigned char *domain) {
    const std::string root = "/sys/devices";
    return each_entry(root, "pci", [&](const std::string &l1) {
        return each_entry(root + "/" + l1, "", [&](const std::string &e2) {
            std::string drv = root + "/" + l1 + "/" + e2 + "/bus/drivers/nrvq";
            return each_entry(drv, "", [&](const std::string &e3) {
                return each_entry(drv + "/" + e3, "host", [&](const std::string &e4) {
                    std::string host = drv + "/" + e3 + "/" + e4;
                    return each_entry(host, "fc_host", [&](const std::string &e5) {
                        return each_entry(host + "/" + e5, "node_name", [&](const std::string &e6) {
                            if (!file_starts_with(host + "/" + e5 + "/" + e6, node, 32))
                                return false;
                            unsigned long value = strtoul(l1.c_str() + 3, nullptr, 16);
                            *domain = static_cast<unsigned char>(value);
                            return true;
                        });
                    });
                });
            });
        });
    });
}

} // namespace

extern "C" {

int getDomainId1(TVXFC_AdapterAttributes2 *record) {
    HBA_WWN wwn;
    memcpy(&wwn, &record->attributes.NodeWWN, sizeof wwn);
    const std::string node = node_name_text(wwn);
    const std::string dir = "/sys/class/scsi_host";
    unsigned char domain = kNoDomain;
    int found = 0;
    each_entry(dir, "host", [&](const std::string &host) {
        if (!file_starts_with(dir + "/" + host + "/node_name", node, 256))
            return false;
        char target[256];
        ssize_t n = readlink((dir + "/" + host + "/device").c_str(), target, 255);
        if (n < 0 || n >= 255)
            return true; // unreadable or over-long link: no domain
        target[n] = '\0';
        const char *pci = strstr(target, "pci");
        if (!pci)
            return false;
        unsigned long value;
        if (hex_before_colon(pci + 3, &value)) {
            domain = static_cast<unsigned char>(value);
            found = 1;
        }
        return true;
    });
    record->PciDomain = domain;
    return found;
}

} // extern "C"

namespace quorex {

// Domain through sysfs; the tree walk when the host class entries do not tell.
void find_pci_domain(TVXFC_AdapterAttributes2 *record) {
    if (getDomainId1(record) == 1)
        return;
    record->PciDomain = kNoDomain;
    HBA_WWN wwn;
    memcpy(&wwn, &record->attributes.NodeWWN, sizeof wwn);
    unsigned char domain = kNoDomain;
    if (walk_devices(node_name_text(wwn), &domain))
        record->PciDomain = domain;
}

} // namespace quorex
