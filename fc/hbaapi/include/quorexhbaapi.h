/* libquorexhbaapi: vendor library of the SNIA Common HBA API (version 1
 * entry points, QUOREX_ names) and the server maker's own adapter API
 * (TVXFC_ names). Records and status codes are the standard's, from the
 * installed hbaapi.h. */
#ifndef QUOREX_HBAAPI_H
#define QUOREX_HBAAPI_H

#include <time.h> /* hbaapi.h uses struct tm without including it */

#include <hbaapi.h>
#include <vendorhbaapi.h>

#include <mbz/mbz_types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The same definition stands in quorexadapter.h behind #ifndef. This one has no guard, so when
   that header comes first the macro is defined twice, which the compiler accepts only while both
   texts match token for token. */
#define QX_EXPORT __attribute__((visibility("default")))

/* Board records the driver-interface probe may write: one per board it can
 * find, so the array never overflows whatever the driver reports. */
#define QUOREX_BOARD_RECORDS MBZ_MAX_BOARDS
/* Bounds the adapter cache separately from the probe's board records. With handle = cache index +
   1, valid handles run from 1 to 256. */
#define QUOREX_MAX_ADAPTERS 256
#define QUOREX_NAME_SIZE 272
/* With the row size below, the node table takes 512 x 28 = 14336 bytes, reserved statically
   whatever the number of nodes. */
#define QUOREX_NODE_ENTRIES 512
#define QUOREX_NODE_ENTRY_SIZE 28

typedef struct snia_port_slot {
    HBA_PORTATTRIBUTES attributes;
    HBA_PORTSTATISTICS statistics;
} snia_port_slot_t;

/* One adapter cache entry; handle = cache index + 1. */
typedef struct snia_adapter {
    /* port_known checks port numbers against the port count cached for the adapter, so this record
       has to be filled before port queries can pass that check. */
    HBA_ADAPTERATTRIBUTES attributes;
    /* Room for port indexes 0 and 1 only. A cached port count above 2 would let an index through
       that runs past this array. */
    snia_port_slot_t ports[2];
    char name[QUOREX_NAME_SIZE];
    /* verifyHandle accepts a handle only while its adapter is open; a handle whose index is in
       range still gets status 6 when the adapter is not. */
    unsigned char open;
} snia_adapter_t;

/* Extended adapter record of the vendor API: 2199 bytes, nothing between the fields. */
#pragma pack(push, 1)
typedef struct TVXFC_AdapterAttributes2 {
    /* The four fields after this one take 4 + 1 + 1 + 1 = 7 bytes, which leaves 2192 of the 2199
       for the standard record. Without the packing, alignment would round the total up to 2200 and
       shift the elements of an array of these records. */
    HBA_ADAPTERATTRIBUTES attributes;
    /* By the PCI layout this one word covers two 16-bit ids: subsystem vendor at 0x2C and
       subsystem at 0x2E. */
    HBA_UINT32 PciSubsystemIds; /* config space word 0x2C */
    HBA_UINT8 PciBus;
    /* PCI allows 32 devices of 8 functions on a bus, 5 + 3 bits, so both numbers fit this byte. */
    HBA_UINT8 PciDeviceFunction;
    /* Test for 255 before building a PCI address from these fields, since it stands for a failed
       lookup and not for a domain. */
    HBA_UINT8 PciDomain; /* 255 when unknown */
} TVXFC_AdapterAttributes2;
#pragma pack(pop)

/* --- process-wide state --- */
QX_EXPORT extern int AdapterNum;
QX_EXPORT extern mbz_board_info_t adapters[QUOREX_BOARD_RECORDS];
/* Indexed by handle - 1: handle 3 is sniaAdapters[2]. Handle 0 belongs to no entry. */
QX_EXPORT extern snia_adapter_t sniaAdapters[QUOREX_MAX_ADAPTERS];
/* Rows are plain bytes with no declared alignment, so multi-byte values are best copied out with
   memcpy instead of read through a cast pointer. */
QX_EXPORT extern unsigned char nodeinfo[QUOREX_NODE_ENTRIES][QUOREX_NODE_ENTRY_SIZE];

/* --- registration and the version-1 entry points --- */
QX_EXPORT HBA_STATUS HBA_RegisterLibrary(HBA_ENTRYPOINTS *entries);
QX_EXPORT HBA_UINT32 QUOREX_GetVersion(void);
QX_EXPORT HBA_STATUS QUOREXHBA_LoadLibrary(void);
QX_EXPORT HBA_STATUS QUOREXHBA_FreeLibrary(void);
QX_EXPORT HBA_UINT32 QUOREX_GetNumberOfAdapters(void);
/* Takes an index, not a handle, so that a name can be fetched before anything is open. No buffer
   size is passed: the caller must supply room for the whole name. */
