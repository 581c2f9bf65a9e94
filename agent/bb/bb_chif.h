/* Requests and answers of the management processor's health recorder (the
 * black box): one 1008-byte request written on a channel device of its own,
 * one 1008-byte answer read back. All fields little-endian, as on the wire. */
#ifndef QZ_BB_CHIF_H
#define QZ_BB_CHIF_H

#include <stddef.h>
#include <stdint.h>

#include "mp_channel.h"

#define BB_CHIF_SIZE 1008
#define BB_SERVICE 0x11 /* health-recorder service, in the header's svc word */
#define BB_MESSAGE 2    /* request type: black-box message */

/* Request kinds (subtype). */
#define BB_SUBTYPE_REGISTER 1
#define BB_SUBTYPE_UNREGISTER 2
#define BB_SUBTYPE_DETAIL 3
#define BB_SUBTYPE_DESCRIBE 4
#define BB_SUBTYPE_FILTER 5
#define BB_SUBTYPE_LOG 6
#define BB_SUBTYPE_LOG_ARRAY 7
#define BB_SUBTYPE_LOG_INSTANCE 9
#define BB_SUBTYPE_LOG_STATIC 11
#define BB_SUBTYPE_ALLOC 13

/* Answer codes. */
#define BB_RC_SUCCESS 0
#define BB_RC_INVALID_HANDLE 5

#define BB_NAME_SIZE 32                     /* names: at most 31 characters */
#define BLACKBOX_MAX_BLOB_SIZE 962          /* record data of one log request */
#define BB_BODY_SIZE (BB_CHIF_SIZE - 16)    /* 992 */
#define BB_DESCRIBE_MAX (BB_BODY_SIZE - 12) /* descriptor bytes per upload */
#define BB_FILTER_MAX_WORDS ((BB_BODY_SIZE - 12) / 4)
#define BB_ALLOC_REQ_SIZE 52 /* header, type, subtype, classs, name */
#define BB_DETAIL_MODIFY_CODE 2

/* Upload selection of a describe request. */
#define BB_SELECT_CLASS 1
#define BB_SELECT_CODE 2
#define BB_SELECT_FIELD 3

/* Scope bits (2-3) of a descriptor record's flags byte. */
enum BB_DESC_SCOPE { BB_SCOPE_CODE = 1, BB_SCOPE_CLASS = 2, BB_SCOPE_FIELD = 3 };
enum BB_DESC_SEVERITY {
    BB_SEV_CRITICAL = 1,
    BB_SEV_NONCRITICAL = 2,
    BB_SEV_INFORMATIONAL = 3,
    BB_SEV_PERIODIC = 4,
    BB_SEV_CONFIGURATION = 5,
    BB_SEV_STATE_CHANGE = 3,
};
enum BB_DESC_DATATYPE {
    BB_TYPE_BINARY = 0,
    BB_TYPE_TEXT = 1,
    BB_TYPE_UNSIGNED_LE = 2, /* also called numeric */
    BB_TYPE_SIGNED_LE = 3,
    BB_TYPE_UNSIGNED_BE = 4,
    BB_TYPE_SIGNED_BE = 5,
    BB_TYPE_SIGNAL = 6,
};
enum BB_DESC_DATAFMT {
    BB_FMT_OTHER = 0,
    BB_FMT_BYTE = 1,
    BB_FMT_WORD = 2,
    BB_FMT_DWORD = 4,
    BB_FMT_QWORD = 8,
};
enum BB_DESC_VISIBILITY {
    BB_VIS_RESERVED = 0,
    BB_VIS_CUSTOMER = 1,
    BB_VIS_SERVICE = 2,
    BB_VIS_ENGINEERING = 3,
};

#define BB_DESC_RECORD_FLAG 0x80
#define BB_DESC_FLAGS(scope) (BB_DESC_RECORD_FLAG | (((scope)&3) << 2))
#define BB_DESC_SEVTYPE(sev, type) ((uint8_t)(((sev)&0x0F) | (((type)&0x0F) << 4)))
#define BB_DESC_TEXT_SIZE 88

