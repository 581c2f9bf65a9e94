/* Answers of the simulated SAS/SATA end devices and SMP expanders; the file
 * formats are told in sas_devices.h. Written from the SCSI, ATA and SMP frame
 * layouts, independently of the agent's decoders. */
#include "sas_devices.h"

#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "simdev.h"

namespace {

bool read_file(const std::string &path, std::string *text)
{
    int fd = sim_real_open(path.c_str(), O_RDONLY, 0);
    if (fd < 0)
        return false;
    text->clear();
    char buf[4096];
    ssize_t got;
    while ((got = read(fd, buf, sizeof buf)) > 0)
        text->append(buf, (size_t)got);
    sim_real_close(fd);
    return true;
}

std::vector<std::string> lines_of(const std::string &text)
{
    std::vector<std::string> out;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(pos, end - pos);
        pos = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        if (!line.empty() && line[0] != '#')
            out.push_back(line);
    }
    return out;
}

/* ASCII hex bytes (sg3-utils --inhex style): whitespace or commas between
 * bytes, '#' comment lines. */
bool read_hex(const std::string &path, std::vector<uint8_t> *out)
{
    std::string text;
    if (!read_file(path, &text))
        return false;
    out->clear();
    for (const std::string &line : lines_of(text)) {
        const char *p = line.c_str();
        while (*p) {
            while (*p == ' ' || *p == '\t' || *p == ',')
                p++;
            if (!*p)
                break;
            char *end;
            unsigned long v = strtoul(p, &end, 16);
            if (end == p || v > 0xFF)
                return false;
            out->push_back((uint8_t)v);
            p = end;
        }
    }
    return true;
}

bool exists(const std::string &path)
{
    struct stat st;
    return sim_real_stat(path.c_str(), &st) == 0;
}

struct fault {
    enum { none, check, timeout, short_answer, noconnect } kind = none;
    unsigned key = 0, asc = 0, ascq = 0;
    size_t length = 0;
};

fault fault_for(const std::string &dir, const std::string &answer)
{
    fault f;
    std::string text;
    if (!read_file(dir + "/faults", &text))
        return f;
    for (const std::string &line : lines_of(text)) {
        char name[64], kind[32];
        unsigned a = 0, b = 0, c = 0;
        int n = sscanf(line.c_str(), "%63s %31s %x %x %x", name, kind, &a, &b, &c);
        if (n < 2 || (answer != name && strcmp(name, "*") != 0))
            continue;
        if (strcmp(kind, "check") == 0 && n == 5) {
            f.kind = fault::check;
            f.key = a, f.asc = b, f.ascq = c;
        } else if (strcmp(kind, "timeout") == 0) {
            f.kind = fault::timeout;
        } else if (strcmp(kind, "noconnect") == 0) {
            f.kind = fault::noconnect;
        } else if (strcmp(kind, "short") == 0 && sscanf(line.c_str(), "%*s %*s %u", &a) == 1) {
            f.kind = fault::short_answer;
            f.length = a;
        }
        return f;
    }
    return f;
}

void fixed_sense(sim_device_reply *r, unsigned key, unsigned asc, unsigned ascq)
{
    r->status = 0x02;
    memset(r->sense, 0, sizeof r->sense);
    r->sense[0] = 0x70;
    r->sense[2] = (uint8_t)(key & 0x0F);
    r->sense[7] = 10;
    r->sense[12] = (uint8_t)asc;
    r->sense[13] = (uint8_t)ascq;
    r->sense_len = 18;
}

uint32_t be(const uint8_t *p, int n)
{
    uint32_t v = 0;
    for (int i = 0; i < n; i++)
        v = v << 8 | p[i];
    return v;
}

/* Answer file and allocation length of a CDB; false for an unknown command. */
bool scsi_answer_name(const uint8_t *cdb, size_t len, std::string *name, size_t *allocation)
{
    char buf[32];
    if (len < 6)
        return false;
    switch (cdb[0]) {
    case 0x00: /* TEST UNIT READY */
        *name = "";
        *allocation = 0;
        return true;
    case 0x12:
        if (cdb[1] & 0x01) {
            snprintf(buf, sizeof buf, "vpd%02x", cdb[2]);
            *name = buf;
        } else {
            *name = "inquiry";
        }
        *allocation = be(cdb + 3, 2);
        return true;
    case 0x1A:
        snprintf(buf, sizeof buf, "mode%02x", cdb[2] & 0x3F);
        *name = buf;
        *allocation = cdb[4];
        return true;
    case 0x1C:
        snprintf(buf, sizeof buf, "diag%02x", cdb[2]);
        *name = buf;
        *allocation = be(cdb + 3, 2);
        return true;
    case 0x25:
        if (len < 10)
            return false;
        *name = "readcap10";
        *allocation = 8;
        return true;
    case 0x26:
        if (len < 10)
            return false;
        *name = "carrier";
        *allocation = be(cdb + 7, 2);
        return true;
    case 0x37:
        if (len < 10)
            return false;
        *name = "defects";
        *allocation = be(cdb + 7, 2);
        return true;
    case 0x4D:
        if (len < 10)
            return false;
        snprintf(buf, sizeof buf, "log%02x", cdb[2] & 0x3F);
        *name = buf;
        *allocation = be(cdb + 7, 2);
        return true;
    case 0x9E:
        if (len < 16 || (cdb[1] & 0x1F) != 0x10)
            return false;
        *name = "readcap16";
        *allocation = be(cdb + 10, 4);
        return true;
    default:
        return false;
    }
}

