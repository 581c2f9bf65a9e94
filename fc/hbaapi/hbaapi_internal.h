/* Helpers shared by the sources of libquorexhbaapi (not exported). */
#ifndef QUOREX_HBAAPI_INTERNAL_H
#define QUOREX_HBAAPI_INTERNAL_H

#include "quorexhbaapi.h"

#include <cstddef>
#include <cstring>

namespace quorex {

/* Copies a possibly unterminated text field into a field of dst_size bytes,
 * always terminated. */
inline void copy_text(char *dst, size_t dst_size, const char *src, size_t src_size) {
    size_t n = strnlen(src, src_size);
    if (n >= dst_size)
        n = dst_size - 1;
    memmove(dst, src, n);
    dst[n] = '\0';
}

/* Appends suffix to the text in a field of field_size bytes, cut to what the
 * field holds. */
inline void append_text(char *field, size_t field_size, const char *suffix) {
    size_t len = strnlen(field, field_size - 1);
    size_t add = strlen(suffix);
    if (add > field_size - 1 - len)
        add = field_size - 1 - len;
    memcpy(field + len, suffix, add);
    field[len + add] = '\0';
}

template <size_t N, size_t M> inline void copy_text(char (&dst)[N], const char (&src)[M]) {
    copy_text(dst, N, src, M);
}

/* A caller's buffer that the call would write or read through: NULL is
 * refused unless nothing would pass through it (size 0). */
inline bool unusable(const void *buffer, HBA_UINT32 size = 1) {
    return buffer == nullptr && size != 0;
}

/* The checks of a call that fills a caller's record, in order: the handle
 * (illegal index), then the record (NULL: bad argument). HBA_STATUS_OK with
 * the adapter's index set when both pass. */
inline HBA_STATUS admit(HBA_HANDLE handle, const void *record, unsigned int *index) {
    if (verifyHandle(handle, index) != HBA_STATUS_OK)
        return HBA_STATUS_ERROR_ILLEGAL_INDEX;
    return unusable(record) ? HBA_STATUS_ERROR_ARG : HBA_STATUS_OK;
}

/* Replaces a port's driver-filled OS device name field by its procfs name
 * (the whole field cleared when there is none). */
void resolve_os_device_name(char *field);

/* Fresh port record completion shared by every port attribute query: the
 * OS device name and the symbolic port name from the name server. */
void complete_port_attributes(unsigned int index, HBA_PORTATTRIBUTES *record);

/* Port index check against the adapter's cached port count. */
bool port_known(unsigned int index, HBA_UINT32 port);

/* PCI domain of the adapter: through the SCSI host class entries, else the
 * /sys/devices walk; 255 when neither finds it. */
void find_pci_domain(TVXFC_AdapterAttributes2 *record);

} // namespace quorex

#endif