#pragma pack(push, 1)
/* One entry of the recorder's catalogue of a feeder class. */
struct BLACKBOX_DESCRIPTOR_RECORD {
    uint8_t flags;         /* bit 7 descriptor record, bits 2-3 scope */
    uint8_t classs;        /* class number */
    uint8_t code;          /* record code */
    uint8_t field;         /* field number within the code, from 0 */
    uint8_t severity_type; /* low nibble severity, high nibble data type */
    uint8_t format;        /* BB_DESC_DATAFMT */
    uint8_t visibility;    /* low 2 bits BB_DESC_VISIBILITY */
    uint8_t rsvd;
    char desc[BB_DESC_TEXT_SIZE]; /* NUL-terminated, at most 87 characters */
};
typedef BLACKBOX_DESCRIPTOR_RECORD BLACKBOX_CODE_DESCRIPTOR;
typedef BLACKBOX_DESCRIPTOR_RECORD BLACKBOX_FIELD_DESCRIPTOR;

struct BB_REGISTER_MSG {
    char name[BB_NAME_SIZE];
    uint32_t classs;
    uint32_t flags;
    uint32_t size;
    uint32_t count;
};

struct BB_UNREGISTER_MSG {
    int32_t handle;
};

struct BB_DETAIL_MSG {
    int32_t handle;
    uint32_t modify_mask;
    uint32_t classs;
    uint32_t code;
    uint32_t flags;
};

struct BB_DESCRIBE_MSG {
    int32_t handle;
    uint32_t selection;
    uint32_t size; /* bytes of descriptor data */
    unsigned char data[BB_DESCRIBE_MAX];
};

struct BB_FILTER_MSG {
    int32_t handle;
    int32_t type;
    uint32_t bytes; /* number of 32-bit filter words */
    uint32_t words[BB_FILTER_MAX_WORDS];
};

struct BB_LOG_MSG {
    int32_t handle;
    uint32_t size;
    uint32_t instance;
    uint32_t field;
    char data[BLACKBOX_MAX_BLOB_SIZE];
};

struct BB_ALLOC_MSG {
    int32_t classs;
    char name[BB_NAME_SIZE];
};

union BB_MESSAGE_BODY {
    BB_REGISTER_MSG reg;
    BB_UNREGISTER_MSG unreg;
    BB_DETAIL_MSG detail;
    BB_DESCRIBE_MSG describe;
    BB_FILTER_MSG filter;
    BB_LOG_MSG log;
    BB_ALLOC_MSG alloc;
    unsigned char raw[BB_BODY_SIZE];
};

struct bb_chif_req {
    struct pkt_hdr hdr;
    int32_t type;    /* BB_MESSAGE */
    int32_t subtype; /* request kind */
    union BB_MESSAGE_BODY body;
};

struct bb_chif_resp {
    struct pkt_hdr hdr;
    int32_t rcode; /* 0 success, 5 invalid handle; the class number of an allocation */
    union {
        int32_t handle; /* registration */
        unsigned char raw[BB_CHIF_SIZE - 12];
    } data;
};
#pragma pack(pop)

static_assert(sizeof(BLACKBOX_DESCRIPTOR_RECORD) == 96, "descriptor record is 96 bytes");
static_assert(sizeof(bb_chif_req) == BB_CHIF_SIZE, "request is 1008 bytes");
static_assert(sizeof(bb_chif_resp) == BB_CHIF_SIZE, "answer is 1008 bytes");
static_assert(offsetof(bb_chif_req, type) == 8, "type at offset 8");
static_assert(offsetof(bb_chif_req, subtype) == 12, "subtype at offset 12");
static_assert(offsetof(bb_chif_req, body) == 16, "body at offset 16");
static_assert(offsetof(bb_chif_req, body.log.data) == 32, "record data at offset 32");
static_assert(offsetof(bb_chif_req, body.alloc.name) + BB_NAME_SIZE == BB_ALLOC_REQ_SIZE,
              "class allocation is 52 bytes");
static_assert(offsetof(bb_chif_resp, rcode) == 8, "rcode at offset 8");
static_assert(offsetof(bb_chif_resp, data.handle) == 12, "handle at offset 12");

#endif
