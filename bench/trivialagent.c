/* The reference of bench/bench-nic: the least an AgentX subagent built on
 * the net-snmp agent library can do to serve a walk. It registers the
 * subtrees listed in REGISTRATIONS and answers from VALUES, a sorted array
 * read once at start-up; nothing else runs per request.
 *
 *   trivialagent REGISTRATIONS VALUES AGENTX-ADDRESS
 *
 * REGISTRATIONS: lines "oid priority range_subid upper_bound".
 * VALUES: lines "oid type value", type one of i (INTEGER), s (OCTET STRING,
 * value in hex, "-" for empty), c (Counter32), g (Gauge32), t (TimeTicks),
 * a (IpAddress, hex), o (OBJECT IDENTIFIER), C (Counter64, decimal).
 * AGENTX-ADDRESS: the master's socket, or "qzukr:" for the daemon's own
 * transport through the management processor's channel. */
#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Declared by hand because the net-snmp headers do not have it; main calls it just for a "qzukr:"
   address. */
void netsnmp_ukr_ctor(void);

/* One parsed line of VALUES, already in the binary form snmp_set_var_typed_value takes, so a
   request needs no conversion. It holds no pointers, which lets realloc and qsort move it freely. */
struct value {
    oid name[MAX_OID_LEN];
    size_t name_len;
    u_char type;
    u_char bytes[256];
    size_t size;
};

/* Filled and sorted by main before the first registration and not changed afterwards, so the
   handler can search it without a lock. */
static struct value *values;
static size_t nvalues;
static volatile sig_atomic_t running = 1;

static void stop(int sig) {
    (void)sig;
    /* Setting a flag is all that is done in signal context; the loop in main sees it and shuts the
       session down. */
    running = 0;
}

/* Orders by sub-identifier number, not by text: 1.3.9 comes before 1.3.10. The sort and the
   handler's search share it, so they cannot disagree. */
static int compare(const void *a, const void *b) {
    const struct value *x = a, *y = b;
    return snmp_oid_compare(x->name, x->name_len, y->name, y->name_len);
}

static size_t hex_bytes(const char *text, u_char *out, size_t room) {
    size_t n = 0;
    unsigned byte;
    /* An empty string needs a mark of its own, since the %s in parse_value cannot match an empty
       field. */
    if (strcmp(text, "-") == 0)
        return 0;
    /* Takes two digits per byte until the room is used up or no hex digit follows: "0a1f" gives
       0x0a, 0x1f and a length of 2. */
    while (n < room && sscanf(text + 2 * n, "%2x", &byte) == 1)
        out[n++] = (u_char)byte;
    return n;
}

/* Returns 1 with v filled, or 0 for a line to drop. A dropped line may leave v half written; main
   then parses the next line into the same slot. */
static int parse_value(char *line, struct value *v) {
    char name[1024], type, text[1024];
    if (sscanf(line, "%1023s %c %1023s", name, &type, text) != 3)
        return 0;
    /* In and out: read_objid takes the capacity here and leaves the number of sub-identifiers. */
    v->name_len = MAX_OID_LEN;
    if (!read_objid(name, v->name, &v->name_len))
        return 0;
    /* Used by the three unsigned types that break out of the switch to the shared copy at the end;
       the other types return from their own case. */
    unsigned long u = strtoul(text, NULL, 10);
    switch (type) {
    case 'i': {
        long l = strtol(text, NULL, 10);
        v->type = ASN_INTEGER;
        memcpy(v->bytes, &l, v->size = sizeof l);
        return 1;
    }
    case 's':
        v->type = ASN_OCTET_STR;
        v->size = hex_bytes(text, v->bytes, sizeof v->bytes);
        return 1;
    case 'a':
        v->type = ASN_IPADDRESS;
        v->size = hex_bytes(text, v->bytes, sizeof v->bytes);
        return 1;
    case 'c':
        v->type = ASN_COUNTER;
        break;
    case 'g':
        v->type = ASN_GAUGE;
        break;
    case 't':
        v->type = ASN_TIMETICKS;
        break;
    case 'C': {
        unsigned long long ull = strtoull(text, NULL, 10);
        /* Net-snmp keeps a Counter64 as two 32-bit halves: 4294967298 becomes high 1 and low 2. */
        struct counter64 c64 = {(u_long)(ull >> 32), (u_long)(ull & 0xffffffffu)};
        v->type = ASN_COUNTER64;
        memcpy(v->bytes, &c64, v->size = sizeof c64);
        return 1;
    }
    case 'o': {
        /* The capacity is counted in sub-identifiers, 256 / 8 = 32 where an oid has eight bytes. A
           longer one fails the parse and drops the line. */
        size_t len = sizeof v->bytes / sizeof(oid);
        if (!read_objid(text, (oid *)(void *)v->bytes, &len))
            return 0;
        v->type = ASN_OBJECT_ID;
        v->size = len * sizeof(oid);
        return 1;
    }
    default:
        return 0;
    }
    memcpy(v->bytes, &u, v->size = sizeof u);
    return 1;
}

