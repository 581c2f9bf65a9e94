/* Shared by the agent's fuzz targets: the input as the stream a parser
 * reads, a host table container to parse into, and the inputs whose first
 * byte picks the parser's variant. */
#ifndef QZ_FUZZ_INPUT_H
#define QZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "tvxHost/tvxHostTables.h"

/* The bytes as a read-only stream; NULL for no bytes. */
inline FILE *input_stream(const uint8_t *data, size_t size) {
    return size ? fmemopen((void *)data, size, "r") : NULL;
}

/* A container of the host tables' kind, emptied and freed at the end. */
struct HostRows {
    netsnmp_container *c;
    HostRows() {
        static bool listed = false;
        if (!listed) {
            netsnmp_container_init_list();
            listed = true;
        }
        c = netsnmp_container_find("fuzz:table_container");
    }
    ~HostRows() {
        host_table_free_items(c);
        CONTAINER_FREE(c);
    }
};

/* Runs parse(variant, stream): the input's first byte picks the variant,
 * the rest is the stream (nothing is parsed when the rest is empty). */
template <typename Parse> int parse_variant_input(const uint8_t *data, size_t size, Parse parse) {
    if (size < 1)
        return 0;
    FILE *f = input_stream(data + 1, size - 1);
    if (!f)
        return 0;
    parse(data[0], f);
    fclose(f);
    return 0;
}

/* A host table parser whose variant flag is the first byte's low bit. */
typedef int (*host_table_parser)(FILE *in, int variant, netsnmp_container *container);
inline int parse_host_table_input(const uint8_t *data, size_t size, host_table_parser parse) {
    return parse_variant_input(data, size, [parse](uint8_t variant, FILE *f) {
        HostRows rows;
        (void)parse(f, variant & 1, rows.c);
    });
}

#endif
