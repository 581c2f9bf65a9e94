// A direct caller of libquorexhbaapi's vendor API (TVXFC_) and of the
// library's own entry points, printing one "key: value" line per result.
//
//   tvxfcclient attributes          extended attributes, ports, discovered ports
//   tvxfcclient scsi WWN LUN [ex]   one INQUIRY through TVXFC_SendScsiCommand(Ex)
//   tvxfcclient names               adapter names and handles at the edges
#include "quorexhbaapi.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Runs the adapter library through two families of calls and prints what each returns, so that
// results can be compared key by key. main loads the library, runs one command and frees the
// library again whatever that command returned. The commands get their handles through open_index
// and print through line, with hex turning raw memory into text; the attributes command also walks
// down into show_ports. Library statuses are printed rather than acted on, except for stale data,
// so the exit code tells only whether a command could run.
std::string hex(const void *data, size_t n) {
    std::string out;
    const unsigned char *p = static_cast<const unsigned char *>(data);
    char b[4];
    for (size_t i = 0; i < n; i++) {
        snprintf(b, sizeof b, "%02x", p[i]);
        out += b;
    }
    return out;
}

void line(const std::string &key, const std::string &value) {
    printf("%s: %s\n", key.c_str(), value.c_str());
}

void line(const std::string &key, unsigned long long value) {
    printf("%s: %llu\n", key.c_str(), value);
}

// Needs eight colon-separated hex groups and leaves *wwn untouched when fewer parse. Each group
// keeps its low 8 bits, and text after the eighth is ignored.
bool parse_wwn(const char *text, HBA_WWN *wwn) {
    unsigned int b[8];
    if (sscanf(text, "%x:%x:%x:%x:%x:%x:%x:%x", &b[0], &b[1], &b[2], &b[3], &b[4], &b[5], &b[6],
               &b[7]) != 8)
        return false;
    for (int i = 0; i < 8; i++)
        wwn->wwn[i] = static_cast<HBA_UINT8>(b[i]);
    return true;
}

// Opening goes by name, so the index is first turned into one. The buffer starts zeroed, so a
// lookup that writes nothing leads to an open with an empty name.
HBA_HANDLE open_index(HBA_UINT32 i) {
    char name[256] = {0};
    TVXFC_GetAdapterName(i, name);
    return TVXFC_OpenAdapter(name);
}

void show_ports(const std::string &k, HBA_HANDLE h, HBA_UINT32 ports) {
    // Output is capped at 8 ports, and at 64 discovered ports for each of them, whatever counts
    // the library reports.
    for (HBA_UINT32 p = 0; p < ports && p < 8; p++) {
        std::string pk = k + ".port[" + std::to_string(p) + "]";
        HBA_PORTATTRIBUTES std_rec, vendor_rec;
        memset(&std_rec, 0, sizeof std_rec);
        memset(&vendor_rec, 0, sizeof vendor_rec);
        line(pk + ".status", TVXFC_GetAdapterPortAttributes(h, p, &vendor_rec));
        QUOREX_GetAdapterPortAttributes(h, p, &std_rec);
        // The ID is dumped as it lies in memory, so a byte order difference between the two
        // records shows: 0x010203 held as a little-endian word prints 03020100, held big-endian
        // 00010203.
        line(pk + ".PortFcId.bytes", hex(&vendor_rec.PortFcId, 4));
        line(pk + ".standard.PortFcId.bytes", hex(&std_rec.PortFcId, 4));
        for (HBA_UINT32 d = 0; d < vendor_rec.NumberofDiscoveredPorts && d < 64; d++) {
            std::string dk = pk + ".discovered[" + std::to_string(d) + "]";
            HBA_PORTATTRIBUTES s, v;
            memset(&s, 0, sizeof s);
            memset(&v, 0, sizeof v);
            HBA_STATUS st = QUOREX_GetDiscoveredPortAttributes(h, p, d, &s);
            // Stale data is refreshed and retried once, and the status printed below is that of
            // the retry. This comes before the vendor call for the same port, which therefore runs
            // after any refresh.
            if (st == HBA_STATUS_ERROR_STALE_DATA) {
                QUOREX_RefreshInformation(h);
                st = QUOREX_GetDiscoveredPortAttributes(h, p, d, &s);
            }
            line(dk + ".standard.status", st);
            line(dk + ".status", TVXFC_GetDiscoveredPortAttributes(h, p, d, &v));
            line(dk + ".PortWWN", hex(v.PortWWN.wwn, 8));
            line(dk + ".PortFcId.bytes", hex(&v.PortFcId, 4));
            line(dk + ".standard.PortFcId.bytes", hex(&s.PortFcId, 4));
            line(dk + ".PortActiveFc4Types", hex(v.PortActiveFc4Types.bits, 4));
            line(dk + ".PortSupportedFc4Types", hex(v.PortSupportedFc4Types.bits, 4));
            line(dk + ".standard.PortActiveFc4Types", hex(s.PortActiveFc4Types.bits, 4));
            line(dk + ".standard.PortSupportedFc4Types", hex(s.PortSupportedFc4Types.bits, 4));
        }
    }
}

