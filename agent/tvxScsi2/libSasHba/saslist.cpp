/* List operations of the SAS topology model and the enclosure registry. */
#include "saslist.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

// Keeps the SAS topology in singly linked lists hung off each adapter node, together with a global
// sorted array of pointers to enclosure instances. The typed insert, remove, find and free
// functions are mostly thin wrappers that pass a key or match lambda to a few shared templates.
// Sorted inserts return the new head, which the caller has to store, while removals rewrite the
// head through a pointer and hand the unlinked node back to the caller. An enclosure sits both in
// its adapter's list and in the registry, so it has to leave the registry before its memory is
// freed. Nothing here takes a lock, so callers have to serialize access.
STORAGE_LIST storage_boxes;

namespace {

/* Sorted insert: the new node goes before the first node whose key is equal
 * or larger, so it precedes nodes with an equal key. */
template <typename Node, typename Key> Node *insertSorted(Node *pHead, Node *pNew, Key key) {
    // A failed allocation can be passed straight in: the list comes back unchanged.
    if (!pNew)
        return pHead;
    // Walking the address of each link instead of the nodes makes inserting at the head the same
    // as inserting anywhere else; if the loop stops at once, the store goes to the local pHead,
    // which is why it is returned. With keys 1, 3, 3 a new 3 lands right after the 1.
    Node **link = &pHead;
    while (*link && key(*link) < key(pNew))
        link = &(*link)->pNext;
    pNew->pNext = *link;
    *link = pNew;
    return pHead;
}

template <typename Node, typename Match> Node *findFirst(Node *pHead, Match match) {
    for (Node *n = pHead; n; n = n->pNext)
        if (match(n))
            return n;
    return NULL;
}

template <typename Node, typename Match> Node *unlinkFirst(Node **ppHead, Match match) {
    if (!ppHead)
        return NULL;
    // The loop holds the link that leads to the node, so a match at the head updates the caller's
    // head pointer without a special case.
    for (Node **link = ppHead; *link; link = &(*link)->pNext) {
        Node *n = *link;
        if (match(n)) {
            *link = n->pNext;
            // Clearing pNext keeps a later list free on this node from running on into the list it
            // came from.
            n->pNext = NULL;
            return n;
        }
    }
    return NULL;
}

// Matches by pointer, not by key, so a node sharing its index with another is never confused with
// it. A null pNode matches nothing and yields NULL.
template <typename Node> Node *unlinkNode(Node **ppHead, Node *pNode) {
    return unlinkFirst(ppHead, [pNode](Node *n) { return n == pNode; });
}

template <typename Node> int freeList(Node *pFirst) {
    while (pFirst) {
        // The successor has to be read before the node is released.
        Node *next = pFirst->pNext;
        SasFreeMemory(pFirst);
        pFirst = next;
    }
    return 0;
}

bool samePosition(const POSITION &a, const POSITION &b) {
    return a.Index == b.Index && a.PhyId == b.PhyId;
}

/* Registry order: controller index, then bus index. */
bool sortsAfter(const STOR_BOX_INSTANCE *entry, const STOR_BOX_INSTANCE *instance) {
    const TVX_STORAGE_SYSTEM &e = entry->RegStorSys, &i = instance->RegStorSys;
    return e.tvxSSboxNewCntlrIndex > i.tvxSSboxNewCntlrIndex ||
           (e.tvxSSboxNewCntlrIndex == i.tvxSSboxNewCntlrIndex &&
            e.tvxSSboxBusIndex > i.tvxSSboxBusIndex);
}

} // namespace

/* --- inserts --- */

SAS_LL_HBA *InsertHba(SAS_LL_HBA *pHead, SAS_LL_HBA *pNew) {
    return insertSorted(pHead, pNew, [](const SAS_LL_HBA *n) { return n->Data.Index; });
}

SAS_LL_PHYDRV *InsertPhyDrv(SAS_LL_PHYDRV *pHead, SAS_LL_PHYDRV *pNew) {
    return insertSorted(pHead, pNew, [](const SAS_LL_PHYDRV *n) { return n->Data.Index; });
}

