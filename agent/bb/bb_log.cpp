/*
 * Turns calls into requests to the health recorder and hands back its answers. The public
 * functions check their sizes, build a request on the stack through start_request, fill one member
 * of the body union and send it. Most go through send_request; registration uses bb_exchange
 * because it needs the answer's length, and class allocation writes a shorter request and reads
 * its answer itself. The sequence counter s_sequence is the only state shared between calls here.
 * A caller needs a class number before it registers, and a handle from registration before it
 * selects codes, describes or logs.
 */
#include "bb/bb_log.h"

#include <string.h>

#include "bb/bb_vmware.h"

/* A zeroed request with its header, type and subtype filled in. */
static void start_request(bb_chif_req *req, int subtype) {
    // Requests go out at full size, so the zeroing keeps stale stack bytes off the wire; copy_name
    // also depends on it for its terminator.
    memset(req, 0, sizeof *req);
    req->hdr.seq = ++s_sequence;
    req->hdr.cmd = 0;
    req->hdr.svc = BB_SERVICE;
    req->type = BB_MESSAGE;
    req->subtype = subtype;
}

// Copies at most 31 characters and writes no NUL itself for longer names: byte 32 is still zero
// from start_request. A NULL name leaves the field empty.
static void copy_name(char dst[BB_NAME_SIZE], const char *name) {
    if (name)
        strncpy(dst, name, BB_NAME_SIZE - 1);
}

static int send_request(bb_chif_req *req, bb_chif_resp *resp) {
    return doWriteRead(req, (int)sizeof *req, resp);
}

int bb_register_array(const char *name, unsigned cls, unsigned flags, unsigned size, unsigned count,
                      int *handle) {
    bb_chif_req req;
    bb_chif_resp resp;

    start_request(&req, BB_SUBTYPE_REGISTER);
    copy_name(req.body.reg.name, name);
    req.body.reg.classs = cls;
    req.body.reg.flags = flags;
    req.body.reg.size = size;
    req.body.reg.count = count;
    int len;
    // The usable minimum is 16 bytes: the handle sits at offset 12 and takes 4. A shorter success
    // would leave the handle unread, so it counts as a failure.
    int rc = bb_exchange(&req, (int)sizeof req, &resp, &len);
    /* a success without the handle word cannot be used */
    if (rc == 0 && len < (int)(offsetof(bb_chif_resp, data.handle) + sizeof resp.data.handle))
        return -1;
    if (rc == 0 && handle)
        *handle = resp.data.handle;
    return rc;
}

int bb_register(const char *name, unsigned cls, unsigned flags, unsigned size, int *handle) {
    return bb_register_array(name, cls, flags, size, 0, handle);
}

int bb_unregister(int handle) {
    bb_chif_req req;
    bb_chif_resp resp;

    start_request(&req, BB_SUBTYPE_UNREGISTER);
    req.body.unreg.handle = handle;
    return send_request(&req, &resp);
}

int bb_code_set(int handle, unsigned code) {
    bb_chif_req req;
    bb_chif_resp resp;

    start_request(&req, BB_SUBTYPE_DETAIL);
    req.body.detail.handle = handle;
    // The mask names the code as the one value to change; class and flags are sent as zero beside
    // it.
    req.body.detail.modify_mask = BB_DETAIL_MODIFY_CODE;
    req.body.detail.classs = 0;
    req.body.detail.code = code;
    req.body.detail.flags = 0;
    return send_request(&req, &resp);
}

static int describe(int handle, unsigned selection, unsigned size,
                    const BLACKBOX_DESCRIPTOR_RECORD *toc) {
    bb_chif_req req;
    bb_chif_resp resp;

    // The limit is 992 - 12 = 980 bytes, so ten 96-byte records (960) fit and eleven do not. A
    // NULL toc is accepted only with size 0.
    if (size > BB_DESCRIBE_MAX || (size > 0 && !toc))
        return -1;
    start_request(&req, BB_SUBTYPE_DESCRIBE);
    req.body.describe.handle = handle;
    req.body.describe.selection = selection;
    req.body.describe.size = size;
    if (size > 0)
        memcpy(req.body.describe.data, toc, size);
    return send_request(&req, &resp);
}