int cmd_attributes() {
    HBA_UINT32 n = TVXFC_GetNumberOfAdapters();
    line("adapters", n);
    for (HBA_UINT32 i = 0; i < n; i++) {
        std::string k = "adapter[" + std::to_string(i) + "]";
        HBA_HANDLE h = open_index(i);
        line(k + ".handle", h);
        TVXFC_AdapterAttributes2 rec;
        memset(&rec, 0, sizeof rec);
        line(k + ".status", TVXFC_GetAdapterAttributes2(h, &rec));
        HBA_ADAPTERATTRIBUTES a;
        memcpy(&a, &rec.attributes, sizeof a);
        // strnlen stops at the field's size, so a model name that fills the field without a
        // terminating NUL is still read within bounds.
        line(k + ".Model", std::string(a.Model, strnlen(a.Model, sizeof a.Model)));
        line(k + ".DriverVersion",
             std::string(a.DriverVersion, strnlen(a.DriverVersion, sizeof a.DriverVersion)));
        line(k + ".NodeWWN", hex(a.NodeWWN.wwn, 8));
        char b[16];
        snprintf(b, sizeof b, "0x%08x", rec.PciSubsystemIds);
        line(k + ".PciSubsystemIds", b);
        line(k + ".PciBus", rec.PciBus);
        line(k + ".PciDeviceFunction", rec.PciDeviceFunction);
        line(k + ".PciDomain", rec.PciDomain);
        // The plain record is the extended one, byte for byte.
        unsigned char plain[sizeof(TVXFC_AdapterAttributes2) + 16];
        // rec was zeroed but this buffer holds 0xEE, so a byte neither call writes compares as
        // 0x00 against 0xEE and plain.same prints 0. The 16 extra bytes give room past the record,
        // and plain.untouched checks the first of them.
        memset(plain, 0xEE, sizeof plain);
        line(k + ".plain.status", TVXFC_GetAdapterAttributes(h, plain));
        line(k + ".plain.same", memcmp(plain, &rec, sizeof rec) == 0 ? 1 : 0);
        line(k + ".plain.untouched", plain[sizeof rec] == 0xEE ? 1 : 0);
        show_ports(k, h, a.NumberOfPorts);
        TVXFC_CloseAdapter(h);
        // Uses the handle after its close on purpose, to print the status the library gives for a
        // closed handle.
        line(k + ".closed.status", TVXFC_GetAdapterAttributes2(h, &rec));
    }
    return 0;
}

