/* One function per health-recorder request kind. Each returns 0 on success,
 * the recorder's answer code otherwise, or -1 when the request could not be
 * made (no channel, failed write or read, arguments out of bounds). */
#ifndef QZ_BB_LOG_H
#define QZ_BB_LOG_H

#include <stdint.h>

#include "bb/bb_chif.h"

int bb_register(const char *name, unsigned cls, unsigned flags, unsigned size, int *handle);
int bb_register_array(const char *name, unsigned cls, unsigned flags, unsigned size, unsigned count,
                      int *handle);
int bb_unregister(int handle);

/* Selects the code of the next record. */
int bb_code_set(int handle, unsigned code);

/* Upload size bytes (at most BB_DESCRIBE_MAX) of descriptor records. */
int bb_descriptor_class(int handle, unsigned size, const BLACKBOX_DESCRIPTOR_RECORD *toc);
int bb_descriptor_code(int handle, unsigned size, const BLACKBOX_DESCRIPTOR_RECORD *toc);
int bb_descriptor_field(int handle, unsigned size, const BLACKBOX_DESCRIPTOR_RECORD *toc);

/* bytes: number of 32-bit filter words (at most BB_FILTER_MAX_WORDS). */
int bb_filter(int handle, int type, unsigned bytes, const uint32_t *f);

/* Log size bytes (at most BLACKBOX_MAX_BLOB_SIZE) of record data. */
int bb_log(int handle, const char *data, unsigned size);
int bb_log_array(int handle, const char *data, unsigned size);
int bb_log_static(int handle, const char *data, unsigned size);
int bb_log_instance(int handle, unsigned instance, const char *data, unsigned size);

/* Allocates the feeder class of that name; the class number, or -1. */
int bb_class_allocate(const char *name);

/* Debug helpers kept for the message layouts; they do nothing. */
void dump_chif(const bb_chif_req *req);
void dump_alloc_req(const bb_chif_req *req);
void dump_alloc_resp(const bb_chif_resp *resp);
int bb_build_filter(void);

#endif
