// Controller handles and CSMI requests against the simulated controllers:
// what each request carries (checked in the model's log), how IOC numbers
// are resolved, how results are reported, that controller answers are never
// trusted past the block, and the one-time enumeration.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <string.h>

#include <sstream>

#include "sas_test_support.h"

using namespace sastest;

namespace {

// The "procmpt" line lists an entry that is no IOC and puts ioc10 before ioc2, and IOC 0 exists in
// both generations. The enumeration must therefore filter and order the entries and must tell the
// two drivers apart.
const char kTwoGenerations[] = R"(
procmpt ioc0 ioc10 summary ioc2
controller gen=1 ioc=0
board 0x3229103C
controller gen=1 ioc=10
controller gen=1 ioc=2
controller gen=2 ioc=0
driver name=mpt2sas
controller gen=2 ioc=1
)";

// Gives each test the library's global IOC state in a known condition and closes the handles the
// test opened through open().
class SasCtl : public ::testing::Test {
  protected:
    // mapper, mapper_array_cnt and iocNum are globals that outlive a test. A descriptor number
    // left in the map could match a newly opened one and send its requests to the wrong IOC.
    void SetUp() override {
        mapper_array_cnt = 0;
        memset(mapper, 0, sizeof mapper);
        iocNum.HbaIndex = 0;
    }
    void TearDown() override {
        for (SAS_HANDLE h : handles)
            CloseSasHandle(h);
    }
    // The IOC is passed through the global iocNum, which must be set before OpenSasHandle because
    // the opening request is already sent there. A failure is recorded without ending the test,
    // and the caller gets nullptr, so callers assert on the result.
    SAS_HANDLE open(uint32_t driver, int ioc) {
        iocNum.HbaIndex = ioc;
        SAS_HANDLE h = nullptr;
        EXPECT_EQ(OpenSasHandle(driver, &h), 0);
        if (h)
            handles.push_back(h);
        return h;
    }
    static int fdOf(SAS_HANDLE h) { return static_cast<LX_SAS_HANDLE *>(h)->LxHandle; }
    std::vector<SAS_HANDLE> handles;
};

// A block of exactly the size the request is sent with, so that the
// sanitizer sees any access beyond it by either side.
struct Block {
    // Owns the memory it gets here and frees it in the destructor. Blocks are handed on by
    // reference, as a copy would free the same memory a second time.
    explicit Block(uint32_t size) : size(size) { EXPECT_EQ(SasGetMemory(size, &p), 0); }
    ~Block() { SasFreeMemory(p); }
    template <typename T> T *as() { return static_cast<T *>(p); }
    uint32_t size;
    void *p = nullptr;
};

// One request type together with what the simulated driver should see of it. Shared by the test of
// the request headers and the one with garbage answers.
struct WrapperCase {
    const char *name;
    uint32_t code;
    uint32_t block; // whole block as sent
    std::function<int(SAS_HANDLE, Block &)> call;
};

const uint32_t kDataLen = 24;
// Room for exactly two drives, the same number the scenario's "maxdrives=2" names and the garbage
// test uses as its bound.
const uint32_t kRaidSize = CSMI_SAS_RAID_CONFIG_HEAD_SIZE + 2 * sizeof(CSMI_SAS_RAID_DRIVES);

