// Symbolic names from the fabric name server (FC-GS over the CT
// pass-through), OS device names from procfs, target mappings and bindings.
#include "hbaapi_internal.h"
#include <mbz/mbz.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr size_t kCtAnswerSize = 320;

// Common-transport header of a directory-service request to the name server.
void ct_header(unsigned char *req, unsigned char cmd_hi, unsigned char cmd_lo) {
    req[0] = 1;    // CT revision
    req[4] = 0xFC; // directory service
    req[5] = 0x02; // name server
    req[8] = cmd_hi;
    req[9] = cmd_lo;
}

// Sends a name-server request; on FS_ACC returns the name length and points
// *name at the name in the answer, else 0.
unsigned int ask_name_server(int index, unsigned char *req, HBA_UINT32 req_size,
                             unsigned char *answer) {
    memset(answer, 0, kCtAnswerSize);
    if (mpxSendCTPassThru(index, req, req_size, answer, kCtAnswerSize) != HBA_STATUS_OK)
        return 0;
    if (answer[8] != 0x80 || answer[9] != 0x02)
        return 0;
    return answer[16];
}

bool driver_name_usable(const char *driver) {
    return driver[0] != '\0' && strchr(driver, '/') == nullptr && strcmp(driver, ".") != 0 &&
           strcmp(driver, "..") != 0;
}

int32_t field_int(const char *field, size_t offset) {
    int32_t v;
    memcpy(&v, field + offset, sizeof v);
    return v;
}

// OS device names of a mapping's or binding's entries; never beyond the room
// the caller gave, whatever count came back.
template <class List> void resolve_entry_names(List *list, HBA_UINT32 room) {
    HBA_UINT32 n = list->NumberOfEntries < room ? list->NumberOfEntries : room;
    for (HBA_UINT32 i = 0; i < n; i++) {
        char *field = list->entry[i].ScsiId.OSDeviceName;
        if (field[0] != '\0')
            quorex::resolve_os_device_name(field);
    }
}

} // namespace

namespace quorex {

void resolve_os_device_name(char *field) {
    char driver[32];
    copy_text(driver, sizeof driver, field, 32);
    if (getOSDevName(field, driver, field_int(field, 32), field_int(field, 36),
                     field_int(field, 40)) != 0)
        memset(field, 0, 256);
}

} // namespace quorex

extern "C" {

HBA_STATUS mpxSendCTPassThru(int index, void *request, HBA_UINT32 request_size, void *response,
                             HBA_UINT32 response_size) {
    HBA_UINT32 size = response_size;
    return SendCTPassThru(index, request, request_size, response, &size);
}

int getSymNodeName(int index, char *name, HBA_WWN node_wwn) {
    unsigned char req[24] = {0};
    unsigned char answer[kCtAnswerSize];
    ct_header(req, 0x01, 0x39); // GSNN_NN
    memcpy(req + 16, node_wwn.wwn, 8);
    unsigned int len = ask_name_server(index, req, sizeof req, answer);
    memset(name, 0, 256);
    if (len == 0)
        return 1;
    memcpy(name, answer + 17, len); // at most 255 bytes: the field stays terminated
    return 0;
}

int getSymPortName(int index, char *name, HBA_UINT32 port_id) {
    unsigned char req[20] = {0};
    unsigned char answer[kCtAnswerSize];
    ct_header(req, 0x01, 0x18); // GSPN_ID
    ReverseInteger(&port_id, req + 16, 4);
    unsigned int len = ask_name_server(index, req, sizeof req, answer);
    memset(name, 0, 256);
    if (len == 0)
        return 1;
    const char *text = reinterpret_cast<const char *>(answer) + 17;
    memcpy(name, text, strnlen(text, len)); // as text: up to a NUL
    return 0;
}

// field: the 256-byte OS device name; driver, host, target and lun as the
// driver put them into it (host relative to the driver's first SCSI host).
int getOSDevName(char *field, const char *driver, int host, int target, int lun) {
    char drv[32];
    quorex::copy_text(drv, sizeof drv, driver, sizeof drv);
    // The name becomes part of a path: only a plain directory name will do.
    int first = -1;
    if (driver_name_usable(drv)) {
        for (int n = 0; n < 512 && first < 0; n++) {
            char path[64];
            snprintf(path, sizeof path, "/proc/scsi/%s/%d", drv, n);
            if (FILE *f = fopen(path, "r")) {
                fclose(f);
                first = n;
            }
        }
    }
    if (first < 0) {
        field[0] = '\0';
        return 1;
    }
    host += first;
    if (target == -1)
        snprintf(field, 256, "/proc/scsi/%s/%d", drv, host);
    else if (lun == -1)
        snprintf(field, 256, "/proc/scsi/%s/%d,%x", drv, host, static_cast<unsigned int>(target));
    else
        snprintf(field, 256, "/proc/scsi/%s/%d,%x,%x", drv, host, static_cast<unsigned int>(target),
                 static_cast<unsigned int>(lun));
    return 0;
}

HBA_STATUS QUOREX_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING *mapping) {
    unsigned int index;
    HBA_STATUS admitted = quorex::admit(handle, mapping, &index);
    if (admitted != HBA_STATUS_OK)
        return admitted;
    HBA_UINT32 room = mapping->NumberOfEntries;
    HBA_STATUS status = GetFcpTargetMapping(static_cast<int>(index), mapping);
    if (status == HBA_STATUS_OK)
        resolve_entry_names(mapping, room);
    return status;
}

HBA_STATUS QUOREX_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING *binding) {
    unsigned int index;
    HBA_STATUS admitted = quorex::admit(handle, binding, &index);
    if (admitted != HBA_STATUS_OK)
        return admitted;
    HBA_UINT32 room = binding->NumberOfEntries;
    HBA_STATUS status = GetFcpPersistentBinding(static_cast<int>(index), binding);
    if (status == HBA_STATUS_OK)
        resolve_entry_names(binding, room);
    return status;
}

} // extern "C"
