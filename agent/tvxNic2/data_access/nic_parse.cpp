/* Parsers of the collector's NIC data files and of the driver statistics.
 * They work on an open stream so that the readers (common_utilities.cpp)
 * keep only the file handling. Every word scan is width-bounded. */
#include "tvxNic2/data_access/common_utilities.h"

#include "collector.h"

#include <ctype.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

// fgets with a buffer of this size returns at most 1023 characters, so a longer line arrives in
// pieces and the loops below treat each piece as a line of its own.
#define NIC_LINE_MAX 1024
// Room for 255 characters and the terminator. The %255s widths in the sscanf formats below depend
// on this value, so change them together.
#define NIC_WORD_MAX 256
// split_words stops after this many words; later ones are dropped, and a column that would fall
// there counts as absent.
#define NIC_MAX_WORDS 16

namespace {

/* Splits a line into blank-separated words, each cut to NIC_WORD_MAX - 1. */
int split_words(const char *line, char words[][NIC_WORD_MAX], int max_words) {
    int n = 0;
    const char *p = line;
    while (*p && n < max_words) {
        while (*p && isspace((unsigned char)*p))
            p++;
        // Trailing blanks, such as the newline that fgets keeps, end up here; without this test
        // they would be counted as one more, empty word.
        if (!*p)
            break;
        size_t len = 0;
        while (p[len] && !isspace((unsigned char)p[len]))
            len++;
        // The word is cut in the copy, but p later moves on by the full len. The tail of a
        // 300-character word is thus skipped and does not turn up as the next word.
        size_t keep = len < NIC_WORD_MAX - 1 ? len : NIC_WORD_MAX - 1;
        memcpy(words[n], p, keep);
        words[n][keep] = '\0';
        n++;
        p += len;
    }
    return n;
}

/* Copies src into dst of size bytes, cut to fit. */
void copy_text(char *dst, size_t size, const char *src) {
    // size must be at least 1, because size - 1 would wrap around at 0. strnlen looks at no more
    // than size - 1 bytes of src, which leaves one byte for the terminator.
    size_t n = strnlen(src, size - 1);
    memcpy(dst, src, n);
    dst[n] = '\0';
}

// An empty string counts as blank too, and so does a line holding just its newline.
bool blank_line(const char *line) {
    for (; *line; line++)
        if (!isspace((unsigned char)*line))
            return false;
    return true;
}

} // namespace

// Gives other source files the copy_text of this file's unnamed namespace, with the same cut and
// the same need for a size of at least 1.
void nic_copy(char *dst, size_t size, const char *src) {
    copy_text(dst, size, src);
}

// Text that does not fit is cut at size - 1 characters and still terminated. The result of
// vsnprintf is dropped, so the caller does not learn of a cut.
void nic_format(char *dst, size_t size, const char *format, ...) {
    va_list ap;
    va_start(ap, format);
    vsnprintf(dst, size, format, ap);
    va_end(ap);
}

// Returns the number in the eighth column of the first line whose first word is exactly pif_name.
// The result is 0 both when no line matches and when the matching line has no number there.
int nic_parse_cfg_mtu(FILE *fp, const char *pif_name) {
    char line[NIC_LINE_MAX];
    while (fgets(line, sizeof line, fp)) {
        char f[7][NIC_WORD_MAX];
        int mtu = 0;
        // got reaches 8 when seven words and a number were read. A port group name of a different
        // word count shifts the columns, and the conversion of %d may then fail.
        int got = sscanf(line, "%255s %255s %255s %255s %255s %255s %255s %d ", f[0], f[1], f[2],
                         f[3], f[4], f[5], f[6], &mtu);
        // On a blank line sscanf returns EOF and f[0] stays unset, so got is tested before the
        // comparison. The first line with the right name decides; later ones are not tried.
        if (got >= 1 && strcmp(f[0], pif_name) == 0)
            return got == 8 ? mtu : 0;
    }
    return 0;
}

/* A line of "esxcfg-vmknic -l": interface, port group (one or more words),
 * IP family, then the family's columns. The family word is looked for after
 * the interface name, so that port groups of any number of words parse; with
 * a two-word port group the positions are the classic w4..w12. */