// The codes, and the sizes of the fixed blocks, are written as numbers and not taken from the CSMI
// headers, so a changed constant or a shifted structure shows up as a difference.
std::vector<WrapperCase> wrappers() {
    return {
        {"driver info", 0xCC770001, 196,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetDriverInfo(h, b.as<CSMI_SAS_DRIVER_INFO_BUFFER>());
         }},
        {"controller config", 0xCC770002, 200,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetControllerConfig(h, b.as<CSMI_SAS_CNTLR_CONFIG_BUFFER>());
         }},
        {"controller status", 0xCC770003, 56,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetControllerStatus(h, b.as<CSMI_SAS_CNTLR_STATUS_BUFFER>());
         }},
        {"RAID info", 0xCC77000A, 120,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetRaidInfo(h, b.as<CSMI_SAS_RAID_INFO_BUFFER>());
         }},
        {"RAID config", 0xCC77000B, kRaidSize,
         [](SAS_HANDLE h, Block &b) {
             // The RAID configuration and the location have no fixed size, so these two wrappers
             // are told the block size; the others go by their structure or by the data length in
             // the request.
             return CsmiSasGetRaidConfig(h, b.size, b.as<CSMI_SAS_RAID_CONFIG_BUFFER>());
         }},
        {"phy info", 0xCC770014, 2072,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetPhyInfo(h, b.as<CSMI_SAS_PHY_INFO_BUFFER>());
         }},
        {"SMP", 0xCC770017, 2084,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasSmpPassThru(h, b.as<CSMI_SAS_SMP_PASSTHRU_BUFFER>());
         }},
        {"SSP", 0xCC770018, 364 + kDataLen,
         [](SAS_HANDLE h, Block &b) {
             // The data length has to be in the request before the call: the wrapper has no size
             // argument and derives the length of the block from it. The STP case below works the
             // same way.
             b.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()->Parameters.uDataLength = kDataLen;
             return CsmiSasSspPassThru(h, b.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>());
         }},
        {"STP", 0xCC770019, 160 + kDataLen,
         [](SAS_HANDLE h, Block &b) {
             b.as<CSMI_SAS_STP_PASSTHRU_BUFFER>()->Parameters.uDataLength = kDataLen;
             return CsmiSasStpPassThru(h, b.as<CSMI_SAS_STP_PASSTHRU_BUFFER>());
         }},
        {"SATA signature", 0xCC770020, 44,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetSataSignature(h, b.as<CSMI_SAS_SATA_SIGNATURE_BUFFER>());
         }},
        {"SCSI address", 0xCC770021, 40,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetScsiAddress(h, b.as<CSMI_SAS_GET_SCSI_ADDRESS_BUFFER>());
         }},
        {"device address", 0xCC770022, 40,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetDeviceAddress(h, b.as<CSMI_SAS_GET_DEVICE_ADDRESS_BUFFER>());
         }},
        {"connector info", 0xCC770024, 1172,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetConnectorInfo(h, b.as<CSMI_SAS_CONNECTOR_INFO_BUFFER>());
         }},
        {"location", 0xCC770025, 24508,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetLocation(h, b.size, b.as<CSMI_SAS_GET_LOCATION_BUFFER>());
         }},
        {"drive carrier", 0xCC770026, 56,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasGetQuillFrameInfo(h, b.as<CSMI_SAS_QUILL_FRAME_INFO_BUFFER>());
         }},
        {"I2C read", 0xCC770028, 540,
         [](SAS_HANDLE h, Block &b) {
             return CsmiSasReadI2C(h, b.as<CSMI_SAS_I2C_TRANSFER_BUFFER>());
         }},
    };
}

// Copies four bytes in the host's byte order; memcpy avoids a misaligned read from the byte
// vector.
uint32_t word(const std::vector<uint8_t> &bytes, size_t at) {
    uint32_t v = 0;
    memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

TEST_F(SasCtl, EveryRequestCarriesItsCodeLengthTimeoutAndDirection) {
    loadScenario("controller gen=1 ioc=4\nraid sets=0 maxdrives=2\n");
    SAS_HANDLE h = open(0, 4);
    ASSERT_NE(h, nullptr);
    for (const WrapperCase &w : wrappers()) {
        SCOPED_TRACE(w.name);
        Block b(w.block);
        IOCTL_HEADER *hdr = b.as<IOCTL_HEADER>();
        // The header is filled with wrong values first. Without that, a wrapper that forgot a
        // field could still pass on whatever the memory held.
        hdr->Timeout = 7; // the wrapper sets these
        hdr->ReturnCode = 99;
        hdr->Direction = 3;
        hdr->IOControllerNumber = 55;
        // Drops the opening request and those of the previous case, so that exactly one entry must
        // follow.
        sassim::clearLog();
        w.call(h, b);
        std::vector<sassim::Entry> log = sassim::log();
        ASSERT_EQ(log.size(), 1u);
        const sassim::Entry &e = log[0];
        EXPECT_EQ(e.code, w.code);
        EXPECT_EQ(e.device, "/dev/mptctl_sas");
        // The map is empty in this test, so the number comes from iocNum as open() left it, and it
        // must replace the 55 written above.
        EXPECT_EQ(e.ioc, 4u);
        // The header's length field leaves out the 20 bytes of the header itself: a driver info
        // block of 196 bytes is sent with 176.
        EXPECT_EQ(e.length, w.block - 20);
        EXPECT_EQ(e.timeout, 60u);
        EXPECT_EQ(e.direction, 0);
        // Offset 8 is the return code. It is taken from the bytes as sent, since the block itself
        // has been overwritten by the answer.
        EXPECT_EQ(word(e.sent, 8), 0u) << "ReturnCode as sent";
    }
}

TEST_F(SasCtl, IocIsTheLastMatchingMapEntryElseThePreviousRequestsIoc) {
    loadScenario("controller gen=1 ioc=1\ncontroller gen=1 ioc=2\ncontroller gen=1 ioc=3\n");
    SAS_HANDLE a = open(0, 3);
    SAS_HANDLE b = open(0, 1);
    ASSERT_TRUE(a && b);
    // the opening request went to the IOC the caller left in iocNum
    std::vector<sassim::Entry> log = sassim::log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].ioc, 3u);
    EXPECT_EQ(log[1].ioc, 1u);

    // Descriptor a appears twice. The last match wins, so its requests go to IOC 2 and not to IOC
    // 1, and each lookup also leaves its result in iocNum.
    mapper[0] = {fdOf(a), 1};
    mapper[1] = {fdOf(b), 3};
    mapper[2] = {fdOf(a), 2};
    mapper_array_cnt = 3;
    CSMI_SAS_CNTLR_STATUS_BUFFER status;
    sassim::clearLog();
    EXPECT_EQ(CsmiSasGetControllerStatus(a, &status), 0);
    EXPECT_EQ(iocNum.HbaIndex, 2);
    EXPECT_EQ(CsmiSasGetControllerStatus(b, &status), 0);
    EXPECT_EQ(iocNum.HbaIndex, 3);

    // a descriptor the map does not know goes where the request before went
    mapper_array_cnt = 1; // only {a, 1}
    EXPECT_EQ(CsmiSasGetControllerStatus(a, &status), 0);
    EXPECT_EQ(CsmiSasGetControllerStatus(b, &status), 0);
    log = sassim::log();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[0].ioc, 2u);
    EXPECT_EQ(log[1].ioc, 3u);
    EXPECT_EQ(log[2].ioc, 1u);
    EXPECT_EQ(log[3].ioc, 1u);
}