SAS_LL_LOGDRV *InsertLogDrv(SAS_LL_LOGDRV *pHead, SAS_LL_LOGDRV *pNew) {
    return insertSorted(pHead, pNew, [](const SAS_LL_LOGDRV *n) { return n->Data.Index; });
}

SAS_LL_TAPE_DRV *InsertTapeDrv(SAS_LL_TAPE_DRV *pHead, SAS_LL_TAPE_DRV *pNew) {
    return insertSorted(pHead, pNew, [](const SAS_LL_TAPE_DRV *n) { return n->Data.Index; });
}

// The controller and bus index inside pNew have to be set before the call, since both orderings
// read them. The registry stores a pointer into the node itself, so the node must stay at its
// address while it is registered.
SAS_LL_BOX *InsertBox(SAS_LL_BOX *pHead, SAS_LL_BOX *pNew) {
    if (!pNew)
        return pHead;
    pHead = insertSorted(pHead, pNew,
                         [](const SAS_LL_BOX *n) { return n->SsBox.RegStorSys.tvxSSboxBusIndex; });
    BoxInsertInstance(&pNew->SsBox);
    return pHead;
}

// Returns the list head, not the inserted node, except when the list was empty and both are the
// same. After a call that finds a duplicate address pNew is gone, so callers must not touch it
// again without looking it up.
SAS_LL_EXPANDER *InsertExpander(SAS_LL_EXPANDER **ppHead, SAS_LL_EXPANDER *pNew) {
    if (!ppHead)
        return NULL;
    if (!pNew)
        return *ppHead;
    // The node becomes the tail, so any leftover link has to be cut.
    pNew->pNext = NULL;
    if (!*ppHead) {
        *ppHead = pNew;
        return pNew;
    }
    for (SAS_LL_EXPANDER *n = *ppHead;; n = n->pNext) {
        if (memcmp(n->bSASAddress, pNew->bSASAddress, sizeof n->bSASAddress) == 0) {
            SasFreeMemory(pNew);
            break;
        }
        if (!n->pNext) {
            n->pNext = pNew;
            break;
        }
    }
    return *ppHead;
}

/* --- removal --- */

SAS_LL_HBA *RemoveHbaByIndex(SAS_LL_HBA **ppHead, uint32_t Index) {
    return unlinkFirst(ppHead, [Index](SAS_LL_HBA *n) { return n->Data.Index == Index; });
}

SAS_LL_HBA *RemoveHbaBySlot(SAS_LL_HBA **ppHead, uint8_t Slot) {
    return unlinkFirst(ppHead, [Slot](SAS_LL_HBA *n) { return n->Data.Slot == Slot; });
}

SAS_LL_PHYDRV *RemovePhyDrv(SAS_LL_PHYDRV **ppHead, SAS_LL_PHYDRV *pNode) {
    return unlinkNode(ppHead, pNode);
}

SAS_LL_LOGDRV *RemoveLogDrv(SAS_LL_LOGDRV **ppHead, SAS_LL_LOGDRV *pNode) {
    return unlinkNode(ppHead, pNode);
}

// Unlinks from the adapter's list only; the registry still points into the node until
// BoxRemoveInstance is called, which has to happen before the node is freed.
SAS_LL_BOX *RemoveBox(SAS_LL_BOX **ppHead, SAS_LL_BOX *pNode) {
    return unlinkNode(ppHead, pNode);
}

SAS_LL_EXPANDER *RemoveExpander(SAS_LL_EXPANDER **ppHead, SAS_LL_EXPANDER *pNode) {
    return unlinkNode(ppHead, pNode);
}

/* --- lookups --- */

SAS_LL_PHYDRV *FindPhyDrv(SAS_LL_PHYDRV *pHead, uint32_t Index) {
    return findFirst(pHead, [Index](const SAS_LL_PHYDRV *n) { return n->Data.Index == Index; });
}

