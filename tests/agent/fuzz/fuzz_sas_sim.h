/* Shared by the SAS fuzz targets that run the library against the simulated
 * controller (sim/sassim): the input is the stream of answers that the
 * controller's devices give, one per request, in the order the requests
 * come. Each answer is a flags byte, a little-endian 16-bit length and that
 * many bytes (cut to what is left and to the room of the request's block);
 * once the input is used up, or after kMaxAnswers, every further request of
 * those codes fails in the driver. Everything else (controller data, RAID
 * information unless a target answers it) comes from the scenario. */
#ifndef QZ_FUZZ_SAS_SIM_H
#define QZ_FUZZ_SAS_SIM_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>

#include "../../../sim/sassim/csmi_blocks.h"
#include "../../../sim/sassim/sassim.h"
#include "tvxScsi2/libSasHba/qz_sas_lowlevel.h"
#include "tvxScsi2/libSasHba/saslist.h"

namespace fuzzsas {

/* Answer flags. */
const uint8_t kCsmiFailed = 0x01; /* the request fails in the driver (ReturnCode 1) */
const uint8_t kRejected = 0x02;   /* SSP: CHECK CONDITION; SMP and STP: no connection */
const uint8_t kLiesLength = 0x04; /* the reported byte count is far beyond the block */

const unsigned kMaxAnswers = 2048;

struct Stream {
    const uint8_t *data = nullptr;
    size_t size = 0, pos = 0;
    unsigned answers = 0;
    unsigned long requests = 0;             /* requests of the answered codes, failed ones too */
    std::map<uint64_t, unsigned> pagesRead; /* SES pages asked of each address in this pass */
};

inline Stream &stream() {
    static Stream s;
    return s;
}

/* The next answer into dst (at most room bytes): false when the request is
 * to fail because the input is used up. */
inline bool next_answer(uint8_t *dst, size_t room, size_t *len, uint8_t *flags) {
    Stream &s = stream();
    s.requests++;
    if (s.answers >= kMaxAnswers || s.size - s.pos < 3)
        return false;
    s.answers++;
    *flags = s.data[s.pos];
    size_t n = s.data[s.pos + 1] | (size_t)s.data[s.pos + 2] << 8;
    s.pos += 3;
    if (n > s.size - s.pos)
        n = s.size - s.pos;
    size_t copy = n < room ? n : room;
    memcpy(dst, s.data + s.pos, copy);
    s.pos += n;
    *len = copy;
    return true;
}

inline sassim::csmi::Header *header(sassim::Request &r) {
    return reinterpret_cast<sassim::csmi::Header *>(r.block);
}

/* The fields from `cleared` to the block's end emptied and the next answer
 * put at `dataOffset`: false when the request is to fail. */
inline bool take_answer(sassim::Request &r, size_t cleared, size_t dataOffset, size_t *len,
                        uint8_t *flags) {
    memset(r.block + cleared, 0, r.size - cleared);
    if (!next_answer(r.block + dataOffset, r.size - dataOffset, len, flags))
        return false;
    header(r)->returnCode = *flags & kCsmiFailed ? sassim::csmi::kFailed : 0;
    return true;
}

/* The payload after the header, answered whole from the next answer. */
inline int answer_payload(sassim::Request &r) {
    const size_t head = sassim::csmi::kHeaderBytes;
    size_t len = 0;
    uint8_t flags = 0;
    if (r.size < head)
        return -EINVAL;
    return take_answer(r, head, head, &len, &flags) ? sassim::kAnswered : -EIO;
}

/* Data and status of a pass-through: the data go at dataOffset, their count
 * into the 32-bit field at countOffset, the connection status byte at
 * connectionOffset (SSP: the SCSI status byte at scsiStatusOffset). */
inline int answer_passthru(sassim::Request &r, size_t dataOffset, size_t countOffset,
                           size_t connectionOffset, size_t scsiStatusOffset) {
    size_t len = 0;
    uint8_t flags = 0;
    if (r.size < dataOffset)
        return -EINVAL;
    if (!take_answer(r, connectionOffset, dataOffset, &len, &flags))
        return -EIO;
    uint32_t count = flags & kLiesLength ? 0xFFFFFFF0u : static_cast<uint32_t>(len);
    memcpy(r.block + countOffset, &count, sizeof count);
    if (flags & kRejected) {
        if (scsiStatusOffset)
            r.block[scsiStatusOffset] = 0x02;
        else
            r.block[connectionOffset] = 0x08;
    }
    return sassim::kAnswered;
}

/* An enclosure is explored once per pass: three SES pages per address. */
inline void count_ses_page(const sassim::Request &r) {
    using namespace sassim::csmi;
    const size_t h = kHeaderBytes;
    if (r.size < kSspDataOffset || r.block[h + offsetof(SspPassThru, cdb)] != 0x1C)
        return;
    uint64_t address = 0;
    for (size_t i = 0; i < 8; i++)
        address = address << 8 | r.block[h + offsetof(SspPassThru, destination) + i];
    if (++stream().pagesRead[address] > 3) {
        fprintf(stderr, "enclosure %016llx explored twice in one pass\n",
                static_cast<unsigned long long>(address));
        abort();
    }
}

inline void new_pass() {
    stream().pagesRead.clear();
    sassim::clearLog();
}

inline int answer_ssp(sassim::Request &r) {
    using namespace sassim::csmi;
    const size_t h = kHeaderBytes;
    count_ses_page(r);
    return answer_passthru(r, kSspDataOffset, h + offsetof(SspPassThru, dataBytes),
                           h + offsetof(SspPassThru, connectionStatus),
                           h + offsetof(SspPassThru, scsiStatus));
}

inline int answer_stp(sassim::Request &r) {
    using namespace sassim::csmi;
    const size_t h = kHeaderBytes;
    return answer_passthru(r, kStpDataOffset, h + offsetof(StpPassThru, dataBytes),
                           h + offsetof(StpPassThru, connectionStatus), 0);
}

inline int answer_smp(sassim::Request &r) {
    using namespace sassim::csmi;
    const size_t h = kHeaderBytes;
    return answer_passthru(r, h + offsetof(SmpPassThru, response),
                           h + offsetof(SmpPassThru, responseBytes),
                           h + offsetof(SmpPassThru, connectionStatus), 0);
}

/* Loads the scenario once and registers the answerers of the codes given. */
inline void setup(const std::string &scenario, const uint32_t *codes, size_t ncodes) {
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string error;
    if (!sassim::load(scenario, &error)) {
        fprintf(stderr, "scenario: %s\n", error.c_str());
        abort();
    }
    for (size_t i = 0; i < ncodes; i++) {
        switch (codes[i]) {
        case sassim::csmi::kSspPassThru:
            sassim::addAnswerer(codes[i], answer_ssp);
            break;
        case sassim::csmi::kStpPassThru:
            sassim::addAnswerer(codes[i], answer_stp);
            break;
        case sassim::csmi::kSmpPassThru:
            sassim::addAnswerer(codes[i], answer_smp);
            break;
        default:
            sassim::addAnswerer(codes[i], answer_payload);
            break;
        }
    }
}

/* An HBA node on a fresh handle of the scenario's controller; the first
 * input byte picks its model (0-15) and, with bit 0x10, a pass after the
 * first two. The rest of the input is the answer stream. */
inline SAS_LL_HBA *begin(const uint8_t *data, size_t size) {
    if (size < 1)
        return nullptr;
    Stream &s = stream();
    s = Stream();
    s.data = data + 1;
    s.size = size - 1;
    sassim::clearLog();
    mapper_array_cnt = 0;
    iocNum.HbaIndex = 0;
    SAS_LL_HBA *hba = nullptr;
    if (SasGetMemory(sizeof *hba, reinterpret_cast<void **>(&hba)) != 0)
        return nullptr;
    if (OpenSasHandle(0, &hba->hHBA) != 0) {
        SasFreeMemory(hba);
        return nullptr;
    }
    hba->Data.Model = data[0] & 0x0F;
    hba->Data.Slot = 255;
    hba->bAgentStart = (data[0] & 0x10) ? 1 : 0;
    return hba;
}

/* Frees the HBA; the enclosure registry must be empty again. A pass that
 * sends more requests than its bounds allow is a fault of its own. */
inline void end(SAS_LL_HBA *hba, unsigned long maxRequests) {
    if (getenv("QZ_FUZZ_SAS_TRACE")) { /* what a seed reached, for their author */
        unsigned drives = 0, boxes = 0, expanders = 0, sets = 0;
        for (SAS_LL_PHYDRV *d = hba->pPhyDrvHead; d; d = d->pNext)
            drives++;
        for (SAS_LL_BOX *b = hba->pBoxHead; b; b = b->pNext)
            boxes++;
        for (SAS_LL_EXPANDER *e = hba->pExpanderHead; e; e = e->pNext)
            expanders++;
        for (SAS_LL_LOGDRV *l = hba->pLogDrvHead; l; l = l->pNext)
            sets++;
        fprintf(stderr,
                "answers %u of %zu bytes %zu, requests %lu: drives %u, enclosures %u, "
                "expanders %u, sets %u, condition %u\n",
                stream().answers, stream().pos, stream().size, stream().requests, drives, boxes,
                expanders, sets, hba->Data.OverallCondition);
    }
    FreeHbaData(hba);
    if (storage_boxes.bNumInstance != 0) {
        fprintf(stderr, "enclosure registry keeps %d entries\n", storage_boxes.bNumInstance);
        abort();
    }
    if (stream().requests > maxRequests) {
        fprintf(stderr, "%lu requests for one input\n", stream().requests);
        abort();
    }
    sassim::clearLog();
}

} // namespace fuzzsas

#endif