// Tells the ways of failing apart: a positive ioctl result reaches the caller as it is, while a
// failed ioctl and a non-zero ReturnCode both become -1, whichever code the driver gave.
TEST_F(SasCtl, ResultsOfTheIoctlAndTheReturnCode) {
    struct {
        const char *failure;
        int expected;
    } cases[] = {
        {"", 0},
        {"fail code=0xCC770003 result=5", 5},   // a non-zero ioctl result passes unchanged
        {"fail code=0xCC770003 errno=EIO", -1}, // a failed ioctl
        {"fail code=0xCC770003 rc=1", -1},      // the driver's ReturnCode
        {"fail code=0xCC770003 rc=3", -1},
        {"fail code=0xCC770001 errno=EIO", 0}, // another request fails
    };
    SAS_HANDLE h = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.failure);
        loadScenario(std::string("controller gen=2 ioc=0\n") + c.failure + "\n");
        // Opened once, under the first scenario, which has no failure in it. Later scenarios are
        // loaded beneath the open handle, so their failures hit the status request and not the
        // opening.
        if (!h)
            h = open(1, 0);
        ASSERT_NE(h, nullptr);
        CSMI_SAS_CNTLR_STATUS_BUFFER status;
        memset(&status, 0, sizeof status);
        EXPECT_EQ(CsmiSasGetControllerStatus(h, &status), c.expected);
    }
    // an IOC the driver does not have
    iocNum.HbaIndex = 6;
    CSMI_SAS_DRIVER_INFO_BUFFER info;
    EXPECT_EQ(CsmiSasGetDriverInfo(h, &info), -1);
}