static int handler(netsnmp_mib_handler *h, netsnmp_handler_registration *reg,
                   netsnmp_agent_request_info *info, netsnmp_request_info *requests) {
    (void)h;
    for (netsnmp_request_info *r = requests; r; r = r->next) {
        netsnmp_variable_list *vb = r->requestvb;
        /* Just name and name_len are set, as compare reads nothing else. */
        struct value key;
        memcpy(key.name, vb->name, vb->name_length * sizeof(oid));
        key.name_len = vb->name_length;
        /* first value at or after the asked name */
        size_t lo = 0, hi = nvalues;
        /* Entries below lo sort before the key, entries from hi on do not. With .1, .3, .5 and key
           .4, lo goes 0, 2 and meets hi at 2, which is .5; a key after the last entry ends at
           nvalues. */
        while (lo < hi) {
            size_t mid = (lo + hi) / 2;
            if (compare(&values[mid], &key) < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        int exact = lo < nvalues && compare(&values[lo], &key) == 0;
        if (info->mode == MODE_GET) {
            if (exact)
                snmp_set_var_typed_value(vb, values[lo].type, values[lo].bytes, values[lo].size);
            else
                netsnmp_set_request_error(info, r, SNMP_NOSUCHINSTANCE);
        } else if (info->mode == MODE_GETNEXT) {
            /* GETNEXT wants a later name, unless the request's range includes its start; then an
               exact match is itself the answer. */
            if (exact && !r->inclusive)
                lo++;
            /* past the registration the master asks the next one */
            if (lo < nvalues && netsnmp_oid_is_subtree(reg->rootoid, reg->rootoid_len,
                                                       values[lo].name, values[lo].name_len) == 0) {
                /* The answer goes out under the name found, not the one asked for. A varbind left
                   untouched tells the agent that this registration has nothing further. */
                snmp_set_var_objid(vb, values[lo].name, values[lo].name_len);
                snmp_set_var_typed_value(vb, values[lo].type, values[lo].bytes, values[lo].size);
            }
        } else {
            netsnmp_set_request_error(info, r, SNMP_ERR_NOTWRITABLE);
        }
    }
    return SNMP_ERR_NOERROR;
}

static FILE *open_or_die(const char *path) {
    FILE *f = fopen(path, "r");
    if (!f) {
        perror(path);
        exit(1);
    }
    return f;
}

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: %s REGISTRATIONS VALUES AGENTX-ADDRESS\n", argv[0]);
        return 2;
    }
    /* The role and the socket must be set before init_agent and init_snmp, which read them to
       start as a subagent and connect. */
    netsnmp_ds_set_boolean(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_ROLE, 1);
    netsnmp_ds_set_string(NETSNMP_DS_APPLICATION_ID, NETSNMP_DS_AGENT_X_SOCKET, argv[3]);
    snmp_enable_stderrlog();
    init_agent("trivial");
    /* The transport has to be known before init_snmp opens the session to that address. The 6 is
       the length of the prefix. */
    if (strncmp(argv[3], "qzukr:", 6) == 0)
        netsnmp_ukr_ctor();
    init_snmp("trivial");

    char line[2048];
    size_t room = 0;
    FILE *f = open_or_die(argv[2]);
    while (fgets(line, sizeof line, f)) {
        /* Makes room before parsing, as parse_value writes straight into the next slot. The
           capacity goes 1024, 2048, 4096 and so on. */
        if (nvalues == room) {
            room = room ? 2 * room : 1024;
            values = realloc(values, room * sizeof *values);
            if (!values)
                return 1;
        }
        if (parse_value(line, &values[nvalues]))
            nvalues++;
    }
    fclose(f);
    /* The handler's binary search needs this order, so the sort comes before any handler is
       registered. */
    qsort(values, nvalues, sizeof *values, compare);

    f = open_or_die(argv[1]);
    int n = 0;
    while (fgets(line, sizeof line, f)) {
        char name[1024];
        int priority, range_subid;
        unsigned long upper;
        oid subtree[MAX_OID_LEN];
        size_t len = MAX_OID_LEN;
        if (sscanf(line, "%1023s %d %d %lu", name, &priority, &range_subid, &upper) != 4 ||
            !read_objid(name, subtree, &len))
            continue;
        char label[32];
        snprintf(label, sizeof label, "trivial%d", n++);
        /* Without the GETBULK capability, the library breaks bulk requests into GETNEXT calls, so
           the handler needs no bulk case. */
        netsnmp_handler_registration *reg =
            netsnmp_create_handler_registration(label, handler, subtree, len, HANDLER_CAN_RONLY);
        /* Set before registering, because they are part of what is registered. A nonzero
           range_subid is the position, from 1, of the sub-identifier that runs to upper: 1.2.3
           with 3 and 5 covers 1.2.3 to 1.2.5. */
        reg->priority = priority;
        reg->range_subid = (u_char)range_subid;
        reg->range_ubound = (oid)upper;
        netsnmp_register_handler(reg);
    }
    fclose(f);

    signal(SIGTERM, stop);
    signal(SIGINT, stop);
    fprintf(stderr, "trivial subagent: %zu values, %d registrations\n", nvalues, n);
    /* The argument 1 makes the call wait for work instead of spinning. */
    while (running)
        agent_check_and_process(1);
    snmp_shutdown("trivial");
    return 0;
}
