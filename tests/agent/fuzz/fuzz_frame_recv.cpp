/* Channel frames from the processor into the transport's receive: the first
 * input byte is what the driver leaves in the read buffer beyond the frame,
 * the rest is the frame itself. */
#include <stdarg.h>
#include <stdint.h>
#include <stdlib.h>

#include "fake_channel.h"
#include "snmpQZUKRDomain.h"

namespace {

netsnmp_transport *transport;

void answer_hellos(int fd, const fake::Frame &f) {
    if (f.size() >= 12 && fake::le16(f, 4) == QZUKR_CMD_HELLO)
        fake::channel().push(fd, fake::header(0, QZUKR_CMD_HELLO_ANSWER, 12));
}

} // namespace

/* Text messages go to the system log: not the fuzzing host's. */
extern "C" void syslog(int, const char *, ...) {}
extern "C" void __syslog_chk(int, int, const char *, ...) {}

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    snmp_enable_filelog("/dev/null", 1); /* the rejections are logged */
    fake::channel().offered.insert(QZUKR_MAX_DEVICE);
    fake::channel().responder = answer_hellos;
    transport = netsnmp_ukr_transport(nullptr, 0, nullptr);
    if (!transport)
        abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > QZUKR_READ_BUFSZ + 1)
        return 0; /* an empty read is no frame */
    auto &c = fake::channel();
    c.stale_fill = data[0];
    c.push(transport->sock, data + 1, size - 1);

    unsigned char pdu[QZUKR_MAX_PDU];
    transport->flags &= ~NETSNMP_TRANSPORT_FLAG_EMPTY_PKT;
    int n = netsnmp_ukr_recv(transport, pdu, sizeof pdu, nullptr, nullptr);
    if (n > (int)sizeof pdu)
        abort(); /* more than the library's buffer holds */
    c.written.clear();
    return 0;
}