TEST_F(SasCtl, AnswersOfTheController) {
    loadScenario(R"(controller gen=1 ioc=0
board 0x3229103C
pci bus=0x0b dev=0 fn=0 bustype=3
serial "PDSRL0815"
firmware 1.33.0.0
status 2
driver name=mptsas desc="MPT SAS Host driver" version=4.23.1.0
phy 0 own=500605b000000100 attached=5000c50000000001 atarget=0x08
phy 5 own=500605b000000100 attached=500605b0000000ff atype=0x20 atarget=0x02 port=1
)");
    SAS_HANDLE h = open(0, 0);
    ASSERT_NE(h, nullptr);
    CSMI_SAS_CNTLR_CONFIG_BUFFER cfg;
    ASSERT_EQ(CsmiSasGetControllerConfig(h, &cfg), 0);
    EXPECT_EQ(cfg.Configuration.uBoardID, 0x3229103Cu);
    EXPECT_EQ(cfg.Configuration.bIoBusType, 3);
    EXPECT_EQ(cfg.Configuration.BusAddress.PciAddress.bBusNumber, 0x0b);
    EXPECT_STREQ(reinterpret_cast<char *>(cfg.Configuration.szSerialNumber), "PDSRL0815");
    EXPECT_EQ(cfg.Configuration.usMajorRevision, 1);
    EXPECT_EQ(cfg.Configuration.usMinorRevision, 33);
    CSMI_SAS_CNTLR_STATUS_BUFFER st;
    ASSERT_EQ(CsmiSasGetControllerStatus(h, &st), 0);
    EXPECT_EQ(st.Status.uStatus, 2u);
    CSMI_SAS_DRIVER_INFO_BUFFER drv;
    ASSERT_EQ(CsmiSasGetDriverInfo(h, &drv), 0);
    EXPECT_STREQ(reinterpret_cast<char *>(drv.Information.szDescription), "MPT SAS Host driver");
    // The build number is the third part of the version, 1 in 4.23.1.0.
    EXPECT_EQ(drv.Information.usBuildRevision, 1);
    CSMI_SAS_PHY_INFO_BUFFER phys;
    ASSERT_EQ(CsmiSasGetPhyInfo(h, &phys), 0);
    // The count says how many phys are present, but the array is indexed by phy number. With phys
    // 0 and 5 the count is 2 and the second one is at index 5, so the count must not serve as the
    // end of a loop over the indexes.
    EXPECT_EQ(phys.Information.bNumberOfPhys, 2);
    const CSMI_SAS_PHY_ENTITY &p5 = phys.Information.Phy[5];
    EXPECT_EQ(p5.Identify.bPhyIdentifier, 5);
    EXPECT_EQ(p5.bPortIdentifier, 1);
    EXPECT_EQ(p5.Attached.bDeviceType, CSMI_SAS_EDGE_EXPANDER_DEVICE);
    EXPECT_EQ(p5.Attached.bSASAddress[7], 0xff);
    // Entries of phys that the controller lacks stay zero, which is how a reader tells them from
    // real ones.
    EXPECT_EQ(phys.Information.Phy[1].Identify.bDeviceType, 0);

    // the driver's host information on the same descriptor
    qz_host_info_t info;
    memset(&info, 0, sizeof info);
    EXPECT_EQ(ioctl(fdOf(h), MPT_HOST_INFO_IOCTL, &info), 0);
    // The IOC number in the request selects the controller here, not iocNum; number 9 does not
    // exist in this scenario.
    info.iocnum = 9;
    EXPECT_EQ(ioctl(fdOf(h), MPT_HOST_INFO_IOCTL, &info), -1);
    // Written as a number so that a change to the ioctl definition, including the structure size
    // encoded in it, is noticed.
    EXPECT_EQ(sassim::log().back().request, 0x80645A14ul);
}

// Answers of a device behind controller ioc 7, as a device answerer would
// give them: the SCSI status, connection status and SMP result come from the
// scenario's "device" line of that controller.
int deviceAnswer(sassim::Request &r) {
    // The answerers stay registered for the whole test program, so each one must decline
    // controllers other than its own.
    if (r.controller->ioc != 7)
        return sassim::kDeclined;
    const sassim::Line *l = nullptr;
    // No early exit: with several "device" lines the last one counts. Without any, all the
    // statuses are zero, meaning success.
    for (const sassim::Line &x : r.controller->extra)
        if (x.key == "device")
            l = &x;
    uint8_t conn = l ? static_cast<uint8_t>(l->num("conn")) : 0;
    uint8_t status = l ? static_cast<uint8_t>(l->num("status")) : 0;
    if (r.code == CC_CSMI_SAS_SSP_PASSTHRU) {
        auto *b = reinterpret_cast<CSMI_SAS_SSP_PASSTHRU_BUFFER *>(r.block);
        b->Status.bConnectionStatus = conn;
        b->Status.bStatus = status;
    } else if (r.code == CC_CSMI_SAS_SMP_PASSTHRU) {
        auto *b = reinterpret_cast<CSMI_SAS_SMP_PASSTHRU_BUFFER *>(r.block);
        b->Parameters.bConnectionStatus = conn;
        b->Parameters.Response.bFunctionResult = status;
    } else {
        // For STP only the connection status is set. The scenario's "status" value has no place
        // here, which is why the expected STP results do not depend on it.
        auto *b = reinterpret_cast<CSMI_SAS_STP_PASSTHRU_BUFFER *>(r.block);
        b->Status.bConnectionStatus = conn;
    }
    return sassim::kAnswered;
}

