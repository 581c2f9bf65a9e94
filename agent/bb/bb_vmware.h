/* The health recorder's channel: a device of its own, held while it works,
 * one request written and one answer read at a time. A channel whose device
 * went away is released (logged once); the following requests search the
 * devices again (silently) until one opens (logged), and records resume. */
#ifndef QZ_BB_VMWARE_H
#define QZ_BB_VMWARE_H

#include <stdint.h>

#include "bb/bb_chif.h"

#define BB_MAX_CHANNEL 16 /* the recorder picks among devices 0..15 */

/* The open recorder channel, -1 while none is open. */
extern int bb_fd;
/* Request counter; incremented before each request. */
extern uint16_t s_sequence;

/* Opens the recorder channel while bb_fd is -1: devices (r + k) mod 16 from
 * a random start r, read-write exclusive; the first that opens is kept. */
void init_bb(void);

/* Writes size bytes of req, reads the answer into resp (1008 bytes); the
 * answer's rcode, or -1 when the write or the read fails. */
int doWriteRead(void *req, int size, bb_chif_resp *resp);

/* The same, also giving the answer's length (0 when there is none). */
int bb_exchange(void *req, int size, bb_chif_resp *resp, int *answer_len);

/* Reads answers until one carries the sequence number seq (older ones are
 * dropped, a bounded number of them); its length, or -1. */
int bb_read_answer(uint16_t seq, bb_chif_resp *resp);

/* Sets the header's pktsz to size and writes size bytes; the byte count or -1. */
int doWrite(bb_chif_req *req, int size);

/* Reads one answer of at most size bytes into resp; the read's result or -1. */
int doRead(void *resp, int size);

#endif
