/* Controller handles: the control devices of the two MPT SAS driver
 * generations, the descriptor-to-IOC map, and the one-time enumeration of
 * the controllers over the /proc/mpt entries and the second-generation IOCs. */
#include "qz_sas_lowlevel.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "pci_vmw.h"
#include "saslist.h"
#include "sasioctl.h"

// Opens the MPT SAS control devices, enumerates their controllers and sends CSMI requests to them.
// One device node can serve several IOCs, so a descriptor does not name a controller by itself:
// SasGetNextHba() stores descriptor and IOC number in mapper, and SasDeviceIoControl() looks the
// number up for each request. While a handle is being opened its number comes from iocNum, which
// must therefore be set before OpenSasHandle(). The map, iocNum and the enumeration position are
// shared by the whole process.
const char *const mpt_devname[MPT_DRIVER_COUNT] = {"/dev/mptctl_sas", "/dev/mpt2ctl"};

HBA_INDEX_MAP mapper[HBA_INDEX_MAP_SIZE];
int mapper_array_cnt;
LX_SAS_HANDLE iocNum;

// The memory is zeroed, and a size of 0 still asks for one byte, so null means failure and not an
// empty request.
int SasGetMemory(uint32_t ulSize, void **ppBuffer) {
    if (!ppBuffer)
        return -1;
    *ppBuffer = calloc(1, ulSize ? ulSize : 1);
    return *ppBuffer ? 0 : -1;
}

int SasFreeMemory(void *pBuffer) {
    free(pBuffer);
    return 0;
}

int SasResolveIoc(int fd) {
    int ioc = iocNum.HbaIndex;
    int count = mapper_array_cnt < HBA_INDEX_MAP_SIZE ? mapper_array_cnt : HBA_INDEX_MAP_SIZE;
    // Runs to the end without a break, so a later entry wins over an earlier one with the same
    // descriptor number.
    for (int i = 0; i < count; i++)
        if (mapper[i].fd == fd)
            ioc = mapper[i].controller;
    return ioc;
}

int SasDeviceIoControl(SAS_HANDLE Handle, uint32_t ControlCode, IOCTL_HEADER *pIoctlBuffer) {
    if (!Handle || !pIoctlBuffer)
        return -1;
    int fd = static_cast<LX_SAS_HANDLE *>(Handle)->LxHandle;
    // The result is stored back and becomes the fallback for the next descriptor without a map
    // entry.
    iocNum.HbaIndex = SasResolveIoc(fd);
    pIoctlBuffer->Direction = 0;
    pIoctlBuffer->IOControllerNumber = static_cast<uint32_t>(iocNum.HbaIndex);
    int rc = ioctl(fd, ControlCode, pIoctlBuffer);
    if (rc != 0)
        return rc;
    // Zero needs both a successful ioctl() and a zero ReturnCode from the driver.
    return pIoctlBuffer->ReturnCode == 0 ? 0 : -1;
}

int OpenSasHandle(uint32_t ulDriverIndex, SAS_HANDLE *pSasHandle) {
    if (!pSasHandle)
        return -1;
    *pSasHandle = NULL;
    LX_SAS_HANDLE *handle;
    if (SasGetMemory(sizeof *handle, reinterpret_cast<void **>(&handle)) != 0)
        return -1;
    // Zero is a valid descriptor, so the zeroed memory cannot stand for "not open".
    handle->LxHandle = -1;
    void *work;
    if (SasGetMemory(SAS_OPEN_WORK_BUFFER_SIZE, &work) != 0) {
        SasFreeMemory(handle);
        return -1;
    }
    // Stays -1 for an unknown driver index or a failed open, so the cleanup below covers these
    // cases too.
    int rc = -1;
    if (ulDriverIndex < MPT_DRIVER_COUNT)
        handle->LxHandle = open(mpt_devname[ulDriverIndex], O_RDONLY);
    if (handle->LxHandle >= 0) {
        /* Proves the IOC answers CSMI; the new descriptor is not in the map
         * yet, so the request goes to the IOC the caller chose in iocNum. */
        CSMI_SAS_CNTLR_CONFIG_BUFFER *config = static_cast<CSMI_SAS_CNTLR_CONFIG_BUFFER *>(work);
        memset(config, 0, sizeof *config);
        rc = CsmiSasGetControllerConfig(handle, config);
        if (rc != 0) {
            close(handle->LxHandle);
            rc = -1;
        }
    }
    SasFreeMemory(work);
    if (rc != 0) {
        SasFreeMemory(handle);
        return -1;
    }
    *pSasHandle = handle;
    return 0;
}