void nic_parse_vmknic(FILE *fp, const char *pif_name, dynamic_interface_info_t *pif) {
    char line[NIC_LINE_MAX];
    if (!fgets(line, sizeof line, fp))
        return; // header line
    // The loop does not stop at a match. An interface with an IPv4 and an IPv6 row gets the fields
    // of both, and mtu comes from whichever matching row is last.
    while (fgets(line, sizeof line, fp)) {
        char w[NIC_MAX_WORDS][NIC_WORD_MAX];
        int n = split_words(line, w, NIC_MAX_WORDS);
        int fam = -1;
        // The search starts at word 1 because word 0 is the interface name. The first family word
        // wins.
        for (int i = 1; i < n; i++) {
            if (strcmp(w[i], "IPv4") == 0 || strcmp(w[i], "IPv6") == 0) {
                fam = i;
                break;
            }
        }
        if (fam < 0)
            continue;
        bool v4 = strcmp(w[fam], "IPv4") == 0;
        /* column offsets from the family word */
        int mac_at = fam + (v4 ? 4 : 3);
        // The MAC is the last of the columns that must be present. Once mac_at is below n, the
        // address, mask and broadcast words before it exist too and are read below without tests.
        // With "vmk0 Management Network IPv4 ..." fam is 3, so the MAC is word 7 and the MTU word
        // 8; an IPv6 row has one column fewer before the MAC.
        if (mac_at >= n)
            continue;
        char mac[NIC_WORD_MAX];
        copy_text(mac, sizeof mac, w[mac_at]);
        // Turns the hex letters of the copy into capitals, since the strcmp below is
        // case-sensitive. pcurrent_mac is compared as it stands and so has to be in capitals to
        // match.
        for (char *c = mac; *c; c++)
            if (*c >= 'a' && *c <= 'f')
                *c = (char)toupper((unsigned char)*c);
        // A row is taken if either the name or the MAC matches; it is skipped when both differ.
        if (strcmp(w[0], pif_name) != 0 && strcmp(mac, pif->pcurrent_mac) != 0)
            continue;
        if (v4) {
            copy_text(pif->pip_addr, sizeof pif->pip_addr, w[fam + 1]);
            copy_text(pif->pnetmask, sizeof pif->pnetmask, w[fam + 2]);
            copy_text(pif->pbroadcast, sizeof pif->pbroadcast, w[fam + 3]);
            // 1 means DHCP and 2 anything else, including a row too short to have the column.
            pif->ipv4_dhcp = (fam + 8 < n && strcmp(w[fam + 8], "DHCP") == 0) ? 1 : 2;
            pif->mtu = fam + 5 < n ? atoi(w[fam + 5]) : 0;
        } else {
            // Both address fields get the same text; no long form is worked out from a shortened
            // address.
            copy_text(pif->pipv6_addr, sizeof pif->pipv6_addr, w[fam + 1]);
            copy_text(pif->pipv6_shorthand_addr, sizeof pif->pipv6_shorthand_addr, w[fam + 1]);
            // Base 0 reads "64" as 64, but would also accept a 0x prefix as hexadecimal and a
            // leading 0 as octal.
            pif->pipv6_refix_length = (uint32_t)strtoul(w[fam + 2], NULL, 0);
            // No scope is read from this listing, so any earlier value is reset.
            // nic_parse_ifconfig_inet6 can set a real one, which makes the order of the two calls
            // matter on the same pif.
            pif->ipv6_scope = ipv6_unspecified_scope;
            pif->ipv6_dhcp = (fam + 7 < n && strcmp(w[fam + 7], "DHCP") == 0) ? 1 : 2;
            pif->mtu = fam + 4 < n ? atoi(w[fam + 4]) : 0;
        }
    }
}

