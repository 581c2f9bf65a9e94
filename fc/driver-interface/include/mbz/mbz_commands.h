/* The driver command catalogue: one request per call, results 0 success and
 * 1 failure unless noted, failures told apart with the MBZ_ codes of
 * mbz_types.h. Port names (WWNs) are passed as the address of their 8 bytes.
 * Output buffers are the caller's and sized as the comments say. */
#ifndef MBZ_COMMANDS_H
#define MBZ_COMMANDS_H

#include "mbz_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* --- adapter control and loopback --- */
MBZ_API int MBZ_EndLoopback(int board);
MBZ_API int MBZ_ResetAdapter(int board, int kind); /* kind 1 or 2, else 4 */
MBZ_API int MBZ_RunLoopbackTest(int board, mbz_loopback_test_t *test);
MBZ_API int MBZ_ConfigLoopback(int board, int mode, uint32_t value);

/* --- PCI configuration space, memory and control registers --- */
MBZ_API void SwapPciData(void *data, uint32_t length);
MBZ_API int WritePciCfg(int board, void *data, uint32_t offset, uint32_t length); /* 0/22 */
MBZ_API int MBZ_ReadPciCfg(int board, void *buffer, uint32_t offset, uint32_t length);
MBZ_API int ReadPciCfg(int board, void *buffer, uint32_t offset, uint32_t length);
MBZ_API int ReadMem(int board, void *buffer, uint32_t offset,
                    uint32_t length); /* 0/22, 4 on SLI 4+ */
MBZ_API int WriteMem(int board, void *buffer, uint32_t offset, uint32_t length);
MBZ_API int WriteCtlReg(int board, uint32_t *value, uint32_t reg_offset); /* 0/22, 2 on SLI-4 */
MBZ_API int ReadCtlReg(int board, uint32_t *value, uint32_t reg_offset);

/* --- configuration parameters, nodes, VPD and information records --- */
MBZ_API int GetCfgParam(int board, void *table); /* 64 x 132 bytes; entries found */
MBZ_API int SetCfgParam(int board, uint32_t value1, uint32_t value2);
MBZ_API int GetNodeInfo(int board, void *table); /* 512 x 28 bytes; entries found */
MBZ_API int GetNodeStats(int board, uint32_t value,
                         void *list);         /* u32, u32 count, 72-byte entries */
MBZ_API int GetVPDInfo(int board, void *vpd); /* 616 bytes */
MBZ_API int MBZ_GetDriverDumpRegion(int board, uint32_t region, void *buffer, uint32_t *length);
MBZ_API int MBZ_GetLinkInfo(int board, void *buffer); /* 168 bytes */
MBZ_API int GetLinkInfo(int board, void *buffer);
MBZ_API int GetIOinfo(int board, void *buffer); /* 96 bytes */
MBZ_API int MBZ_GetQoSLinkSpeed(int board, uint16_t *speed);

/* --- virtual ports and node lists --- */
MBZ_API int MBZ_VPGetAttrib(int board, const uint8_t *port_wwn, void *attributes); /* 344 bytes */
MBZ_API int MBZ_VPGetList(int board, void *list);       /* u32 capacity, 20-byte entries */
MBZ_API int MBZ_VPGetResource(int board, void *buffer); /* 16 bytes */
MBZ_API int MBZ_GetAllNodeInfoByWWN(int board, const uint8_t *port_wwn,
                                    void *list);        /* u32 capacity, 308-byte entries */
MBZ_API int MBZ_NPIVReadyTest(int board, void *buffer); /* 4 bytes */

/* --- ELS, management and RNID --- */
MBZ_API int MBZ_SendELSCmd(int board, uint64_t value1, uint64_t value2, uint32_t value4,
                           void *response, uint32_t *length);
/* 0 with *length = the answer; else *length = 0 and 255/254/253/252. */
MBZ_API int SendMgmtCommand(int board, uint64_t value3, uint64_t value1, uint32_t value4,
                            uint64_t value2, uint32_t *length, int16_t small);
MBZ_API int SendMgmtResponse(int board, uint64_t value1, uint64_t value2, int16_t small);
MBZ_API int SetRNIDMgmtInfo(int board, void *info); /* 44 bytes */
MBZ_API int GetRNIDMgmtInfo(int board, void *info);
MBZ_API int SendRNID(int board, const uint8_t *port_wwn, uint32_t wwn_type, void *response,
                     uint32_t *length);

/* --- bindings and target mappings --- */
MBZ_API int GetFcpBindList(int board, void *list);             /* u32 capacity, 32-byte entries */
MBZ_API int GetFcpPersistentBinding(int board, void *binding); /* reports no bindings */
/* SNIA FCP target mapping (count, capacity on entry; entries); 7 leaves the
 * needed count in the first u32. */
MBZ_API int GetFcpTargetMapping(int board, void *mapping);
/* As above with version-2 entries carrying the logical unit identifier;
 * 5 when local_wwn is not port 0's name. */
MBZ_API int MBZ_GetFcpTargetMappingV2(int board, const uint8_t *local_wwn, void *mapping);

/* --- SNIA attributes, statistics, discovered ports, events --- */
MBZ_API int GetAdapterAttributes(int board, void *attributes);                    /* 2192 bytes */
MBZ_API int GetAdapterPortAttributes(int board, uint32_t port, void *attributes); /* 632 bytes */
/* 120 bytes; port -1 reads a baseline, any other port the counters since
 * the board's baseline (ResetStatistics). */
MBZ_API int GetPortStatistics(int board, int32_t port, void *statistics);
MBZ_API int ResetStatistics(int board);
MBZ_API int RefreshInformation(int board);
MBZ_API int GetDiscoveredPortAttributes(int board, uint32_t port, uint32_t index,
                                        void *attributes); /* 0/8/6/1 */