// Answers of controller ioc 8: every count as large as its field holds.
int oversizedAnswer(sassim::Request &r) {
    if (r.controller->ioc != 8)
        return sassim::kDeclined;
    switch (r.code) {
    case CC_CSMI_SAS_GET_PHY_INFO:
        reinterpret_cast<CSMI_SAS_PHY_INFO_BUFFER *>(r.block)->Information.bNumberOfPhys = 255;
        break;
    case CC_CSMI_SAS_SMP_PASSTHRU:
        reinterpret_cast<CSMI_SAS_SMP_PASSTHRU_BUFFER *>(r.block)->Parameters.uResponseBytes =
            0xFFFFFFFF;
        break;
    case CC_CSMI_SAS_SSP_PASSTHRU: {
        auto *b = reinterpret_cast<CSMI_SAS_SSP_PASSTHRU_BUFFER *>(r.block);
        // The length the caller put into the request is overwritten as well. A wrapper that used
        // it after the call to bound the data would be using the controller's number, so it has to
        // keep the caller's.
        b->Parameters.uDataLength = 0xFFFFFFFF;
        b->Status.uDataBytes = 0xFFFFFFFF;
        break;
    }
    case CC_CSMI_SAS_STP_PASSTHRU: {
        auto *b = reinterpret_cast<CSMI_SAS_STP_PASSTHRU_BUFFER *>(r.block);
        b->Parameters.uDataLength = 0xFFFFFFFF;
        b->Status.uDataBytes = 0xFFFFFFFF;
        break;
    }
    case CC_CSMI_SAS_GET_RAID_CONFIG:
        reinterpret_cast<CSMI_SAS_RAID_CONFIG_BUFFER *>(r.block)->Configuration.bDriveCount = 255;
        break;
    case CC_CSMI_SAS_GET_LOCATION:
        reinterpret_cast<CSMI_SAS_GET_LOCATION_BUFFER *>(r.block)->bNumberOfLocationIdentifiers =
            255;
        break;
    case CC_CSMI_SAS_READ_I2C:
        reinterpret_cast<CSMI_SAS_I2C_TRANSFER_BUFFER *>(r.block)->I2cDataBuffer.uTransferLength =
            0xFFFF;
        break;
    default:
        return sassim::kDeclined;
    }
    return sassim::kAnswered;
}

// Runs before main, so the answerers are in place before the first scenario is loaded. Both are
// registered for the three pass-through codes; the order does not matter, because one takes only
// IOC 7 and the other only IOC 8.
__attribute__((constructor)) void registerAnswerers() {
    for (uint32_t code :
         {CC_CSMI_SAS_SSP_PASSTHRU, CC_CSMI_SAS_SMP_PASSTHRU, CC_CSMI_SAS_STP_PASSTHRU})
        sassim::addAnswerer(code, deviceAnswer);
    for (uint32_t code :
         {CC_CSMI_SAS_GET_PHY_INFO, CC_CSMI_SAS_SMP_PASSTHRU, CC_CSMI_SAS_SSP_PASSTHRU,
          CC_CSMI_SAS_STP_PASSTHRU, CC_CSMI_SAS_GET_RAID_CONFIG, CC_CSMI_SAS_GET_LOCATION,
          CC_CSMI_SAS_READ_I2C})
        sassim::addAnswerer(code, oversizedAnswer);
}

// Separates two failures: -2 when the request got through but the device or the connection
// reported an error, and -1 when the request itself failed.
TEST_F(SasCtl, PassThroughFailedAtTheDeviceIsMinusTwo) {
    struct {
        const char *device;
        int ssp, smp, stp;
    } cases[] = {
        {"device conn=0 status=0", 0, 0, 0},
        {"device conn=0 status=2", -2, -2, 0}, // CHECK CONDITION; SMP function failed
        {"device conn=6 status=0", -2, -2, 0}, // no destination; STP has no status check
    };
    SAS_HANDLE h = nullptr;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.device);
        loadScenario(std::string("controller gen=1 ioc=7\n") + c.device + "\n");
        if (!h)
            h = open(0, 7);
        ASSERT_NE(h, nullptr);
        // The macro argument and the uDataLength set below must agree, since the wrapper relies on
        // the latter for the size of the block.
        Block ssp(CSMI_SAS_SSP_BLOCK_SIZE(8)), stp(CSMI_SAS_STP_BLOCK_SIZE(8));
        Block smp(sizeof(CSMI_SAS_SMP_PASSTHRU_BUFFER));
        ssp.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()->Parameters.uDataLength = 8;
        stp.as<CSMI_SAS_STP_PASSTHRU_BUFFER>()->Parameters.uDataLength = 8;
        EXPECT_EQ(CsmiSasSspPassThru(h, ssp.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()), c.ssp);
        EXPECT_EQ(CsmiSasSmpPassThru(h, smp.as<CSMI_SAS_SMP_PASSTHRU_BUFFER>()), c.smp);
        EXPECT_EQ(CsmiSasStpPassThru(h, stp.as<CSMI_SAS_STP_PASSTHRU_BUFFER>()), c.stp);
    }
    // a failed request is not a device failure
    loadScenario("controller gen=1 ioc=7\ndevice status=2\nfail code=0xCC770018 rc=1\n");
    Block ssp(CSMI_SAS_SSP_BLOCK_SIZE(8));
    ssp.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()->Parameters.uDataLength = 8;
    EXPECT_EQ(CsmiSasSspPassThru(h, ssp.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()), -1);
}

