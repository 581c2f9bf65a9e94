// A small client of the SNIA Common HBA API: it calls the standard HBA_
// functions of the common library (which loads the vendor libraries listed
// in /etc/hba.conf) and prints what it gets, one "key: value" line each.
//
//   hbaclient [show]   every adapter: attributes, ports, statistics,
//                      discovered ports, target mappings, SCSI commands
//   hbaclient invalid  every handle-taking call with invalid handles
//   hbaclient args     bad arguments on an open adapter
//   hbaclient nulls    each buffer pointer NULL on an open adapter
#include <time.h>
// hbaapi.h uses struct tm without including <time.h> itself.
#include <hbaapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Two lower-case digits per byte in memory order, without separators, so integers passed by
// address show their host byte order.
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

std::string wwn(const HBA_WWN &w) {
    std::string out;
    // Four bytes just hold a colon, two digits and the terminator, the longest piece written here.
    char b[4];
    for (int i = 0; i < 8; i++) {
        snprintf(b, sizeof b, i ? ":%02x" : "%02x", w.wwn[i]);
        out += b;
    }
    return out;
}

// Text fields are fixed arrays that a faulty library might leave unterminated.
std::string text(const char *field, size_t size) {
    return std::string(field, strnlen(field, size));
}

// sizeof binds to the whole expression (rec).f, so the bound is the size of the field. This works
// for array members; for a pointer member it would give the size of the pointer.
#define TEXT(rec, f) text((rec).f, sizeof(rec).f)

void line(const std::string &key, const std::string &value) {
    printf("%s: %s\n", key.c_str(), value.c_str());
}

// Takes the integer and enum values, while strings and char buffers go to the overload above.
// Signed values are converted, so a counter of -1 prints as 18446744073709551615.
void line(const std::string &key, unsigned long long value) {
    printf("%s: %llu\n", key.c_str(), value);
}

void print_adapter_attributes(const std::string &k, const HBA_ADAPTERATTRIBUTES &a) {
    line(k + ".Manufacturer", TEXT(a, Manufacturer));
    line(k + ".SerialNumber", TEXT(a, SerialNumber));
    line(k + ".Model", TEXT(a, Model));
    line(k + ".ModelDescription", TEXT(a, ModelDescription));
    line(k + ".NodeWWN", wwn(a.NodeWWN));
    line(k + ".NodeSymbolicName", TEXT(a, NodeSymbolicName));
    line(k + ".HardwareVersion", TEXT(a, HardwareVersion));
    line(k + ".DriverVersion", TEXT(a, DriverVersion));
    line(k + ".OptionROMVersion", TEXT(a, OptionROMVersion));
    line(k + ".FirmwareVersion", TEXT(a, FirmwareVersion));
    line(k + ".VendorSpecificID", a.VendorSpecificID);
    line(k + ".NumberOfPorts", a.NumberOfPorts);
    line(k + ".DriverName", TEXT(a, DriverName));
}

// Serves both the adapter's own ports and discovered ports; the prefix k tells them apart in the
// output.
void print_port_attributes(const std::string &k, const HBA_PORTATTRIBUTES &p) {
    char b[16];
    line(k + ".NodeWWN", wwn(p.NodeWWN));
    line(k + ".PortWWN", wwn(p.PortWWN));
    snprintf(b, sizeof b, "0x%08x", p.PortFcId);
    line(k + ".PortFcId", b);
    line(k + ".PortType", p.PortType);
    line(k + ".PortState", p.PortState);
    line(k + ".PortSupportedClassofService", p.PortSupportedClassofService);
    // Prints the first 8 bytes of the 32-byte FC-4 bitmap, here and in the next line.
    line(k + ".PortSupportedFc4Types", hex(p.PortSupportedFc4Types.bits, 8));
    line(k + ".PortActiveFc4Types", hex(p.PortActiveFc4Types.bits, 8));
    line(k + ".PortSymbolicName", TEXT(p, PortSymbolicName));
    // The text ends at the first zero byte, so binary data behind the name in this field does not
    // appear.
    line(k + ".OSDeviceName", TEXT(p, OSDeviceName));
    line(k + ".PortSupportedSpeed", p.PortSupportedSpeed);
    line(k + ".PortSpeed", p.PortSpeed);
    line(k + ".PortMaxFrameSize", p.PortMaxFrameSize);
    line(k + ".FabricName", wwn(p.FabricName));
    line(k + ".NumberofDiscoveredPorts", p.NumberofDiscoveredPorts);
}