SAS_LL_TAPE_DRV *FindTapeDrvByIndex(SAS_LL_TAPE_DRV *pHead, uint32_t Index) {
    return findFirst(pHead, [Index](const SAS_LL_TAPE_DRV *n) { return n->Data.Index == Index; });
}

SAS_LL_LOGDRV *FindLogDrv(SAS_LL_LOGDRV *pHead, uint8_t Index) {
    return findFirst(pHead, [Index](const SAS_LL_LOGDRV *n) { return n->Data.Index == Index; });
}

SAS_LL_BOX *FindBoxByIndex(SAS_LL_BOX *pHead, uint8_t BusIndex) {
    return findFirst(pHead, [BusIndex](const SAS_LL_BOX *n) {
        return n->SsBox.RegStorSys.tvxSSboxBusIndex == BusIndex;
    });
}

// Compares all 8 address bytes. An all-zero address gets no special treatment here, unlike in
// FindPhyDrvByName, so it matches the first node whose address is also zero.
template <typename Node> static Node *findBySasAddress(Node *pHead, const uint8_t *pSASAddress) {
    if (!pSASAddress)
        return NULL;
    return findFirst(pHead, [pSASAddress](const Node *n) {
        return memcmp(n->bSASAddress, pSASAddress, sizeof n->bSASAddress) == 0;
    });
}

SAS_LL_PHYDRV *FindPhyDrvBySasAddress(SAS_LL_PHYDRV *pHead, const uint8_t *pSASAddress) {
    return findBySasAddress(pHead, pSASAddress);
}

SAS_LL_EXPANDER *FindExpanderBySasAddress(SAS_LL_EXPANDER *pHead, const uint8_t *pSASAddress) {
    return findBySasAddress(pHead, pSASAddress);
}

SAS_LL_BOX *FindBoxBySasAddress(SAS_LL_BOX *pHead, const uint8_t *pSASAddress) {
    return findBySasAddress(pHead, pSASAddress);
}

SAS_LL_PHYDRV *FindPhyDrvByPosition(SAS_LL_PHYDRV *pHead, const POSITION *pPosition) {
    if (!pPosition)
        return NULL;
    return findFirst(pHead, [pPosition](const SAS_LL_PHYDRV *n) {
        return samePosition(n->Position, *pPosition);
    });
}

SAS_LL_EXPANDER *FindExpanderByPosition(SAS_LL_EXPANDER *pHead, const POSITION *pPosition) {
    if (!pPosition)
        return NULL;
    return findFirst(pHead, [pPosition](const SAS_LL_EXPANDER *n) {
        return samePosition(n->Position, *pPosition);
    });
}

// Chooses the identity to compare separately for each node, so a single search can match one drive
// by address and another by serial. The stored serial is compared as it stands, so it has to be in
// the same blank-free form as the cleaned one.
SAS_LL_PHYDRV *FindPhyDrvByName(SAS_LL_PHYDRV *pHead, const uint8_t *pSASAddress,
                                const char *pSerial, uint32_t ulSerialSize) {
    char serial[SAS_SERIAL_CLEAN_MAX + 1] = "";
    if (pSerial)
        RemoveLeadingBlanks(serial, sizeof serial, pSerial, ulSerialSize);
    RemoveTrailingBlanks(serial);
    const bool haveAddress = pSASAddress && !IsZeroSasAddress(pSASAddress);
    for (SAS_LL_PHYDRV *n = pHead; n; n = n->pNext) {
        // The address decides only if the node is not SATA and both sides have a nonzero address;
        // otherwise the serial is used.
        if (n->Data.bDrvType != SAS_DRV_TYPE_SATA && !IsZeroSasAddress(n->bSASAddress) &&
            haveAddress) {
            if (memcmp(n->bSASAddress, pSASAddress, sizeof n->bSASAddress) == 0)
                return n;
            // A differing address is final: the serial is not tried, even if it would be equal.
            continue;
        }
        /* An empty serial is no identity: it would join unrelated drives. */
        if (serial[0] && strncasecmp(serial, n->Data.SerialNumber, SAS_SERIAL_COMPARE_LEN) == 0)
            return n;
    }
    return NULL;
}