QX_EXPORT HBA_STATUS QUOREX_GetAdapterName(HBA_UINT32 index, char *name);
QX_EXPORT HBA_HANDLE QUOREX_OpenAdapter(char *name);
QX_EXPORT void QUOREX_CloseAdapter(HBA_HANDLE handle);
/* Calls that fill a record check the handle before the pointer (see admit): a bad handle together
   with a NULL record gives illegal index, not bad argument. */
QX_EXPORT HBA_STATUS QUOREX_GetAdapterAttributes(HBA_HANDLE handle, HBA_ADAPTERATTRIBUTES *record);
QX_EXPORT HBA_STATUS QUOREX_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port,
                                                     HBA_PORTATTRIBUTES *record);
QX_EXPORT HBA_STATUS QUOREX_GetPortStatistics(HBA_HANDLE handle, HBA_UINT32 port,
                                              HBA_PORTSTATISTICS *record);
QX_EXPORT HBA_STATUS QUOREX_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 port,
                                                        HBA_UINT32 index,
                                                        HBA_PORTATTRIBUTES *record);
QX_EXPORT HBA_STATUS QUOREX_GetPortAttributesByIndex(HBA_HANDLE handle, HBA_UINT32 port,
                                                     HBA_UINT32 index, HBA_PORTATTRIBUTES *record);
QX_EXPORT HBA_STATUS QUOREX_GetPortAttributesByWWN(HBA_HANDLE handle, HBA_WWN wwn,
                                                   HBA_PORTATTRIBUTES *record);
/* response_size is passed by value, so the caller cannot learn through it how much of the buffer
   was filled. */
QX_EXPORT HBA_STATUS QUOREX_SendCTPassThru(HBA_HANDLE handle, void *request,
                                           HBA_UINT32 request_size, void *response,
                                           HBA_UINT32 response_size);
QX_EXPORT void QUOREX_RefreshInformation(HBA_HANDLE handle);
QX_EXPORT void QUOREX_ResetStatistics(HBA_HANDLE handle, HBA_UINT32 port);
/* The mapping record ends in a variable number of entries. The caller states in its entry count
   how many it has allocated, and a count larger than the allocation would invite writes past it. */
QX_EXPORT HBA_STATUS QUOREX_GetFcpTargetMapping(HBA_HANDLE handle, HBA_FCPTARGETMAPPING *mapping);
QX_EXPORT HBA_STATUS QUOREX_GetFcpPersistentBinding(HBA_HANDLE handle, HBA_FCPBINDING *binding);
/* count works both ways: it gives the room in events on entry and the number of events delivered
   on return. */
QX_EXPORT HBA_STATUS QUOREX_GetEventBuffer(HBA_HANDLE handle, HBA_EVENTINFO *events,
                                           HBA_UINT32 *count);
QX_EXPORT HBA_STATUS QUOREX_SetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *info);
QX_EXPORT HBA_STATUS QUOREX_GetRNIDMgmtInfo(HBA_HANDLE handle, HBA_MGMTINFO *info);
QX_EXPORT HBA_STATUS QUOREX_SendRNID(HBA_HANDLE handle, HBA_WWN wwn, HBA_WWNTYPE type,
                                     void *response, HBA_UINT32 *response_size);
/* In a SCSI INQUIRY page_code has a meaning only when evpd is set. Both sizes are by value here
   but pointers in mpxSendScsiInquiry, so code forwarding to it must pass addresses of its own
   copies. */
QX_EXPORT HBA_STATUS QUOREX_SendScsiInquiry(HBA_HANDLE handle, HBA_WWN port_wwn, HBA_UINT64 fcp_lun,
                                            HBA_UINT8 evpd, HBA_UINT32 page_code, void *response,
                                            HBA_UINT32 response_size, void *sense,
                                            HBA_UINT32 sense_size);
QX_EXPORT HBA_STATUS QUOREX_SendReportLUNs(HBA_HANDLE handle, HBA_WWN port_wwn, void *response,
                                           HBA_UINT32 response_size, void *sense,
                                           HBA_UINT32 sense_size);
QX_EXPORT HBA_STATUS QUOREX_SendReadCapacity(HBA_HANDLE handle, HBA_WWN port_wwn,
                                             HBA_UINT64 fcp_lun, void *response,
                                             HBA_UINT32 response_size, void *sense,
                                             HBA_UINT32 sense_size);

/* --- load, free and the adapter cache --- */
QX_EXPORT int QUOREX_InitLibrary(void);
QX_EXPORT int QUOREX_FreeLibrary(void);
QX_EXPORT int sniaInitAdapters(void);
QX_EXPORT void sniaInitAdapterAttributes(HBA_ADAPTERATTRIBUTES *record);
QX_EXPORT void sniaInitAdapterPortAttributes(HBA_PORTATTRIBUTES *record);
QX_EXPORT void sniaInitPortStatistics(HBA_PORTSTATISTICS *record);
/* The snia calls take a cache index where the QUOREX_ calls take a handle. Passing a handle by
   mistake compiles but selects the next adapter, as handle 1 is index 0. */
