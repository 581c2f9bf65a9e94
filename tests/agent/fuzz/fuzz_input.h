/* Shared by the agent's fuzz targets: the input as the stream a parser
 * reads, and a host table container to parse into. */
#ifndef QZ_FUZZ_INPUT_H
#define QZ_FUZZ_INPUT_H

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "tvxHost/tvxHostTables.h"

/* The bytes as a read-only stream; NULL for no bytes. */
inline FILE *input_stream(const uint8_t *data, size_t size)
{
    return size ? fmemopen((void *)data, size, "r") : NULL;
}

/* A container of the host tables' kind, emptied and freed at the end. */
struct HostRows {
    netsnmp_container *c;
    HostRows()
    {
        static bool listed = false;
        if (!listed) {
            netsnmp_container_init_list();
            listed = true;
        }
        c = netsnmp_container_find("fuzz:table_container");
    }
    ~HostRows()
    {
        host_table_free_items(c);
        CONTAINER_FREE(c);
    }
};

#endif
