/*
 * Reads lines and copies strings within fixed buffers for the data-file parsers. A NULL source is
 * copied as an empty string.
 */
#include "tvxHost/libtvxhost/host_io.h"

#include <string.h>

int host_read_line(FILE *f, char *buf, size_t size) {
    if (!f || !buf || size < 2)
        return 0;
    if (!fgets(buf, (int)size, f))
        return 0;
    size_t n = strlen(buf);
    // A last line that exactly fills the buffer also gets here, and the loop then stops at EOF.
    if (n > 0 && buf[n - 1] != '\n' && n == size - 1) {
        int c;
        while ((c = fgetc(f)) != EOF && c != '\n')
            ;
    }
    return 1;
}

void host_copy(char *dst, size_t dst_size, const char *src, size_t width) {
    if (!dst || dst_size == 0)
        return;
    if (width > dst_size - 1)
        width = dst_size - 1;
    size_t n = src ? strnlen(src, width) : 0;
    if (n)
        memcpy(dst, src, n);
    dst[n] = '\0';
}