// The counters are signed in the API but are printed through the unsigned overload of line, so a
// negative value shows up as a very large number.
void print_statistics(const std::string &k, const HBA_PORTSTATISTICS &s) {
    line(k + ".SecondsSinceLastReset", s.SecondsSinceLastReset);
    line(k + ".TxFrames", s.TxFrames);
    line(k + ".TxWords", s.TxWords);
    line(k + ".RxFrames", s.RxFrames);
    line(k + ".RxWords", s.RxWords);
    line(k + ".LIPCount", s.LIPCount);
    line(k + ".NOSCount", s.NOSCount);
    line(k + ".ErrorFrames", s.ErrorFrames);
    line(k + ".DumpedFrames", s.DumpedFrames);
    line(k + ".LinkFailureCount", s.LinkFailureCount);
    line(k + ".LossOfSyncCount", s.LossOfSyncCount);
    line(k + ".LossOfSignalCount", s.LossOfSignalCount);
    line(k + ".PrimitiveSeqProtocolErrCount", s.PrimitiveSeqProtocolErrCount);
    line(k + ".InvalidTxWordCount", s.InvalidTxWordCount);
    line(k + ".InvalidCRCCount", s.InvalidCRCCount);
}

// What show_mapping hands to show_scsi: the port and LUN of one mapped unit. The LUN keeps the
// bytes as the library delivered them and is passed back unchanged.
struct Target {
    HBA_WWN port;
    HBA_UINT64 lun;
};

// Target mapping: asks with room for one entry first, then for what the
// library reports it needs.
std::vector<Target> show_mapping(const std::string &k, HBA_HANDLE h) {
    std::vector<Target> targets;
    HBA_UINT32 room = 1;
    std::vector<unsigned char> buf;
    HBA_STATUS st = 0;
    // Makes at most two calls. If the first has room for 1 and the library answers MORE_DATA with
    // 5, the second gets room for 5. A list that grows again in between ends with MORE_DATA as the
    // final status.
    for (int attempt = 0; attempt < 2; attempt++) {
        // The mapping struct already contains one entry, so the buffer has one more than room asks
        // for. assign also clears what the first attempt left.
        buf.assign(sizeof(HBA_FCPTARGETMAPPING) + room * sizeof(HBA_FCPSCSIENTRY), 0);
        auto *map = reinterpret_cast<HBA_FCPTARGETMAPPING *>(buf.data());
        map->NumberOfEntries = room;
        st = HBA_GetFcpTargetMapping(h, map);
        // A retry makes sense only if the library asks for more than it was given. The cap of 4096
        // entries keeps a wild count from turning into a huge allocation.
        if (st != HBA_STATUS_ERROR_MORE_DATA || map->NumberOfEntries <= room ||
            map->NumberOfEntries > 4096)
            break;
        line(k + ".mapping.needed", map->NumberOfEntries);
        room = map->NumberOfEntries;
    }
    // The pointer is taken again because the one in the loop is out of scope, and assign may have
    // moved the buffer.
    auto *map = reinterpret_cast<HBA_FCPTARGETMAPPING *>(buf.data());
    line(k + ".mapping.status", st);
    // This return also covers the case where the second call raised room beyond the size of buf;
    // the entries are read only after a success.
    if (st != HBA_STATUS_OK)
        return targets;
    // The smaller of the two counts is used, so a library that reports more entries than it had
    // room for cannot lead the loop past the buffer.
    HBA_UINT32 n = map->NumberOfEntries < room ? map->NumberOfEntries : room;
    line(k + ".mapping.entries", n);
    for (HBA_UINT32 i = 0; i < n; i++) {
        const HBA_FCPSCSIENTRY &e = map->entry[i];
        std::string ek = k + ".mapping[" + std::to_string(i) + "]";
        char b[24];
        line(ek + ".OSDeviceName", text(e.ScsiId.OSDeviceName, sizeof e.ScsiId.OSDeviceName));
        line(ek + ".ScsiBusNumber", e.ScsiId.ScsiBusNumber);
        line(ek + ".ScsiTargetNumber", e.ScsiId.ScsiTargetNumber);
        line(ek + ".ScsiOSLun", e.ScsiId.ScsiOSLun);
        // Fibre Channel addresses have 24 bits, hence six digits; a larger value would still print
        // in full.
        snprintf(b, sizeof b, "0x%06x", e.FcpId.FcId);
        line(ek + ".FcId", b);
        line(ek + ".NodeWWN", wwn(e.FcpId.NodeWWN));
        line(ek + ".PortWWN", wwn(e.FcpId.PortWWN));
        line(ek + ".FcpLun", hex(&e.FcpId.FcpLun, 8)); // the 8 bytes as they lie
        targets.push_back({e.FcpId.PortWWN, e.FcpId.FcpLun});
    }
    return targets;
}