size_t deliver(const std::vector<uint8_t> &answer, size_t allocation, const fault &f,
               uint8_t *data, size_t capacity)
{
    size_t n = answer.size();
    if (n > allocation)
        n = allocation;
    if (f.kind == fault::short_answer && n > f.length)
        n = f.length;
    if (n > capacity)
        n = capacity;
    memcpy(data, answer.data(), n);
    return n;
}

/* Failures common to both protocols; true when the request ends here. */
bool injected(const std::string &dir, const fault &f, sim_device_reply *r)
{
    if (sim_device_gone(dir.c_str()) || f.kind == fault::noconnect) {
        r->no_connect = 1;
        return true;
    }
    if (f.kind == fault::timeout) {
        r->failed = 1;
        return true;
    }
    return false;
}

} // namespace

int sim_device_gone(const char *dir) { return exists(std::string(dir) + "/gone"); }

void sim_sas_log_request(const char *kind, const uint8_t address[8], const uint8_t *bytes,
                         size_t len)
{
    const char *path = getenv("SIM_SASLOG");
    if (!path || !*path)
        path = "/var/log/simsas.log";
    std::string line = kind;
    char b[4];
    line += ' ';
    for (int i = 0; i < 8; i++) {
        snprintf(b, sizeof b, "%02X", address[i]);
        line += b;
    }
    for (size_t i = 0; i < len; i++) {
        snprintf(b, sizeof b, " %02x", bytes[i]);
        line += b;
    }
    line += '\n';
    int fd = sim_real_open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    ssize_t w = write(fd, line.data(), line.size());
    (void)w;
    sim_real_close(fd);
}

void sim_scsi_command(const char *dir, const uint8_t *cdb, size_t cdb_len, uint8_t *data,
                      size_t capacity, sim_device_reply *reply)
{
    memset(reply, 0, sizeof *reply);
    std::string name;
    size_t allocation = 0;
    bool known = scsi_answer_name(cdb, cdb_len, &name, &allocation);
    fault f = fault_for(dir, known ? name : std::string("?"));
    if (injected(dir, f, reply))
        return;
    if (!known) {
        fixed_sense(reply, 0x5, 0x20, 0x00); /* invalid command operation code */
        return;
    }
    if (f.kind == fault::check) {
        fixed_sense(reply, f.key, f.asc, f.ascq);
        return;
    }
    if (name.empty())
        return;
    std::vector<uint8_t> answer;
    if (!read_hex(std::string(dir) + "/" + name + ".hex", &answer)) {
        fixed_sense(reply, 0x5, 0x24, 0x00); /* invalid field in CDB */
        return;
    }
    reply->data_len = deliver(answer, allocation, f, data, capacity);
}

void sim_ata_command(const char *dir, const uint8_t fis[20], uint8_t *data, size_t capacity,
                     sim_device_reply *reply)
{
    memset(reply, 0, sizeof *reply);
    std::string name;
    size_t allocation = 0;
    char buf[32];
    if (fis[0] == 0x27 && fis[2] == 0xEC) {
        name = "identify";
        allocation = 512;
    } else if (fis[0] == 0x27 && fis[2] == 0x2F) {
        snprintf(buf, sizeof buf, "atalog%02x", fis[4]);
        name = buf;
        allocation = 512 * (size_t)(fis[12] | fis[13] << 8);
    }
    fault f = fault_for(dir, name.empty() ? std::string("?") : name);
    if (injected(dir, f, reply))
        return;
    std::vector<uint8_t> answer;
    if (name.empty() || f.kind == fault::check ||
        !read_hex(std::string(dir) + "/" + name + ".hex", &answer)) {
        reply->status = 0x51; /* DRDY, DSC, ERR */
        reply->error = 0x04;  /* ABRT */
        return;
    }
    reply->status = 0x50;
    reply->data_len = deliver(answer, allocation, f, data, capacity);
}

