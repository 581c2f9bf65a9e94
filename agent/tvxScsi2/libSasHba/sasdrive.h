/* Drive interrogation: what a disk or tape found on the topology is asked
 * (SCSI commands through SSP pass-through, ATA commands through STP), the
 * records it fills, the status and condition rules, and the ageing of drives
 * that are no longer seen. */
#ifndef QZ_SASDRIVE_H
#define QZ_SASDRIVE_H

#include <stddef.h>
#include <stdint.h>

#include "saslist.h"

/* Addressing of one pass-through request. */
typedef struct {
    uint8_t bPhyIdentifier;
    uint8_t bPortIdentifier;
    uint8_t bSASAddress[8];
} SAS_TARGET;

/* A known drive: its phy, any port, its recorded address. */
void SasTargetOfDrive(const SAS_LL_PHYDRV *pPhyDrv, SAS_TARGET *pTarget);
/* A device just found: the entity's phy and port and its attached address. */
void SasTargetOfEntity(const CSMI_SAS_PHY_ENTITY *pPhy, SAS_TARGET *pTarget);

/* INQUIRY data of fewer than 36 bytes hold no complete identity: the
 * vendor, product and revision fields are cleared. */
void SasDropPartialIdentity(BUS_INQUIRY_DATA *pInquiry, size_t received);

/* One SCSI command that reads data: at most ulDataLength bytes come back
 * into pData; *pReceived is the count the controller reports. The result is
 * the pass-through's (0, -1, -2 device failure). */
int SasScsiRead(SAS_LL_HBA *pHba, const SAS_TARGET *pTarget, const uint8_t *pCdb, size_t cdbLength,
                uint32_t ulDataLength, uint8_t *pData, size_t *pReceived);
/* One ATA PIO-read command; -2 as well when the device reports an error. */
int SasAtaRead(SAS_LL_HBA *pHba, const SAS_TARGET *pTarget, const uint8_t fis[20],
               uint32_t ulDataLength, uint8_t *pData, size_t *pReceived);

int ProcessDiskDriveInfo(SAS_LL_PHYDRV *pPhyDrv, SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy,
                         POSITION *pPosition, BUS_INQUIRY_DATA *pInquiryData, int BehindExpander);
void ProcessPhyDrvIdentifyInfo(SAS_LL_PHYDRV *pPhyDrv, BUS_INQUIRY_DATA *pInquiryData);
int UpdatePhyDrvData(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv, CSMI_SAS_PHY_ENTITY *pPhy);

int CsmiGetSerialNumber(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, char *pSerialNumber,
                        uint32_t ulSnSize);
int CsmiGetTalvexInquiry(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, BUS_INQUIRY_DATA *pInquiry);

int CsmiGetCapacity(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiGetDriveSpeed(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiIsSmartSupported(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int GetCsmiSmartStatus(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiGetUsedReallocs(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiUpdateSSDData(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiCheckSasPhyDrvSSDSupport(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiCheckSataPhyDrvSSDSupport(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiGetSasPhyDrvWorkloadLoggingInfo(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiGetSataPhyDrvWorkloadLoggingInfo(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiGetQuillFrameAuthenticationStatus(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiGetDirectAttachedQuillFrameData(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int CsmiGetExpndrAttchdQuillFrameData(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);

void UpdateHBAPollCycles(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
void UpdateSSDWearStatus(SAS_LL_PHYDRV *pPhyDrv);
void FinishPhyDrvStatus(SAS_LL_PHYDRV *pPhyDrv);
void SetPhyDrvCondition(SAS_LL_PHYDRV *pPhyDrv);
/* A drive not seen in this pass: turned missing, or unlinked and freed when
 * it was missing already and belongs to no logical drive. */
void TestAndRemoveDrive(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
void GetDriveName(SAS_LL_HBA *pHba, SAS_LL_PHYDRV *pPhyDrv);
int IsInternalPort(uint8_t bHbaModel, uint8_t bPhyIdentifier);

int ProcessTapeDriveInfo(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition,
                         BUS_INQUIRY_DATA *pInquiryData);

#endif