// Takes the address, prefix length and scope from the first line that starts with the word inet6.
// If there is none, pif keeps its values.
void nic_parse_ifconfig_inet6(FILE *fp, dynamic_interface_info_t *pif) {
    char line[NIC_LINE_MAX];
    // The first line is dropped unread, so an inet6 entry there would not be seen.
    if (!fgets(line, sizeof line, fp))
        return;
    while (fgets(line, sizeof line, fp)) {
        char w[4][NIC_WORD_MAX];
        int got = sscanf(line, "%255s %255s %255s %255s", w[0], w[1], w[2], w[3]);
        if (got < 1 || strcmp(w[0], "inet6") != 0)
            continue;
        // An inet6 line without an address word ends the search with pif unchanged.
        if (got < 3)
            return;
        // For "inet6 addr: fe80::1/64 Scope:Link" w[2] is "fe80::1/64". Ending it at the slash
        // leaves "fe80::1" as the address and "64" behind it as the prefix length. Without a slash
        // the old prefix length stays.
        char *slash = strchr(w[2], '/');
        if (slash) {
            *slash = '\0';
            pif->pipv6_refix_length = (uint32_t)strtoul(slash + 1, NULL, 0);
        }
        copy_text(pif->pipv6_addr, sizeof pif->pipv6_addr, w[2]);
        copy_text(pif->pipv6_shorthand_addr, sizeof pif->pipv6_shorthand_addr, w[2]);
        // With three words w[3] was never filled, so it must not be read; the scope then falls
        // through to unspecified.
        const char *scope = got >= 4 ? w[3] : "";
        if (strcmp(scope, "Scope:Link") == 0)
            pif->ipv6_scope = ipv6_link_scope;
        else if (strcmp(scope, "Scope:Global") == 0)
            pif->ipv6_scope = ipv6_global_scope;
        else if (strcmp(scope, "Scope:Host") == 0)
            pif->ipv6_scope = ipv6_loopback_scope;
        else
            pif->ipv6_scope = ipv6_unspecified_scope;
        return;
    }
}

/* The device name is compared with whole words, so vmnic1 never takes the
 * line of vmnic10. */
int nic_parse_lspci_p_irq(FILE *fp, const char *netdev, int *irq) {
    char line[NIC_LINE_MAX];
    while (fgets(line, sizeof line, fp)) {
        char w[NIC_MAX_WORDS][NIC_WORD_MAX];
        int n = split_words(line, w, NIC_MAX_WORDS);
        bool named = false;
        for (int i = 0; i < n && !named; i++)
            named = strcmp(w[i], netdev) == 0;
        // The slash is looked for in the whole line, not in the word that named the device, so the
        // first slash on the line counts.
        const char *slash = strchr(line, '/');
        if (!named || !slash)
            continue;
        char word[NIC_WORD_MAX];
        int value;
        // Scanning starts at the slash: in "11/ 57 vmnic1" word takes "/" and value takes 57. In
        // "11/57 ..." word would take "/57" and the number would have to follow it.
        if (sscanf(slash, "%255s %d", word, &value) == 2) {
            *irq = value;
            return 0;
        }
        // The first line with both the device name and a slash decides. If no number can be read
        // from it, the search fails and *irq is left alone.
        return -1;
    }
    return -1;
}

// Finds the first line containing "IRQ" and reads the number after that word: "routed to IRQ 16"
// gives 16. Returns 0 on success, or -1 with *irq unchanged. No device name is checked, so the
// stream has to describe a single device.
int nic_parse_lspci_v_irq(FILE *fp, int *irq) {
    char line[NIC_LINE_MAX];
    while (fgets(line, sizeof line, fp)) {
        const char *at = strstr(line, "IRQ");
        if (!at)
            continue;
        char word[NIC_WORD_MAX];
        int value;
        if (sscanf(at, "%255s %d", word, &value) == 2) {
            *irq = value;
            return 0;
        }
        return -1;
    }
    return -1;
}