namespace {

struct expander_phy {
    std::string kind;
    uint64_t address = 0;
    std::string device;
};

struct expander {
    uint64_t address = 0;
    unsigned phys = 0;
    std::vector<expander_phy> phy;
    std::vector<std::string> failing;
};

bool load_expander(const std::string &path, expander *e)
{
    std::string text;
    if (!read_file(path, &text))
        return false;
    for (const std::string &line : lines_of(text)) {
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        std::string k = line.substr(0, eq), v = line.substr(eq + 1);
        if (k == "address") {
            e->address = strtoull(v.c_str(), NULL, 0);
        } else if (k == "phys") {
            e->phys = (unsigned)strtoul(v.c_str(), NULL, 0);
            if (e->phys > 255)
                e->phys = 255;
        } else if (k.compare(0, 4, "phy.") == 0) {
            unsigned n = (unsigned)strtoul(k.c_str() + 4, NULL, 10);
            if (n > 255)
                continue;
            if (e->phy.size() <= n)
                e->phy.resize(n + 1);
            char kind[16] = "", dev[256] = "";
            unsigned long long addr = 0;
            if (sscanf(v.c_str(), "%15s %llx %255s", kind, &addr, dev) >= 2) {
                e->phy[n].kind = kind;
                e->phy[n].address = addr;
                e->phy[n].device = dev;
            }
        } else if (k.compare(0, 5, "fail.") == 0 && v == "1") {
            e->failing.push_back(k.substr(5));
        }
    }
    return true;
}

void put_address(uint8_t *p, uint64_t a)
{
    for (int i = 7; i >= 0; i--, a >>= 8)
        p[i] = (uint8_t)a;
}

bool fails(const expander &e, const char *function)
{
    for (const std::string &f : e.failing)
        if (f == function)
            return true;
    return false;
}

} // namespace

size_t sim_smp_request(const char *path, const uint8_t *request, size_t request_len,
                       uint8_t *response, size_t capacity)
{
    expander e;
    if (request_len < 4 || request[0] != 0x40 || !load_expander(path, &e))
        return 0;
    uint8_t r[64];
    memset(r, 0, sizeof r);
    r[0] = 0x41;
    r[1] = request[1];
    size_t len = 8;
    switch (request[1]) {
    case 0x00: /* REPORT GENERAL */
        if (fails(e, "general"))
            return 0;
        r[3] = 0x06;
        r[5] = 1;   /* expander change count */
        r[9] = (uint8_t)e.phys;
        len = 28;
        break;
    case 0x01: /* REPORT MANUFACTURER INFORMATION */
        if (fails(e, "manufacturer"))
            return 0;
        memcpy(r + 12, "QZ      ", 8);
        memcpy(r + 20, "QZ SAS EXPANDER ", 16);
        memcpy(r + 36, "0120", 4);
        len = 64;
        break;
    case 0x10: { /* DISCOVER */
        if (fails(e, "discover"))
            return 0;
        unsigned n = request_len > 9 ? request[9] : 0;
        if (n >= e.phys) {
            r[2] = 0x10; /* phy does not exist */
            len = 8;
            break;
        }
        r[3] = 0x0E;
        r[9] = (uint8_t)n;
        put_address(r + 16, e.address);
        r[13] = 0x01; /* phy enabled, rate unknown: nothing attached */
        expander_phy p = n < e.phy.size() ? e.phy[n] : expander_phy();
        if (!p.device.empty()) {
            std::string dir(path);
            size_t slash = dir.rfind('/');
            dir = (slash == std::string::npos ? std::string(".") : dir.substr(0, slash)) + "/" +
                  p.device;
            if (sim_device_gone(dir.c_str()))
                p.kind.clear();
        }
        uint8_t type = 0, target = 0;
        if (p.kind == "ssp")
            type = 1, target = 0x08;
        else if (p.kind == "sata")
            type = 1, target = 0x01;
        else if (p.kind == "ses")
            type = 1, target = 0x08, r[43] = 0x80;
        else if (p.kind == "expander")
            type = 2, target = 0x02;
        else if (p.kind == "fanout")
            type = 3, target = 0x02;
        if (type) {
            r[12] = (uint8_t)(type << 4);
            r[13] = 0x0A; /* 6 Gb/s */
            r[15] = target;
            put_address(r + 24, p.address);
        }
        len = 60;
        break;
    }
    default:
        r[2] = 0x01; /* unknown SMP function */
        len = 8;
        break;
    }
    if (len > capacity)
        len = capacity;
    memcpy(response, r, len);
    return len;
}