// Sends three commands to each mapped unit and REPORT LUNS once per port. Data is printed whatever
// the status, so the output also shows what a failed call did to the buffers.
void show_scsi(const std::string &k, HBA_HANDLE h, const std::vector<Target> &targets) {
    unsigned char rsp[255], sense[64];
    std::vector<std::string> seen;
    for (const Target &t : targets) {
        std::string tk = k + ".scsi[" + wwn(t.port) + "," + hex(&t.lun, 8) + "]";
        // The 0xAA fill makes bytes that the library did not write stand out from real zeros. It
        // is repeated before every command so that no earlier answer shows through.
        memset(rsp, 0xAA, sizeof rsp);
        memset(sense, 0xAA, sizeof sense);
        HBA_STATUS st = HBA_SendScsiInquiry(h, t.port, t.lun, 0, 0, rsp, 96, sense, sizeof sense);
        line(tk + ".inquiry.status", st);
        // 96 bytes are requested and 36 printed, the length of the standard inquiry data; the
        // vendor name sits in bytes 8 to 15.
        line(tk + ".inquiry.data", hex(rsp, 36));
        line(tk + ".inquiry.vendor", std::string(reinterpret_cast<char *>(rsp) + 8, 8));
        line(tk + ".inquiry.sense", hex(sense, 18));
        memset(rsp, 0xAA, sizeof rsp);
        memset(sense, 0xAA, sizeof sense);
        // The 1 asks for a vital product data page, and 0x80 is the unit serial number page.
        st = HBA_SendScsiInquiry(h, t.port, t.lun, 1, 0x80, rsp, 64, sense, sizeof sense);
        line(tk + ".inquiry80.status", st);
        // Byte 3 is the page length after a 4-byte header: 12 prints 16 bytes. The cap of 64
        // matches the requested size, and it also applies when the call wrote nothing, as 4 + 0xAA
        // is 174.
        line(tk + ".inquiry80.data", hex(rsp, 4 + rsp[3] < 64 ? 4 + rsp[3] : 64));
        memset(rsp, 0xAA, sizeof rsp);
        memset(sense, 0xAA, sizeof sense);
        st = HBA_SendReadCapacity(h, t.port, t.lun, rsp, 8, sense, sizeof sense);
        line(tk + ".readcapacity.status", st);
        line(tk + ".readcapacity.data", hex(rsp, 8));
        line(tk + ".readcapacity.sense", hex(sense, 18));
        // REPORT LUNS takes a port and no LUN, so a port with several mapped units is asked just
        // the first time it turns up.
        std::string port = wwn(t.port);
        bool done = false;
        for (const std::string &s : seen)
            done = done || s == port;
        if (done)
            continue;
        seen.push_back(port);
        std::string rk = k + ".reportluns[" + port + "]";
        memset(rsp, 0xAA, sizeof rsp);
        memset(sense, 0xAA, sizeof sense);
        st = HBA_SendReportLUNs(h, t.port, rsp, 64, sense, sizeof sense);
        line(rk + ".status", st);
        // 32 bytes are the 8-byte header and the first three 8-byte LUN entries; the 64 requested
        // have room for seven.
        line(rk + ".data", hex(rsp, 32));
        line(rk + ".sense", hex(sense, 18));
    }
}

