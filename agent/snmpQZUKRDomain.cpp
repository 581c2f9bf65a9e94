/* The "qzukr" transport domain: the daemon's AgentX session to the master
 * agent on the management processor, one PDU per channel frame. */
#include "snmpQZUKRDomain.h"

#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <syslog.h>
#include <unistd.h>

#include "agent_globals.h"

#define UKR_TOKEN "domain:ukr"
#define UKR_HELLO_POLLS 3
#define UKR_HELLO_POLL_MS 10000
#define UKR_BUSY_RETRY_US 10000

static const oid netsnmp_snmpQZUKRDomain[] = {1, 3, 6, 1, 2, 1, 100, 1, 101};
// Counts OID elements, not bytes: 9 here, the unit the library expects for OID lengths.
static const size_t netsnmp_snmpQZUKRDomain_len =
    sizeof netsnmp_snmpQZUKRDomain / sizeof netsnmp_snmpQZUKRDomain[0];

// Static because the library links this very struct into its domain list, so it must outlive
// netsnmp_ukr_ctor.
static netsnmp_tdomain ukrDomain;
static char dbuf[40];

/* Devices whose presence decides where the downward open starts. */
static const int ukr_search_order[] = {23, 15, 7};

// The bound is the size of dbuf, not of the argument, so a buffer passed here must hold at least
// 40 bytes.
static char *sprintf_stamp(char *sbuf) {
    struct timeval tv;

    gettimeofday(&tv, NULL);
    snprintf(sbuf, sizeof dbuf, "%ld.%d", (long)tv.tv_sec, (int)tv.tv_usec);
    return sbuf;
}

static void ukr_dump(const char *title, const void *buf, int len) {
    DEBUGIF(UKR_TOKEN) {
        DEBUGMSGTL((UKR_TOKEN, "%s %s, %d bytes\n", sprintf_stamp(dbuf), title, len));
        dump_chunk(UKR_TOKEN, title, (const u_char *)buf, len);
    }
}

/* Writes a whole frame, retrying every 10 ms while the driver is busy. */
static ssize_t ukr_write_frame(int fd, const void *frame, size_t len) {
    ssize_t n;

    // Only EBUSY is retried, each time with the whole frame from its start. Other errors and short
    // counts go back to the caller, which must compare the result with len.
    while ((n = write(fd, frame, len)) < 0 && errno == EBUSY)
        usleep(UKR_BUSY_RETRY_US);
    return n;
}

// HELLO and GOODBYE share this layout and differ in op and flags (2 or 0). The sequence number is
// 0, and ukr_wait_hello_answer accepts only an answer that also carries 0.
void qzukr_build_hello(struct pkt_0093 *pkt, uint16_t op) {
    memset(pkt, 0, sizeof *pkt);
    pkt->hdr.pktsz = sizeof *pkt;
    pkt->hdr.seq = 0;
    pkt->hdr.cmd = QZUKR_CMD_HELLO;
    pkt->hdr.svc = 0;
    pkt->op = op;
    pkt->flags = (op == QZUKR_OP_HELLO) ? 2 : 0;
}

// Copies without checking, so the caller must ensure 0 <= size <= QZUKR_MAX_PDU, as
// netsnmp_ukr_send does. Returns the bytes to write, not the struct's size: a 20-byte PDU gives
// agentx_req_len 20, and pktsz and result 36.
int qzukr_build_data(struct pkt_0094 *pkt, const void *pdu, int size, uint16_t seq) {
    const unsigned char *p = (const unsigned char *)pdu;

    memset(pkt, 0, sizeof *pkt);
    memcpy(pkt->agentx_req, pdu, (size_t)size);
    pkt->agentx_req_len = (uint32_t)size;
    pkt->hdr.pktsz = (uint16_t)(size + QZUKR_DATA_HDR_SIZE);
    pkt->hdr.seq = seq;
    // Byte 1 of an AgentX header is the PDU type; responses travel under their own command. The
    // size test keeps a PDU of under two bytes from being read past its end.
    pkt->hdr.cmd = (size >= 2 && p[1] == QZUKR_AGENTX_RESPONSE_PDU) ? QZUKR_CMD_AGENTX_RESPONSE
                                                                    : QZUKR_CMD_AGENTX;
    pkt->hdr.svc = 0;
    return size + QZUKR_DATA_HDR_SIZE;
}