int bb_descriptor_class(int handle, unsigned size, const BLACKBOX_DESCRIPTOR_RECORD *toc) {
    return describe(handle, BB_SELECT_CLASS, size, toc);
}

int bb_descriptor_code(int handle, unsigned size, const BLACKBOX_DESCRIPTOR_RECORD *toc) {
    return describe(handle, BB_SELECT_CODE, size, toc);
}

int bb_descriptor_field(int handle, unsigned size, const BLACKBOX_DESCRIPTOR_RECORD *toc) {
    return describe(handle, BB_SELECT_FIELD, size, toc);
}

int bb_filter(int handle, int type, unsigned bytes, const uint32_t *f) {
    bb_chif_req req;
    bb_chif_resp resp;

    // Despite its name, bytes counts 32-bit words: the limit is 980 / 4 = 245, and the copy below
    // multiplies by 4.
    if (bytes > BB_FILTER_MAX_WORDS || (bytes > 0 && !f))
        return -1;
    start_request(&req, BB_SUBTYPE_FILTER);
    req.body.filter.handle = handle;
    req.body.filter.type = type;
    req.body.filter.bytes = bytes;
    if (bytes > 0)
        memcpy(req.body.filter.words, f, bytes * sizeof *f);
    return send_request(&req, &resp);
}

// Shared by the four log kinds, which differ in subtype and instance. The size check must precede
// the copy, since data holds only 962 bytes.
static int log_data(int subtype, int handle, unsigned instance, const char *data, unsigned size) {
    bb_chif_req req;
    bb_chif_resp resp;

    if (size > BLACKBOX_MAX_BLOB_SIZE || (size > 0 && !data))
        return -1;
    start_request(&req, subtype);
    req.body.log.handle = handle;
    req.body.log.size = size;
    req.body.log.instance = instance;
    req.body.log.field = 0;
    if (size > 0)
        memcpy(req.body.log.data, data, size);
    return send_request(&req, &resp);
}

int bb_log(int handle, const char *data, unsigned size) {
    return log_data(BB_SUBTYPE_LOG, handle, 0, data, size);
}

int bb_log_array(int handle, const char *data, unsigned size) {
    return log_data(BB_SUBTYPE_LOG_ARRAY, handle, 0, data, size);
}

int bb_log_static(int handle, const char *data, unsigned size) {
    return log_data(BB_SUBTYPE_LOG_STATIC, handle, 0, data, size);
}

int bb_log_instance(int handle, unsigned instance, const char *data, unsigned size) {
    return log_data(BB_SUBTYPE_LOG_INSTANCE, handle, instance, data, size);
}

int bb_class_allocate(const char *name) {
    bb_chif_req req;
    bb_chif_resp resp;

    start_request(&req, BB_SUBTYPE_ALLOC);
    req.body.alloc.classs = 0;
    copy_name(req.body.alloc.name, name);
    // Only the first 52 bytes are sent: 16 of header, type and subtype, 4 of class and 32 of name.
    if (doWrite(&req, BB_ALLOC_REQ_SIZE) <= 0)
        return -1;
    int n = bb_read_answer(req.hdr.seq, &resp);
    if (n <= 0)
        return -1;
    /* An answer too short to hold its rcode carries no class number. */
    if (n < (int)(offsetof(bb_chif_resp, rcode) + sizeof resp.rcode))
        return -1;
    // Here rcode is the class number and not a status, so a nonzero value is no error; callers
    // compare with -1 alone.
    return resp.rcode;
}

void dump_chif(const bb_chif_req *) {}
void dump_alloc_req(const bb_chif_req *) {}
void dump_alloc_resp(const bb_chif_resp *) {}
int bb_build_filter(void) {
    return 0;
}