// Symbolic names through the name server, as an application would ask:
// a GSNN_NN request over the CT pass-through.
void show_ct(const std::string &k, HBA_HANDLE h, const HBA_WWN &node) {
    // The first 16 bytes are the CT header: revision 1, type 0xFC for the directory service,
    // subtype 0x02 for the name server, and command 0x0139 at bytes 8 and 9. The node name follows
    // at byte 16, which makes 24 bytes.
    unsigned char req[24] = {1, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x39};
    memcpy(req + 16, node.wwn, 8);
    unsigned char rsp[320];
    memset(rsp, 0, sizeof rsp);
    HBA_STATUS st = HBA_SendCTPassThru(h, req, sizeof req, rsp, sizeof rsp);
    line(k + ".ct.status", st);
    line(k + ".ct.response", hex(rsp, 8) + " " + hex(rsp + 8, 8));
    // 0x8002 in the command field means that the request was accepted. Byte 16 then holds the
    // name's length and the name starts at 17; even a length of 255 ends at byte 272, inside the
    // 320-byte buffer.
    if (st == HBA_STATUS_OK && rsp[8] == 0x80 && rsp[9] == 0x02)
        line(k + ".ct.name", std::string(reinterpret_cast<char *>(rsp) + 17, rsp[16]));
}