TEST_F(SasCtl, CountsTheControllerReportsAreCutToTheBlock) {
    loadScenario("controller gen=1 ioc=8\n");
    SAS_HANDLE h = open(0, 8);
    ASSERT_NE(h, nullptr);
    Block phy(sizeof(CSMI_SAS_PHY_INFO_BUFFER));
    // The result is not checked here or in the calls below; what matters is the count left in the
    // block after the call.
    CsmiSasGetPhyInfo(h, phy.as<CSMI_SAS_PHY_INFO_BUFFER>());
    // The controller claims 255, but the structure has room for 32 phys, and callers index the
    // array by this count.
    EXPECT_EQ(phy.as<CSMI_SAS_PHY_INFO_BUFFER>()->Information.bNumberOfPhys, 32);

    Block smp(sizeof(CSMI_SAS_SMP_PASSTHRU_BUFFER));
    CsmiSasSmpPassThru(h, smp.as<CSMI_SAS_SMP_PASSTHRU_BUFFER>());
    EXPECT_EQ(smp.as<CSMI_SAS_SMP_PASSTHRU_BUFFER>()->Parameters.uResponseBytes,
              sizeof(CSMI_SAS_SMP_RESPONSE));

    Block ssp(CSMI_SAS_SSP_BLOCK_SIZE(12));
    ssp.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()->Parameters.uDataLength = 12;
    CsmiSasSspPassThru(h, ssp.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>());
    // Back to the caller's 12, although the controller overwrote the field; the number of
    // transferred bytes is cut to the same limit.
    EXPECT_EQ(ssp.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()->Parameters.uDataLength, 12u);
    EXPECT_EQ(ssp.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()->Status.uDataBytes, 12u);

    // The smallest block, with no data at all: both counts must come back as zero and not as some
    // minimum.
    Block stp(CSMI_SAS_STP_BLOCK_SIZE(0));
    CsmiSasStpPassThru(h, stp.as<CSMI_SAS_STP_PASSTHRU_BUFFER>());
    EXPECT_EQ(stp.as<CSMI_SAS_STP_PASSTHRU_BUFFER>()->Parameters.uDataLength, 0u);
    EXPECT_EQ(stp.as<CSMI_SAS_STP_PASSTHRU_BUFFER>()->Status.uDataBytes, 0u);

    Block raid(kRaidSize);
    CsmiSasGetRaidConfig(h, raid.size, raid.as<CSMI_SAS_RAID_CONFIG_BUFFER>());
    EXPECT_EQ(raid.as<CSMI_SAS_RAID_CONFIG_BUFFER>()->Configuration.bDriveCount, 2);
    Block raidHead(CSMI_SAS_RAID_CONFIG_HEAD_SIZE); // room for no drive at all
    // 255 drives are claimed and none fits, so the count must become 0. It is read as a single
    // byte at its offset because the block ends with the head.
    CsmiSasGetRaidConfig(h, raidHead.size, raidHead.as<CSMI_SAS_RAID_CONFIG_BUFFER>());
    EXPECT_EQ(reinterpret_cast<uint8_t *>(
                  raidHead.p)[offsetof(CSMI_SAS_RAID_CONFIG_BUFFER, Configuration.bDriveCount)],
              0);

    // Space for three identifiers, so the claimed 255 must be cut to what the given block size
    // allows.
    Block loc(CSMI_SAS_LOCATION_HEAD_SIZE + 3 * sizeof(CSMI_SAS_LOCATION_IDENTIFIER));
    CsmiSasGetLocation(h, loc.size, loc.as<CSMI_SAS_GET_LOCATION_BUFFER>());
    EXPECT_EQ(loc.as<CSMI_SAS_GET_LOCATION_BUFFER>()->bNumberOfLocationIdentifiers, 3);

    Block i2c(sizeof(CSMI_SAS_I2C_TRANSFER_BUFFER));
    CsmiSasReadI2C(h, i2c.as<CSMI_SAS_I2C_TRANSFER_BUFFER>());
    EXPECT_EQ(i2c.as<CSMI_SAS_I2C_TRANSFER_BUFFER>()->I2cDataBuffer.uTransferLength, 512);

    // blocks too small for their own head are not sent
    sassim::clearLog();
    // 16 bytes do not even hold the 20-byte header. The wrappers must refuse before sending, which
    // the empty log confirms.
    Block tiny(16);
    EXPECT_EQ(CsmiSasGetLocation(h, tiny.size, tiny.as<CSMI_SAS_GET_LOCATION_BUFFER>()), -1);
    EXPECT_EQ(CsmiSasGetRaidConfig(h, tiny.size, tiny.as<CSMI_SAS_RAID_CONFIG_BUFFER>()), -1);
    EXPECT_TRUE(sassim::log().empty());
}