/* Bytes after the 16-byte data header that really arrived in the frame. */
static int ukr_payload_room(int frame_len) {
    // Capped at the buffer size, so a larger reported count can't widen the bounds checks built on
    // this. A 10-byte frame gives -6, which the callers take as "no complete data header".
    if (frame_len > QZUKR_MAX_FRAME)
        frame_len = QZUKR_MAX_FRAME;
    return frame_len - QZUKR_DATA_HDR_SIZE;
}

int qzukr_data_pdu_len(const struct pkt_8094 *pkt, int frame_len) {
    int room = ukr_payload_room(frame_len);

    // The room test must come first: it guards the read of the length word, and a negative room
    // cast to uint32_t would pass as a huge limit. With a 36-byte frame the room is 20, so length
    // 20 is accepted and 21 gives -1.
    if (room < 0 || pkt->agentx_resp_len > (uint32_t)room)
        return -1;
    return (int)pkt->agentx_resp_len;
}

int qzukr_agentx_pdu_ok(const unsigned char *pdu, int len) {
    if (len < QZUKR_AGENTX_HDR_SIZE)
        return 0;
    const unsigned char *w = pdu + QZUKR_AGENTX_PAYLOAD_AT;
    // The sender picks the byte order and marks it in the flags byte. The bytes 00 00 00 08 mean 8
    // with the network-order bit set, but 134217728 without it. The length must match exactly, so
    // both a cut PDU and one with trailing bytes fail.
    uint32_t payload =
        (pdu[2] & QZUKR_AGENTX_NETWORK_ORDER)
            ? (uint32_t)w[0] << 24 | (uint32_t)w[1] << 16 | (uint32_t)w[2] << 8 | w[3]
            : (uint32_t)w[3] << 24 | (uint32_t)w[2] << 16 | (uint32_t)w[1] << 8 | w[0];
    return payload == (uint32_t)(len - QZUKR_AGENTX_HDR_SIZE);
}

int qzukr_text_len(const struct pkt_0095 *pkt, int frame_len) {
    int room = ukr_payload_room(frame_len);

    // A size beyond what arrived is an error, while a text that did arrive but is too long is
    // merely cut. The cap also bounds the index where ukr_text_message puts its terminator.
    if (room < 0 || pkt->size > room)
        return -1;
    return pkt->size > QZUKR_MAX_TEXT ? QZUKR_MAX_TEXT : pkt->size;
}

/* Waits for the answer to a HELLO or GOODBYE: three polls of 10 s; stale
 * answers (seq != 0) are skipped. 0 when answered, -1 on failure. */
static int ukr_wait_hello_answer(int fd, const char *errcode_text) {
    struct pkt_8093 answer;

    for (int poll_no = 1; poll_no <= UKR_HELLO_POLLS; poll_no++) {
        struct pollfd pfd;
        pfd.fd = fd;
        pfd.events = POLLIN;
        pfd.revents = 0;

        int rc = poll(&pfd, 1, UKR_HELLO_POLL_MS);
        if (rc == 0) {
            // A timeout of the first or second poll just starts the next one; on the third it is
            // final.
            if (poll_no == UKR_HELLO_POLLS) {
                snmp_log(LOG_ERR, "Failed: Timed outwaiting for SNMP_HELLO response\n");
                return -1;
            }
            continue;
        }
        if (rc < 0) {
            /* a stop does not wait for an answer that may never come */
            if (errno == EINTR && !oxu_running)
                return -1;
            if (errno == EINTR)
                continue;
            snmp_log(LOG_ERR, "Failed: poll() error=%d\n", errno);
            return -1;
        }
        if (!(pfd.revents & POLLIN))
            continue;

        memset(&answer, 0, sizeof answer);
        int n = qzukr_read(fd, &answer, sizeof answer);
        if (n < 0) {
            snmp_log(LOG_ERR, "Failed: read() error=%d\n", errno);
            return -1;
        }
        // A short read, zero bytes included, fails here, so errcode and seq below come from the
        // device and not from the memset.
        if (n < (int)sizeof answer) {
            snmp_log(LOG_ERR, "Failed: read() < len %d\n", n);
            return -1;
        }
        ukr_dump("Response Packet", &answer, sizeof answer);
        // Tested before the sequence number, so an error code ends the wait even in an answer that
        // would otherwise be skipped as old.
        if (answer.errcode != 0) {
            // errcode_text serves as the format string, so it must contain exactly one int
            // conversion, as both texts in ukr_hello do.
            snmp_log(LOG_ERR, errcode_text, (int)answer.errcode);
            return -1;
        }
        if (answer.hdr.seq != 0)
            continue; /* an old answer */
        return 0;
    }
    return 0;
}