int CloseSasHandle(SAS_HANDLE Handle) {
    if (!Handle)
        return 0;
    LX_SAS_HANDLE *handle = static_cast<LX_SAS_HANDLE *>(Handle);
    if (handle->LxHandle >= 0)
        close(handle->LxHandle);
    SasFreeMemory(handle);
    return 0;
}

namespace {

/* Enumeration state, kept for the life of the process. */
int position = -1;
// -1 means not set yet; the first call fixes the count for the whole enumeration.
int positionCount = -1;
struct dirent **listing;
int listingCount;
bool listingHeld;
int lastOpenFailure;

int iocEntry(const struct dirent *entry) {
    return strncmp(entry->d_name, "ioc", 3) == 0;
}

/* Byte order: ioc10 comes before ioc2. */
int byteOrder(const struct dirent **a, const struct dirent **b) {
    return strcmp((*a)->d_name, (*b)->d_name);
}

void scanProcMpt() {
    listingCount = scandir(MPT_PROC_DIR, &listing, iocEntry, byteOrder);
    // Without the directory the list is empty, and every position then goes to the second driver.
    if (listingCount < 0) {
        listing = NULL;
        listingCount = 0;
    }
    listingHeld = true;
}

void releaseListing() {
    for (int i = 0; i < listingCount; i++)
        free(listing[i]);
    free(listing);
    listing = NULL;
    listingCount = 0;
    listingHeld = false;
}

} // namespace

// Each call continues after the previous position and returns one open handle. At the end the
// handle is NULL and the result is the last open failure, or 0 if there was none, so a caller has
// to test the handle.
int SasGetNextHba(SAS_HANDLE, SAS_HANDLE *pNextHandle, uint32_t *pulHbaIndex, int sasHostCount) {
    if (positionCount == -1)
        positionCount = sasHostCount;
    if (pulHbaIndex)
        *pulHbaIndex = 0;
    if (pNextHandle)
        *pNextHandle = NULL;
    if (sasHostCount <= 0 || !pNextHandle || !pulHbaIndex)
        return 0;
    if (position >= positionCount)
        return lastOpenFailure;
    if (!listingHeld)
        scanProcMpt();
    for (;;) {
        position++;
        /* The map holds ten controllers: the enumeration ends with the tenth. */
        if (position >= positionCount || mapper_array_cnt >= HBA_INDEX_MAP_SIZE) {
            position = positionCount;
            releaseListing();
            return lastOpenFailure;
        }
        uint32_t driver;
        // With two /proc/mpt entries and a count of 3, positions 0 and 1 use the first driver with
        // the number in the entry's name, and position 2 becomes IOC 0 of the second.
        if (position < listingCount) {
            sscanf(listing[position]->d_name, "ioc%d", &iocNum.HbaIndex);
            driver = 0;
        } else {
            iocNum.HbaIndex = position - listingCount;
            driver = 1;
        }
        SAS_HANDLE handle;
        int rc = OpenSasHandle(driver, &handle);
        if (rc != 0) {
            // A controller that does not open is skipped, so the indexes handed out can have gaps.
            lastOpenFailure = rc;
            continue;
        }
        *pNextHandle = handle;
        *pulHbaIndex = static_cast<uint32_t>(position);
        mapper[mapper_array_cnt].fd = static_cast<LX_SAS_HANDLE *>(handle)->LxHandle;
        mapper[mapper_array_cnt].controller = iocNum.HbaIndex;
        mapper_array_cnt++;
        return 0;
    }
}

void GetHBASlot(SAS_LL_HBA *pHba, CSMI_SAS_CNTLR_CONFIG_BUFFER *pCsmiConfig) {
    if (!pHba || !pCsmiConfig)
        return;
    const CSMI_SAS_CNTLR_CONFIG &config = pCsmiConfig->Configuration;
    // For another bus type the union holds no PCI address, and Slot keeps its value.
    if (config.bIoBusType != CSMI_SAS_BUS_TYPE_PCI)
        return;
    const CSMI_SAS_PCI_BUS_ADDRESS &pci = config.BusAddress.PciAddress;
    int slot;
    // A failed lookup gives slot 0, while a successful one that reports -1 gives 255.
    if (getPCIDeviceSlotNum(pci.bBusNumber, pci.bDeviceNumber, pci.bFunctionNumber, &slot) != 0)
        pHba->Data.Slot = 0;
    else
        pHba->Data.Slot = slot == -1 ? 255 : static_cast<uint8_t>(slot & 0xFF);
}