TEST_F(SasCtl, AControllerAnsweringGarbageIsReadNoFurtherThanItsBlocks) {
    loadScenario("controller gen=2 ioc=3\ngarbage seed=11\n");
    SAS_HANDLE h = open(1, 3);
    ASSERT_NE(h, nullptr); // its configuration answer "works"
    for (int round = 0; round < 3; round++) {
        // The results are ignored, since random bytes may look like success or failure. What must
        // hold in either case is that the counts stay within the block; the exactly sized blocks
        // expose any other access beyond it.
        for (const WrapperCase &w : wrappers()) {
            SCOPED_TRACE(w.name);
            Block b(w.block);
            w.call(h, b);
            if (w.code == CC_CSMI_SAS_GET_PHY_INFO) {
                EXPECT_LE(b.as<CSMI_SAS_PHY_INFO_BUFFER>()->Information.bNumberOfPhys, 32);
            } else if (w.code == CC_CSMI_SAS_GET_RAID_CONFIG) {
                // 2 is the number of drives kRaidSize has room for.
                EXPECT_LE(b.as<CSMI_SAS_RAID_CONFIG_BUFFER>()->Configuration.bDriveCount, 2);
            } else if (w.code == CC_CSMI_SAS_SSP_PASSTHRU) {
                EXPECT_LE(b.as<CSMI_SAS_SSP_PASSTHRU_BUFFER>()->Status.uDataBytes, kDataLen);
            } else if (w.code == CC_CSMI_SAS_SMP_PASSTHRU) {
                EXPECT_LE(b.as<CSMI_SAS_SMP_PASSTHRU_BUFFER>()->Parameters.uResponseBytes,
                          sizeof(CSMI_SAS_SMP_RESPONSE));
            }
        }
    }
}

TEST_F(SasCtl, OpeningAHandle) {
    // "times=1" lets only the first configuration request fail. The two calls before it send no
    // request, so the failure is still there for the first open of driver 0, and the second open
    // succeeds.
    loadScenario("controller gen=1 ioc=0\nfail code=0xCC770002 rc=1 times=1\n");
    // A non-null start value, so that the checks below show the handle being cleared on failure.
    SAS_HANDLE h = reinterpret_cast<SAS_HANDLE>(1);
    EXPECT_EQ(OpenSasHandle(2, &h), -1); // no third driver
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(OpenSasHandle(1, &h), -1); // no second-generation node in this scenario
    EXPECT_EQ(h, nullptr);
    // Counted before the failing open. A descriptor left behind there would shift this count and
    // the ones that follow.
    int before = sassim::openDescriptors();
    EXPECT_EQ(OpenSasHandle(0, &h), -1); // the IOC does not answer CSMI: the descriptor is closed
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(sassim::openDescriptors(), before);
    ASSERT_EQ(OpenSasHandle(0, &h), 0);
    EXPECT_EQ(sassim::openDescriptors(), before + 1);
    EXPECT_EQ(CloseSasHandle(h), 0);
    EXPECT_EQ(sassim::openDescriptors(), before);
    // Closing a null handle does nothing and counts as success.
    EXPECT_EQ(CloseSasHandle(nullptr), 0);
}

// ---- enumeration, one child process per scenario ----

std::string enumerate(int sasHostCount, int extraCalls = 1) {
    return inChild([=] {
        std::ostringstream out;
        // The limit only stops an enumeration that never ends; the tests expect at most ten
        // controllers.
        for (int i = 0; i < 20; i++) {
            // Both outputs start with values the library would not return, so "end 0 index 0"
            // proves that it stored the null handle and the index itself.
            SAS_HANDLE h = reinterpret_cast<SAS_HANDLE>(1);
            uint32_t index = 99;
            int rc = SasGetNextHba(nullptr, &h, &index, sasHostCount);
            if (!h) {
                out << "end " << rc << " index " << index << "\n";
                break;
            }
            out << "hba " << index << "\n";
        }
        out << "map";
        // Prints the IOC numbers in map order, which the requests of the opened handles are
        // resolved with later.
        for (int i = 0; i < mapper_array_cnt; i++)
            out << " " << mapper[i].controller;
        out << "\n" << configRequests();
        // Calls after the end must not start over: they yield no handle and must not add to the
        // log.
        size_t logged = sassim::log().size();
        for (int i = 0; i < extraCalls; i++) {
            SAS_HANDLE h = nullptr;
            uint32_t index;
            SasGetNextHba(nullptr, &h, &index, sasHostCount);
            out << "again " << (h ? "handle" : "none") << "\n";
        }
        out << "requests after the end " << sassim::log().size() - logged << "\n";
        return out.str();
    });
}