// Reads the stream twice, first to count the rows and then to fill a table of that size, so fp
// must be seekable. On success the caller owns the calloc'ed table. With no rows or no memory the
// outputs stay NULL and 0.
void nic_parse_routes(FILE *fp, int hypervisor, commonRouteTable_t **pRouteTable, int *numRoutes) {
    char line[NIC_LINE_MAX];
    *pRouteTable = NULL;
    *numRoutes = 0;
    int headers = 0;
    int n = 0;
    while (fgets(line, sizeof line, fp)) {
        // Two heading lines are passed over in both passes; the two skips must agree or the count
        // no longer fits the rows.
        if (headers < 2) {
            headers++;
            continue;
        }
        if (!blank_line(line) && oxu_row_room("route table", n))
            n++;
    }
    if (n == 0)
        return;
    // Zeroed memory matters: a line that does not parse still uses up a row, which then has empty
    // strings and a metric of 0.
    commonRouteTable_t *table = (commonRouteTable_t *)calloc((size_t)n, sizeof *table);
    if (!table)
        return;
    rewind(fp);
    headers = 0;
    int i = 0;
    // The test on i keeps the fill inside the table if the file has grown since the count or
    // oxu_row_room turned rows away.
    while (i < n && fgets(line, sizeof line, fp)) {
        if (headers < 2) {
            headers++;
            continue;
        }
        if (blank_line(line))
            continue;
        commonRouteTable_t *r = &table[i++];
        char w[3][NIC_WORD_MAX] = {{0}};
        if (hypervisor) {
            // Here the mask is the second word, and a destination of "default" is written as
            // 0.0.0.0. The third word may be missing.
            if (sscanf(line, "%255s %255s %255s", w[0], w[1], w[2]) >= 2) {
                copy_text(r->routeDest, sizeof r->routeDest,
                          strcmp(w[0], "default") == 0 ? "0.0.0.0" : w[0]);
                copy_text(r->routeMask, sizeof r->routeMask, w[1]);
            }
        } else {
            char flags[NIC_WORD_MAX];
            int metric = 0, ref = 0, use = 0;
            int got = sscanf(line, "%255s %255s %255s %255s %d %d %d", w[0], w[1], w[2], flags,
                             &metric, &ref, &use);
            if (got >= 3) {
                copy_text(r->routeDest, sizeof r->routeDest, w[0]);
                copy_text(r->routeMask, sizeof r->routeMask, w[2]);
            }
            if (got >= 5)
                r->routeMetric1 = (uint32_t)metric;
        }
    }
    *pRouteTable = table;
    *numRoutes = n;
}

// Uses the first line that contains both driver and version, anywhere and as plain substrings, so
// a short version such as "1.2" also matches inside "11.25". Returns 0 with date filled, or -1
// with date untouched.
int nic_parse_driver_date(FILE *fp, int esxi5, const char *driver, const char *version, char *date,
                          size_t size) {
    char line[NIC_LINE_MAX];
    while (fgets(line, sizeof line, fp)) {
        if (!strstr(line, driver) || !strstr(line, version))
            continue;
        char w[4][81];
        if (esxi5) {
            // %*80s passes over the fourth word without storing or counting it, so four
            // conversions mean five words were present and w[3] holds the fifth.
            if (sscanf(line, "%80s %80s %80s %*80s %80s", w[0], w[1], w[2], w[3]) != 4)
                return -1;
            copy_text(date, size, w[3]);
        } else {
            if (sscanf(line, "%80s %80s %80s", w[0], w[1], w[2]) != 3)
                return -1;
            copy_text(date, size, w[2]);
        }
        return 0;
    }
    return -1;
}

