/*
 * Built on strtok_r, so no state is shared between calls and doubled separators give no empty
 * words.
 */
#include "tvxHost/libtvxhost/host_words.h"

#include <string.h>

int host_split(char *buf, const char *seps, char **words, int max) {
    int n = 0;
    char *save = NULL;
    for (char *w = strtok_r(buf, seps, &save); w; w = strtok_r(NULL, seps, &save)) {
        if (n < max)
            words[n] = w;
        n++;
    }
    return n;
}