/* Says HELLO or GOODBYE on fd and waits for the answer. */
static int ukr_hello(int fd, uint16_t op) {
    struct pkt_0093 req;

    qzukr_build_hello(&req, op);
    ukr_dump("Request Packet", &req, sizeof req);
    // A failed or short write is only logged; the return value comes from the wait below.
    if (write(fd, &req, sizeof req) < (ssize_t)sizeof req)
        snmp_log(LOG_ERR,
                 op == QZUKR_OP_HELLO ? "Failed: Writing QZUKR SNMP_HELLO errno =%d\n"
                                      : "Failed: Writing QZUKR SNMP_HELLO_BYE errno =%d\n",
                 errno);
    usleep(1000);
    return ukr_wait_hello_answer(fd, op == QZUKR_OP_HELLO
                                         ? "Failed: read()<errcode error=%d\n"
                                         : "Failed: read() returned errcode error=%d\n");
}

/* Device search: the highest of 23, 15, 7 that exists, then downwards to 0
 * for the first that opens exclusively. */
static int ukr_open_device(int *idx) {
    char name[128];
    struct stat st;
    int top = -1;

    // Finds the starting point only. If 23 is absent but 15 exists, the loop below tries 15, 14
    // and so on down to 0; if none of the three exists, top stays -1 and nothing is opened.
    for (size_t i = 0; i < sizeof ukr_search_order / sizeof ukr_search_order[0]; i++) {
        if (stat(qzukr_device_name(name, sizeof name, ukr_search_order[i]), &st) == 0) {
            top = ukr_search_order[i];
            break;
        }
    }
    for (int n = top; n >= 0; n--) {
        int fd = qzukr_open_device(n);
        if (fd >= 0) {
            *idx = n;
            return fd;
        }
    }
    return -1;
}

// Finds a device, says HELLO and only then fills in the callbacks, so the library gets a transport
// whose greeting has succeeded. The arguments are ignored, since the device comes from the search.
// On failure it returns NULL with the descriptor closed and the memory freed.
netsnmp_transport *netsnmp_ukr_transport(const char *instring, size_t instring_len,
                                         const char *default_target) {
    (void)instring;
    (void)instring_len;
    (void)default_target;

    netsnmp_transport *t = (netsnmp_transport *)calloc(1, sizeof(netsnmp_transport));
    if (t == NULL) {
        snmp_log(LOG_ERR, "snmpQZUKRDomain: malloc netsnmp_transport failed");
        return NULL;
    }
    // calloc left 0 here, which is a valid descriptor; a negative sock is this file's mark for
    // "not open".
    t->sock = -1;
    t->domain = netsnmp_snmpQZUKRDomain;
    t->domain_length = (int)netsnmp_snmpQZUKRDomain_len;

    int idx = -1;
    int fd = ukr_open_device(&idx);
    if (fd < 0) {
        free(t);
        snmp_log(LOG_ERR, "Failed: no available QZ uKR devicess\n");
        return NULL;
    }
    t->sock = fd;
    snmp_log(LOG_INFO, "qz-oxu-snmp: Opened QZ uKR %s%d, fd = [%d].\n", QZUKR_DEVICE_PREFIX, idx,
             fd);
    t->flags = NETSNMP_TRANSPORT_FLAG_STREAM;

    if (ukr_hello(fd, QZUKR_OP_HELLO) != 0) {
        // Works although t->data is still NULL, as closing needs just the socket. It also sends
        // GOODBYE and may wait for the answer, so this failure path can take a while. It must run
        // before the free.
        netsnmp_ukr_close(t);
        free(t);
        return NULL;
    }

    struct netsnmp_ukr_data *data =
        (struct netsnmp_ukr_data *)calloc(1, sizeof(struct netsnmp_ukr_data));
    if (data == NULL) {
        snmp_log(LOG_ERR, "snmpQZUKRDomain: malloc netsnmp_ukr_data failed");
        netsnmp_ukr_close(t);
        free(t);
        return NULL;
    }
    data->idx = idx;
    // From here the block belongs to the transport; the library frees it together with the
    // transport, so it has to come from the heap.
    t->data = data;
    t->data_length = sizeof(struct netsnmp_ukr_data);
    // The same limit that netsnmp_ukr_send enforces with EMSGSIZE.
    t->msgMaxSize = QZUKR_MAX_PDU;
    t->f_recv = netsnmp_ukr_recv;
    t->f_send = netsnmp_ukr_send;
    t->f_close = netsnmp_ukr_close;
    t->f_accept = netsnmp_ukr_accept;
    t->f_fmtaddr = netsnmp_ukr_fmtaddr;
    return t;
}

