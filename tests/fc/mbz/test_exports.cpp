// The shared library exports the interface's names with C linkage and
// nothing of its internals.
#include "support.h"

#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <string>

// The lookup is by the exact string, so a function built without C linkage would be found missing,
// because its symbol carries a mangled name.
TEST(MbzExports, InterfaceNamesAreExportedAndInternalsHidden) {
    // RTLD_NOW resolves every function reference at load, so an undefined one fails here instead
    // of at its first call.
    void *lib = dlopen(MBZ_SHARED_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    // This must end the test: in glibc a null handle equals RTLD_DEFAULT, and the lookups below
    // would search the running program.
    ASSERT_NE(nullptr, lib) << dlerror();
    for (const char *name : {"InitDiagEnv",
                             "MBZ_InitDiagEnv",
                             "FreeDiagEnv",
                             "MBZ_FreeDiagEnv",
                             "runcmd",
                             "GetMbzRev",
                             "MBZ_GetLibVer",
                             "SetBrdEnv",
                             "SetDiagEnv",
                             "MBZ_SetDumpEnv",
                             "MBZ_GetDrvInfo",
                             "get_sli_mode",
                             "GetAdapterAttributes",
                             "GetPortStatistics",
                             "ResetStatistics",
                             "SendCTPassThru",
                             "GetCTInfo",
                             "SendScsiInquiry",
                             "MBZ_GetFcpTargetMappingV2",
                             "IssueMbox",
                             "IssueMboxEx",
                             "MBZ_IssueMboxWithRetryEx",
                             "MBZ_IssueMboxWithRetry",
                             "MBZ_IssueMboxWithRetryV2",
                             "IssueVorla",
                             "VorlaMBXvar",
                             "MBZ_SendVorlaCommand",
                             "GetEventBuffer",
                             "SwapPciData",
                             "AddBind"})
        EXPECT_NE(nullptr, dlsym(lib, name)) << name;
    // Static and hidden symbols both give null. The handle's search also covers the library's
    // dependencies, so a name exported by one of those would fail here too.
    for (const char *name :
         {"openMbzDevice", "getBoardDeviceId", "isSli4Board", "fd", "mbz_brdno", "mbz_state",
          "mbnrvq_brdCnt", "mbz_rststatistics", "mbz_refresh_timer"})
        EXPECT_EQ(nullptr, dlsym(lib, name)) << name;
    dlclose(lib);
}

// The tests' reads of the event tables (event_probe.cpp) are not part of the
// shipped library: not exported, and not even compiled into it.
TEST(MbzExports, TestProbesAreNotInTheLibrary) {
    std::ifstream in(MBZ_SHARED_LIBRARY, std::ios::binary);
    ASSERT_TRUE(in) << MBZ_SHARED_LIBRARY;
    // The extra parentheses keep this from parsing as a function declaration. Building from an
    // iterator range keeps zero bytes, so the search covers the whole file.
    const std::string image((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_NE(std::string::npos,
              image.find("GetEventList")); // the search does see the library's own names
    // A substring match also catches C++ symbols, since mangling keeps the identifier:
    // mbz::registrationAt begins _ZN3mbz14registrationAt. A string literal or debug entry
    // containing the name fails as well.
    for (const char *name : {"registrationCount", "registrationAt", "slotClientCount"})
        EXPECT_EQ(std::string::npos, image.find(name)) << name;
}