// An INQUIRY in an FCP_CMND whose LUN half and data length are host-order words.
int cmd_scsi(const char *wwn_text, const char *lun_text, bool ex) {
    HBA_WWN wwn;
    // A malformed WWN gives exit code 2, like a usage error, and no adapters gives 1. Once the
    // command is sent the result is 0, even if its status reports a failure.
    if (!parse_wwn(wwn_text, &wwn))
        return 2;
    if (TVXFC_GetNumberOfAdapters() == 0)
        return 1;
    HBA_HANDLE h = open_index(0);
    unsigned char cmd[32] = {0};
    // The LUN goes in the upper half of the first word. On a little-endian host LUN 1 becomes
    // 0x00010000, stored as 00 00 01 00; bytes 4 to 7 stay zero.
    HBA_UINT32 lun_hi = static_cast<HBA_UINT32>(strtoul(lun_text, nullptr, 0)) << 16;
    memcpy(cmd, &lun_hi, 4);
    cmd[11] = 2; // read data
    // The CDB starts at byte 12: opcode 0x12 is INQUIRY, and byte 16 is CDB byte 4, its allocation
    // length. That 96 matches the data length stored at byte 28 and the size of data.
    cmd[12] = 0x12;
    cmd[16] = 96;
    HBA_UINT32 length = 96;
    memcpy(cmd + 28, &length, 4);
    unsigned char data[96], rsp[160];
    memset(data, 0, sizeof data);
    memset(rsp, 0, sizeof rsp);
    HBA_STATUS st = ex ? TVXFC_SendScsiCommandEx(h, wwn, cmd, data, sizeof data, rsp, 0x5A5A)
                       : TVXFC_SendScsiCommand(h, wwn, cmd, data, sizeof data, rsp);
    line("status", st);
    // Dumped after the call, so any change the library made to the caller's command buffer is
    // visible.
    line("command.after", hex(cmd, 32));
    line("data", hex(data, 36));
    // Covers the first 24 response bytes as host-order words: w[3] is at byte 12, w[4] at 16 and
    // w[5] at 20. The status word at byte 8 is printed as bytes instead, to keep its layout
    // visible.
    HBA_UINT32 w[6];
    memcpy(w, rsp, sizeof w);
    line("response.residual", w[3]);
    line("response.sense_length", w[4]);
    line("response.info_length", w[5]);
    line("response.status_bytes", hex(rsp + 8, 4));
    line("response.bytes24_31", hex(rsp + 24, 8));
    line("response.bytes32_49", hex(rsp + 32, 18));
    TVXFC_CloseAdapter(h);
    return 0;
}

// Names and handles at the edges, through the library's own entry points.
int cmd_names() {
    HBA_UINT32 n = TVXFC_GetNumberOfAdapters();
    line("adapters", n);
    char name[256];
    for (HBA_UINT32 i = 0; i < n; i++) {
        // Cleared on each pass so that a failed lookup cannot print the previous adapter's name.
        memset(name, 0, sizeof name);
        line("name[" + std::to_string(i) + "].status", TVXFC_GetAdapterName(i, name));
        line("name[" + std::to_string(i) + "]", name);
        line("name[" + std::to_string(i) + "].length", strlen(name));
    }
    // Valid indexes end at n - 1, so n is the first one out of range; -1 becomes 0xFFFFFFFF, the
    // largest index.
    line("name.count.status", QUOREX_GetAdapterName(n, name));
    line("name.minus1.status", QUOREX_GetAdapterName(static_cast<HBA_UINT32>(-1), name));
    char empty[1] = {0};
    HBA_HANDLE h = QUOREX_OpenAdapter(empty);
    line("open.empty", h);
    HBA_ADAPTERATTRIBUTES a;
    // Passes on whatever handle the empty name produced. Only the status is printed, as a is not
    // initialised here.
    line("open.empty.attributes", QUOREX_GetAdapterAttributes(h, &a));
    char unknown[] = "Quorex-none-99";
    line("open.unknown", QUOREX_OpenAdapter(unknown));
    if (n) {
        HBA_HANDLE first = open_index(0);
        line("open.first", first);
        line("open.first.again", open_index(0));
        // Sets bits 16 and 18 and keeps the low half, so a handle of 1 becomes 0x00050001. The
        // status shows whether the library looks at the upper bits.
        line("wrapped.attributes", QUOREX_GetAdapterAttributes(first | 0x00050000u, &a));
    }
    if (n > 1) {
        HBA_HANDLE h0 = open_index(0), h1 = open_index(1);
        // Closes only the second adapter, then queries both, to show whether the close affects the
        // handle still open.
        TVXFC_CloseAdapter(h1);
        line("after.close1.adapter0", QUOREX_GetAdapterAttributes(h0, &a));
        line("after.close1.adapter1", QUOREX_GetAdapterAttributes(h1, &a));
    }
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Line buffering hands over each finished line even when stdout is a pipe, so results printed
    // before a crash are kept.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string cmd = argc > 1 ? argv[1] : "attributes";
    line("load", TVXFC_LoadLibrary());
    line("version", TVXFC_GetVersion());
    // Stays 2 when no branch runs a command, which includes scsi without both a WWN and a LUN.
    int rc = 2;
    if (cmd == "attributes")
        rc = cmd_attributes();
    else if (cmd == "scsi" && argc > 3)
        rc = cmd_scsi(argv[2], argv[3], argc > 4 && strcmp(argv[4], "ex") == 0);
    else if (cmd == "names")
        rc = cmd_names();
    else
        fprintf(stderr, "usage: tvxfcclient attributes | scsi WWN LUN [ex] | names\n");
    line("free", TVXFC_FreeLibrary());
    return rc;
}
