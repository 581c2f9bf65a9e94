// Mailbox limits, refusals, the retrying wrappers and the Vorla commands.
#include "support.h"

using namespace fctest;

namespace {

// A mailbox area large enough for the SLI-4 limits.
struct Area {
    adapter_mailbox_t mb;
    // The padding brings the struct to 2048 bytes, the 512 words of 4 bytes that the largest
    // accepted case moves, so the reply stays inside the object.
    uint8_t more[2048 - sizeof(adapter_mailbox_t)];
};

// The words count up from 0x1000 so that a reply can be told from what was sent: data[0] leaves as
// 0x1000, and finding 0x11 there afterwards shows that the answer was copied back.
void fillWords(adapter_mailbox_t &mb, uint8_t code) {
    memset(&mb, 0, sizeof mb);
    mb.command = code;
    for (int i = 0; i < 63; i++)
        mb.data[i] = 0x1000 + i;
}

} // namespace

TEST_F(Mbz, MailboxLimitsDependOnTheSliMode) {
    struct Case {
        uint32_t words, bytes, mode;
        bool sent;
    };
    // The accepted cases sit on the limits and the refused ones just past them: 32 words and 128
    // bytes in mode 3, 512 words and 2048 bytes in mode 4. Mode 5 is refused even with 64 words
    // and 256 bytes, which mode 4 would take.
    for (const Case &c :
         {Case{32, 128, 3, true}, Case{33, 128, 3, false}, Case{32, 129, 3, false},
          Case{33, 128, 4, true}, Case{512, 2048, 4, true}, Case{513, 2048, 4, false},
          Case{512, 2049, 4, false}, Case{64, 256, 5, false}}) {
        SCOPED_TRACE(std::to_string(c.words) + "/" + std::to_string(c.bytes) + " mode " +
                     std::to_string(c.mode));
        // Both branches below read the log from its start, so the requests of the previous case
        // have to go first.
        fcsim::clearLog();
        Area a = {};
        fillWords(a.mb, 0x05);
        int rc = IssueMbox(0, &a.mb, c.words, c.bytes, c.mode);
        if (c.sent) {
            EXPECT_EQ(0, rc);
            const fcsim::Entry e = requests(103).at(0);
            EXPECT_EQ(c.words * 4, e.arg2);
            EXPECT_EQ(c.bytes, e.out_size);
            // Request and reply share one buffer, which is why the caller's mailbox is overwritten
            // by the answer.
            EXPECT_EQ(e.arg1, e.out_buf);
            EXPECT_EQ(0x11u, a.mb.data[0]); // the adapter's words came back
        } else {
            EXPECT_EQ(1, rc);
            // A refusal is reported in the mailbox itself although nothing went to the driver.
            EXPECT_EQ(252, a.mb.status);
            EXPECT_EQ(0u, requestCount());
        }
    }
}

TEST_F(Mbz, MailboxFailuresShowInTheStatus) {
    struct Case {
        int err, result, status;
    };
    // EPERM and EIO leave the same status 252; the result, 3 against 1, is what tells them apart.
    for (const Case &c :
         {Case{EPERM, 3, 252}, Case{EAGAIN, 1, 253}, Case{EBUSY, 1, 254}, Case{EIO, 1, 252}}) {
        adapter_mailbox_t mb;
        fillWords(mb, 0x05);
        fcsim::fail(0, 103, c.err);
        EXPECT_EQ(c.result, IssueMbox(0, &mb, 8, 64, 3)) << c.err;
        EXPECT_EQ(c.status, mb.status) << c.err;
    }
    // a status left by the adapter
    std::string text = scenarioText("two_boards.scn");
    // The scripted answer goes in just before the "nodes 3" line. If the scenario lost that line,
    // find would return npos and insert would throw.
    text.insert(text.find("nodes 3\n"), "mbox code=0x07 status=0x1234\n");
    load(text);
    ASSERT_EQ(2, probe());
    adapter_mailbox_t mb;
    fillWords(mb, 0x07);
    // No driver error is scripted here: the nonzero status in the answer is enough for a result of
    // 1, and the caller gets that status unchanged.
    EXPECT_EQ(1, IssueMbox(0, &mb, 8, 64, 3));
    EXPECT_EQ(0x1234, mb.status);
}

