// The thin wrappers of the driver command catalogue: one block, one request,
// errno turned into the wrapper's result.
#include "mbz_internal.h"

#include <initializer_list>

using namespace mbz;

namespace {

// One request with no output; 0 or the errno of the failure.
int send(mbz_cmd_block_t &b) {
    // A failed call that left errno at 0 is reported as EIO, because 0 would read as success to
    // the callers that test this result.
    return runcmd(&b) == 0 ? 0 : (errno ? errno : EIO);
}

// 0/1 wrappers.
int simple(mbz_cmd_block_t &b) {
    // Drops the errno, for commands whose callers need no finer result than worked or failed.
    return send(b) == 0 ? MBZ_OK : MBZ_ERROR;
}

// Sends a command whose whole answer fits a buffer of known size. The caller must supply at least
// that many bytes, and a NULL buffer is not tested here, so wrappers that need the test make it
// themselves.
int read_into(int board, DriverCommand command, void *buffer, uint32_t size) {
    mbz_cmd_block_t b = block(board, command);
    output(b, buffer, size);
    return simple(b);
}

// A fixed table read into a zeroed buffer; the number of leading entries
// before the first end marker, 0 when the request fails.
template <typename IsEnd>
int readTable(int board, DriverCommand command, void *table, int entries, uint32_t entry_size,
              IsEnd is_end) {
    if (!table)
        return 0;
    const uint32_t size = static_cast<uint32_t>(entries) * entry_size;
    // Clearing first makes the entries that the driver leaves untouched look like end markers, so
    // old contents of the caller's table cannot be counted.
    std::memset(table, 0, size);
    if (read_into(board, command, table, size) != 0)
        return 0;
    const uint8_t *t = static_cast<const uint8_t *>(table);
    int n = 0;
    // The bound is tested before the entry is read, so a completely full table, which has no end
    // marker, stops the count at its number of entries.
    while (n < entries && !is_end(t + static_cast<size_t>(n) * entry_size))
        n++;
    return n;
}

// A block whose output is a list led by its u32 capacity, sized for that
// many entries; false when the list is missing or the size does not fit.
bool listBlock(mbz_cmd_block_t &b, int board, DriverCommand command, void *list,
               uint32_t entry_size, uint32_t *capacity, uint32_t header = 4) {
    uint32_t size;
    if (!list)
        return false;
    *capacity = loadU32(list);
    // The capacity comes from the caller, so its byte size is checked before it becomes the
    // block's output size.
    if (!sizeFor(*capacity, entry_size, header, &size))
        return false;
    // The block is filled in only after both checks, so a caller that gets false must not send it.
    // The same memory brings the capacity in and takes the answer, which is why the capacity is
    // handed back separately: listResult needs the value from before the request.
    b = block(board, command);
    output(b, list, size);
    return true;
}

// Runs the device-id query: its code when it fails, refusal when the board
// is (refuse_sli4) or is not (!refuse_sli4) an SLI-4 board, else -1.
int kindGate(int board, bool refuse_sli4, int refusal) {
    // Callers go on only when the result is below 0 and return anything else as their own result.
    // With refuse_sli4 true, an SLI-4 board compares equal and gives the refusal, while another
    // board gives -1; with false it is the reverse.
    uint32_t id = 0;
    int rc = getBoardDeviceId(board, &id);
    if (rc != 0)
        return rc;
    return isSli4Board(id) == refuse_sli4 ? refusal : -1;
}

// One pair of a wrapper's errno table; request() scans the pairs in order and the first match
// wins.
struct ErrnoResult {
    int err;
    int result;
};

// One request: 0 on success, else the result mapped from errno.
int request(mbz_cmd_block_t &b, std::initializer_list<ErrnoResult> map, int other = MBZ_ERROR) {
    int err = send(b);
    if (err == 0)
        return MBZ_OK;
    for (const ErrnoResult &m : map)
        if (m.err == err)
            return m.result;
    // An errno that is not in the table ends here, so a wrapper lists just the failures it wants
    // to tell apart.
    return other;
}

// A list whose first u32 is its capacity, answered with E2BIG and a larger
// count when the driver has more.
int listResult(int err, const void *list, uint32_t capacity) {
    if (err == 0)
        return MBZ_OK;
    // The count is read again from the list after the request and compared with the capacity saved
    // before it. Room for 10 and a returned count of 14 gives MBZ_MORE_DATA; E2BIG with a count of
    // 10 or less is a plain error.
    if (err == E2BIG && loadU32(list) > capacity)
        return MBZ_MORE_DATA;
    return MBZ_ERROR;
}

} // namespace