// Walks through one adapter from open to close. Most failures are printed and the walk goes on;
// only a failed open ends it early.
void show_adapter(HBA_UINT32 i) {
    char name[256];
    memset(name, 0, sizeof name);
    std::string k = "adapter[" + std::to_string(i) + "]";
    HBA_STATUS st = HBA_GetAdapterName(i, name);
    line(k + ".name.status", st);
    line(k + ".name", text(name, sizeof name));
    HBA_HANDLE h = HBA_OpenAdapter(name);
    char b[16];
    snprintf(b, sizeof b, "0x%08x", h);
    line(k + ".handle", b);
    // HBA_OpenAdapter reports failure with handle 0, and the calls below need an open handle.
    if (h == 0)
        return;

    HBA_ADAPTERATTRIBUTES a;
    memset(&a, 0, sizeof a);
    st = HBA_GetAdapterAttributes(h, &a);
    line(k + ".attributes.status", st);
    if (st == HBA_STATUS_OK)
        print_adapter_attributes(k + ".attributes", a);

    // Has to be computed here, before st is reused. A failed attribute call gives 0 ports, which
    // also skips the later steps that need a.NodeWWN or port 0.
    HBA_UINT32 ports = st == HBA_STATUS_OK ? a.NumberOfPorts : 0;
    // The cap of 8 ports, like that of 64 discovered ports below, bounds the output if the library
    // reports an absurd count.
    for (HBA_UINT32 p = 0; p < ports && p < 8; p++) {
        std::string pk = k + ".port[" + std::to_string(p) + "]";
        HBA_PORTATTRIBUTES pa;
        memset(&pa, 0, sizeof pa);
        st = HBA_GetAdapterPortAttributes(h, p, &pa);
        line(pk + ".status", st);
        if (st != HBA_STATUS_OK)
            continue;
        print_port_attributes(pk, pa);

        HBA_PORTSTATISTICS s;
        memset(&s, 0, sizeof s);
        st = HBA_GetPortStatistics(h, p, &s);
        line(pk + ".statistics.status", st);
        if (st == HBA_STATUS_OK)
            print_statistics(pk + ".statistics", s);

        HBA_UINT32 n = pa.NumberofDiscoveredPorts;
        for (HBA_UINT32 d = 0; d < n && d < 64; d++) {
            std::string dk = pk + ".discovered[" + std::to_string(d) + "]";
            HBA_PORTATTRIBUTES da;
            memset(&da, 0, sizeof da);
            st = HBA_GetDiscoveredPortAttributes(h, p, d, &da);
            // Stale data means that the library wants a refresh before it answers again. It is
            // done once per discovered port, and the status of the second try is the one printed.
            if (st == HBA_STATUS_ERROR_STALE_DATA) {
                line(dk + ".stale", 1);
                HBA_RefreshInformation(h);
                st = HBA_GetDiscoveredPortAttributes(h, p, d, &da);
            }
            line(dk + ".status", st);
            if (st != HBA_STATUS_OK)
                continue;
            print_port_attributes(dk, da);
            HBA_PORTATTRIBUTES wa;
            // Looks the same port up by its name, so the address can be compared with the one just
            // printed. It appears here in decimal, while the PortFcId lines use hex.
            memset(&wa, 0, sizeof wa);
            st = HBA_GetPortAttributesByWWN(h, da.PortWWN, &wa);
            line(dk + ".bywwn.status", st);
            if (st == HBA_STATUS_OK)
                line(dk + ".bywwn.PortFcId", std::to_string(wa.PortFcId));
        }
    }

    std::vector<Target> targets = show_mapping(k, h);
    show_scsi(k, h, targets);
    if (ports)
        show_ct(k, h, a.NodeWWN);

    HBA_FCPBINDING bind;
    memset(&bind, 0, sizeof bind);
    // Tells the library that there is room for the one entry contained in the struct.
    bind.NumberOfEntries = 1;
    st = HBA_GetFcpPersistentBinding(h, &bind);
    line(k + ".binding.status", st);
    line(k + ".binding.entries", bind.NumberOfEntries);

    HBA_EVENTINFO events[8];
    // count goes in as the capacity and comes back as the number of events; the loop below still
    // stops at 8, the size of the array.
    HBA_UINT32 count = 8;
    memset(events, 0, sizeof events);
    st = HBA_GetEventBuffer(h, events, &count);
    line(k + ".events.status", st);
    if (st == HBA_STATUS_OK) {
        line(k + ".events.count", count);
        for (HBA_UINT32 e = 0; e < count && e < 8; e++)
            line(k + ".events[" + std::to_string(e) + "].EventCode", events[e].EventCode);
    }
    HBA_MGMTINFO info;
    memset(&info, 0, sizeof info);
    line(k + ".rnidinfo.get.status", HBA_GetRNIDMgmtInfo(h, &info));
    // Hands back the record that the get call filled in; it was cleared first, so its contents are
    // defined even if that call failed.
    line(k + ".rnidinfo.set.status", HBA_SetRNIDMgmtInfo(h, &info));
    if (ports) {
        unsigned char rnid[64];
        HBA_UINT32 size = sizeof rnid;
        memset(rnid, 0, sizeof rnid);
        st = HBA_SendRNID(h, a.NodeWWN, NODE_WWN, rnid, &size);
        line(k + ".rnid.status", st);
        // size went in as the capacity and may have been changed by the call, so the print length
        // is limited to the real buffer.
        if (st == HBA_STATUS_OK)
            line(k + ".rnid.data", hex(rnid, size < sizeof rnid ? size : sizeof rnid));
    }

    if (ports) {
        // The current counters become the baseline of later reads.
        HBA_ResetStatistics(h, 0);
        HBA_PORTSTATISTICS s;
        memset(&s, 0, sizeof s);
        // Reads port 0 again right after the reset, so the lines below show how the library counts
        // from the new baseline.
        line(k + ".reset.status", HBA_GetPortStatistics(h, 0, &s));
        line(k + ".reset.TxFrames", s.TxFrames);
        line(k + ".reset.SecondsSinceLastReset", s.SecondsSinceLastReset);
    }
    HBA_CloseAdapter(h);
    HBA_ADAPTERATTRIBUTES after;
    // Uses the closed handle on purpose, to show which status the library gives for it. The record
    // is not printed, so it needs no initial value.
    line(k + ".closed.attributes.status", HBA_GetAdapterAttributes(h, &after));
}