SAS_LL_PHYDRV *FindPhyDrvByConfig(SAS_LL_PHYDRV *pHead, const CSMI_SAS_RAID_DRIVES *pDrive) {
    if (!pDrive)
        return NULL;
    return FindPhyDrvByName(pHead, pDrive->bSASAddress,
                            reinterpret_cast<const char *>(pDrive->bSerialNumber),
                            sizeof pDrive->bSerialNumber);
}

// Reading drives[0] is enough because member lists are kept ascending. With unnamed sets {4,5} and
// {2,3} the second is returned; on a tie the earlier node stays. Sets without members are skipped,
// as their drives[0] holds no member.
SAS_LL_LOGDRV *FindLowestPhy(SAS_LL_LOGDRV *pHead) {
    SAS_LL_LOGDRV *lowest = NULL;
    for (SAS_LL_LOGDRV *n = pHead; n; n = n->pNext) {
        if (n->Data.OsName[0] || n->Data.DiskIds.NumEntries == 0)
            continue;
        if (!lowest || n->Data.DiskIds.drives[0] < lowest->Data.DiskIds.drives[0])
            lowest = n;
    }
    return lowest;
}

// Boxes numbered 1 and 3 on a connector give 4: gaps are not refilled. A null connector name gives
// 1.
uint8_t FindNextBoxNumber(SAS_LL_BOX *pHead, const char *pszConnector) {
    uint8_t highest = 0;
    for (SAS_LL_BOX *n = pHead; n && pszConnector; n = n->pNext) {
        const TVX_STORAGE_SYSTEM &box = n->SsBox.RegStorSys;
        if (strncasecmp(box.tvxSSboxHostConnector, pszConnector,
                        sizeof box.tvxSSboxHostConnector) == 0 &&
            box.tvxSSboxBoxOnConnector > highest)
            highest = box.tvxSSboxBoxOnConnector;
    }
    return static_cast<uint8_t>(highest + 1);
}

/* --- start-of-pass marks --- */

void ClearPhyDrvStatus(SAS_LL_HBA *pHba) {
    for (SAS_LL_PHYDRV *n = pHba ? pHba->pPhyDrvHead : NULL; n; n = n->pNext) {
        n->Status = 0;
        n->BayId = 0;
    }
}

void ClearPhyDriveMapping(SAS_LL_HBA *pHba) {
    for (SAS_LL_PHYDRV *n = pHba ? pHba->pPhyDrvHead : NULL; n; n = n->pNext)
        n->Data.MemberLogDrv = SAS_NOT_IN_LOGDRV;
}

// An empty OsName also makes the logical drive a candidate for FindLowestPhy again.
void ClearLogicalDriveMapping(SAS_LL_HBA *pHba) {
    for (SAS_LL_LOGDRV *n = pHba ? pHba->pLogDrvHead : NULL; n; n = n->pNext)
        n->Data.OsName[0] = '\0';
}

void ClearBoxExplored(SAS_LL_HBA *pHba) {
    for (SAS_LL_BOX *n = pHba ? pHba->pBoxHead : NULL; n; n = n->pNext) {
        n->Explored = 0;
        n->Status = 0;
    }
}

void ClearExpanderStatus(SAS_LL_HBA *pHba) {
    for (SAS_LL_EXPANDER *n = pHba ? pHba->pExpanderHead : NULL; n; n = n->pNext)
        n->Status = 0;
}

// Starts from the pessimistic state: a tape drive that is not updated afterwards keeps reading as
// failed.
void SetTapeDrivesOffline(SAS_LL_HBA *pHba) {
    for (SAS_LL_TAPE_DRV *n = pHba ? pHba->pTapeDrvHead : NULL; n; n = n->pNext) {
        n->DataStatus = 0;
        n->Data.Status = 3;
        n->Data.Condition = SAS_CONDITION_FAILED;
    }
}

