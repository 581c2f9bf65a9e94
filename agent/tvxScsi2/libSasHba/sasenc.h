/* Storage enclosures: creation and naming, identity from INQUIRY or SMP
 * manufacturer information, fan, temperature and power-supply health from
 * the SES pages, the bays and the drives in them, the arrays managed through
 * their own network addresses, and the end-of-pass sweep. */
#ifndef QZ_SASENC_H
#define QZ_SASENC_H

#include <stddef.h>
#include <stdint.h>

#include "saslist.h"

#define SES_PAGE_CONFIGURATION 0x01
#define SES_PAGE_ENCLOSURE_STATUS 0x02
#define SES_PAGE_ADDITIONAL_STATUS 0x0A
#define SES_PAGE_SIZE 2048

#define SES_TYPE_POWER_SUPPLY 0x02
#define SES_TYPE_COOLING 0x03
#define SES_TYPE_TEMPERATURE 0x04
#define SES_TYPE_ARRAY_DEVICE_SLOT 0x17

#define TBM_PRODUCT_PREFIX_LEN 9

/* Enclosures met in the bays of enclosures are explored this many levels
 * deep; cabled enclosures hang on expanders, not in bays. */
#define SAS_MAX_ENCLOSURE_DEPTH 8

#pragma pack(push, 1)
typedef struct {
    uint8_t bAssociationServiceType;
    uint8_t bReserved;
    uint8_t bAddressLength[2];
    uint8_t bAddress[24];
} TBM_NETWORK_SERVICE_DESCRIPTOR;

/* VPD page 0x85 as received: the local and the partner management address. */
typedef struct {
    uint8_t bPeripheral;
    uint8_t bPageCode;
    uint8_t bPageLength[2];
    TBM_NETWORK_SERVICE_DESCRIPTOR LocalManagIP;
    TBM_NETWORK_SERVICE_DESCRIPTOR PartnerManagIP;
} TBM_INQUIRY_DATA;
#pragma pack(pop)
static_assert(sizeof(TBM_INQUIRY_DATA) == 60, "management address page");

/* The element kinds tallied from the status page. */
enum SesTally { SES_TALLY_FAN, SES_TALLY_TEMPERATURE, SES_TALLY_POWER_SUPPLY };

typedef struct {
    uint8_t best;  /* starts at 5 */
    uint8_t worst; /* starts at 1 */
} SES_TALLY;

int ProcessBox(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition);
SAS_LL_BOX *NewBox(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition);
void DefaultBox(SAS_LL_HBA *pHba, SAS_LL_BOX *pBox);
void UpdateBoxModelRev(SAS_LL_BOX *pBox, const uint8_t *pVendorId, const uint8_t *pProductId,
                       const uint8_t *pProductRevision);
int CheckTBMSupported(const uint8_t *pProductId);
int CsmiGetTBMInquiry(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, TBM_INQUIRY_DATA *pTbm);
int ProcessSes(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, SAS_LL_BOX *pBox);
int SspReceiveDiagnosticResults(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, uint8_t PageCode,
                                uint8_t *pBuffer, uint16_t wBufferSize);
/* The same, with the number of page bytes that came (at most wBufferSize). */
int SspReceiveDiagnosticPage(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, uint8_t PageCode,
                             uint8_t *pBuffer, uint16_t wBufferSize, size_t *pReceived);
/* Enclosures not seen in this pass: removed, or a managed array that was
 * connected turned disconnected and failed for one more pass. */
void SweepUnseenBoxes(SAS_LL_HBA *pHba);

/* The SES rules: one status element's code into a tally, and a tally's
 * status and condition. */
void SesTallyElement(enum SesTally kind, uint8_t code, SES_TALLY *pTally);
void SesTallyResult(enum SesTally kind, const SES_TALLY *pTally, uint8_t *pStatus,
                    uint8_t *pCondition);
/* Tallies and array-device statuses from a configuration and a status
 * page of the given lengths (bytes received). */
void SesTallyPages(SAS_LL_BOX *pBox, const uint8_t *pConfig, size_t configLength,
                   const uint8_t *pStatus, size_t statusLength);

#endif
