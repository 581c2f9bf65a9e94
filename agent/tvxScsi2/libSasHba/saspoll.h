/* The top of the SAS library: the HBA list, built once at the module's
 * start-up, and the poll pass that refreshes the whole model and rolls the
 * conditions up into each HBA and the head. */
#ifndef QZ_SASPOLL_H
#define QZ_SASPOLL_H

#include <stdint.h>

#include "saslist.h"

#define SAS_COMMON_CODE_MAJOR 9
#define SAS_COMMON_CODE_MINOR 0

int CreateSasLists(SAS_LL_HEAD *pSasList, int sasHostCount);
int CreateSasHbaList(SAS_LL_HEAD *pSasList, int sasHostCount);
int UpdateSasData(SAS_LL_HEAD *pSasList);
void UpdateSasHbaData(SAS_LL_HBA *pHba);
int UpdateHba(SAS_LL_HBA *pHba);
void get_sas_driver_date(SAS_LL_HBA *pHba);

/* Model code of a controller from its board id (PCI subsystem id << 16 |
 * subsystem vendor id); 2 for an unknown board. */
uint8_t SasModelFromBoardId(uint32_t ulBoardId);
/* HBA Status from the controller status request's uStatus. */
uint8_t SasHbaStatusFromController(uint32_t ulStatus);
/* The roll-up of one HBA's pass: the worst of its logical drives, the drives
 * that count, tapes, enclosures and the controller itself. */
uint8_t SasRollUpHbaCondition(const SAS_LL_HBA *pHba);

#endif
