/* Splitting a line of a data file into words. */
#ifndef QZ_TVXHOST_HOST_WORDS_H
#define QZ_TVXHOST_HOST_WORDS_H

#include <stddef.h>

/* Splits buf in place at runs of the separator characters seps; stores at
 * most max word pointers and returns the number of words found (which may
 * exceed max: the rest are counted, not stored). */
int host_split(char *buf, const char *seps, char **words, int max);

#endif
