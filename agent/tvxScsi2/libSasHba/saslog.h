/* Logical drives (RAID sets) of an HBA, the drives they name, the sweep of
 * what a pass did not see, and the OS device names of logical and physical
 * drives. */
#ifndef QZ_SASLOG_H
#define QZ_SASLOG_H

#include <stdint.h>

#include "saslist.h"

#define SAS_MAX_RAID_SET_INDEX 253
/* A set names at most this many drives (its drive count is one byte). */
#define SAS_MAX_DRIVES_PER_SET 255
#define SAS_SG_DEVICE_COUNT 256
/* Ghost drives one HBA's pass creates at most: a controller answering
 * garbage would otherwise add a drive for every entry of every set. */
#define SAS_MAX_NEW_GHOSTS_PER_PASS 256

int CreateSasLogDrvList(SAS_LL_HBA *pHba);
int UpdateLogDrvData(SAS_LL_HBA *pHba, SAS_LL_LOGDRV *pLogDrv,
                     CSMI_SAS_RAID_CONFIG_BUFFER *pRaidConfig, uint32_t ulBufferSize);

/* Maps of the RAID set's values. */
uint8_t SasRaidLevel(uint8_t bRaidType);
void SasLogDrvStatus(uint8_t bStatus, uint8_t *pStatus, uint8_t *pCondition);
uint8_t SasRaidDriveStatus(uint8_t bDriveStatus);

void SasGetLogicalDriveMapping(SAS_LL_HBA *pHba);
SAS_LL_LOGDRV *FindMatchingLocation(SAS_LL_HBA *pHba, uint8_t bHost, uint8_t bPath, uint8_t bTarget,
                                    uint8_t bLun, CSMI_SAS_GET_LOCATION_BUFFER *pLocation,
                                    uint32_t ulSize);
int CsmiGetLocation(SAS_LL_HBA *pHba, uint8_t bHost, uint8_t bPath, uint8_t bTarget, uint8_t bLun,
                    CSMI_SAS_GET_LOCATION_BUFFER *pLocation, uint32_t ulSize);
CSMI_SAS_GET_LOCATION_BUFFER *CsmiGetLocationBuffer(uint32_t *pulSize);

#endif