/* --- freeing --- */

int FreePhysDrvList(SAS_LL_PHYDRV *pFirst) {
    return freeList(pFirst);
}

int FreeLogDrvList(SAS_LL_LOGDRV *pFirst) {
    return freeList(pFirst);
}

int FreeExpanderList(SAS_LL_EXPANDER *pFirst) {
    return freeList(pFirst);
}

int FreeTapeDrvList(SAS_LL_TAPE_DRV *pFirst) {
    return freeList(pFirst);
}

// Cannot use the shared freeList, because each instance has to leave the registry while its node
// still exists; otherwise storage_boxes would keep a pointer to freed memory.
int FreeBoxList(SAS_LL_BOX *pFirst) {
    while (pFirst) {
        SAS_LL_BOX *next = pFirst->pNext;
        BoxRemoveInstance(&pFirst->SsBox);
        SasFreeMemory(pFirst);
        pFirst = next;
    }
    return 0;
}

// Frees the node and everything it owns but does not unlink it, so the caller has to take it out
// of the adapter list first or, like FreeSasList, discard the whole list.
int FreeHbaData(SAS_LL_HBA *pHba) {
    if (!pHba)
        return -1;
    CloseSasHandle(pHba->hHBA);
    FreePhysDrvList(pHba->pPhyDrvHead);
    FreeLogDrvList(pHba->pLogDrvHead);
    FreeBoxList(pHba->pBoxHead);
    FreeExpanderList(pHba->pExpanderHead);
    FreeTapeDrvList(pHba->pTapeDrvHead);
    SasFreeMemory(pHba);
    return 0;
}

// An index that is not listed makes the removal return NULL, which FreeHbaData turns into -1.
int FreeHbaByIndex(SAS_LL_HBA **ppHead, uint32_t Index) {
    return FreeHbaData(RemoveHbaByIndex(ppHead, Index));
}

int FreeSasList(SAS_LL_HEAD *pSasList) {
    if (!pSasList)
        return 0;
    SAS_LL_HBA *hba = pSasList->pHead;
    while (hba) {
        SAS_LL_HBA *next = hba->pNext;
        FreeHbaData(hba);
        hba = next;
    }
    // Resetting the head leaves an empty list, so a second call frees nothing.
    pSasList->pHead = NULL;
    return 0;
}

/* --- enclosure registry --- */

int BoxInsertInstance(STOR_BOX_INSTANCE *pInstance) {
    if (!pInstance)
        return -1;
    STORAGE_LIST &reg = storage_boxes;
    if (reg.bNumInstance >= STORAGE_LIST_MAX) {
        fputs("zhqsasd: Storage Box Array Full\n", stderr);
        return -1;
    }
    // If no entry sorts after the new one, it is appended.
    int place = reg.bNumInstance;
    for (int i = 0; i < reg.bNumInstance; i++) {
        if (sortsAfter(reg.stor_boxes[i], pInstance)) {
            place = i;
            break;
        }
    }
    // Shifts from the end down so that no pointer is overwritten before it is copied, and
    // renumbers each moved instance. Inserting (0,2) into (0,1), (0,3), (1,0) gives place 1, and
    // the last two move to places 2 and 3.
    for (int j = reg.bNumInstance; j > place; j--) {
        reg.stor_boxes[j] = reg.stor_boxes[j - 1];
        reg.stor_boxes[j]->bStorageInstance = static_cast<uint8_t>(j);
    }
    reg.stor_boxes[place] = pInstance;
    pInstance->bStorageInstance = static_cast<uint8_t>(place);
    reg.bNumInstance++;
    return 0;
}

/* The entry is the instance itself: a second enclosure with the same
 * (controller, bus) key must not lose its entry in its place. */