TEST_F(Mbz, ExtendedMailboxCarriesThePacket) {
    adapter_mailbox_t mb;
    fillWords(mb, 0x9b);
    uint32_t data[512] = {};
    data[0] = 0xdeadbeef;
    data[1] = 0x01020304;
    // The value 5 travels in the packet's ninth byte, and the two word counts of 2 become byte
    // counts of 8 in its first two words.
    ASSERT_EQ(0, IssueMboxEx(0, &mb, data, 5, 2, 2));
    const fcsim::Entry e = requests(103).at(0);
    EXPECT_EQ(256u, e.arg2);
    EXPECT_EQ(256u, e.out_size);
    // Two 4-byte lengths and one single byte make a header of 9 bytes, and 9 + 8 = 17. The data
    // therefore starts at the odd offset 9, so it is read through loadU32.
    ASSERT_EQ(17u, e.extra.size()); // header and the 8 input bytes
    EXPECT_EQ(8u, mbz::loadU32(&e.extra[0]));
    EXPECT_EQ(8u, mbz::loadU32(&e.extra[4]));
    EXPECT_EQ(5, e.extra[8]);
    EXPECT_EQ(0xdeadbeefu, mbz::loadU32(&e.extra[9]));
    EXPECT_EQ(0xa4a3a2a1u, data[0]); // the adapter's extension answer
    EXPECT_EQ(0xb4b3b2b1u, data[1]);

    fcsim::clearLog();
    EXPECT_EQ(0, IssueMboxEx(0, &mb, nullptr, 0, 0, 0));
    EXPECT_EQ(0u, requests(103).at(0).arg3); // no packet without data words

    fcsim::clearLog();
    // The limit is 512 words in each direction, the size of the array here; 513 is tried once on
    // either side and refused before any request.
    EXPECT_EQ(1, IssueMboxEx(0, &mb, data, 0, 513, 0));
    EXPECT_EQ(252, mb.status);
    EXPECT_EQ(1, IssueMboxEx(0, &mb, data, 0, 0, 513));
    EXPECT_EQ(0u, requestCount());
}

TEST_F(Mbz, RetryExRetriesOnlyOnTryAgain) {
    adapter_mailbox_t mb;
    uint32_t data[4] = {7, 8, 0, 0};
    struct Case {
        int err, failures;
        uint32_t tries;
        int result;
        size_t sent;
        int status;
    };
    // Two EAGAIN failures with five tries take three requests and succeed; with two tries both are
    // used up, and the result is 2 with status 253 left in the mailbox. EBUSY and EPERM end the
    // loop after one request however many tries remain.
    for (const Case &c : {Case{EAGAIN, 2, 5, 0, 3, 0}, Case{EAGAIN, 2, 2, 2, 2, 253},
                          Case{EBUSY, 1, 5, 2, 1, 254}, Case{EPERM, 1, 5, 2, 1, 252}}) {
        SCOPED_TRACE(std::to_string(c.err) + " tries " + std::to_string(c.tries));
        fcsim::clearLog();
        fillWords(mb, 0x05);
        // Each case sends at least as many requests as it scripts failures, so no failure is left
        // over for the next case.
        fcsim::fail(0, 103, c.err, c.failures);
        EXPECT_EQ(c.result, MBZ_IssueMboxWithRetryEx(0, &mb, data, 0, 2, 2, c.tries, 1));
        EXPECT_EQ(c.sent, requests(103).size());
        EXPECT_EQ(c.status, mb.status);
    }

    fcsim::clearLog();
    fillWords(mb, 0x05);
    // With zero tries the call returns 0, the same value as a success, so the copy is needed to
    // show that the mailbox was not touched.
    adapter_mailbox_t before = mb;
    EXPECT_EQ(0, MBZ_IssueMboxWithRetryEx(0, &mb, data, 0, 2, 2, 0, 1)); // no tries
    EXPECT_EQ(0, memcmp(&before, &mb, sizeof mb));
    EXPECT_EQ(2, MBZ_IssueMboxWithRetryEx(0, &mb, data, 0, 513, 0, 5, 1));
    EXPECT_EQ(0u, requestCount());
}

TEST_F(Mbz, RetryUsesAPrivateMailboxAndStopsOnRefusal) {
    adapter_mailbox_t mb;
    fillWords(mb, 0x05);
    // 64 words and 256 bytes are beyond the mode 3 limits, yet they pass on board 0, which is in
    // mode 3: the limits applied do not follow the board's mode.
    EXPECT_EQ(0, MBZ_IssueMboxWithRetry(0, &mb, 64, 256, 3, 1));
    const fcsim::Entry e = requests(103).at(0);
    EXPECT_EQ(256u, e.arg2); // SLI mode 4 limits
    EXPECT_EQ(0x11u, mb.data[0]);

    fcsim::clearLog();
    fcsim::fail(0, 103, EPERM, 1);
    // EPERM comes back as 3 here, whereas MBZ_IssueMboxWithRetryEx turns the same error into 2.
    EXPECT_EQ(3, MBZ_IssueMboxWithRetry(0, &mb, 8, 64, 3, 1));
    EXPECT_EQ(1u, requests(103).size());

    fcsim::clearLog();
    fcsim::fail(0, 103, EAGAIN, 1);
    EXPECT_EQ(0, MBZ_IssueMboxWithRetry(0, &mb, 8, 64, 3, 1)); // one second's pause
    EXPECT_EQ(2u, requests(103).size());

    fcsim::clearLog();
    // One word or one byte too many is refused. The bounds here are 64 words and 256 bytes, well
    // below the 512 and 2048 that mode 4 allows in IssueMbox.
    EXPECT_EQ(2, MBZ_IssueMboxWithRetry(0, &mb, 65, 64, 3, 1));
    EXPECT_EQ(2, MBZ_IssueMboxWithRetry(0, &mb, 8, 257, 3, 1));
    EXPECT_EQ(0u, requestCount());
}

