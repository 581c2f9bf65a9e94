/* The adapter model table nic_hw: PCI identifiers of known adapter models
 * with their names and part numbers. The rows are the server maker's data;
 * they live in a text file installed beside the daemon's other lists
 * (qz_nic_hw.txt), so rows are added there without a rebuild. One row per
 * line, 12 fields separated by '|':
 *   pci_ven|pci_dev|pci_sub_ven|pci_sub_dev|poem|pca part|spares part|
 *   board rev|port type|bus type|name length|name
 * Numbers take a 0x prefix for hexadecimal; '#' starts a comment line. */
#include "tvxNic2/data_access/common_utilities.h"
#include "agent_globals.h"

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

struct hw_row {
    std::string text[7];
    nic_hw_db row;
};

std::vector<hw_row> nic_hw;

const char *const nic_hw_file_v5 = "/opt/qz/qz-oxu/qz_nic_hw.txt";
const char *const nic_hw_file = "/usr/lib/ext/qz/qz-oxu/qz_nic_hw.txt";

std::vector<std::string> split_fields(const std::string &line) {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t bar = line.find('|', start);
        out.push_back(
            line.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos)
            break;
        start = bar + 1;
    }
    return out;
}

bool parse_number(const std::string &s, int32_t *out) {
    if (s.empty())
        return false;
    char *end = NULL;
    long v = strtol(s.c_str(), &end, 0);
    if (*end != '\0')
        return false;
    *out = (int32_t)v;
    return true;
}

} // namespace

int nic_hw_load(FILE *fp) {
    nic_hw.clear();
    std::string line;
    int c;
    bool more = true;
    while (more) {
        line.clear();
        while ((c = fgetc(fp)) != EOF && c != '\n')
            line.push_back((char)c);
        more = c != EOF;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> f = split_fields(line);
        if (f.size() != 12)
            continue;
        hw_row r;
        int32_t ids[4];
        int32_t name_len = 0;
        bool ok = true;
        for (int i = 0; i < 4; i++)
            ok = ok && parse_number(f[i], &ids[i]);
        if (!ok)
            continue;
        if (!f[10].empty() && !parse_number(f[10], &name_len))
            continue;
        for (int i = 0; i < 6; i++)
            r.text[i] = f[4 + i];
        r.text[6] = f[11];
        r.row.pci_ven = ids[0];
        r.row.pci_dev = ids[1];
        r.row.pci_sub_ven = ids[2];
        r.row.pci_sub_dev = ids[3];
        r.row.inf_name_len = name_len;
        nic_hw.push_back(r);
    }
    /* pointers are taken once the vector no longer moves */
    for (hw_row &r : nic_hw) {
        r.row.poem = r.text[0].c_str();
        r.row.ppca_part_number = r.text[1].c_str();
        r.row.pspares_part_number = r.text[2].c_str();
        r.row.pboard_rev = r.text[3].c_str();
        r.row.pport_type = r.text[4].c_str();
        r.row.pbus_type = r.text[5].c_str();
        r.row.pname = r.text[6].c_str();
    }
    return (int)nic_hw.size();
}

void nic_hw_init(void) {
    FILE *fp = fopen(isVMwareESXi_5 ? nic_hw_file_v5 : nic_hw_file, "r");
    if (!fp) {
        nic_hw.clear();
        return;
    }
    nic_hw_load(fp);
    fclose(fp);
}

void nic_hw_free(void) {
    nic_hw.clear();
    nic_hw.shrink_to_fit();
}

nic_hw_db *get_nic_hw_info(unsigned short pci_ven, unsigned short pci_dev,
                           unsigned short pci_sub_ven, unsigned short pci_sub_dev) {
    for (hw_row &r : nic_hw) {
        if (r.row.pci_ven == pci_ven && r.row.pci_dev == pci_dev &&
            r.row.pci_sub_ven == pci_sub_ven && r.row.pci_sub_dev == pci_sub_dev)
            return &r.row;
    }
    return NULL;
}