int netsnmp_ukr_send(netsnmp_transport *t, const void *buf, int size, void **opaque, int *olength) {
    (void)opaque;
    (void)olength;
    struct pkt_0094 pkt;

    if (size > QZUKR_MAX_PDU) {
        errno = EMSGSIZE;
        return -1;
    }
    if (buf == NULL) {
        errno = EFAULT;
        return -1;
    }
    if (t == NULL || t->sock < 0)
        return -1;
    // Must be caught before qzukr_build_data, where the cast to size_t would turn a negative size
    // into a huge copy.
    if (size < 0) {
        errno = EINVAL;
        return -1;
    }

    struct netsnmp_ukr_data *data = (struct netsnmp_ukr_data *)t->data;
    // The counter starts at 0 and is raised before use, so the first data frame carries 1, the
    // same number as the fallback without data. Sending also clears the number remembered from the
    // last received PDU.
    uint16_t seq = 1;
    if (data) {
        data->to_ukr_seq = 0;
        seq = ++data->from_ukr_seq;
    }
    int len = qzukr_build_data(&pkt, buf, size, seq);
    ukr_dump("Send Packet", &pkt, len);

    ssize_t n = ukr_write_frame(t->sock, &pkt, (size_t)len);
    if (n < 0)
        return -1;
    // A partial write sets no errno, so one is supplied for the caller.
    if (n < len) {
        errno = ECOMM;
        return -1;
    }
    // Counts the 16-byte data header too: 36 for a 20-byte PDU.
    return (int)n;
}

/* Logs a text message from the processor and acknowledges it. */
static void ukr_text_message(netsnmp_transport *t, unsigned char *frame, int frame_len) {
    struct pkt_0095 *msg = (struct pkt_0095 *)frame;
    int len = qzukr_text_len(msg, frame_len);

    if (len < 0) {
        snmp_log(LOG_ERR, "snmpQZUKRDomain: bad text message (size %u, frame %d bytes)\n",
                 frame_len >= QZUKR_DATA_HDR_SIZE ? (unsigned)msg->size : 0u, frame_len);
        return;
    }
    msg->data[len] = '\0';
    // Not oxu_syslog, which logs at LOG_INFO and cuts at 511 characters; these messages go out as
    // LOG_ALERT.
    openlog("qz-oxu", LOG_PID, LOG_USER);
    syslog(LOG_ALERT, "%s", msg->data);
    closelog();

    // The acknowledgement is built over the received frame, so the text must be logged and the
    // number saved before this point. It answers with the next number: 7 gives 8, and 65535 wraps
    // to 0.
    uint16_t seq = msg->hdr.seq;
    struct pkt_8095 *ack = (struct pkt_8095 *)frame;
    ack->hdr.pktsz = sizeof *ack;
    ack->hdr.seq = (uint16_t)(seq + 1);
    ack->hdr.cmd = QZUKR_CMD_TEXT_ACK;
    ack->hdr.svc = 0;
    ack->errcode = 0;
    ack->eventno = 0;
    ukr_dump("Send Packet", ack, sizeof *ack);
    (void)ukr_write_frame(t->sock, ack, sizeof *ack);
}