int BoxRemoveInstance(STOR_BOX_INSTANCE *pInstance) {
    STORAGE_LIST &reg = storage_boxes;
    int place = -1;
    for (int i = 0; pInstance && i < reg.bNumInstance; i++) {
        if (reg.stor_boxes[i] == pInstance) {
            place = i;
            break;
        }
    }
    if (place < 0) {
        fputs("zhqsasd:Error Deleting storbox entry\n", stderr);
        return -1;
    }
    // Closes the gap and renumbers the followers, so bStorageInstance keeps matching the array
    // position.
    for (int j = place; j + 1 < reg.bNumInstance; j++) {
        reg.stor_boxes[j] = reg.stor_boxes[j + 1];
        reg.stor_boxes[j]->bStorageInstance = static_cast<uint8_t>(j);
    }
    reg.bNumInstance--;
    reg.stor_boxes[reg.bNumInstance] = NULL;
    // Clearing the flag along with the count keeps a later removal of the same instance from
    // lowering the count twice.
    if (pInstance->bIsInited) {
        pInstance->bIsInited = 0;
        if (reg.bNumInited)
            reg.bNumInited--;
    }
    return 0;
}

/* --- text helpers --- */

int InsertItemInList(SAS_DRV_LIST *pList, uint8_t bMax, uint32_t ulItem) {
    if (!pList)
        return -1;
    // The caller's limit can lower the capacity but never raise it above the size of the array.
    uint32_t capacity = bMax < SAS_DRV_LIST_MAX ? bMax : SAS_DRV_LIST_MAX;
    uint32_t count = pList->NumEntries;
    if (count >= capacity)
        return -1;
    uint32_t place = count;
    for (uint32_t i = 0; i < count; i++) {
        // The strict comparison places a duplicate behind its equals: 5 into 2, 5, 9 gives 2, 5,
        // 5, 9.
        if (pList->drives[i] > ulItem) {
            place = i;
            break;
        }
    }
    for (uint32_t j = count; j > place; j--)
        pList->drives[j] = pList->drives[j - 1];
    pList->drives[place] = ulItem;
    pList->NumEntries = count + 1;
    return 0;
}

// Reverses the byte order regardless of the host's own: 0x12345678 becomes 0x78563412.
uint32_t ReorderDword(uint32_t ulValue) {
    return __builtin_bswap32(ulValue);
}

char *HexArrayToString(char *pDest, const uint8_t *pBytes, uint32_t ulLength) {
    if (!pDest)
        return pDest;
    static const char digits[] = "0123456789ABCDEF";
    uint32_t i = 0;
    // A null source skips the loop and leaves an empty string. The byte 0x5A is written as the
    // characters 5 and A, high nibble first.
    for (; pBytes && i < ulLength; i++) {
        pDest[2 * i] = digits[pBytes[i] >> 4];
        pDest[2 * i + 1] = digits[pBytes[i] & 0xF];
    }
    pDest[2 * i] = '\0';
    return pDest;
}

// Drops blanks in the middle too, so " AB 12 " becomes "AB12". The source may lack a terminator,
// as ulSrcLength bounds the read; testing n + 1 against the size reserves room for the final NUL.
void RemoveLeadingBlanks(char *pDest, uint32_t ulDestSize, const char *pSrc, uint32_t ulSrcLength) {
    if (!pDest || ulDestSize == 0)
        return;
    uint32_t n = 0;
    for (uint32_t i = 0; pSrc && i < ulSrcLength && n + 1 < ulDestSize && pSrc[i]; i++)
        if (pSrc[i] != ' ')
            pDest[n++] = pSrc[i];
    pDest[n] = '\0';
}

char *RemoveTrailingBlanks(char *pString) {
    if (!pString)
        return pString;
    size_t len = strlen(pString);
    while (len > 0 && pString[len - 1] == ' ')
        pString[--len] = '\0';
    return pString;
}

// A null pointer counts as zero, meaning no known address.
int IsZeroSasAddress(const uint8_t *pSASAddress) {
    if (!pSASAddress)
        return 1;
    for (int i = 0; i < 8; i++)
        if (pSASAddress[i])
            return 0;
    return 1;
}

uint8_t WorseCondition(uint8_t a, uint8_t b) {
    return a > b ? a : b;
}
