// Mailbox commands as the adapter receives them, failures in gErrorData,
// the adapter family and the control-register and shared-memory steps.
#include "adapter_support.h"

#include <cerrno>
#include <cstring>
#include <functional>

using namespace adtest;

namespace {

// One row of the command table: a call that must return 0 and the one mailbox it must produce.
// words counts the 32-bit words sent and bytes is the answer size asked for. fields names the
// words that are not zero, since the test expects zero in a word that no field mentions.
struct CommandCase {
    const char *name;
    std::function<int()> call;
    uint8_t code;
    uint32_t words, bytes;
    std::vector<std::pair<unsigned, uint32_t>> fields; // mailbox word, value
};

// The lambdas in kCommands capture nothing, so the buffers they pass have namespace scope.
// MailboxAsSent looks at the request and not at what lands in them.
uint32_t g_words[16];
adapter_mailbox_t g_mailbox;
uint8_t g_bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
// DeleteLoadEntry must carry these two words unchanged, in this order, as mailbox words 2 and 3.
const uint32_t kPair[2] = {0x00112202u, 0xAABBCCDDu};

// WithParamInterface rather than TestWithParam, because the Adapter fixture already brings in the
// GoogleTest base class and a second one would make it ambiguous.
class Commands : public Adapter, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(Commands, MailboxAsSent) {
    const CommandCase &c = GetParam();
    ASSERT_EQ(0, c.call());
    auto sent = mailboxes(c.code);
    // One command must make exactly one mailbox of its code, so a hidden retry fails here. The
    // assertion also protects the sent[0] below.
    ASSERT_EQ(1u, sent.size());
    const fcsim::Entry &e = sent[0];
    EXPECT_EQ(c.words * 4, e.arg2);
    EXPECT_EQ(c.bytes, e.out_size);
    ASSERT_EQ(c.words * 4, e.input.size());
    // Starting from zeros means a stray value in a word the row does not mention fails the
    // comparison.
    std::vector<uint32_t> expected(c.words, 0);
    // The command code sits in bits 8 to 15 of word 0: command 23 gives 0x1700.
    expected[0] = c.code << 8;
    // Fields are ORed in so that a row can add bits to word 0 beside the command. DumpMemory's {0,
    // 0x02} turns 0x1700 into 0x1702.
    for (const auto &f : c.fields)
        expected[f.first] |= f.second;
    for (unsigned n = 0; n < c.words; n++)
        EXPECT_EQ(expected[n], inWord(e, n)) << "word " << n;
}

// Some expected words are packed or rounded. DumpMemory of 0x1001 sends 0x1000, the address cut to
// a word boundary, and asks for 24 + 4 * 3 = 36 bytes. DumpConfigurationData puts the region in
// the low half and the count in the high half of word 2, so region 4 and 8 words give 0x00080004.
// UpdateConfig packs region 16 and 6 bytes as 0x00060010, and its data fills words 5 and 6 low
// byte first, the last one padded with zeros.
const CommandCase kCommands[] = {
    {"ReadNvparms", [] { return ReadNvparms(kBoard, g_words); }, 2, 2, 44, {}},
    {"ReadNvramParams",
     [] { return ReadNvramParams(kBoard, &g_mailbox); },
     2,
     10,
     40,
     {{1, 0xFFFFFFFF}, {2, 0xFFFFFFFF}, {3, 0xFFFFFFFF}}},
    {"InitLink", [] { return InitLink(kBoard); }, 5, 2, 12, {}},
    {"DownLink", [] { return DownLink(kBoard); }, 6, 2, 8, {}},
    {"ConfigLink", [] { return ConfigLink(kBoard); }, 7, 2, 44, {}},
    {"PartSlim", [] { return PartSlim(kBoard, g_words); }, 8, 2, 40, {}},
    {"ConfigRing", [] { return ConfigRing(kBoard); }, 9, 2, 36, {}},
    {"ResetRing", [] { return ResetRing(kBoard); }, 10, 2, 8, {}},
    {"ReadConfig", [] { return ReadConfig(kBoard, g_words); }, 11, 2, 48, {}},
    {"ReadRconfig", [] { return ReadRconfig(kBoard, g_words); }, 12, 2, 52, {}},
    {"ReadStatusClear",
     [] { return ReadStatus(kBoard, g_words, 3); },
     14,
     3,
     52,
     {{1, 0x80000000}}},
    {"ReadStatusKeep", [] { return ReadStatus(kBoard, g_words, 2); }, 14, 3, 52, {}},
    {"ReadXri", [] { return ReadXri(kBoard, g_words); }, 16, 2, 36, {}},
    {"ReadRev", [] { return ReadRev(kBoard, &g_mailbox); }, 17, 23, 92, {{1, 0x80000000}}},
    {"ReadLinkStatus", [] { return ReadLinkStatus(kBoard, g_words); }, 18, 2, 44, {}},
    {"DumpMemory",
     [] { return DumpMemory(kBoard, g_words, 0x1001, 3); },
     23,
     6,
     36,
     {{0, 0x02}, {1, 1}, {3, 0x1000}, {4, 3}}},
    {"DumpConfigurationData",
     [] {
         // The call needs somewhere to put its count. ConfigurationDumpCannotOverrunTheCaller
         // checks the value; this row checks the request.
         uint32_t n;
         return DumpConfigurationData(kBoard, g_words, 4, 15, 8, &n);
     },
     23,
     5,
     120,
     {{1, 2}, {2, 0x00080004}, {4, 15}}},
    {"Restart", [] { return Restart(kBoard, 1, 1); }, 26, 2, 8, {{1, 0xC0000000}}},
    {"RestartB", [] { return Restart(kBoard, 0, 5); }, 26, 2, 8, {{1, 0x40000000}}},
    {"UpdateConfig",
     [] { return UpdateConfig(kBoard, g_bytes, 16, 6, 77); },
     27,
     7,
     120,
     {{1, 2}, {2, 0x00060010}, {4, 77}, {5, 0x04030201}, {6, 0x0605}}},
    {"InitializeRegion",
     [] { return InitializeRegion(kBoard, 5, 9); },
     27,
     6,
     32,
     {{1, 1}, {2, 0x00090005}}},
    {"CleanupRegionConfig", [] { return CleanupRegionConfig(kBoard); }, 27, 6, 32, {{1, 3}}},
    {"DeleteLoadEntry",
     [] { return DeleteLoadEntry(kBoard, kPair); },
     29,
     4,
     8,
     {{1, 1}, {2, kPair[0]}, {3, kPair[1]}}},
    {"ReadUla", [] { return ReadUla(kBoard, g_bytes); }, 152, 8, 32, {{1, QX_ULA_ACCESS_WORD}}},
    {"WriteUla",
     [] {
         // A local array keeps the input at 1 to 8 whatever earlier rows did with g_bytes.
         const uint8_t b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
         return WriteUla(kBoard, b);
     },
     152,
     8,
     32,
     {{1, QX_ULA_ACCESS_WORD}, {2, 0x04030201}, {3, 0x08070605}}},
};

INSTANTIATE_TEST_SUITE_P(Each, Commands, ::testing::ValuesIn(kCommands),
                         [](const ::testing::TestParamInfo<CommandCase> &i) {
                             // GoogleTest builds the test name from this, so row names must be
                             // unique and hold letters, digits and underscores only.
                             return std::string(i.param.name);
                         });

TEST_F(Adapter, AnswerWordsReachTheCaller) {
    // word 1 answers in the store's echo: DumpMemory returns memory words
    fcsim::setMemoryWord(kBoard, 0x788, 0x11111111);
    fcsim::setMemoryWord(kBoard, 0x78C, 0x22222222);
    uint32_t a = 0, b = 0;
    ASSERT_EQ(0, GetMaxSramSize(kBoard, &a, &b));
    EXPECT_EQ(0x11111111u, a);
    EXPECT_EQ(0x22222222u, b);
    // The region is two bytes longer than the address. The result must be the first eight in store
    // order, so a shifted or word-swapped copy fails.
    fcsim::setStoreRegion(kBoard, 16, {0x10, 0, 0, 0, 0xc9, 1, 2, 3, 0xEE, 0xEE});
    uint8_t ieee[8] = {};
    ASSERT_EQ(0, ReadFlashIEEEAddress(kBoard, ieee));
    // The expected bytes contain zeros, so the length is given explicitly and no string comparison
    // would do.
    EXPECT_EQ(0, memcmp(ieee, "\x10\0\0\0\xc9\x01\x02\x03", 8));
}

TEST_F(Adapter, DumpMemoryLimits) {
    uint32_t out[32];
    // 26 words is the largest count accepted: 24 + 4 * 26 = 128 bytes.
    ASSERT_EQ(0, DumpMemory(kBoard, out, 0x2000, 26));
    EXPECT_EQ(128u, mailboxes(23).back().out_size);
    // one word more than an answer holds: refused without a request
    fcsim::clearLog();
    EXPECT_EQ(QX_E_MAILBOX, DumpMemory(kBoard, out, 0x2000, 27));
    EXPECT_EQ(0u, requests(103).size());
    // A refusal made before anything is sent still fills gErrorData, with the command that would
    // have gone out.
    EXPECT_EQ(23, gErrorData.command);
    EXPECT_EQ(252, gErrorData.status);
    // a count that wraps 24 + 4n into the limit is refused the same way
    EXPECT_EQ(QX_E_MAILBOX, DumpMemory(kBoard, out, 0x2000, 0x40000000u));
    // 4 * 0x40000000 is 2^32, which is 0 in 32 bits, so a 32-bit sum would come to 24 and pass the
    // limit.
    EXPECT_EQ(0u, requests(103).size());
}

TEST_F(Adapter, ConfigurationDumpCannotOverrunTheCaller) {
    std::vector<uint8_t> region(200, 0x5A);
    fcsim::setStoreRegion(kBoard, 5, region);
    // Eight bytes for the two words asked for and four as a guard. The guard is zero and the
    // region is 0x5A throughout, so a copy that runs on shows at out[8].
    uint8_t out[12];
    memset(out, 0, sizeof out);
    uint32_t got = 0;
    // two words asked: the adapter's 100 bytes are cut to what was asked for
    ASSERT_EQ(0, DumpConfigurationData(kBoard, out, 5, 2, 0, &got));
    EXPECT_EQ(8u, got);
    EXPECT_EQ(0, out[8]);
}

TEST_F(Adapter, UpdateConfigTooLargeIsRefused) {
    uint8_t data[200] = {};
    EXPECT_EQ(QX_E_MAILBOX, UpdateConfig(kBoard, data, 4, 109, 0));
    EXPECT_EQ(0u, requests(103).size());
    // The array holds 200 bytes, so this count has to be refused before the data is read.
    EXPECT_EQ(QX_E_MAILBOX, UpdateConfig(kBoard, data, 4, 0xFFFF, 0));
    // Five leading words and 108 / 4 = 27 data words make 32 words, or 128 bytes. One byte more
    // would need a 33rd word.
    ASSERT_EQ(0, UpdateConfig(kBoard, data, 4, 108, 0));
    EXPECT_EQ(32u * 4, mailboxes(27).back().arg2);
}

TEST_F(Adapter, FailuresLandInErrorData) {
    fcsim::failMailbox(kBoard, 5, 0x1234, 1);
    EXPECT_EQ(QX_E_MAILBOX, InitLink(kBoard));
    EXPECT_EQ(5, gErrorData.command);
    EXPECT_EQ(0x1234, gErrorData.status);
    // kept until the next failure
    EXPECT_EQ(0, DownLink(kBoard));
    EXPECT_EQ(5, gErrorData.command);
    // Here the request itself fails with an errno, where failMailbox lets it through and fails the
    // command. Callers get QX_E_MAILBOX both ways; the status tells them apart, 254 for EBUSY and
    // 253 for EAGAIN.
    fcsim::fail(kBoard, 103, EBUSY, 1);
    EXPECT_EQ(QX_E_MAILBOX, ConfigRing(kBoard));
    EXPECT_EQ(9, gErrorData.command);
    EXPECT_EQ(254, gErrorData.status);
    fcsim::fail(kBoard, 103, EAGAIN, 1);
    EXPECT_EQ(QX_E_MAILBOX, ResetRing(kBoard));
    EXPECT_EQ(253, gErrorData.status);
}

TEST_F(Adapter, RestartAndWriteUlaReturnToEnvironmentOne) {
    // The second round fails the command, because the way back to environment 1 must be taken then
    // too.
    for (int fail : {0, 1}) {
        fcsim::clearLog();
        if (fail)
            fcsim::failMailbox(kBoard, 26, 9, 1);
        EXPECT_EQ(fail ? QX_E_MAILBOX : 0, Restart(kBoard, 1, 0));
        auto env = requests(108);
        ASSERT_FALSE(env.empty());
        EXPECT_EQ(16u, env.front().arg1); // environment 2 starts with the state query
        EXPECT_EQ(17u, env.back().arg1);  // environment 1
    }
}

// identity goes into the adapter's pci_identity and jedec into the memory word at 0x80001C. family
// is the expected return value, which may also be an error code.
struct FamilyCase {
    uint32_t identity, jedec;
    int family;
};

class Family : public Adapter, public ::testing::WithParamInterface<FamilyCase> {};

TEST_P(Family, FromIdentityOrFlashId) {
    adapters[kBoard].pci_identity = GetParam().identity;
    fcsim::setMemoryWord(kBoard, 0x80001C, GetParam().jedec);
    EXPECT_EQ(GetParam().family, AdapterFamily(kBoard));
    // These identities settle the family alone. Two of their rows carry 0x210, which would mean
    // 0xF800 if the flash word were consulted.
    if ((GetParam().identity >> 24) == 0xF3 || (GetParam().identity >> 16) == 0xF085) {
        EXPECT_EQ(0u, requests(103).size()); // no flash read
    }
}

// 0x0F0010DF settles nothing, so its rows depend on the flash word. 0x260 and 0x280 share family
// 0xF900, and 0x220 matches none.
INSTANTIATE_TEST_SUITE_P(
    Table, Family,
    ::testing::Values(FamilyCase{0xF3001234, 0x210, 0xF300}, FamilyCase{0xF3FFFFFF, 0, 0xF300},
                      FamilyCase{0xF08510DF, 0x210, 0xF085}, FamilyCase{0xF095ABCD, 0, 0xF095},
                      FamilyCase{0x0F0010DF, 0x200, 0xF700}, FamilyCase{0x0F0010DF, 0x210, 0xF800},
                      FamilyCase{0x0F0010DF, 0x250, 0xF802}, FamilyCase{0x0F0010DF, 0x260, 0xF900},
                      FamilyCase{0x0F0010DF, 0x280, 0xF900},
                      FamilyCase{0x0F0010DF, 0x1ACC0, 0x1AE5},
                      FamilyCase{0x0F0010DF, 0x220, QX_E_FAMILY}));

TEST_F(Adapter, FamilyUnknownWhenTheFlashIdCannotBeRead) {
    // The flash id is read with command 23, so failing that once leaves nothing to decide by.
    fcsim::failMailbox(kBoard, 23, 3, 1);
    EXPECT_EQ(QX_E_FAMILY, AdapterFamily(kBoard));
}

TEST_F(Adapter, InitializeAndPolledModeRegisterWrites) {
    ASSERT_EQ(0, InitializeDuskray(kBoard));
    // Request 105 is a register write with the offset in arg1 and the value in arg2. The bit in
    // register 12 must be set first and cleared second.
    auto w = requests(105);
    ASSERT_EQ(2u, w.size());
    EXPECT_EQ(12u, w[0].arg1);
    EXPECT_EQ(0x08000000u, w[0].arg2);
    EXPECT_EQ(12u, w[1].arg1);
    EXPECT_EQ(0u, w[1].arg2);
    fcsim::clearLog();
    ASSERT_EQ(0, SetPolledMode(kBoard));
    w = requests(105);
    ASSERT_EQ(3u, w.size());
    EXPECT_EQ(0u, w[1].arg1);
    EXPECT_EQ(0xFFFFFFFFu, w[1].arg2);
    EXPECT_EQ(20u, w[2].arg1);
    EXPECT_EQ(0xFFFFu, w[2].arg2);
    EXPECT_EQ(17u, requests(108).back().arg1);
    // a failed first write stops there, and polled mode still returns to environment 1
    fcsim::clearLog();
    // A failed request is still logged, which is why one write is counted below and not zero.
    fcsim::fail(kBoard, 105, EIO, 1);
    EXPECT_EQ(QX_E_WRITE_REG, InitializeDuskray(kBoard));
    EXPECT_EQ(1u, requests(105).size());
    fcsim::clearLog();
    fcsim::fail(kBoard, 105, EIO, 1);
    EXPECT_EQ(QX_E_WRITE_REG, SetPolledMode(kBoard));
    EXPECT_EQ(17u, requests(108).back().arg1);
}

TEST_F(Adapter, AdapterStatePolling) {
    // never ready: 500 reads, then the self-test word
    EXPECT_EQ(1, GetAdapterState(kBoard));
    EXPECT_EQ(500u, requests(106).size());
    fcsim::clearLog();
    // With bits 22 and 23 both set the wait ends at once, after two reads in all.
    fcsim::setControlRegister(kBoard, 8, 0x00C00000);
    EXPECT_EQ(2, GetAdapterState(kBoard));
    EXPECT_EQ(2u, requests(106).size());
    fcsim::clearLog();
    // With bit 22 alone the wait uses up its 500 reads, and one more brings the total to 501.
    fcsim::setControlRegister(kBoard, 8, 0x00400000);
    EXPECT_EQ(3, GetAdapterState(kBoard));
    EXPECT_EQ(501u, requests(106).size());
    // The control register still has bit 22 set, but a self-test error takes precedence over
    // result 3.
    fcsim::setSharedMemory(kBoard, 164, {1, 0, 0, 5});
    EXPECT_EQ(QX_E_POST + 5, GetAdapterState(kBoard));
    fcsim::fail(kBoard, 106, EIO, 1);
    EXPECT_EQ(QX_E_READ_REG, GetAdapterState(kBoard));
}

TEST_F(Adapter, PostStatusCodes) {
    // A zero first byte means no error, whatever the other three hold. Otherwise the last byte
    // gives the code, as 5 does, except that 0x32 becomes 8 or 7 depending on whether the third
    // byte is 2 or 0.
    struct {
        std::vector<uint8_t> bytes;
        int result;
    } cases[] = {{{1, 0, 2, 0x32}, QX_E_POST + 8},
                 {{1, 0, 0, 0x32}, QX_E_POST + 7},
                 {{1, 0, 0, 5}, QX_E_POST + 5},
                 {{0, 9, 9, 9}, 0}};
    for (const auto &c : cases) {
        fcsim::setSharedMemory(kBoard, 164, c.bytes);
        EXPECT_EQ(c.result, CheckPostStatus(kBoard));
    }
    fcsim::fail(kBoard, 102, EIO, 1);
    EXPECT_EQ(QX_E_READ_MEM, CheckPostStatus(kBoard));
}

TEST_F(Adapter, AutomaticRestartWritesTheRestartMailboxToSharedMemory) {
    fcsim::setControlRegister(kBoard, 8, 0x00C00000);
    ASSERT_EQ(0, AutomaticRestart(kBoard, 0, 1));
    EXPECT_EQ(0u, requests(103).size()); // no mailbox request
    auto mem = requests(111);
    ASSERT_EQ(1u, mem.size());
    EXPECT_EQ(0u, mem[0].arg1);
    EXPECT_EQ(8u, mem[0].arg2);
    // This is the mailbox of the RestartB row in memory order, low byte first: 26 << 8 gives 0,
    // 26, 0, 0 and 0x40000000 gives 0, 0, 0, 0x40.
    EXPECT_EQ((std::vector<uint8_t>{0, 26, 0, 0, 0, 0, 0, 0x40}), mem[0].input);
    EXPECT_EQ(2u, requests(105).size());
    fcsim::fail(kBoard, 111, EIO, 1);
    EXPECT_EQ(QX_E_WRITE_MEM, AutomaticRestart(kBoard, 1, 1));
}

} // namespace