QX_EXPORT int sniaGetAdapterAttributes(int index, HBA_ADAPTERATTRIBUTES *record);
QX_EXPORT int sniaGetAdapterPortAttributes(int index, int port, HBA_PORTATTRIBUTES *record);
QX_EXPORT int sniaGetPortStatistics(int index, int port, HBA_PORTSTATISTICS *record);
/* 0 and the cache index for a handle of an open adapter, else 6 */
QX_EXPORT HBA_STATUS verifyHandle(HBA_HANDLE handle, unsigned int *index);
/* name comes without a size; the cache entry's own field offers QUOREX_NAME_SIZE bytes. */
QX_EXPORT void createAdapterName(int index, const char *model, char *name);
/* text has no size either. In decimal the largest 32-bit value, 4294967295, needs 10 digits and
   the terminator, 11 bytes. */
QX_EXPORT void snia_itoa(unsigned int value, char *text);

/* --- name server, OS device names, pass-through adapters --- */
QX_EXPORT int getSymPortName(int index, char *name, HBA_UINT32 port_id);
QX_EXPORT int getSymNodeName(int index, char *name, HBA_WWN node_wwn);
QX_EXPORT int getOSDevName(char *field, const char *driver, int host, int target, int lun);
QX_EXPORT HBA_STATUS mpxSendCTPassThru(int index, void *request, HBA_UINT32 request_size,
                                       void *response, HBA_UINT32 response_size);
/* Both sizes are pointers, so they must refer to initialised variables that the call may change. */
QX_EXPORT HBA_STATUS mpxSendScsiInquiry(int index, HBA_WWN port_wwn, HBA_UINT64 fcp_lun,
                                        HBA_UINT8 evpd, HBA_UINT32 page_code, void *response,
                                        HBA_UINT32 *response_size, void *sense,
                                        HBA_UINT32 *sense_size);
QX_EXPORT HBA_STATUS mpxSendReportLUNs(int index, HBA_WWN port_wwn, void *response,
                                       HBA_UINT32 *response_size, void *sense,
                                       HBA_UINT32 *sense_size);
QX_EXPORT HBA_STATUS mpxSendReadCapacity(int index, HBA_WWN port_wwn, HBA_UINT64 fcp_lun,
                                         void *response, HBA_UINT32 *response_size, void *sense,
                                         HBA_UINT32 *sense_size);
QX_EXPORT void hexBufDump(const void *bytes, unsigned int count, const char *title);
QX_EXPORT void ReverseInteger(const void *source, void *destination, unsigned int n);
QX_EXPORT char *skipWhiteSpace(char *text);

/* --- the vendor adapter API --- */
QX_EXPORT int TVXFC_LoadLibrary(void);
QX_EXPORT int TVXFC_FreeLibrary(void);
QX_EXPORT HBA_UINT32 TVXFC_GetVersion(void);
QX_EXPORT HBA_UINT32 TVXFC_GetNumberOfAdapters(void);
QX_EXPORT HBA_STATUS TVXFC_GetAdapterName(HBA_UINT32 index, char *name);
QX_EXPORT HBA_HANDLE TVXFC_OpenAdapter(char *name);
QX_EXPORT void TVXFC_CloseAdapter(HBA_HANDLE handle);
/* The caller must provide the full packed record; a buffer sized for HBA_ADAPTERATTRIBUTES alone
   is 7 bytes short. */
QX_EXPORT HBA_STATUS TVXFC_GetAdapterAttributes2(HBA_HANDLE handle,
                                                 TVXFC_AdapterAttributes2 *record);
/* record is untyped, so the compiler cannot catch a pointer to the wrong kind of record here, as
   it does for the call above. */
QX_EXPORT HBA_STATUS TVXFC_GetAdapterAttributes(HBA_HANDLE handle, void *record);
QX_EXPORT HBA_STATUS TVXFC_GetAdapterPortAttributes(HBA_HANDLE handle, HBA_UINT32 port,
                                                    HBA_PORTATTRIBUTES *record);
QX_EXPORT HBA_STATUS TVXFC_GetDiscoveredPortAttributes(HBA_HANDLE handle, HBA_UINT32 port,
                                                       HBA_UINT32 index,
                                                       HBA_PORTATTRIBUTES *record);
/* data_size describes data only. The command and response buffers carry no length, so the caller
   has to size them to the FCP formats beforehand. */
QX_EXPORT HBA_STATUS TVXFC_SendScsiCommand(HBA_HANDLE handle, HBA_WWN port_wwn, void *fcp_command,
                                           void *data, HBA_UINT32 data_size, void *fcp_response);
QX_EXPORT HBA_STATUS TVXFC_SendScsiCommandEx(HBA_HANDLE handle, HBA_WWN port_wwn, void *fcp_command,
                                             void *data, HBA_UINT32 data_size, void *fcp_response,
                                             HBA_UINT32 extra);
QX_EXPORT int getDomainId1(TVXFC_AdapterAttributes2 *record);
QX_EXPORT void reverseBytes(const void *source, void *destination, unsigned int n);

#ifdef __cplusplus
}
#endif

#endif