// Reads one frame and hands the library at most one PDU. A positive result is the PDU's length; 0
// together with the EMPTY_PKT flag means there is nothing to parse and the session goes on.
// Without that flag the library takes 0 on a stream transport as a closed connection, so each path
// that drops or consumes a frame must set it.
int netsnmp_ukr_recv(netsnmp_transport *t, void *buf, int size, void **opaque, int *olength) {
    (void)opaque;
    (void)olength;
    unsigned char frame[QZUKR_MAX_FRAME];

    // Cleared so that a read returning 0 isn't mistaken for EAGAIN because of an older error.
    errno = 0;
    if (t == NULL || t->sock < 0)
        return -1;

    int rc = qzukr_read(t->sock, frame, sizeof frame);
    if (rc <= 0) {
        if (errno == EAGAIN) {
            t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
            return 0;
        }
        return rc;
    }
    int frame_len = rc > (int)sizeof frame ? (int)sizeof frame : rc;
    ukr_dump("Recv Packet", frame, frame_len);

    /* Only what arrived counts: the words of a short frame are not there. */
    if (frame_len < QZUKR_HDR_SIZE) {
        snmp_log(LOG_ERR, "snmpQZUKRDomain: short frame dropped (%d bytes)\n", frame_len);
        t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
        return 0;
    }
    struct pkt_8094 *pkt = (struct pkt_8094 *)frame;
    uint16_t cmd = pkt->hdr.cmd;
    // A frame can end before this field; it then counts as 0 and the command alone decides.
    uint32_t errcode = frame_len >= QZUKR_ERRCODE_END ? pkt->errcode : 0;
    // Text frames are exempt because they are read through pkt_0095, not through this layout. For
    // the others, the processor's code is passed on as errno.
    if (cmd != QZUKR_CMD_TEXT && errcode != 0) {
        errno = (int)errcode;
        return -1;
    }

    switch (cmd) {
    case QZUKR_CMD_AGENTX:
    case QZUKR_CMD_AGENTX_RESPONSE: {
        int len = qzukr_data_pdu_len(pkt, frame_len);
        if (len < 0) {
            /* a lying length word: the PDU bytes never arrived */
            snmp_log(LOG_ERR, "Failed: bad AgentX frame (length %u, frame %d bytes)\n",
                     frame_len >= QZUKR_DATA_HDR_SIZE ? (unsigned)pkt->agentx_resp_len : 0u,
                     frame_len);
            t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
            return 0;
        }
        // Length 0 skips the header check and ends below as an empty packet.
        if (len > 0 && !qzukr_agentx_pdu_ok(pkt->agentx_resp, len)) {
            /* The session is a byte stream to the library: a PDU that is not
             * whole (or claims more than it holds) would swallow the PDUs
             * after it, so the frame goes, and the stream stays in step. */
            snmp_log(LOG_ERR,
                     "Failed: bad AgentX frame (length %u does not match its AgentX header)\n",
                     (unsigned)len);
            t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
            return 0;
        }
        if (buf == NULL || size < 0)
            return -1;
        if (len > size)
            len = size;
        memcpy(buf, pkt->agentx_resp, (size_t)len);
        // Remembered until the next send sets it back to 0.
        if (t->data)
            ((struct netsnmp_ukr_data *)t->data)->to_ukr_seq = pkt->hdr.seq;
        if (len == 0) {
            t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
            return 0;
        }
        return len;
    }
    case QZUKR_CMD_TEXT:
        // Logged and acknowledged right here, inside the receive call; the library sees just an
        // empty packet.
        ukr_text_message(t, frame, frame_len);
        t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
        return 0;
    // Answers that arrive outside ukr_wait_hello_answer, for instance after it gave up, hold
    // nothing for the library and are swallowed.
    case QZUKR_CMD_HELLO_ANSWER:
    case QZUKR_CMD_TEXT_ACK:
        t->flags |= NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
        return 0;
    default:
        // Unlike the malformed frames above, which are dropped, an unknown command is reported to
        // the library as a receive failure.
        snmp_log(LOG_ERR, "snmpQZUKRDomain: Unexpected pkt recvd (cmd = 0x%04x)\n", cmd);
        return -1;
    }
}