// The entries are ordered as text, where "ioc10" comes before "ioc2", and "summary" is left out.
// The second generation follows with its own numbers from 0, so the map reads 0 10 2 0 1, and only
// the device node tells the two zeros apart.
TEST_F(SasCtl, EnumerationTakesIocEntriesInByteOrderThenTheSecondGeneration) {
    loadScenario(kTwoGenerations);
    EXPECT_EQ(enumerate(5), "hba 0\nhba 1\nhba 2\nhba 3\nhba 4\nend 0 index 0\n"
                            "map 0 10 2 0 1\n"
                            "/dev/mptctl_sas 0\n/dev/mptctl_sas 10\n/dev/mptctl_sas 2\n"
                            "/dev/mpt2ctl 0\n/dev/mpt2ctl 1\n"
                            "again none\nrequests after the end 0\n");
}

TEST_F(SasCtl, EnumerationPositionsFollowTheSasHostCount) {
    // two entries and three positions: the third is IOC 0 of the second generation
    loadScenario("procmpt ioc1 ioc0\ncontroller gen=1 ioc=0\ncontroller gen=1 ioc=1\ncontroller "
                 "gen=2 ioc=0\n");
    // The scenario lists ioc1 first, yet IOC 0 gets position 0: the order comes from sorting the
    // names and not from the directory.
    EXPECT_EQ(enumerate(3), "hba 0\nhba 1\nhba 2\nend 0 index 0\nmap 0 1 0\n"
                            "/dev/mptctl_sas 0\n/dev/mptctl_sas 1\n/dev/mpt2ctl 0\n"
                            "again none\nrequests after the end 0\n");
    // fewer positions than controllers: the rest is never asked
    EXPECT_EQ(
        enumerate(1),
        "hba 0\nend 0 index 0\nmap 0\n/dev/mptctl_sas 0\nagain none\nrequests after the end 0\n");
}

TEST_F(SasCtl, EnumerationLeavesGapsWhereAnOpenFails) {
    // The "fail" line belongs to the controller before it, so only IOC 1 cannot be opened.
    loadScenario("procmpt ioc0 ioc1 ioc2\ncontroller gen=1 ioc=0\ncontroller gen=1 ioc=1\n"
                 "fail code=0xCC770002 errno=EIO\ncontroller gen=1 ioc=2\n");
    // The failed controller keeps its position, so the indexes run 0 and 2, but it gets no map
    // entry. The end is then reported with -1 instead of 0, although two handles were delivered.
    EXPECT_EQ(enumerate(3), "hba 0\nhba 2\nend -1 index 0\nmap 0 2\n"
                            "/dev/mptctl_sas 0\n/dev/mptctl_sas 1\n/dev/mptctl_sas 2\n"
                            "again none\nrequests after the end 0\n");
}

TEST_F(SasCtl, EnumerationWithoutControllers) {
    // no SAS host functions: nothing is opened
    loadScenario(kTwoGenerations);
    EXPECT_EQ(enumerate(0), "end 0 index 0\nmap\nagain none\nrequests after the end 0\n");
    // host functions but no driver: no /proc/mpt, no control node
    loadScenario("");
    // Here hosts were announced and could not be opened, which ends with -1; with no hosts above,
    // the same empty result ends with 0. Two extra calls show that the failed search is not
    // repeated either.
    EXPECT_EQ(enumerate(2, 2),
              "end -1 index 0\nmap\nagain none\nagain none\nrequests after the end 0\n");
}

// Twelve controllers against a map of ten entries: the enumeration stops at position 9 and reports
// a normal end.
TEST_F(SasCtl, TheIocMapHoldsTenControllers) {
    std::string text = "procmpt";
    for (int i = 0; i < 12; i++)
        text += " ioc" + std::to_string(i);
    text += "\n";
    for (int i = 0; i < 12; i++)
        text += "controller gen=1 ioc=" + std::to_string(i) + "\n";
    loadScenario(text);
    std::string out = enumerate(12);
    EXPECT_NE(out.find("hba 9\nend 0"), std::string::npos) << out;
    // Sorted as text, ioc10 and ioc11 come right after ioc1, so the first ten names end with ioc7.
    // The ones dropped are therefore IOCs 8 and 9, not 10 and 11.
    EXPECT_NE(out.find("map 0 1 10 11 2 3 4 5 6 7\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("/dev/mptctl_sas 8\n"), std::string::npos)
        << out; // the eleventh is not opened
}

} // namespace