// Returns 0 even if adapters fail to open or calls fail; the printed status lines carry the
// result.
int cmd_show() {
    HBA_UINT32 n = HBA_GetNumberOfAdapters();
    line("adapters", n);
    for (HBA_UINT32 i = 0; i < n; i++)
        show_adapter(i);
    return 0;
}

// Every status-returning call that takes a handle, with one handle.
void all_calls(const std::string &k, HBA_HANDLE h, HBA_WWN w) {
    HBA_ADAPTERATTRIBUTES a;
    HBA_PORTATTRIBUTES p;
    HBA_PORTSTATISTICS s;
    HBA_FCPTARGETMAPPING map;
    HBA_FCPBINDING bind;
    HBA_EVENTINFO ev[4];
    HBA_UINT32 count = 4;
    HBA_MGMTINFO info;
    unsigned char rsp[256], sense[64], req[24] = {1, 0, 0, 0, 0xFC, 0x02};
    HBA_UINT32 size = sizeof rsp;
    memset(&info, 0, sizeof info);
    // The capacity fields are inputs of the calls, so they are set although an error status is
    // expected. The other records are output only and are never printed.
    map.NumberOfEntries = 1;
    bind.NumberOfEntries = 1;
    line(k + ".GetAdapterAttributes", HBA_GetAdapterAttributes(h, &a));
    line(k + ".GetAdapterPortAttributes", HBA_GetAdapterPortAttributes(h, 0, &p));
    line(k + ".GetPortStatistics", HBA_GetPortStatistics(h, 0, &s));
    line(k + ".GetDiscoveredPortAttributes", HBA_GetDiscoveredPortAttributes(h, 0, 0, &p));
    line(k + ".GetPortAttributesByWWN", HBA_GetPortAttributesByWWN(h, w, &p));
    line(k + ".SendCTPassThru", HBA_SendCTPassThru(h, req, sizeof req, rsp, sizeof rsp));
    line(k + ".GetFcpTargetMapping", HBA_GetFcpTargetMapping(h, &map));
    line(k + ".GetFcpPersistentBinding", HBA_GetFcpPersistentBinding(h, &bind));
    line(k + ".GetEventBuffer", HBA_GetEventBuffer(h, ev, &count));
    line(k + ".SetRNIDMgmtInfo", HBA_SetRNIDMgmtInfo(h, &info));
    line(k + ".GetRNIDMgmtInfo", HBA_GetRNIDMgmtInfo(h, &info));
    line(k + ".SendRNID", HBA_SendRNID(h, w, NODE_WWN, rsp, &size));
    line(k + ".SendScsiInquiry", HBA_SendScsiInquiry(h, w, 0, 0, 0, rsp, 96, sense, sizeof sense));
    line(k + ".SendReportLUNs", HBA_SendReportLUNs(h, w, rsp, sizeof rsp, sense, sizeof sense));
    line(k + ".SendReadCapacity", HBA_SendReadCapacity(h, w, 0, rsp, 8, sense, sizeof sense));
    // The calls without a result must simply come back.
    HBA_RefreshInformation(h);
    HBA_ResetStatistics(h, 0);
    // Closing comes last, so that the calls before it see the handle in the state in which the
    // caller passed it.
    HBA_CloseAdapter(h);
    // Reaching this line is the result: it shows that the three calls above came back.
    line(k + ".returned", 1);
}

// Handles the common library passes on to the vendor library although they
// name no open adapter of it: the library index in the upper half is right,
// the vendor half is 0, one above the last adapter, or a closed adapter.
int cmd_invalid() {
    HBA_UINT32 n = HBA_GetNumberOfAdapters();
    line("adapters", n);
    HBA_WWN w;
    memset(&w, 0, sizeof w);
    if (n == 0)
        return 0;
    char name[256] = {0};
    HBA_GetAdapterName(0, name);
    HBA_HANDLE h = HBA_OpenAdapter(name);
    char b[16];
    snprintf(b, sizeof b, "0x%08x", h);
    line("open.handle", b);
    if (h == 0)
        return 1;
    // With h 0x00010001 and two adapters, lib is 0x00010000 and the "above" handle is 0x00010003.
    // That is one past the last adapter if the library numbers its handles consecutively from the
    // first adapter.
    HBA_HANDLE lib = h & 0xFFFF0000u;
    // The adapter must be closed before the calls below, or h would still be valid in the "closed"
    // round.
    HBA_CloseAdapter(h);
    all_calls("zero", lib, w);
    all_calls("above", lib | ((h & 0xFFFF) + n), w);
    all_calls("closed", h, w);
    return 0;
}