extern "C" {

int MBZ_EndLoopback(int board) {
    int gate = kindGate(board, true, 1);
    // A value of 0 or above is final: either the failure of the device-id query or the refusal,
    // here 1 for an SLI-4 board.
    if (gate >= 0)
        return gate;
    mbz_cmd_block_t b = block(board, DriverCommand::EndLoopback);
    return simple(b);
}

// Does its own size and result handling instead of using listBlock and listResult, because the
// count of this list is its second word, at byte 4, behind an 8-byte header and before entries of
// 72 bytes.
int GetNodeStats(int board, uint32_t value, void *list) {
    if (!list)
        return MBZ_BAD_ARGUMENT;
    uint8_t *l = static_cast<uint8_t *>(list);
    // Saved before the request, since the answer goes to the same memory and the test for more
    // data needs the old count.
    uint32_t count = loadU32(l + 4);
    uint32_t size;
    if (!sizeFor(count, 72, 8, &size))
        return MBZ_BAD_ARGUMENT;
    mbz_cmd_block_t b = block(board, DriverCommand::GetNodeStatistics);
    b.arg1 = value;
    b.arg2 = count;
    output(b, list, size);
    int err = send(b);
    if (err == 0)
        return MBZ_OK;
    return err == E2BIG && loadU32(l + 4) > count ? MBZ_MORE_DATA : MBZ_ERROR;
}

int MBZ_ResetAdapter(int board, int kind) {
    // The kind goes to the driver unchanged, so values other than 1 and 2 are stopped before a
    // block is built.
    if (kind != 1 && kind != 2)
        return MBZ_BAD_ARGUMENT;
    mbz_cmd_block_t b = block(board, DriverCommand::ResetAdapter);
    b.arg1 = static_cast<uint32_t>(kind);
    return simple(b);
}

// PCI configuration data is little-endian, like this host: nothing to swap.
void SwapPciData(void *, uint32_t) {}

int WritePciCfg(int board, void *data, uint32_t offset, uint32_t length) {
    SwapPciData(data, length);
    mbz_cmd_block_t b = block(board, DriverCommand::WritePciConfig);
    b.arg1 = offset;
    b.arg2 = length;
    // The data is input here, so the block carries its address with an output size of 0 and the
    // real length travels in arg2.
    output(b, data, 0);
    // Hands back runcmd's own value, unlike MBZ_ReadPciCfg, which turns a failure into MBZ_ERROR.
    return runcmd(&b);
}

int MBZ_ReadPciCfg(int board, void *buffer, uint32_t offset, uint32_t length) {
    mbz_cmd_block_t b = block(board, DriverCommand::ReadPciConfig);
    b.arg1 = offset;
    b.arg2 = length;
    output(b, buffer, length);
    if (runcmd(&b) != 0)
        return MBZ_ERROR;
    SwapPciData(buffer, length);
    return MBZ_OK;
}

int ReadPciCfg(int board, void *buffer, uint32_t offset, uint32_t length) {
    return MBZ_ReadPciCfg(board, buffer, offset, length);
}

namespace {

// Memory access is refused on SLI-4 mode boards.
int memoryAccess(int board, DriverCommand command, void *buffer, uint32_t offset, uint32_t length,
                 bool reads) {
    // A caller's NULL never reaches the adapter; EINVAL as the driver's own refusal.
    if (!buffer && length)
        return MBZ_RUNCMD_FAILED;
    // Unlike the kindGate wrappers, this decides by the SLI mode the board runs in and not by its
    // device id. A failed mode query ends the call before any memory request is sent.
    uint32_t mode = 0;
    if (get_sli_mode(board, &mode) != 0)
        return MBZ_ERROR;
    if (mode >= 4)
        return MBZ_BAD_ARGUMENT;
    mbz_cmd_block_t b = block(board, command);
    b.arg1 = offset;
    b.arg2 = length;
    // For a write the buffer is the source, so its output size is 0; arg2 carries the length in
    // both directions.
    output(b, buffer, reads ? length : 0);
    return runcmd(&b);
}

int controlRegister(int board, DriverCommand command, uint32_t *value, uint32_t reg_offset,
                    bool reads) {
    if (!value)
        return MBZ_RUNCMD_FAILED;
    // The gate runs before the register request, so an SLI-4 board answers MBZ_NOT_SUPPORTED
    // without its registers being touched.
    int gate = kindGate(board, true, MBZ_NOT_SUPPORTED);
    if (gate >= 0)
        return gate;
    mbz_cmd_block_t b = block(board, command);
    b.arg1 = reg_offset;
    if (reads) {
        output(b, value, 4);
    } else {
        // A write passes the register value itself in arg2 and leaves the output size at 0; a read
        // has the 4-byte answer stored straight into *value.
        b.arg2 = *value;
        output(b, value, 0);
    }
    return runcmd(&b);
}

} // namespace

int ReadMem(int board, void *buffer, uint32_t offset, uint32_t length) {
    return memoryAccess(board, DriverCommand::ReadMemory, buffer, offset, length, true);
}

int WriteMem(int board, void *buffer, uint32_t offset, uint32_t length) {
    return memoryAccess(board, DriverCommand::WriteMemory, buffer, offset, length, false);
}

int WriteCtlReg(int board, uint32_t *value, uint32_t reg_offset) {
    return controlRegister(board, DriverCommand::WriteControlRegister, value, reg_offset, false);
}

int ReadCtlReg(int board, uint32_t *value, uint32_t reg_offset) {
    return controlRegister(board, DriverCommand::ReadControlRegister, value, reg_offset, true);
}

// Returns a count of entries and not a status: 0 stands for a NULL table, a failed request and an
// empty table alike. The table ends at the first entry whose first byte is 0.
int GetCfgParam(int board, void *table) {
    return readTable(board, DriverCommand::GetConfigParams, table, MBZ_CFG_PARAM_ENTRIES,
                     MBZ_CFG_PARAM_ENTRY_SIZE, [](const uint8_t *e) { return e[0] == 0; });
}

int SetCfgParam(int board, uint32_t value1, uint32_t value2) {
    mbz_cmd_block_t b = block(board, DriverCommand::SetConfigParam);
    b.arg1 = value1;
    b.arg2 = value2;
    return simple(b);
}

int GetVPDInfo(int board, void *vpd) {
    if (!vpd)
        return MBZ_ERROR;
    mbz_cmd_block_t b = block(board, DriverCommand::GetVpd);
    // The first word of the caller's buffer is an input, so it must be set before the call and is
    // read here before the answer overwrites it.
    b.arg4 = loadU32(vpd);
    output(b, vpd, MBZ_VPD_SIZE);
    // EINVAL is the one failure reported as MBZ_ERROR; the others all become MBZ_NO_SUCH_DEVICE.
    return request(b, {{EINVAL, MBZ_ERROR}}, MBZ_NO_SUCH_DEVICE);
}

int MBZ_GetDriverDumpRegion(int board, uint32_t region, void *buffer, uint32_t *length) {
    // Refused as the driver refuses a bad argument (EINVAL).
    if (!length || (!buffer && *length))
        return 2;
    int gate = kindGate(board, true, MBZ_NOT_SUPPORTED);
    if (gate >= 0)
        return gate;
    mbz_cmd_block_t b = block(board, DriverCommand::GetDriverDumpRegion);
    b.arg1 = region;
    // The length serves twice: its value sets the output size below, and its address goes to the
    // driver along with the request.
    b.arg2 = addr(length);
    b.arg4 = 1;
    output(b, buffer, *length);
    return request(b, {{ENOMEM, 3}, {EINVAL, 2}, {ENOENT, 4}}, MBZ_ERROR);
}

int MBZ_RunLoopbackTest(int board, mbz_loopback_test_t *test) {
    if (!test)
        return MBZ_ERROR;
    int gate = kindGate(board, true, 1);
    if (gate >= 0)
        return gate;
    mbz_cmd_block_t b = block(board, DriverCommand::RunLoopbackTest);
    // The test structure already holds the output buffer and its size in the block's form, so they
    // are copied field by field without output().
    b.arg1 = test->test_arg;
    b.out_buf = test->out_buf;
    b.out_size = test->out_size;
    // A failure without an errno arrives from send() as EIO and therefore also gives 6.
    return request(b, {{EIO, 6}, {ENODEV, 3}}, MBZ_ERROR);
}

int MBZ_ConfigLoopback(int board, int mode, uint32_t value) {
    int gate = kindGate(board, true, 1);
    if (gate >= 0)
        return gate;
    // Tested after the gate, so an SLI-4 board answers 1 even for a bad mode, and 3 is seen only
    // on boards that pass the gate.
    if (mode != 1 && mode != 2)
        return 3;
    mbz_cmd_block_t b = block(board, DriverCommand::ConfigLoopback);
    // Mode 1 is sent as 1 and mode 2 as 4; the caller's number is not the driver's.
    b.arg4 = mode == 1 ? 1 : 4;
    b.arg5 = value;
    return request(b, {{ETIMEDOUT, 2}}, MBZ_ERROR);
}

int MBZ_VPGetAttrib(int board, const uint8_t *port_wwn, void *attributes) {
    mbz_cmd_block_t b = block(board, DriverCommand::GetVirtualPortAttributes);
    b.arg1 = addr(port_wwn);
    output(b, attributes, 344);
    // ENOENT and EIO both count as a missing port, and so does a failure that set no errno,
    // because send() reports it as EIO.
    return request(b, {{ENOENT, MBZ_NO_SUCH_PORT}, {EIO, MBZ_NO_SUCH_PORT}});
}

int MBZ_VPGetList(int board, void *list) {
    mbz_cmd_block_t b;
    uint32_t capacity;
    if (!listBlock(b, board, DriverCommand::GetVirtualPortList, list, 20, &capacity))
        return MBZ_ERROR;
    // The list's address is sent twice, as the output buffer and as arg1.
    b.arg1 = addr(list);
    return listResult(send(b), list, capacity);
}

int MBZ_VPGetResource(int board, void *buffer) {
    return read_into(board, DriverCommand::GetVirtualPortResources, buffer, 16);
}

int MBZ_GetAllNodeInfoByWWN(int board, const uint8_t *port_wwn, void *list) {
    mbz_cmd_block_t b;
    uint32_t capacity;
    if (!listBlock(b, board, DriverCommand::GetAllNodeInfoByWwn, list, 308, &capacity))
        return MBZ_ERROR;
    b.arg1 = addr(port_wwn);
    // This command takes the capacity as an argument too, although it also leads the list, and
    // needs the port name in arg1.
    b.arg2 = capacity;
    return listResult(send(b), list, capacity);
}

int MBZ_NPIVReadyTest(int board, void *buffer) {
    return read_into(board, DriverCommand::NpivReadyTest, buffer, 4);
}
// The answer has a fixed size of 168 bytes and no length is passed in, so the caller must provide
// that much room.
int MBZ_GetLinkInfo(int board, void *buffer) {
    return read_into(board, DriverCommand::GetLinkInfo, buffer, 168);
}
int GetLinkInfo(int board, void *buffer) {
    return MBZ_GetLinkInfo(board, buffer);
}
int GetIOinfo(int board, void *buffer) {
    return read_into(board, DriverCommand::GetIoInfo, buffer, 96);
}

// The result is a count, as in GetCfgParam. An entry ends the table only when its first 8 bytes
// are all 0; one zero word alone does not.
int GetNodeInfo(int board, void *table) {
    return readTable(board, DriverCommand::GetNodeTable, table, MBZ_NODE_TABLE_ENTRIES,
                     MBZ_NODE_TABLE_ENTRY_SIZE,
                     [](const uint8_t *e) { return loadU32(e) == 0 && loadU32(e + 4) == 0; });
}

int MBZ_SendELSCmd(int board, uint64_t value1, uint64_t value2, uint32_t value4, void *response,
                   uint32_t *length) {
    if (!length)
        return MBZ_ERROR;
    mbz_cmd_block_t b = block(board, DriverCommand::SendEls);
    b.arg1 = value1;
    b.arg2 = value2;
    // The driver gets the address of the length, while its present value is used below as the room
    // in the response buffer. ERANGE is reported as MBZ_MORE_DATA.
    b.arg3 = addr(length);
    b.arg4 = value4;
    output(b, response, *length);
    return request(b, {{ENODEV, MBZ_NO_SUCH_DEVICE}, {ERANGE, MBZ_MORE_DATA}}, MBZ_ERROR);
}

// The parameters are not in block order: the first 64-bit one goes to arg3, the second to arg1 and
// the last to arg2. Results are 0 or a code from 252 to 255.
int SendMgmtCommand(int board, uint64_t value3, uint64_t value1, uint32_t value4, uint64_t value2,
                    uint32_t *length, int16_t small) {
    if (!length)
        return 252;
    uint32_t answer = static_cast<uint32_t>(-4);
    mbz_cmd_block_t b = block(board, DriverCommand::SendManagementCommand);
    b.arg1 = value1;
    b.arg2 = value2;
    b.arg3 = value3;
    b.arg4 = value4;
    b.arg5 = *length;
    b.small_arg = small;
    // The output buffer is the local count and not the caller's data; the caller's length goes in
    // through arg5 and is replaced by this count on success.
    output(b, &answer, sizeof answer);
    int err = send(b);
    if (err == 0) {
        *length = answer;
        return 0;
    }
    *length = 0;
    // By now *length is 0, so a caller that reads it after a failure does not take its own
    // capacity for a received length.
    switch (err) {
    case ERANGE:
        return 255;
    case ETIMEDOUT:
        return 254;
    case EACCES:
        return 253;
    default:
        return 252;
    }
}

int SendMgmtResponse(int board, uint64_t value1, uint64_t value2, int16_t small) {
    mbz_cmd_block_t b = block(board, DriverCommand::SendManagementResponse);
    b.arg1 = value1;
    b.arg2 = value2;
    b.small_arg = small;
    // A timeout gives 250 here, while SendMgmtCommand gives 254; the codes for ERANGE, EACCES and
    // other failures are the same in both.
    return request(b, {{ERANGE, 255}, {ETIMEDOUT, 250}, {EACCES, 253}}, 252);
}

int GetFcpBindList(int board, void *list) {
    mbz_cmd_block_t b;
    uint32_t capacity;
    if (!listBlock(b, board, DriverCommand::GetFcpBindList, list, 32, &capacity))
        return MBZ_ERROR;
    b.arg1 = capacity;
    // A list that is too small is not told apart here: each failure, E2BIG included, comes back as
    // MBZ_ERROR.
    return simple(b);
}

// Sends no request. It stores 0 in the first word of the caller's structure, leaves the rest
// untouched and succeeds even for NULL.
int GetFcpPersistentBinding(int, void *binding) {
    if (binding)
        storeU32(binding, 0);
    return MBZ_OK;
}

int MBZ_GetQoSLinkSpeed(int board, uint16_t *speed) {
    if (!speed)
        return MBZ_ERROR;
    int gate = kindGate(board, false, MBZ_NOT_SUPPORTED);
    if (gate >= 0)
        return gate;
    // The answer goes to a local first, so *speed keeps its value when the request fails. An
    // answer of 0 is handed out as 0xFFFF, any other value unchanged.
    uint16_t answer = 0;
    if (read_into(board, DriverCommand::GetQosLinkSpeed, &answer, sizeof answer) != 0)
        return MBZ_ERROR;
    *speed = answer == 0 ? 0xFFFF : answer;
    return MBZ_OK;
}

int GetAdapterAttributes(int board, void *attributes) {
    return read_into(board, DriverCommand::GetAdapterAttributes, attributes,
                     MBZ_ADAPTER_ATTRIBUTES_SIZE);
}

int GetAdapterPortAttributes(int board, uint32_t port, void *attributes) {
    mbz_cmd_block_t b = block(board, DriverCommand::GetAdapterPortAttributes);
    b.arg1 = port;
    output(b, attributes, MBZ_PORT_ATTRIBUTES_SIZE);
    return simple(b);
}

// A port of -1 fetches absolute counters to serve as a baseline; any other port gets the counters
// less the baseline stored for the board.
int GetPortStatistics(int board, int32_t port, void *statistics) {
    if (!statistics) // the answer is read back and rebased in place
        return MBZ_ERROR;
    mbz_cmd_block_t b = block(board, DriverCommand::GetPortStatistics);
    b.arg1 = static_cast<uint32_t>(port);
    output(b, statistics, MBZ_PORT_STATISTICS_SIZE);
    if (runcmd(&b) != 0)
        return MBZ_ERROR;
    // The first 120 bytes of the answer are 15 counters of 64 bits. They are worked on in a local
    // copy, so the caller's buffer needs no particular alignment.
    uint64_t counters[15];
    std::memcpy(counters, statistics, sizeof counters);
    // Storing 0 for counters 5, 6 and 8 keeps the all-ones mark intact later: all ones less 0 is
    // still all ones, whereas subtracting an all-ones baseline would turn it into 0.
    if (port == -1) {
        // A baseline: counters the driver does not keep (all ones) count from 0.
        for (int i : {5, 6, 8})
            if (counters[i] == UINT64_MAX)
                counters[i] = 0;
    } else if (boardKnown(board)) {
        // With a baseline of 1200, a counter at 1500 is returned as 300. A board that boardKnown
        // rejects has no baseline slot, so its counters are returned as the driver gave them.
        uint64_t base[15];
        std::memcpy(base, mbz_rststatistics[board], sizeof base);
        for (int i = 0; i < 15; i++)
            counters[i] -= base[i];
    }
    std::memcpy(statistics, counters, sizeof counters);
    return MBZ_OK;
}

int ResetStatistics(int board) {
    if (!boardKnown(board))
        return MBZ_ERROR;
    // The request writes straight into the board's baseline slot, so the index must be checked
    // first. Because -1 skips the subtraction, the new baseline is absolute and does not build on
    // the old one.
    return GetPortStatistics(board, -1, mbz_rststatistics[board]);
}

int RefreshInformation(int board) {
    if (!boardKnown(board))
        return MBZ_ERROR;
    uint32_t tag = 0;
    mbz_cmd_block_t b = block(board, DriverCommand::RefreshInformation);
    // The stored tag goes out and the driver's new one comes back. It replaces the stored tag only
    // after success, and discoveredPort sends it with its later queries.
    b.arg1 = mbz_refresh_timer[board];
    output(b, &tag, sizeof tag);
    if (runcmd(&b) != 0)
        return MBZ_ERROR;
    mbz_refresh_timer[board] = tag;
    return MBZ_OK;
}

namespace {

int discoveredPort(int board, DriverCommand command, uint32_t port, uint32_t index,
                   void *attributes) {
    // The board number indexes the tag array below, and the attributes are read back after the
    // request, so both are checked first.
    if (!boardKnown(board) || !attributes)
        return MBZ_ERROR;
    mbz_cmd_block_t b = block(board, command);
    b.arg1 = port;
    b.arg2 = index;
    b.arg3 = mbz_refresh_timer[board];
    output(b, attributes, MBZ_PORT_ATTRIBUTES_SIZE);
    int err = send(b);
    // A successful request can still bring no usable port: a port FC id of all ones is reported as
    // MBZ_STALE_DATA. ERANGE means that the index was out of range.
    if (err == 0)
        return loadU32(static_cast<uint8_t *>(attributes) + MBZ_PORT_ATTR_PORT_FC_ID) == 0xFFFFFFFFu
                   ? MBZ_STALE_DATA
                   : MBZ_OK;
    return err == ERANGE ? MBZ_BAD_INDEX : MBZ_ERROR;
}

} // namespace

int GetDiscoveredPortAttributes(int board, uint32_t port, uint32_t index, void *attributes) {
    return discoveredPort(board, DriverCommand::GetDiscoveredPortAttributes, port, index,
                          attributes);
}

int GetPortAttributesByIndex(int board, uint32_t port, uint32_t index, void *attributes) {
    return discoveredPort(board, DriverCommand::GetPortAttributesByIndex, port, index, attributes);
}

int GetPortAttributesByWWN(int board, const uint8_t *port_wwn, void *attributes) {
    mbz_cmd_block_t b = block(board, DriverCommand::GetPortAttributesByWwn);
    b.arg1 = addr(port_wwn);
    output(b, attributes, MBZ_PORT_ATTRIBUTES_SIZE);
    return request(b, {{ERANGE, MBZ_NO_SUCH_PORT}}, MBZ_ERROR);
}

int GetFcpTargetMapping(int board, void *mapping) {
    mbz_cmd_block_t b;
    uint32_t capacity;
    // The header of this list is longer than the default 4 bytes, so its size is passed in; the
    // capacity is still the first word.
    if (!listBlock(b, board, DriverCommand::GetFcpTargetMapping, mapping,
                   MBZ_FCP_MAPPING_ENTRY_SIZE, &capacity, MBZ_FCP_MAPPING_HEADER_SIZE))
        return MBZ_ERROR;
    b.arg1 = capacity;
    // ERANGE alone means more data here; the returned count is not compared with the capacity as
    // listResult does.
    return request(b, {{ERANGE, MBZ_MORE_DATA}}, MBZ_ERROR);
}

int SetRNIDMgmtInfo(int board, void *info) {
    mbz_cmd_block_t b = block(board, DriverCommand::SetRnidMgmtInfo);
    // The size travels in small_arg and the address in arg1; the output size is 0 because the data
    // goes to the driver.
    b.small_arg = MBZ_RNID_INFO_SIZE;
    b.arg1 = addr(info);
    output(b, info, 0);
    return simple(b);
}

int GetRNIDMgmtInfo(int board, void *info) {
    return read_into(board, DriverCommand::GetRnidMgmtInfo, info, MBZ_RNID_INFO_SIZE);
}

int SendRNID(int board, const uint8_t *port_wwn, uint32_t wwn_type, void *response,
             uint32_t *length) {
    if (!length)
        return MBZ_ERROR;
    uint32_t answer = 0;
    mbz_cmd_block_t b = block(board, DriverCommand::SendRnid);
    b.arg1 = addr(port_wwn);
    b.small_arg = static_cast<int16_t>(wwn_type);
    b.arg2 = addr(&answer);
    output(b, response, *length);
    if (runcmd(&b) != 0)
        return MBZ_ERROR;
    // The length can only shrink: with room for 256 bytes, an answer of 72 gives 72, while one of
    // 300 leaves 256, the most that the buffer holds.
    if (answer < *length)
        *length = answer;
    return MBZ_OK;
}

int GetEventBuffer(int board, void *buffer, uint32_t *count) {
    // Cleared before anything can fail, so after an error the global count reads 0 and not the
    // value of an earlier call.
    EventMissedCount = 0;
    if (!count)
        return MBZ_ERROR;
    uint32_t size;
    // The event buffer has no leading count, hence a header of 0.
    if (!sizeFor(*count, MBZ_EVENT_INFO_SIZE, 0, &size))
        return MBZ_ERROR;
    uint32_t read = 0, missed = 0;
    mbz_cmd_block_t b = block(board, DriverCommand::GetEventBuffer);
    b.arg1 = *count;
    b.arg2 = addr(&read);
    b.arg3 = addr(&missed);
    output(b, buffer, size);
    if (runcmd(&b) != 0)
        return MBZ_ERROR;
    // The count is lowered to the events read but not raised above what the caller asked for,
    // which is what the buffer was sized for.
    if (read < *count)
        *count = read;
    EventMissedCount = missed;
    return MBZ_OK;
}

// Defines a complete function that ignores its arguments and sends no request, so the uses below
// need no semicolon. Giving one of these names a real body means removing its line here.
#define MBZ_UNSUPPORTED(name)                                                                      \
    int name(int, void *) {                                                                        \
        return MBZ_NOT_SUPPORTED;                                                                  \
    }
MBZ_UNSUPPORTED(AddBind)
MBZ_UNSUPPORTED(DelBind)
MBZ_UNSUPPORTED(MBZ_GetAuthConfig)
MBZ_UNSUPPORTED(MBZ_SetAuthConfig)
MBZ_UNSUPPORTED(MBZ_DeleteAuthConfig)
MBZ_UNSUPPORTED(MBZ_GetAuthPassword)
MBZ_UNSUPPORTED(MBZ_SetAuthPassword)
MBZ_UNSUPPORTED(MBZ_InitiateAuthentication)
MBZ_UNSUPPORTED(MBZ_EnableAuthentication)
MBZ_UNSUPPORTED(MBZ_DisableAuthentication)
MBZ_UNSUPPORTED(MBZ_GetAuthStatus)
MBZ_UNSUPPORTED(MBZ_GetAuthConfigList)
MBZ_UNSUPPORTED(MBZ_VPCreate)
MBZ_UNSUPPORTED(MBZ_VPDelete)
MBZ_UNSUPPORTED(MBZ_VPDeleteV2)
MBZ_UNSUPPORTED(MBZ_GetFcpTargetMappingByWWN)

} // extern "C"