MBZ_API int GetPortAttributesByIndex(int board, uint32_t port, uint32_t index, void *attributes);
MBZ_API int GetPortAttributesByWWN(int board, const uint8_t *port_wwn,
                                   void *attributes);                 /* 0/5/1 */
MBZ_API int GetEventBuffer(int board, void *buffer, uint32_t *count); /* 20-byte events */

/* --- common transport (FC-GS) --- */
/* Well-known destinations 0xFFFF00-0xFFFFFF only (else -4). The response
 * length on success; EACCES -1, ENOMEM -2, ERANGE -3, ETIMEDOUT 0, other -4. */
MBZ_API int GetCTInfo(int board, uint32_t destination, void *request, uint32_t request_length,
                      void *response, uint32_t response_size);
/* Destination chosen by the request's FC-GS type (byte 4); 0 with
 * *response_length = the bytes received, or 1. */
MBZ_API int SendCTPassThru(int board, void *request, uint32_t request_length, void *response,
                           uint32_t *response_length);

/* --- SCSI and FCP pass-through --- */
/* On success *data_length and *sense_length hold the bytes received. The
 * sense count is the driver's: it may exceed the sense buffer, of which no
 * more than its size was written. */
MBZ_API int SendScsiCmdByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn,
                             void *frame, uint32_t frame_length, void *data, uint32_t *data_length,
                             void *sense, uint32_t *sense_length);
MBZ_API int SendScsiCmd(int board, const uint8_t *target_wwn, void *frame, uint32_t frame_length,
                        void *data, uint32_t *data_length, void *sense, uint32_t *sense_length);
MBZ_API int SendFcpCmdByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn,
                            void *frame, uint32_t frame_length, void *data, uint32_t *data_length,
                            void *sense, uint32_t *sense_length, uint32_t value);
MBZ_API int MBZ_SendFcpCmd(int board, const uint8_t *target_wwn, void *frame, uint32_t frame_length,
                           void *data, uint32_t *data_length, void *sense, uint32_t *sense_length);
MBZ_API int SendFcpCmd(int board, const uint8_t *target_wwn, void *frame, uint32_t frame_length,
                       void *data, uint32_t *data_length, void *sense, uint32_t *sense_length);
MBZ_API int SendFcpCmdEx(int board, const uint8_t *target_wwn, void *frame, uint32_t frame_length,
                         void *data, uint32_t *data_length, void *sense, uint32_t *sense_length,
                         uint32_t value);

/* Command-frame builders (32-byte FCP frames); the LUN's 8 bytes go into
 * the frame as they lie in memory. */
MBZ_API int SendScsiRead(int board, const uint8_t *target_wwn, uint64_t lun, uint32_t block_address,
                         void *data, uint32_t *data_length, void *sense, uint32_t *sense_length);
MBZ_API int SendScsiWrite(int board, const uint8_t *target_wwn, uint64_t lun,
                          uint32_t block_address, void *data, uint32_t *data_length, void *sense,
                          uint32_t *sense_length);
MBZ_API int SendScsiInquiry(int board, const uint8_t *target_wwn, uint64_t lun, uint8_t evpd,
                            uint32_t page_code, void *response, uint32_t *response_length,
                            void *sense, uint32_t *sense_length);
MBZ_API int SendReadCapacity(int board, const uint8_t *target_wwn, uint64_t lun, void *response,
                             uint32_t *response_length, void *sense, uint32_t *sense_length);
MBZ_API int SendReportLUNs(int board, const uint8_t *target_wwn, void *response,
                           uint32_t *response_length, void *sense, uint32_t *sense_length);
MBZ_API int MBZ_SendScsiInquiryByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn,
                                     uint64_t lun, uint8_t evpd, uint32_t page_code, void *response,
                                     uint32_t *response_length, void *sense,
                                     uint32_t *sense_length);
MBZ_API int MBZ_SendReadCapacityByWWN(int board, const uint8_t *local_wwn,
                                      const uint8_t *target_wwn, uint64_t lun, void *response,
                                      uint32_t *response_length, void *sense,
                                      uint32_t *sense_length);
MBZ_API int MBZ_SendReportLUNsByWWN(int board, const uint8_t *local_wwn, const uint8_t *target_wwn,
                                    void *response, uint32_t *response_length, void *sense,
                                    uint32_t *sense_length);

/* --- not supported by this driver: 2, without a request --- */
MBZ_API int AddBind(int board, void *binding);
MBZ_API int DelBind(int board, void *binding);
MBZ_API int MBZ_GetAuthConfig(int board, void *config);
MBZ_API int MBZ_SetAuthConfig(int board, void *config);
MBZ_API int MBZ_DeleteAuthConfig(int board, void *config);
MBZ_API int MBZ_GetAuthPassword(int board, void *password);
MBZ_API int MBZ_SetAuthPassword(int board, void *password);
MBZ_API int MBZ_InitiateAuthentication(int board, void *target);
MBZ_API int MBZ_EnableAuthentication(int board, void *target);
MBZ_API int MBZ_DisableAuthentication(int board, void *target);
MBZ_API int MBZ_GetAuthStatus(int board, void *status);
MBZ_API int MBZ_GetAuthConfigList(int board, void *list);
MBZ_API int MBZ_VPCreate(int board, void *port);
MBZ_API int MBZ_VPDelete(int board, void *port);
MBZ_API int MBZ_VPDeleteV2(int board, void *port);
MBZ_API int MBZ_GetFcpTargetMappingByWWN(int board, void *mapping);

#ifdef __cplusplus
}
#endif

#endif