// The first adapter, opened, after the adapter count line; 0 when there is
// none (*rc 0) or it does not open (*rc 1).
HBA_HANDLE open_first(int *rc) {
    HBA_UINT32 n = HBA_GetNumberOfAdapters();
    line("adapters", n);
    *rc = 0;
    if (n == 0)
        return 0;
    char name[256] = {0};
    HBA_GetAdapterName(0, name);
    HBA_HANDLE h = HBA_OpenAdapter(name);
    if (h == 0)
        *rc = 1;
    return h;
}

// Bad arguments on an open adapter.
int cmd_args() {
    int rc;
    HBA_HANDLE h = open_first(&rc);
    if (h == 0)
        return rc;
    HBA_ADAPTERATTRIBUTES a;
    memset(&a, 0, sizeof a);
    HBA_GetAdapterAttributes(h, &a);
    HBA_PORTATTRIBUTES p;
    HBA_PORTSTATISTICS s;
    // Port indexes run from 0 to NumberOfPorts - 1, so the count itself is the first index out of
    // range.
    line("port.beyond", HBA_GetAdapterPortAttributes(h, a.NumberOfPorts, &p));
    line("statistics.beyond", HBA_GetPortStatistics(h, a.NumberOfPorts, &s));
    line("discovered.beyond", HBA_GetDiscoveredPortAttributes(h, a.NumberOfPorts, 0, &p));
    HBA_WWN w;
    memset(&w, 0, sizeof w);
    unsigned char rsp[512], sense[64];
    // 256 is the first length that does not fit into one byte, while the 255 in the next call
    // does. The buffer has 512 bytes, so the lengths are about the argument and not about memory.
    line("inquiry.256", HBA_SendScsiInquiry(h, w, 0, 0, 0, rsp, 256, sense, sizeof sense));
    line("inquiry.255.unknown", HBA_SendScsiInquiry(h, w, 0, 0, 0, rsp, 255, sense, sizeof sense));
    // a check condition with no room for its sense data is still one
    HBA_WWN array = {{0x50, 0, 0, 0, 0xaa, 0, 0, 1}};
    // On a little-endian host 0x0b00 lies in memory as 00 0b followed by six zeros, which
    // addresses LUN 11. The two calls differ in the sense pointer, valid or NULL, with a size of 0
    // both times.
    line("readcapacity.nosense", HBA_SendReadCapacity(h, array, 0x0b00, rsp, 8, sense, 0));
    line("readcapacity.nosense.null", HBA_SendReadCapacity(h, array, 0x0b00, rsp, 8, nullptr, 0));
    // Fills the name with 77:77:77:77:77:77:77:77, meant to match no port.
    memset(&w, 0x77, sizeof w);
    line("bywwn.unknown", HBA_GetPortAttributesByWWN(h, w, &p));
    HBA_CloseAdapter(h);
    return 0;
}

