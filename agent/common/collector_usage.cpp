/* The usage sample: esxtop batch output, process counts and the usage file.
 *
 * The batch output is one header line of quoted column names and one line
 * of quoted values, every token ended by a comma; the value line's first
 * token is the one that begins with the line feed. Columns are found by
 * substring in the header and taken by number in the value line. */
#include "collector.h"

#include <limits.h>
#include <string.h>

namespace {

/* Tokens are read through this bound; the rest of a longer token is
 * skipped. Column names and values are far shorter. */
const size_t kTokenMax = 512;

/* Reads the next comma-ended token (the comma is consumed, not kept).
 * Returns 0 at the end of the stream when nothing was read. */
int read_token(FILE *in, char *tok, size_t size) {
    size_t len = 0;
    int c;
    int any = 0;
    while ((c = getc(in)) != EOF) {
        any = 1;
        if (c == ',')
            break;
        if (len + 1 < size)
            tok[len++] = (char)c;
    }
    tok[len] = '\0';
    return any;
}

/* Leading decimal integer of s (after an optional quote): its sign and its
 * magnitude, bounded so that the value and its hundredths fit an int.
 * Returns 0 when s has no digit. */
int leading_number(const char *s, int *neg, long long *mag, const char **end) {
    if (*s == '"')
        s++;
    *neg = 0;
    if (*s == '-') {
        *neg = 1;
        s++;
    }
    if (*s < '0' || *s > '9')
        return 0;
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; s++)
        if (v <= INT_MAX / 100)
            v = v * 10 + (*s - '0');
    *mag = v > INT_MAX / 100 ? INT_MAX / 100 : v;
    *end = s;
    return 1;
}

/* "12.34" as 1234 hundredths; fraction digits beyond the second are
 * dropped and a single one counts as tenths ("0.5" is 50). */
int hundredths(const char *tok, int *out) {
    int neg;
    long long whole;
    const char *p;
    if (!leading_number(tok, &neg, &whole, &p))
        return 0;
    long long frac = 0;
    if (*p == '.') {
        p++;
        int digits = 0;
        for (; *p >= '0' && *p <= '9'; p++)
            if (digits < 2) {
                frac = frac * 10 + (*p - '0');
                digits++;
            }
        if (digits == 1)
            frac *= 10;
    }
    long long v = whole * 100 + frac;
    if (v > INT_MAX)
        v = INT_MAX;
    *out = (int)(neg ? -v : v);
    return 1;
}

/* A plain integer ("\"%d"). */
int whole_number(const char *tok, int *out) {
    int neg;
    long long v;
    const char *p;
    if (!leading_number(tok, &neg, &v, &p))
        return 0;
    *out = (int)(neg ? -v : v);
    return 1;
}

struct Columns {
    long long load[3];
    long long mem[7];
    long long cpuIdx, cpuLast, pctIdx, pctLast, coreIdx, coreLast;
};

const char *const kLoadNames[3] = {"Cpu Load (1 Minute Avg)", "Cpu Load (5 Minute Avg)",
                                   "Cpu Load (15 Minute Avg)"};
const char *const kMemNames[7] = {
    "Machine MBytes", "\\Memory\\Free MBytes",  "\\Kernel MBytes",         "NonKernel MBytes",
    "Console MBytes", "Kernel Reserved MBytes", "Kernel Unreserved MBytes"};

void header_token(const char *tok, long long n, Columns *c, struct oxu_usage *u) {
    for (int i = 0; i < 3; i++)
        if (strstr(tok, kLoadNames[i]))
            c->load[i] = n;
    for (int i = 0; i < 7; i++)
        if (strstr(tok, kMemNames[i]))
            c->mem[i] = n;
    if (c->cpuIdx == 0 && strstr(tok, "% Processor Time"))
        c->cpuIdx = n;
    if (c->pctIdx == 0 && strstr(tok, "% Util Time")) {
        c->pctIdx = n;
        /* The column before the first utilisation column is the total of
         * the used-time columns. Without used-time columns in front the
         * count means nothing: no CPUs then. */
        long long cpus = c->cpuIdx > 0 ? (c->pctIdx - 1) - c->cpuIdx : 0;
        if (cpus < 0)
            cpus = 0;
        u->cpus = cpus > OXU_MAX_CPUS ? OXU_MAX_CPUS : (int)cpus;
        c->cpuLast = c->pctIdx - 2;
        c->pctLast = c->pctIdx - 1 + cpus;
    }
    if (c->coreIdx == 0 && strstr(tok, "% Core Util Time")) {
        c->coreIdx = n;
        u->cores = u->cpus;
        c->coreLast = c->coreIdx - 1 + u->cores;
    }
}

void store(int *array, long long idx, int limit, const char *tok) {
    if (idx >= 0 && idx < limit)
        hundredths(tok, &array[idx]);
}

