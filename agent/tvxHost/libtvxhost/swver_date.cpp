/* Release dates of the software-version rows: the sources' date texts to
 * a 14-character text, and that text to the 7 date bytes. */
#include <string.h>

#include "tvxHost/tvxHostTables.h"

namespace {

/* The next part of *p up to one of stops (or the end), cut to width; *p
 * moves past the stop character. */
void take(const char **p, const char *stops, char *out, size_t width) {
    size_t n = strcspn(*p, stops);
    size_t k = n < width ? n : width;
    memcpy(out, *p, k);
    out[k] = '\0';
    *p += n;
    if (**p)
        (*p)++;
}

void or_missing(char *part, const char *missing) {
    if (!part[0])
        strcpy(part, missing);
}

} // namespace

void process_rel_date(const char *id, const char *text, char *out) {
    char year[5], month[3], day[3], hour[3] = "", minute[3] = "", second[3] = "";
    const char *p = text ? text : "";
    if (id && strstr(id, "qz-classic-mgmt-solution")) {
        take(&p, "-", month, 2);
        take(&p, "-", day, 2);
        take(&p, " ", year, 4);
    } else {
        take(&p, "-", year, 4);
        take(&p, "-", month, 2);
        take(&p, "T", day, 2);
        take(&p, ":", hour, 2);
        take(&p, ":", minute, 2);
        take(&p, "", second, 2);
    }
    or_missing(year, "YYYY");
    or_missing(month, "XX");
    or_missing(day, "XX");
    or_missing(hour, "XX");
    or_missing(minute, "XX");
    or_missing(second, "XX");
    snprintf(out, 15, "%s%s%s%s%s%s", year, month, day, hour, minute, second);
}

int ConvertChTime_2_NumTime(const char *text, unsigned char *out) {
    static const int start[] = {0, 4, 6, 8, 10, 12};
    static const int width[] = {4, 2, 2, 2, 2, 2};
    int v[6];
    size_t len = text ? strnlen(text, 14) : 0;
    for (int i = 0; i < 6; i++) {
        v[i] = 0;
        for (int k = start[i]; k < start[i] + width[i] && (size_t)k < len; k++) {
            if (text[k] < '0' || text[k] > '9')
                break;
            v[i] = v[i] * 10 + (text[k] - '0');
        }
    }
    out[0] = (unsigned char)(v[0] >> 8);
    out[1] = (unsigned char)(v[0] & 0xFF);
    for (int i = 1; i < 6; i++)
        out[i + 1] = (unsigned char)v[i];
    return 0;
}