namespace {

// SET replaces the field's value, so the last matching counter wins; SUM adds to what is there.
enum fold_kind { SET, SUM };

// offset is a byte offset into nic_stats_t. nic_fold_stats writes through it as a uint32_t, so a
// rule may name just fields of that type.
struct stat_rule {
    const char *name;
    size_t offset;
    fold_kind kind;
};

#define STAT(name, field, kind)                                                                    \
    { name, offsetof(nic_stats_t, field), kind }

// Several counter names lead to one field. With SUM rules, rx_bcast 3 and rx_mcast 4 make
// AdapterInNUCastPackets 7; a driver that reported one count under two SUM names would have it
// added twice.
const stat_rule stat_rules[] = {
    STAT("rx_bytes", AdapterInOctets, SET),
    STAT("rx_octets", AdapterInOctets, SET),
    STAT("rx bytes", AdapterInOctets, SET),
    STAT("tx_bytes", AdapterOutOctets, SET),
    STAT("tx_octets", AdapterOutOctets, SET),
    STAT("tx bytes", AdapterOutOctets, SET),
    STAT("rx_packets", AdapterGoodReceives, SET),
    STAT("rx_64_byte_packets", AdapterGoodReceives, SET),
    STAT("tx_packets", AdapterGoodTransmits, SET),
    STAT("tx_64_byte_packets", AdapterGoodTransmits, SET),
    STAT("rx_align_errors", AdapterAlignmentErrors, SET),
    STAT("tx_deferred", AdapterDeferredTransmissions, SET),
    STAT("tx_excess_collisions", AdapterExcessiveCollisions, SET),
    STAT("tx_excessive_collisions", AdapterExcessiveCollisions, SET),
    STAT("rx_fcs_errors", AdapterFCSErrors, SET),
    STAT("rx_frame_errors", AdapterFCSErrors, SET),
    STAT("rx_mac_ctrl_frames", AdapterInternalMacReceiveErrors, SET),
    STAT("rx_mac_ctrl_rcvd", AdapterInternalMacReceiveErrors, SET),
    STAT("rx_errors", AdapterInternalMacReceiveErrors, SET),
    STAT("tx_errors", AdapterInternalMacTransmitErrors, SET),
    STAT("tx_mac_errors", AdapterInternalMacTransmitErrors, SET),
    STAT("tx_late_collisions", AdapterLateCollisions, SET),
    STAT("tx_multi_collisions", AdapterMultipleCollisionFrames, SET),
    STAT("tx_mult_collisions", AdapterMultipleCollisionFrames, SET),
    STAT("tx_multi_coll_ok", AdapterMultipleCollisionFrames, SET),
    STAT("tx_single_collisions", AdapterSingleCollisionFrames, SET),
    STAT("tx_single_coll_ok", AdapterSingleCollisionFrames, SET),
    STAT("tx_carrier_errors", AdapterCarrierSenseErrors, SET),
    STAT("rx_long_length_errors", AdapterFrameTooLongs, SUM),
    STAT("rx_length_errors", AdapterFrameTooLongs, SUM),
    STAT("rx_ucast_packets", AdapterInUCastPackets, SET),
    STAT("rx_ucast", AdapterInUCastPackets, SET),
    STAT("tx_ucast_packets", AdapterOutUCastPackets, SET),
    STAT("tx_ucast", AdapterOutUCastPackets, SET),
    STAT("rx_broadcast", AdapterInNUCastPackets, SUM),
    STAT("rx_bcast", AdapterInNUCastPackets, SUM),
    STAT("rx_bcast_packets", AdapterInNUCastPackets, SUM),
    STAT("rx_multicast", AdapterInNUCastPackets, SUM),
    STAT("rx_mcast", AdapterInNUCastPackets, SUM),
    STAT("rx_mcast_packets", AdapterInNUCastPackets, SUM),
    STAT("tx_broadcast", AdapterOutNUCastPackets, SUM),
    STAT("tx_bcast", AdapterOutNUCastPackets, SUM),
    STAT("tx_bcast_packets", AdapterOutNUCastPackets, SUM),
    STAT("tx_multicast", AdapterOutNUCastPackets, SUM),
    STAT("tx_mcast", AdapterOutNUCastPackets, SUM),
    STAT("tx_mcast_packets", AdapterOutNUCastPackets, SUM),
    STAT("rx_ftq_discards", AdapterInDiscards, SUM),
    STAT("rx_discards", AdapterInDiscards, SUM),
    STAT("rx_fw_discards", AdapterInDiscards, SUM),
    STAT("tx_dropped", AdapterOutDiscards, SUM),
};

} // namespace

// names holds count fields of 32 bytes, and values[i] belongs to the i-th of them. The caller has
// to clear stats first, because SUM rules add to the old content and the fallbacks at the end test
// for 0.
void nic_fold_stats(const char *names, const uint64_t *values, uint32_t count, nic_stats_t *stats) {
    for (uint32_t i = 0; i < count; i++) {
        char name[33];
        // A 32-character name fills its field with no terminator, hence the 33-byte copy. The cast
        // to size_t keeps the offset from wrapping at 32 bits.
        memcpy(name, names + (size_t)i * 32, 32);
        name[32] = '\0';
        // The low 32 bits are kept, so a counter of 0x100000005 becomes 5. Sums wrap at 32 bits in
        // the same way.
        uint32_t value = (uint32_t)(values[i] & 0xFFFFFFFFu);
        for (const stat_rule &rule : stat_rules) {
            if (strcmp(name, rule.name) != 0)
                continue;
            uint32_t *field = (uint32_t *)((char *)stats + rule.offset);
            *field = rule.kind == SET ? value : *field + value;
        }
    }
    // When no unicast count was reported, or it was 0, the total of good packets stands in for it.
    // This has to come after the loop, since the counters may arrive in any order.
    if (stats->AdapterInUCastPackets == 0)
        stats->AdapterInUCastPackets = stats->AdapterGoodReceives;
    if (stats->AdapterOutUCastPackets == 0)
        stats->AdapterOutUCastPackets = stats->AdapterGoodTransmits;
}