TEST_F(Mbz, RetryV2NeedsSliModeFourAndSixtyFourWords) {
    adapter_mailbox_t mb;
    fillWords(mb, 0x05);
    EXPECT_EQ(4, MBZ_IssueMboxWithRetryV2(1, &mb, 32, 3, 1));
    EXPECT_EQ(4, MBZ_IssueMboxWithRetryV2(0, &mb, 64, 3, 1)); // board 0 is in SLI mode 3
    // The check covers command 103 alone, not the total request count, so it says nothing about
    // other commands sent while the mode is found out.
    EXPECT_TRUE(requests(103).empty());
    EXPECT_EQ(0, MBZ_IssueMboxWithRetryV2(1, &mb, 64, 3, 1));
    const fcsim::Entry e = requests(103).at(0);
    // Board index 1 is the driver's board 3, so the failures scripted below must name 3 while the
    // calls keep passing 1.
    EXPECT_EQ(3, e.board);
    EXPECT_EQ(256u, e.arg2);
    EXPECT_EQ(256u, e.out_size);
    fcsim::fail(3, 103, EBUSY);
    EXPECT_EQ(2, MBZ_IssueMboxWithRetryV2(1, &mb, 64, 3, 1));
    // A failure of command 113 gives 1, distinct from the 2 of a failed mailbox.
    fcsim::fail(3, 113, EIO);
    EXPECT_EQ(1, MBZ_IssueMboxWithRetryV2(1, &mb, 64, 3, 1));
}

TEST_F(Mbz, VorlaVariableCommandSendsTheSetVariableMailbox) {
    uint32_t command[2] = {0x80000001u, 5};
    uint32_t response[4] = {9, 9, 9, 9};
    uint32_t length = sizeof response;
    EXPECT_EQ(0, MBZ_SendVorlaCommand(0, command, sizeof command, response, &length));
    EXPECT_EQ(0u, response[0]);
    const fcsim::Entry e = requests(103).at(0);
    ASSERT_EQ(128u, e.input.size()); // 32 words
    // Byte 1 holds the mailbox command code. The word at offset 4 selects the variable, and the
    // word at offset 8 is command[1], the value to set.
    EXPECT_EQ(0x21, e.input[1]);
    EXPECT_EQ(0x00103007u, mbz::loadU32(&e.input[4]));
    EXPECT_EQ(5u, mbz::loadU32(&e.input[8]));
    EXPECT_EQ(64u, e.out_size);

    fcsim::clearLog();
    command[0] = 0x80000002u;
    EXPECT_EQ(0, MBZ_SendVorlaCommand(0, command, sizeof command, response, &length));
    EXPECT_EQ(0x00103107u, mbz::loadU32(&requests(103).at(0).input[4]));

    fcsim::clearLog();
    command[0] = 0x12345678u;
    // A code that is neither of the two above returns 0 without sending a mailbox, so the empty
    // log is the sign that nothing was set.
    EXPECT_EQ(0, VorlaMBXvar(0, command, response));
    EXPECT_EQ(0u, requestCount());
}

TEST_F(Mbz, VorlaCommandsGoThroughCommand126) {
    uint32_t command[4] = {0x10, 1, 2, 3};
    uint32_t response[8] = {};
    uint32_t length = sizeof response;
    EXPECT_EQ(0, MBZ_SendVorlaCommand(0, command, sizeof command, response, &length));
    const fcsim::Entry e = requests(126).at(0);
    EXPECT_EQ(16u, e.arg2);
    EXPECT_EQ(32u, e.out_size);

    fcsim::fail(0, 126, EBUSY);
    // The return value is 1 for either driver error; the cause is in response[0], 16 for EBUSY and
    // 1 for EIO.
    EXPECT_EQ(1, IssueVorla(0, command, sizeof command, response, &length));
    EXPECT_EQ(16u, response[0]);
    fcsim::fail(0, 126, EIO);
    EXPECT_EQ(1, IssueVorla(0, command, sizeof command, response, &length));
    EXPECT_EQ(1u, response[0]);

    fcsim::clearLog();
    uint32_t big = 0x10001;
    // The command array holds 16 bytes, so the claimed 0x40000 must be refused before its bytes
    // are read. The refusal shows as 4 in response[0].
    EXPECT_EQ(1, IssueVorla(0, command, 0x40000, response, &big));
    EXPECT_EQ(4u, response[0]);
    EXPECT_EQ(0u, requestCount());
}