// GOODBYE needs the open descriptor, so it precedes close(), and its result doesn't stop the
// closing. The call can block for the answer polls, though a signal after a stop ends them early.
// With sock at -1, a second close and later sends or receives return -1.
int netsnmp_ukr_close(netsnmp_transport *t) {
    if (t == NULL || t->sock < 0)
        return -1;

    (void)ukr_hello(t->sock, QZUKR_OP_GOODBYE);
    int rc = close(t->sock);
    t->sock = -1;
    return rc;
}

int netsnmp_ukr_accept(netsnmp_transport *t) {
    (void)t;
    return 0;
}

// Both paths return heap memory, which the caller must free.
char *netsnmp_ukr_fmtaddr(netsnmp_transport *t, const void *data, int len) {
    (void)data;
    (void)len;
    char tmp[1024];

    if (t == NULL || t->data == NULL)
        return strdup("QZUKR");
    snprintf(tmp, sizeof tmp, "QZUKR:%s%d", QZUKR_DEVICE_PREFIX,
             ((struct netsnmp_ukr_data *)t->data)->idx);
    return strdup(tmp);
}

// Whatever follows "qzukr:" in the address has no effect; the device search alone picks the
// target.
netsnmp_transport *netsnmp_ukr_create_tstring(const char *instring, int local,
                                              const char *default_target) {
    (void)instring;
    (void)local;
    (void)default_target;
    return netsnmp_ukr_transport(NULL, 0, NULL);
}

netsnmp_transport *netsnmp_ukr_create_ostring(const void *o, size_t o_len, int local) {
    (void)o;
    (void)o_len;
    (void)local;
    return netsnmp_ukr_transport(NULL, 0, NULL);
}

void netsnmp_ukr_ctor(void) {
    // Makes repeated calls harmless: going on would wipe ukrDomain with the memset while the
    // registry still links to it.
    if (netsnmp_tdomain_support(netsnmp_snmpQZUKRDomain, netsnmp_snmpQZUKRDomain_len, NULL, NULL))
        return; /* already in the registry */

    /* the library frees the prefix array at shutdown */
    const char **prefix = (const char **)calloc(2, sizeof(char *));
    if (prefix == NULL) {
        snmp_log(LOG_ERR, "snmpQZUKRDomain: malloc prefix failed\n");
        return;
    }
    // calloc left the second element NULL, which ends the prefix list. This entry is what leads
    // the address "qzukr:" to this domain.
    prefix[0] = "qzukr";

    memset(&ukrDomain, 0, sizeof ukrDomain);
    ukrDomain.name = netsnmp_snmpQZUKRDomain;
    ukrDomain.name_length = netsnmp_snmpQZUKRDomain_len;
    ukrDomain.prefix = prefix;
    ukrDomain.f_create_from_tstring = NULL;
    ukrDomain.f_create_from_tspec = NULL;
    // Both creation hooks end in netsnmp_ukr_transport; the older string hooks stay NULL.
    ukrDomain.f_create_from_tstring_new = netsnmp_ukr_create_tstring;
    ukrDomain.f_create_from_ostring = netsnmp_ukr_create_ostring;

    /* 1 when added; 0 when a domain of this OID was already there */
    if (netsnmp_tdomain_register(&ukrDomain) != 1) {
        snmp_log(LOG_ERR, "snmpQZUKRDomain: domain registration failed\n");
        // After a refused registration the array still belongs to this function, so it is freed
        // here and the pointer cleared to leave nothing dangling.
        free(prefix);
        ukrDomain.prefix = NULL;
    }
}
