/* One wrapper per CSMI request. Each takes a controller handle and a
 * caller-allocated block, sets Timeout 60, ReturnCode 0 and Length (block
 * size - 20) and issues it through SasDeviceIoControl. Result: 0 success,
 * -1 (or a failed ioctl's result) otherwise; the SMP and SSP pass-throughs
 * return -2 when the request reached the device but the device failed it.
 * Every count the controller writes back (phys, response and data bytes,
 * drive entries, location identifiers) is cut to what the block holds. */
#ifndef QZ_SASIOCTL_H
#define QZ_SASIOCTL_H

#include <stdint.h>

#include "csmisas.h"
#include "qz_sas_lowlevel.h"

int CsmiSasGetDriverInfo(SAS_HANDLE Handle, CSMI_SAS_DRIVER_INFO_BUFFER *pBuffer);
int CsmiSasGetControllerConfig(SAS_HANDLE Handle, CSMI_SAS_CNTLR_CONFIG_BUFFER *pBuffer);
int CsmiSasGetControllerStatus(SAS_HANDLE Handle, CSMI_SAS_CNTLR_STATUS_BUFFER *pBuffer);
int CsmiSasGetRaidInfo(SAS_HANDLE Handle, CSMI_SAS_RAID_INFO_BUFFER *pBuffer);
/* ulSize: the whole block, head and room for the drive entries. */
int CsmiSasGetRaidConfig(SAS_HANDLE Handle, uint32_t ulSize, CSMI_SAS_RAID_CONFIG_BUFFER *pBuffer);
int CsmiSasGetPhyInfo(SAS_HANDLE Handle, CSMI_SAS_PHY_INFO_BUFFER *pBuffer);
int CsmiSasSmpPassThru(SAS_HANDLE Handle, CSMI_SAS_SMP_PASSTHRU_BUFFER *pBuffer);
/* The block is CSMI_SAS_SSP_BLOCK_SIZE(Parameters.uDataLength) bytes. */
int CsmiSasSspPassThru(SAS_HANDLE Handle, CSMI_SAS_SSP_PASSTHRU_BUFFER *pBuffer);
/* The block is CSMI_SAS_STP_BLOCK_SIZE(Parameters.uDataLength) bytes. */
int CsmiSasStpPassThru(SAS_HANDLE Handle, CSMI_SAS_STP_PASSTHRU_BUFFER *pBuffer);
int CsmiSasGetSataSignature(SAS_HANDLE Handle, CSMI_SAS_SATA_SIGNATURE_BUFFER *pBuffer);
int CsmiSasGetScsiAddress(SAS_HANDLE Handle, CSMI_SAS_GET_SCSI_ADDRESS_BUFFER *pBuffer);
int CsmiSasGetDeviceAddress(SAS_HANDLE Handle, CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER *pBuffer);
int CsmiSasGetConnectorInfo(SAS_HANDLE Handle, CSMI_SAS_CONNECTOR_INFO_BUFFER *pBuffer);
/* ulSize: the whole block (CSMI_SAS_LOCATION_BUFFER_SIZE for the SAS units). */
int CsmiSasGetLocation(SAS_HANDLE Handle, uint32_t ulSize, CSMI_SAS_GET_LOCATION_BUFFER *pBuffer);
int CsmiSasGetQuillFrameInfo(SAS_HANDLE Handle, CSMI_SAS_QUILL_FRAME_INFO_BUFFER *pBuffer);
int CsmiSasReadI2C(SAS_HANDLE Handle, CSMI_SAS_I2C_TRANSFER_BUFFER *pBuffer);

#endif
