/* Bounded reading of the collector's data files. */
#ifndef QZ_TVXHOST_HOST_IO_H
#define QZ_TVXHOST_HOST_IO_H

#include <stddef.h>
#include <stdio.h>

/* Reads one line of at most size-1 characters into buf (its line end kept
 * when it fits). The rest of a longer line is read and dropped, so that it
 * never comes back as a line of its own. 1 when a line was read, 0 at the
 * end of the file. */
int host_read_line(FILE *f, char *buf, size_t size);

/* Copies at most width characters of src into dst (of size > width). */
void host_copy(char *dst, size_t dst_size, const char *src, size_t width);

#endif
