/* The "qzukr" transport domain: AgentX PDUs carried in frames over the
 * management processor's channel devices (mp_channel.h), so that the SNMP
 * library's AgentX subagent opens its session with the address "qzukr:". */
#ifndef QZ_SNMPQZUKRDOMAIN_H
#define QZ_SNMPQZUKRDOMAIN_H

#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>

#include "mp_channel.h"

/* Frame commands; answers and replies carry bit 0x8000. */
#define QZUKR_CMD_HELLO 0x0093
#define QZUKR_CMD_HELLO_ANSWER 0x8093
#define QZUKR_CMD_AGENTX 0x0094
#define QZUKR_CMD_AGENTX_RESPONSE 0x8094
#define QZUKR_CMD_TEXT 0x0095
#define QZUKR_CMD_TEXT_ACK 0x8095

#define QZUKR_OP_HELLO 1
#define QZUKR_OP_GOODBYE 2

#define QZUKR_DATA_HDR_SIZE 16
#define QZUKR_MAX_PDU 1472
#define QZUKR_MAX_FRAME (QZUKR_DATA_HDR_SIZE + QZUKR_MAX_PDU) /* 1488 */
#define QZUKR_MAX_TEXT (QZUKR_MAX_PDU - 1)                    /* room for the NUL */

/* A frame's error word ends here: shorter frames have none. */
#define QZUKR_ERRCODE_END 12

/* AgentX header type of a Response PDU. */
#define QZUKR_AGENTX_RESPONSE_PDU 18
/* The AgentX header: 20 bytes, the payload length in its last word, in
 * network byte order when the flags byte (offset 2) has bit 0x10. */
#define QZUKR_AGENTX_HDR_SIZE 20
#define QZUKR_AGENTX_PAYLOAD_AT 16
#define QZUKR_AGENTX_NETWORK_ORDER 0x10

/* All fields little-endian, as on the wire (the hosts are little-endian). */
#pragma pack(push, 1)
struct pkt_0093 {
    struct pkt_hdr hdr;
    uint16_t op;
    uint16_t flags;
};

struct pkt_8093 {
    struct pkt_hdr hdr;
    uint32_t errcode;
};

struct pkt_0094 {
    struct pkt_hdr hdr;
    uint32_t pkt_0094_rsvd;
    uint32_t agentx_req_len;
    unsigned char agentx_req[QZUKR_MAX_PDU];
};

struct pkt_8094 {
    struct pkt_hdr hdr;
    uint32_t errcode;
    uint32_t agentx_resp_len;
    unsigned char agentx_resp[QZUKR_MAX_PDU];
};

struct pkt_0095 {
    struct pkt_hdr hdr;
    uint16_t size;
    uint16_t code;
    uint32_t flags;
    char data[QZUKR_MAX_PDU];
};

struct pkt_8095 {
    struct pkt_hdr hdr;
    uint32_t errcode;
    uint32_t eventno;
};
#pragma pack(pop)

static_assert(sizeof(struct pkt_0093) == 12, "HELLO frame is 12 bytes");
static_assert(sizeof(struct pkt_8093) == 12, "HELLO answer is 12 bytes");
static_assert(sizeof(struct pkt_0094) == QZUKR_MAX_FRAME, "data frame is at most 1488 bytes");
static_assert(sizeof(struct pkt_8094) == QZUKR_MAX_FRAME, "data frame is at most 1488 bytes");
static_assert(sizeof(struct pkt_0095) == QZUKR_MAX_FRAME, "text frame fits the frame buffer");
static_assert(sizeof(struct pkt_8095) == 16, "text acknowledgement is 16 bytes");

/* Private record of an open transport. */
struct netsnmp_ukr_data {
    uint16_t from_ukr_seq; /* sequence counter of the data frames sent */
    uint16_t to_ukr_seq;   /* sequence of the last data frame received */
    int idx;               /* index of the channel device held */
};

extern "C" {
void netsnmp_ukr_ctor(void);
netsnmp_transport *netsnmp_ukr_create_tstring(const char *instring, int local,
                                              const char *default_target);
netsnmp_transport *netsnmp_ukr_create_ostring(const void *o, size_t o_len, int local);
netsnmp_transport *netsnmp_ukr_transport(const char *instring, size_t instring_len,
                                         const char *default_target);
int netsnmp_ukr_send(netsnmp_transport *t, const void *buf, int size, void **opaque, int *olength);
int netsnmp_ukr_recv(netsnmp_transport *t, void *buf, int size, void **opaque, int *olength);
int netsnmp_ukr_close(netsnmp_transport *t);
int netsnmp_ukr_accept(netsnmp_transport *t);
char *netsnmp_ukr_fmtaddr(netsnmp_transport *t, const void *data, int len);
}

/* Frame building and checking, apart from the descriptor work. */

/* Fills a HELLO (op 1) or GOODBYE (op 2) request. */
void qzukr_build_hello(struct pkt_0093 *pkt, uint16_t op);

/* Fills an AgentX data frame for a PDU of size bytes (size <= 1472) with the
 * given sequence; returns the frame length. */
int qzukr_build_data(struct pkt_0094 *pkt, const void *pdu, int size, uint16_t seq);

/* Checks a received data frame of frame_len bytes and gives the PDU length
 * that can safely be copied; -1 when the frame's own length words are not
 * consistent with what was received. */
int qzukr_data_pdu_len(const struct pkt_8094 *pkt, int frame_len);

/* 1 when a PDU of len bytes is one whole AgentX PDU: a 20-byte header
 * whose payload length plus 20 is len. */
int qzukr_agentx_pdu_ok(const unsigned char *pdu, int len);

/* Same for a text frame; the text length (at most 1471), -1 when bad. */
int qzukr_text_len(const struct pkt_0095 *pkt, int frame_len);

#endif
