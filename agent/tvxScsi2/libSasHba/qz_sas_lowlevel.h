/* Controller handles of the SAS library: the one place where a request
 * reaches an MPT SAS control device, the descriptor-to-IOC map, the one-time
 * enumeration of the controllers, and the memory helpers every SAS unit
 * allocates its records and request blocks with. */
#ifndef QZ_SAS_LOWLEVEL_H
#define QZ_SAS_LOWLEVEL_H

#include <stdint.h>

#include "csmisas.h"

#define MPT_PROC_DIR "/proc/mpt"
#define MPT_DRIVER_COUNT 2
/* index 0: first-generation driver, 1: second generation */
extern const char *const mpt_devname[MPT_DRIVER_COUNT];

typedef void *SAS_HANDLE;

typedef struct _LX_SAS_HANDLE {
    int LxHandle; /* open descriptor of the control device, -1 when none */
    int HbaIndex;
    CSMI_SAS_CNTLR_CONFIG CsmiConfig; /* stays zero */
} LX_SAS_HANDLE;

typedef struct _HBA_INDEX_MAP {
    int fd;
    int controller;
} HBA_INDEX_MAP;

#define HBA_INDEX_MAP_SIZE 10
extern HBA_INDEX_MAP mapper[HBA_INDEX_MAP_SIZE];
extern int mapper_array_cnt;
/* Only HbaIndex is used: the IOC number of the latest request or enumeration step. */
extern LX_SAS_HANDLE iocNum;

/* Work buffer of OpenSasHandle. */
#define SAS_OPEN_WORK_BUFFER_SIZE 16384

/* The IOC number a request on this descriptor goes to: the last map entry
 * for it, else the IOC of the request before. */
int SasResolveIoc(int fd);

int SasDeviceIoControl(SAS_HANDLE Handle, uint32_t ControlCode, IOCTL_HEADER *pIoctlBuffer);
int OpenSasHandle(uint32_t ulDriverIndex, SAS_HANDLE *pSasHandle);
int CloseSasHandle(SAS_HANDLE Handle);
int SasGetNextHba(SAS_HANDLE CurrentHandle, SAS_HANDLE *pNextHandle, uint32_t *pulHbaIndex,
                  int sasHostCount);
int SasGetMemory(uint32_t ulSize, void **ppBuffer);
int SasFreeMemory(void *pBuffer);

/* The MPT driver's host-information request on a control device. */
#define MPT_HOST_INFO_IOCTL 0x80645A14u

typedef struct {
    uint32_t iocnum; /* set by the caller */
    uint32_t host;
    uint32_t channel;
    uint32_t id;
    uint32_t lun;
    uint16_t vendor;
    uint16_t device;
    uint16_t subsystem_vendor;
    uint16_t subsystem_id;
    uint8_t devfn;
    uint8_t bus;
    uint16_t host_no; /* SCSI host number of the IOC */
    uint8_t fw_version[16];
    uint8_t serial_number[24];
    uint32_t ioc_status;
    uint32_t bus_phys_width;
    uint32_t base_io_addr;
    uint8_t upic_info[4];
    uint32_t hard_resets;
    uint32_t soft_resets;
    uint32_t timeouts;
} qz_host_info_t;

static_assert(sizeof(qz_host_info_t) == 100, "host information block");
static_assert(((MPT_HOST_INFO_IOCTL >> 16) & 0x3FFF) == sizeof(qz_host_info_t),
              "request size bits");

struct _SAS_LL_HBA;
/* PCI slot of the controller into pHba->Data.Slot (PCI controllers only). */
void GetHBASlot(struct _SAS_LL_HBA *pHba, CSMI_SAS_CNTLR_CONFIG_BUFFER *pCsmiConfig);

#endif
