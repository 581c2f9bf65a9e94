/* Topology discovery of one HBA per poll pass: its phys, the devices on
 * them, the expanders explored through SMP until no unexplored one is left,
 * the connector names and the drives' location texts. */
#ifndef QZ_SASDISC_H
#define QZ_SASDISC_H

#include <stdint.h>

#include "saslist.h"

/* Expanders one HBA keeps at most; DISCOVER answers naming more are not
 * followed (bounds the walk over a damaged or endless topology). */
#define SAS_MAX_EXPANDERS 256

void ProcessPhyInfo(SAS_LL_HBA *pHba);
void ProcessPhyDevice(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition,
                      int BehindExpander);
int ProcessExpanders(SAS_LL_HBA *pHba);
int CsmiSmpDiscover(SAS_LL_HBA *pHba, SAS_LL_EXPANDER *pExpander, uint8_t PhyIndex);
int CsmiSmpReportGeneral(SAS_LL_HBA *pHba, SAS_LL_EXPANDER *pExpander);
int CsmiSmpReportManufacturerInformation(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy,
                                         SMP_RESPONSE_REPORT_MANUFACTURER_INFORMATION *pInfo);
int CsmiGetIdentifyInfo(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, BUS_INQUIRY_DATA *pInquiry);
/* The connector name of a phy into pszPortId (3 bytes); returns pszPortId. */
char *GetPortId(uint8_t bHbaModel, uint32_t ulPhyId, char *pszPortId);
void UpdatePhyDrvLocationInfo(SAS_LL_HBA *pHba);

/* The enclosure behind an entity (enclosure unit). */
int ProcessBox(SAS_LL_HBA *pHba, CSMI_SAS_PHY_ENTITY *pPhy, POSITION *pPosition);

#endif