// Every call that takes a buffer, with each buffer pointer NULL in turn, on
// an open adapter. A valid GetEventBuffer before and after marks the span in
// the driver's log in which no request may appear.
int cmd_nulls() {
    int rc;
    HBA_HANDLE h = open_first(&rc);
    if (h == 0)
        return rc;
    HBA_WWN w = {{0x10, 0, 0, 0, 0xc9, 0, 0, 0x01}};
    HBA_EVENTINFO ev[4];
    HBA_UINT32 count = 4, size = 64;
    unsigned char req[24] = {1, 0, 0, 0, 0xFC, 0x02, 0, 0, 0x01, 0x39};
    unsigned char rsp[320], sense[64];
    // Starts the marked span; the same call at the end closes it, so new null checks belong
    // between the two.
    line("marker.before", HBA_GetEventBuffer(h, ev, &count));
    line("null.GetAdapterAttributes", HBA_GetAdapterAttributes(h, nullptr));
    line("null.GetAdapterPortAttributes", HBA_GetAdapterPortAttributes(h, 0, nullptr));
    line("null.GetPortStatistics", HBA_GetPortStatistics(h, 0, nullptr));
    line("null.GetDiscoveredPortAttributes", HBA_GetDiscoveredPortAttributes(h, 0, 0, nullptr));
    line("null.GetPortAttributesByWWN", HBA_GetPortAttributesByWWN(h, w, nullptr));
    // The length still says 24, so the pointer is the only thing wrong with the call. The other
    // null calls that take a length keep a plausible one as well.
    line("null.SendCTPassThru.request", HBA_SendCTPassThru(h, nullptr, 24, rsp, sizeof rsp));
    line("null.SendCTPassThru.response", HBA_SendCTPassThru(h, req, sizeof req, nullptr, 320));
    line("null.GetFcpTargetMapping", HBA_GetFcpTargetMapping(h, nullptr));
    line("null.GetFcpPersistentBinding", HBA_GetFcpPersistentBinding(h, nullptr));
    // count is both input and output, and the marker call may have changed it, so the capacity is
    // set again; the same holds before the last marker.
    count = 4;
    line("null.GetEventBuffer.events", HBA_GetEventBuffer(h, nullptr, &count));
    line("null.GetEventBuffer.count", HBA_GetEventBuffer(h, ev, nullptr));
    line("null.SetRNIDMgmtInfo", HBA_SetRNIDMgmtInfo(h, nullptr));
    line("null.GetRNIDMgmtInfo", HBA_GetRNIDMgmtInfo(h, nullptr));
    line("null.SendRNID.response", HBA_SendRNID(h, w, NODE_WWN, nullptr, &size));
    line("null.SendRNID.size", HBA_SendRNID(h, w, NODE_WWN, rsp, nullptr));
    line("null.SendScsiInquiry.response",
         HBA_SendScsiInquiry(h, w, 0, 0, 0, nullptr, 96, sense, sizeof sense));
    // Here the sense pointer is NULL while its size is 64, unlike in cmd_args, where a NULL sense
    // buffer comes with size 0.
    line("null.SendScsiInquiry.sense", HBA_SendScsiInquiry(h, w, 0, 0, 0, rsp, 96, nullptr, 64));
    line("null.SendReportLUNs.response", HBA_SendReportLUNs(h, w, nullptr, 64, sense, 64));
    line("null.SendReportLUNs.sense", HBA_SendReportLUNs(h, w, rsp, 64, nullptr, 64));
    line("null.SendReadCapacity.response", HBA_SendReadCapacity(h, w, 0, nullptr, 8, sense, 64));
    line("null.SendReadCapacity.sense", HBA_SendReadCapacity(h, w, 0, rsp, 8, nullptr, 64));
    count = 4;
    line("marker.after", HBA_GetEventBuffer(h, ev, &count));
    HBA_CloseAdapter(h);
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    // Line buffering sends out each finished line even when stdout is a pipe or file, so the
    // output up to a crash inside a library is kept. It must be set before the first output.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    std::string cmd = argc > 1 ? argv[1] : "show";
    // The library has to be loaded before any other HBA_ call. A failure is printed but does not
    // stop the run, so the chosen command still shows how the calls behave.
    HBA_STATUS st = HBA_LoadLibrary();
    line("load.status", st);
    line("library.version", HBA_GetVersion());
    // Stays 2 for an unknown command; the commands themselves return 0, or 1 if the first adapter
    // does not open.
    int rc = 2;
    if (cmd == "show")
        rc = cmd_show();
    else if (cmd == "invalid")
        rc = cmd_invalid();
    else if (cmd == "args")
        rc = cmd_args();
    else if (cmd == "nulls")
        rc = cmd_nulls();
    else
        fprintf(stderr, "usage: hbaclient [show|invalid|args|nulls]\n");
    // Reached on every path through main, including an unknown command, so each load is matched by
    // a free.
    line("free.status", HBA_FreeLibrary());
    return rc;
}