void value_token(const char *tok, long long n, const Columns *c, struct oxu_usage *u) {
    int *load[3] = {&u->loadavg1, &u->loadavg5, &u->loadavg15};
    int *mem[7] = {&u->totalMBytes, &u->freeMBytes,  &u->kernelMBytes, &u->nonKernelMBytes,
                   &u->cosMBytes,   &u->krsvdMBytes, &u->kursvdMBytes};
    for (int i = 0; i < 3; i++)
        if (n == c->load[i] && tok[0] == '"')
            hundredths(tok, load[i]);
    for (int i = 0; i < 7; i++)
        if (n == c->mem[i] && tok[0] == '"')
            whole_number(tok, mem[i]);
    if (u->cpus > 0) {
        if (n >= c->cpuIdx && n <= c->cpuLast)
            store(u->cpuUsed, n - c->cpuIdx, u->cpus, tok);
        if (n >= c->pctIdx && n <= c->pctLast)
            store(u->cpuUtil, n - c->pctIdx, u->cpus, tok);
    }
    if (u->cores > 0 && n >= c->coreIdx && n <= c->coreLast)
        store(u->coreUtil, n - c->coreIdx, u->cores, tok);
}

/* One line of at most size-1 characters; the rest of a longer line is
 * skipped. Returns 0 at the end of the stream. */
int read_line(FILE *in, char *buf, size_t size) {
    if (!fgets(buf, (int)size, in))
        return 0;
    if (!strchr(buf, '\n')) {
        int c;
        while ((c = getc(in)) != EOF && c != '\n')
            ;
    }
    return 1;
}

} // namespace

void oxu_parse_esxtop(FILE *in, struct oxu_usage *u) {
    memset(u, 0, sizeof(*u));
    Columns c;
    memset(&c, 0, sizeof(c));
    char tok[kTokenMax];
    long long n = 0;
    int values = 0;
    while (read_token(in, tok, sizeof(tok))) {
        if (!values && tok[0] == '\n') {
            values = 1;
            n = 0;
        }
        n++;
        if (values)
            value_token(n == 1 ? tok + 1 : tok, n, &c, u);
        else
            header_token(tok, n, &c, u);
    }
}

void oxu_parse_esxtop_text(const char *text, size_t len, struct oxu_usage *u) {
    memset(u, 0, sizeof(*u));
    if (len == 0)
        return;
    FILE *in = fmemopen(const_cast<char *>(text), len, "r");
    if (!in)
        return;
    oxu_parse_esxtop(in, u);
    fclose(in);
}

void oxu_parse_counts(FILE *in, int classic, struct oxu_usage *u) {
    char line[64];
    if (read_line(in, line, sizeof(line)))
        whole_number(line + strspn(line, " \t"), &u->cartels);
    if (!classic && read_line(in, line, sizeof(line)))
        whole_number(line + strspn(line, " \t"), &u->worlds);
}

void oxu_write_usage(FILE *out, const struct oxu_usage *u) {
    fprintf(out, "cartels %d\r\n", u->cartels);
    fprintf(out, "worlds %d\r\n", u->worlds);
    fprintf(out, "loadavg1 %d\r\n", u->loadavg1);
    fprintf(out, "loadavg5 %d\r\n", u->loadavg5);
    fprintf(out, "loadavg15 %d\r\n", u->loadavg15);
    fprintf(out, "totalMBytes %d\r\n", u->totalMBytes);
    fprintf(out, "freeMBytes %d\r\n", u->freeMBytes);
    fprintf(out, "kernelMBytes %d\r\n", u->kernelMBytes);
    fprintf(out, "nonKernelMBytes %d\r\n", u->nonKernelMBytes);
    fprintf(out, "cosMBytes %d\r\n", u->cosMBytes);
    fprintf(out, "krsvdMBytes %d\r\n", u->krsvdMBytes);
    fprintf(out, "kursvdMBytes %d\r\n", u->kursvdMBytes);
    fprintf(out, "cpus %d\r\n", u->cpus);
    for (int i = 0; i < u->cpus && i < OXU_MAX_CPUS; i++)
        fprintf(out, "cpuUsed%d %d\r\n", i, u->cpuUsed[i]);
    fprintf(out, "cpus %d\r\n", u->cpus);
    for (int i = 0; i < u->cpus && i < OXU_MAX_CPUS; i++)
        fprintf(out, "cpuUtil%d %d\r\n", i, u->cpuUtil[i]);
    fprintf(out, "cores %d\r\n", u->cores);
    for (int i = 0; i < u->cores && i < OXU_MAX_CPUS; i++)
        fprintf(out, "coreUtil%d %d\r\n", i, u->coreUtil[i]);
}
