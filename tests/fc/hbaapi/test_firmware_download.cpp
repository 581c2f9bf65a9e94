// Firmware download through the model: the flash commands and pieces the
// adapter sees for valid images, and refusals that reach nothing.
#include "adapter_support.h"

#include <cstring>

using namespace adtest;

namespace {

// Type 2, id 0x21, revision 0x01 (host-order id word).
constexpr uint32_t kF800Firmware = 0x00012102;

// Joins the data of one command's pieces in the order they were sent. An erase uses the same
// command code as the pieces and is told apart by flags 0x1A, so it is left out.
std::vector<uint8_t> pieceBytes(const std::vector<fcsim::FlashOp> &ops, uint8_t command) {
    std::vector<uint8_t> all;
    for (const fcsim::FlashOp &op : ops)
        if (op.command == command && op.flags != 0x1A)
            all.insert(all.end(), op.data.begin(), op.data.end());
    return all;
}

class Download : public Adapter {
  protected:
    void SetUp() override {
        Adapter::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the steps below would run on a board that was not set up.
        if (HasFatalFailure())
            return;
        setFamilyF800();
        // Both ready bits are set, so polling the adapter state ends at once and not after 500
        // reads.
        fcsim::setControlRegister(kBoard, 8, 0x00C00000);
        // Sixty zero bytes are the 15 words of the wake-up region. Starting from zeros, a slot
        // that is filled later must come from the download.
        fcsim::setStoreRegion(kBoard, 4, std::vector<uint8_t>(60, 0));
        // This comes last so that requests made during set-up are not counted; the refusal tests
        // expect a log with no writes at all.
        fcsim::clearLog();
    }
};

TEST_F(Download, RelativeImageInPieces) {
    // 0xBEEF is an arbitrary marker that is followed through the download: it must appear in the
    // erase command and again beside the id in the wake-up region.
    std::vector<uint32_t> w = relativeWords(kF800Firmware, 0xBEEF, 300);
    std::vector<uint8_t> file = bigEndian(w);
    std::string path = writeFile("fw/rel.img", file);
    ASSERT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
    auto ops = fcsim::flashOps(kBoard);
    // erase, three pieces, then the wake-up region written back
    ASSERT_EQ(5u, ops.size());
    EXPECT_EQ(28, ops[0].command);
    EXPECT_EQ(0x1A, ops[0].flags);
    EXPECT_EQ(300u, ops[0].w3);
    EXPECT_EQ(kF800Firmware, ops[0].w4);
    EXPECT_EQ(0xBEEFu, ops[0].w5);
    // 300 bytes split into pieces of at most 128: 128 + 128 + 44.
    const uint32_t lengths[3] = {128, 128, 44};
    for (int i = 0; i < 3; i++) {
        EXPECT_EQ(28, ops[1 + i].command);
        // The last piece differs from the others by bit 0 of its flags.
        EXPECT_EQ(i == 2 ? 0x0B : 0x0A, ops[1 + i].flags);
        EXPECT_EQ(lengths[i], ops[1 + i].w3);
        EXPECT_EQ(256u, ops[1 + i].w4);
    }
    // The file is big-endian while the pieces carry host-order words, so the file is converted
    // before the comparison.
    EXPECT_EQ(hostOrder(file), pieceBytes(ops, 28));
    EXPECT_EQ(27, ops[4].command);
    std::vector<uint8_t> region = fcsim::storeRegion(kBoard, 4);
    uint32_t slot[2];
    memcpy(slot, region.data(), 8);
    EXPECT_EQ(kF800Firmware, slot[0]);
    EXPECT_EQ(0xBEEFu, slot[1]);
    EXPECT_EQ(17u, requests(108).back().arg1);
    // filebuf is a global, so it must be null again after a successful run as well as after a
    // failed one.
    EXPECT_EQ(nullptr, filebuf);
}

TEST_F(Download, UnrecognisedAdapterTakesAnyId) {
    // A zero flash word matches no family, so there is no id table to hold the image against, and
    // the type 7 id goes through.
    fcsim::setMemoryWord(kBoard, 0x80001C, 0);
    std::vector<uint8_t> file = bigEndian(relativeWords(0x00000907, 0, 64));
    std::string path = writeFile("fw/rel7.img", file);
    ASSERT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
    EXPECT_EQ(hostOrder(file), pieceBytes(fcsim::flashOps(kBoard), 28));
}

TEST_F(Download, LengthNotAWholeNumberOfWords) {
    // 302 bytes: the checksum covers 75 words; the two bytes after them are
    // sent too, from a zero-padded last word, and nothing past the buffer
    std::vector<uint32_t> w = relativeWords(kF800Firmware, 0, 300);
    // Word 0 of a relative image is its length in bytes. It has to count the two bytes appended
    // below, or the file would be refused for its size.
    w[0] = 302;
    // Word 11 balances the header checksum over words 1 to 10. The file checksum is redone after
    // it, once the words above have their final values.
    w[11] = checksumFixer(std::vector<uint32_t>(w.begin() + 1, w.begin() + 11));
    fixFileChecksum(w);
    std::vector<uint8_t> file = bigEndian(w);
    file.push_back(0xAB);
    file.push_back(0xCD);
    std::string path = writeFile("fw/odd.img", file);
    ASSERT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
    std::vector<uint8_t> sent = pieceBytes(fcsim::flashOps(kBoard), 28);
    ASSERT_EQ(302u, sent.size());
    // The first 300 bytes are 75 whole words and can be converted and compared together. The two
    // bytes of the partial word are checked separately.
    std::vector<uint8_t> whole = hostOrder(std::vector<uint8_t>(file.begin(), file.begin() + 300));
    EXPECT_EQ(whole, std::vector<uint8_t>(sent.begin(), sent.begin() + 300));
    // the partial word AB CD 00 00 in host order is 00 00 CD AB
    EXPECT_EQ(0, sent[300]);
    EXPECT_EQ(0, sent[301]);
}

TEST_F(Download, EraseRefusedForAnotherReason) {
    // The status must not be the flash-full one, since that one sets off the deletion of older
    // images and a retry.
    fcsim::failMailbox(kBoard, 28, 0x0007, 1);
    std::string path = writeFile("fw/rel.img", bigEndian(relativeWords(kF800Firmware, 0, 64)));
    EXPECT_EQ(QX_E_MAILBOX, UpdateDuskrayFirmware(kBoard, path.c_str()));
    EXPECT_EQ(28, gErrorData.command);
    EXPECT_EQ(7, gErrorData.status);
    EXPECT_EQ(0u, mailboxes(29).size()); // no images deleted
    EXPECT_EQ(17u, requests(108).back().arg1);
    EXPECT_EQ(nullptr, filebuf);
}

// A file and the code its download must return. name labels the test case.
struct Refusal {
    const char *name;
    std::vector<uint8_t> file;
    int result;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Refusal.
// Without it a failing case would be printed as raw bytes.
void PrintTo(const Refusal &r, std::ostream *os) {
    *os << r.name;
}

// The image is taken by value, so the caller's good copy stays intact for the next row. No
// checksum is rebuilt, which is what the checksum rows depend on.
std::vector<uint8_t> withWord(std::vector<uint32_t> w, size_t n, uint32_t v) {
    w[n] = v;
    return bigEndian(w);
}

// A file one byte shorter and one byte longer than it says.
std::vector<Refusal> lengthRefusals(const std::vector<uint8_t> &bytes) {
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    // The length in the header stays as it was, so the file no longer agrees with it: too few
    // bytes give QX_E_FILE + 2, too many give QX_E_FILE + 3.
    return {{"OneByteShort", std::vector<uint8_t>(bytes.begin(), bytes.end() - 1), QX_E_FILE + 2},
            {"OneByteLong", longer, QX_E_FILE + 3}};
}

std::vector<Refusal> relativeRefusals() {
    std::vector<uint32_t> good = relativeWords(kF800Firmware, 0, 300);
    std::vector<uint8_t> bytes = bigEndian(good);
    std::vector<Refusal> r = lengthRefusals(bytes);
    r.push_back(
        {"HeaderOnlyPart", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 20), QX_E_FILE + 2});
    // lengths that lie: far beyond the file, below the header, zero
    for (uint32_t lie : {0xFFFFFFF0u, 0x7FFFFFFFu}) {
        // 0xFFFFFFF0 would be negative as a signed 32-bit number and 0x7FFFFFFF is the largest
        // positive one, so the two catch both a signed comparison and an overflowing sum.
        std::vector<uint32_t> w = good;
        w[0] = lie;
        r.push_back({"HugeLength", bigEndian(w), QX_E_FILE + 2});
    }
    // The header is 12 words, or 48 bytes, so 47 is the largest length that cannot hold it. The
    // answer is the one for a file longer than it says.
    for (uint32_t lie : {0u, 3u, 8u, 47u}) {
        std::vector<uint32_t> w = good;
        w[0] = lie;
        r.push_back({"LengthBelowHeader", bigEndian(w), QX_E_FILE + 3});
    }
    r.push_back({"HeaderChecksum", withWord(good, 5, good[5] ^ 1), QX_E_CHECKSUM});
    // Word 5 lies in the 12-word header and word 40 behind it. Changing word 40 leaves the header
    // checksum right, so this row gets past that check and is caught by the one over the file.
    r.push_back({"FileChecksum", withWord(good, 40, good[40] ^ 0x100), QX_E_CHECKSUM});
    // the id word is covered by the header checksum: rebuild for each
    r.push_back({"TypeFive", bigEndian(relativeWords(0x00012105, 0, 300)), QX_E_IMAGE});
    // From the lowest byte up the id word holds type, id and revision. 0x00011102 is type 2 with
    // id 0x11, where the F800 image has 0x21.
    r.push_back(
        {"IdForAnotherFamily", bigEndian(relativeWords(0x00011102, 0, 300)), QX_E_IMAGE + 2});
    // The same id and revision, 0x21 and 0x83, are refused with a different code for type 6 than
    // for type 2 in the next row.
    r.push_back({"RevisionType6", bigEndian(relativeWords(0x00832106, 0, 300)), QX_E_IMAGE + 2});
    r.push_back({"RevisionType2", bigEndian(relativeWords(0x00832102, 0, 300)), QX_E_IMAGE + 1});
    return r;
}

class RelativeRefusal : public Download, public ::testing::WithParamInterface<Refusal> {};

// Both refusal suites end here. Besides the result it checks that the file was judged before the
// board was touched and that the global buffer was given up.
void expectRefused(const std::string &name, const Refusal &r) {
    std::string path = writeFile(name, r.file);
    EXPECT_EQ(r.result, UpdateDuskrayFirmware(kBoard, path.c_str()));
    EXPECT_EQ(0u, adapterWrites());
    EXPECT_EQ(0u, requests(108).size()); // the board was not even put into download mode
    EXPECT_EQ(nullptr, filebuf);
}

TEST_P(RelativeRefusal, NothingReachesTheAdapter) {
    expectRefused("fw/bad.img", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, RelativeRefusal, ::testing::ValuesIn(relativeRefusals()),
                         [](const ::testing::TestParamInfo<Refusal> &i) {
                             // The index is needed because HugeLength and LengthBelowHeader occur
                             // more than once and GoogleTest requires unique names.
                             return std::string(i.param.name) + std::to_string(i.index);
                         });

TEST_F(Download, IdTablesOfTheFeedbackVariant) {
    // The plain and feedback downloads do not refuse alike, so each row has a result for both. For
    // a type 2 image on F800, a bad revision gives + 1 plain and + 2 with feedback, and a wrong id
    // gives the reverse.
    struct {
        uint32_t jedec, id;
        int plain, feedback;
    } cases[] = {
        {0x210, 0x00832102, QX_E_IMAGE + 1, QX_E_IMAGE + 2}, // F800 revision, type 2
        {0x210, 0x00821102, QX_E_IMAGE + 2, QX_E_IMAGE + 1}, // F800 wrong id, type 2
        {0x210, 0x00822203, 0, 0},                           // type 3 ignores the revision
        {0x200, 0x00002203, QX_E_IMAGE + 1, QX_E_IMAGE + 1}, // F700 refuses 0x22
        {0x260, 0x0000D002, 0, QX_E_IMAGE + 1},              // F900 0xD0 only without feedback
    };
    for (const auto &c : cases) {
        // The flash word selects the family for the row: 0x200 is F700, 0x210 is F800 and 0x260 is
        // F900.
        fcsim::setMemoryWord(kBoard, 0x80001C, c.jedec);
        std::string path = writeFile("fw/table.img", bigEndian(relativeWords(c.id, 0, 64)));
        for (int fb : {0, 1}) {
            // The file is opened anew for each variant so that both start reading at its
            // beginning.
            FILE *f = fopen(path.c_str(), "rb");
            ASSERT_NE(nullptr, f);
            // These are called directly, without the surrounding update, so the result comes from
            // the variant itself. Both callbacks may be null.
            int rc = fb ? StartRelativeDownloadWithFeedback(kBoard, 2, 0, f, nullptr, nullptr)
                        : StartRelativeDownload(kBoard, 2, 0, f);
            fclose(f);
            EXPECT_EQ(fb ? c.feedback : c.plain, rc) << std::hex << c.id << " feedback " << fb;
        }
    }
}

TEST_F(Download, FlashFullDeletesTheTypeOnceThenGivesUp) {
    fcsim::setMemoryWord(kBoard, QX_FLASH_LIST_HEAD, 0x1000);
    // A flash list with one entry, stored at 0x1000. Its first word points back to the list head,
    // which closes the list, and its word 4 is the id of an older type 2 image, the same type as
    // the file.
    const uint32_t entry[6] = {QX_FLASH_LIST_HEAD, 0, 0x20000, 0, 0x09002102, 0x44};
    for (int i = 0; i < 6; i++)
        fcsim::setMemoryWord(kBoard, 0x1000 + 4 * i, entry[i]);
    // Two refusals use up the first erase and the retry that follows the deletion.
    fcsim::failMailbox(kBoard, 28, QX_FLASH_FULL_STATUS, 2);
    std::string path = writeFile("fw/full.img", bigEndian(relativeWords(kF800Firmware, 0, 64)));
    EXPECT_EQ(QX_E_FLASH_FULL, UpdateDuskrayFirmware(kBoard, path.c_str()));
    auto ops = fcsim::flashOps(kBoard);
    ASSERT_EQ(1u, ops.size());
    EXPECT_EQ(29, ops[0].command);
    EXPECT_EQ(0x09002102u, ops[0].w2);
    // A refused erase does not count as a flash operation, so ops holds the deletion alone while
    // the mailbox log shows both attempts.
    EXPECT_EQ(2u, mailboxes(28).size());
    // one refusal only: the retry goes through
    fcsim::failMailbox(kBoard, 28, QX_FLASH_FULL_STATUS, 1);
    EXPECT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
}

TEST_F(Download, FailedPieceStopsAndReportsTheCommand) {
    std::string path = writeFile("fw/rel.img", bigEndian(relativeWords(kF800Firmware, 0, 300)));
    // The pieces travel through shared memory, which is written with request 111, so the first of
    // them fails. The board must still go back to environment 1.
    fcsim::fail(kBoard, 111, EIO, 1);
    EXPECT_EQ(QX_E_WRITE_MEM, UpdateDuskrayFirmware(kBoard, path.c_str()));
    EXPECT_EQ(17u, requests(108).back().arg1);
    EXPECT_EQ(nullptr, filebuf);
}

// Absolute image loaded at 0x20000 with type-3 and type-2 load headers,
// then an all-ones header that only ends the chain.
std::vector<uint32_t> abs20000(uint32_t id, uint32_t size = 0x300, int checksum_type = 1) {
    // size covers both sections, so the default 0x300 becomes 0x200 and 0x100. In each load header
    // the first word is the link, the second the id with its type in the low byte, and the third
    // the value stored beside it: 0x1003 with 0x77 for type 3, id with 0x55 for type 2.
    return absoluteWords(size - 0x100, 0x100, 0x20000, checksum_type,
                         {{0x60, 0x00000003 | 0x1000, 0x77},
                          {0x30, id, 0x55},
                          {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF}});
}

// Copies the bytes out instead of casting the pointer, as a byte vector's data need not be read as
// words. Bytes beyond the last whole word are dropped.
std::vector<uint32_t> regionWords(int board) {
    std::vector<uint8_t> r = fcsim::storeRegion(board, 4);
    std::vector<uint32_t> w(r.size() / 4);
    memcpy(w.data(), r.data(), w.size() * 4);
    return w;
}

// The image data as the flash must hold it after a download at `base`.
std::vector<uint8_t> imageData(const std::vector<uint8_t> &file, uint32_t size) {
    // The data starts after the header of 32 words, or 128 bytes.
    return hostOrder(std::vector<uint8_t>(file.begin() + 128, file.begin() + 128 + size));
}

TEST_F(Download, AbsoluteImageAtTheSecondBase) {
    std::vector<uint32_t> w = abs20000(kF800Firmware);
    std::vector<uint8_t> file = bigEndian(w);
    std::string path = writeFile("fw/abs.img", file);
    ASSERT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
    auto ops = fcsim::flashOps(kBoard);
    std::vector<uint32_t> erased;
    std::vector<uint32_t> addresses;
    for (const auto &op : ops) {
        // Sector erases and data pieces share command 1; flags 0x1A marks the erases. Both carry
        // the flash address in w3.
        if (op.command == 1 && op.flags == 0x1A) {
            erased.push_back(op.w3);
            EXPECT_EQ(0x10000u, op.w4);
        } else if (op.command == 1) {
            addresses.push_back(op.w3);
            EXPECT_EQ(256u, op.w5);
        }
    }
    // The whole span of five 0x10000 sectors is erased, from 0x20000 up to 0x70000, though the
    // image has just 0x300 bytes.
    EXPECT_EQ((std::vector<uint32_t>{0x20000, 0x30000, 0x40000, 0x50000, 0x60000}), erased);
    ASSERT_EQ(6u, addresses.size());
    // 0x300 bytes are six pieces of 128, so the last one starts 5 * 128 bytes in.
    EXPECT_EQ(0x20000u + 5 * 128, addresses.back());
    // The last operation is the wake-up update, so the final piece, marked by bit 0 of its flags,
    // is the one before it.
    EXPECT_EQ(0x0B, ops[ops.size() - 2].flags);
    std::vector<uint8_t> data(file.begin() + 128, file.begin() + 128 + 0x300);
    EXPECT_EQ(hostOrder(data), pieceBytes(ops, 1));
    // wake-up words from the load headers, merged into the region read first
    EXPECT_EQ(27, ops.back().command);
    std::vector<uint8_t> region = fcsim::storeRegion(kBoard, 4);
    uint32_t words[15];
    memcpy(words, region.data(), 60);
    EXPECT_EQ(kF800Firmware, words[0]);
    EXPECT_EQ(0x55u, words[1]);
    // Type 3 takes words 3 and 4, while type 2 takes words 0 and 1.
    EXPECT_EQ(0x1003u, words[3]);
    EXPECT_EQ(0x77u, words[4]);
}

TEST_F(Download, AbsoluteImageAtZeroWithoutChecksumWord) {
    // .aif: no checksum word; family word at 624 says 0xF800 (0x20 in bits 16-23)
    std::vector<uint32_t> w = absoluteWords(0x18000, 0x100, 0, 2, {}, 0x00200000);
    std::string path = writeFile("fw/image.aif", bigEndian(w));
    ASSERT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
    size_t erases = 0;
    for (const auto &op : fcsim::flashOps(kBoard))
        erases += op.command == 1 && op.flags == 0x1A;
    EXPECT_EQ(2u, erases);               // 0x18100 bytes from 0
    EXPECT_EQ(0u, mailboxes(27).size()); // no load headers: no wake-up update
    // the same file for a family-0xF700 adapter is refused
    fcsim::setMemoryWord(kBoard, 0x80001C, 0x200);
    // The reset drops the operations logged by the first download, so that the count below starts
    // at zero. The store then has to be enabled and given its flash word again.
    fcsim::resetStores();
    fcsim::enableStore(kBoard);
    fcsim::setMemoryWord(kBoard, 0x80001C, 0x200);
    EXPECT_EQ(QX_E_IMAGE + 1, UpdateDuskrayFirmware(kBoard, path.c_str()));
    EXPECT_EQ(0u, fcsim::flashOps(kBoard).size());
}

std::vector<Refusal> absoluteRefusals() {
    std::vector<uint32_t> good = abs20000(kF800Firmware);
    std::vector<uint8_t> bytes = bigEndian(good);
    std::vector<Refusal> r = lengthRefusals(bytes);
    // 100 bytes are fewer than the 128 of an absolute header, so no field can be judged and the
    // code differs from that of a short body.
    r.push_back(
        {"HeaderCut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 100), QX_E_FILE + 1});
    // Word 10 is the load address. The checksum is stale here as well, yet the result names the
    // address, so that check must come before the checksum.
    r.push_back({"Base10000", withWord(good, 10, 0x10000), QX_E_FILE + 4});
    // sizes whose sum passes 32 bits must not wrap into a small length:
    // refused as larger than any flash span, at either base
    std::vector<uint32_t> w = good;
    // Words 5 and 6 are the two section sizes. 0xFFFFFFFF + 0x301 is 0x100000300, which in 32 bits
    // is 0x300, exactly the size of the good image; a wrapped sum would therefore agree with the
    // file.
    w[5] = 0xFFFFFFFF;
    w[6] = 0x200 + 0x100 + 1; // ro + rw = 2^32 + 0x300
    r.push_back({"WrappingSizes", bigEndian(w), QX_E_FILE + QX_E_FILE_SPAN});
    w[10] = 0;
    r.push_back({"WrappingSizesAtZero", bigEndian(w), QX_E_FILE + QX_E_FILE_SPAN});
    // Word 70 is byte 280, well inside the image data, so the header fields stay valid and the
    // checksum is what fails.
    r.push_back({"Checksum", withWord(good, 70, good[70] ^ 1), QX_E_CHECKSUM});
    r.push_back({"WrongFirmwareId", bigEndian(abs20000(0x00011102)), QX_E_IMAGE + 1});
    // For absolute images a wrong id gives + 1 and a bad revision + 2, the reverse of a type 2
    // relative image.
    r.push_back({"F800Revision", bigEndian(abs20000(0x00832102)), QX_E_IMAGE + 2});
    return r;
}

class AbsoluteRefusal : public Download, public ::testing::WithParamInterface<Refusal> {};

TEST_P(AbsoluteRefusal, NothingReachesTheAdapter) {
    expectRefused("fw/bad.bin", GetParam());
}

INSTANTIATE_TEST_SUITE_P(Files, AbsoluteRefusal, ::testing::ValuesIn(absoluteRefusals()),
                         [](const ::testing::TestParamInfo<Refusal> &i) {
                             // Names are unique in this list, so no index is appended.
                             return std::string(i.param.name);
                         });

// The flash holds earlier contents; what the adapter erased and what the
// image turned into tells whether anything was written where it should not.
class AbsoluteFlash : public Download {
  protected:
    void SetUp() override {
        Download::SetUp();
        // The contents run from 0x20000 to 0x90000, which is 0x20000 bytes past the end of the
        // erased span, so a write or erase beyond it would show.
        old_.resize(0x70000);
        // Neighbouring bytes differ, so neither erased flash nor shifted data can pass for the old
        // contents.
        for (size_t i = 0; i < old_.size(); i++)
            old_[i] = static_cast<uint8_t>(i * 7 + 3);
        fcsim::setFlash(kBoard, 0x20000, old_);
    }
    std::vector<uint8_t> old_;
};

TEST_F(AbsoluteFlash, ImageLargerThanTheErasedSpanIsRefusedBeforeAnyErase) {
    // 0x60000 bytes is one sector more than the 0x50000 that get erased.
    std::string path = writeFile("fw/big.img", bigEndian(abs20000(kF800Firmware, 0x60000)));
    EXPECT_EQ(QX_E_FILE + QX_E_FILE_SPAN, UpdateDuskrayFirmware(kBoard, path.c_str()));
    EXPECT_TRUE(fcsim::flashErases(kBoard).empty());
    EXPECT_EQ(old_, fcsim::flashContents(kBoard, 0x20000, 0x70000));
    EXPECT_EQ(0u, adapterWrites());
    EXPECT_EQ(0u, requests(108).size());
    EXPECT_EQ(nullptr, filebuf);
}

TEST_F(AbsoluteFlash, ImageFillingTheErasedSpanExactly) {
    // 0x50000 is five sectors of 0x10000, the largest size accepted at this base.
    std::vector<uint8_t> file = bigEndian(abs20000(kF800Firmware, 0x50000));
    std::string path = writeFile("fw/full.img", file);
    ASSERT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
    EXPECT_EQ((std::vector<uint32_t>{0x20000, 0x30000, 0x40000, 0x50000, 0x60000}),
              fcsim::flashErases(kBoard));
    EXPECT_EQ(imageData(file, 0x50000), fcsim::flashContents(kBoard, 0x20000, 0x50000));
    // the sector after the span keeps its contents
    EXPECT_EQ(std::vector<uint8_t>(old_.begin() + 0x50000, old_.end()),
              fcsim::flashContents(kBoard, 0x70000, 0x20000));
}

TEST_F(AbsoluteFlash, WakeupRegionKeepsWhatTheImageDoesNotName) {
    // The bytes run from 0x40 to 0x7B, all distinct and none zero, so a word that was cleared or
    // moved is noticed.
    std::vector<uint8_t> before(60);
    for (size_t i = 0; i < before.size(); i++)
        before[i] = static_cast<uint8_t>(0x40 + i);
    fcsim::setStoreRegion(kBoard, 4, before);
    std::vector<uint32_t> kept(15);
    memcpy(kept.data(), before.data(), 60);
    // one type-2 load header: only the functional-firmware slot changes
    std::vector<uint8_t> file = bigEndian(absoluteWords(
        0x200, 0x100, 0x20000, 1, {{0x30, kF800Firmware, 0x55}, {0xFFFFFFFF, 0xFFFFFFFF, 0}}));
    std::string path = writeFile("fw/fw-only.img", file);
    ASSERT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
    // The expectation is the old region with two words replaced, so comparing it whole also covers
    // the 13 words that must survive.
    std::vector<uint32_t> expect = kept;
    expect[0] = kF800Firmware;
    expect[1] = 0x55;
    EXPECT_EQ(expect, regionWords(kBoard));
    EXPECT_EQ(imageData(file, 0x300), fcsim::flashContents(kBoard, 0x20000, 0x300));
}

TEST_F(AbsoluteFlash, HeaderEndingTheChainGivesItsSlot) {
    // a type-3 header, then the type-2 header that ends the chain
    std::vector<uint8_t> file = bigEndian(
        absoluteWords(0x200, 0x100, 0x20000, 1,
                      {{0x60, 0x00000003 | 0x1000, 0x77}, {0xFFFFFFFF, kF800Firmware, 0x55}}));
    std::string path = writeFile("fw/chain.img", file);
    for (uint32_t jedec : {0x210u, 0u}) { // family 0xF800, and an adapter of no known family
        // Both rounds run the same assertions; the trace tells which flash word a failure belongs
        // to.
        SCOPED_TRACE(jedec);
        fcsim::setMemoryWord(kBoard, 0x80001C, jedec);
        // The first round leaves the very words the second one expects. Without this reset the
        // second would pass even if it wrote nothing.
        fcsim::setStoreRegion(kBoard, 4, std::vector<uint8_t>(60, 0));
        ASSERT_EQ(0, UpdateDuskrayFirmware(kBoard, path.c_str()));
        std::vector<uint32_t> w = regionWords(kBoard);
        EXPECT_EQ(kF800Firmware, w[0]);
        EXPECT_EQ(0x55u, w[1]);
        EXPECT_EQ(0x1003u, w[3]);
        EXPECT_EQ(0x77u, w[4]);
        EXPECT_EQ(imageData(file, 0x300), fcsim::flashContents(kBoard, 0x20000, 0x300));
    }
}

TEST_F(AbsoluteFlash, FailedWakeupWriteIsReported) {
    std::vector<uint8_t> file = bigEndian(abs20000(kF800Firmware));
    std::string path = writeFile("fw/abs.img", file);
    // Command 27 updates the wake-up region, the last step of the download, so the image has been
    // written by the time it fails.
    fcsim::failMailbox(kBoard, 27, 0x0007, 1);
    EXPECT_EQ(QX_E_MAILBOX, UpdateDuskrayFirmware(kBoard, path.c_str()));
    EXPECT_EQ(27, gErrorData.command);
    EXPECT_EQ(7, gErrorData.status);
    // the image is in flash, the region as it was, the board back in environment 1
    EXPECT_EQ(imageData(file, 0x300), fcsim::flashContents(kBoard, 0x20000, 0x300));
    EXPECT_EQ(std::vector<uint8_t>(60, 0), fcsim::storeRegion(kBoard, 4));
    EXPECT_EQ(17u, requests(108).back().arg1);
    EXPECT_EQ(nullptr, filebuf);
}

// The callbacks below capture nothing, so they collect into these globals. They outlive a test and
// have to be cleared before use.
std::vector<std::string> g_messages;
std::vector<int> g_progress;

TEST_F(Download, FeedbackMessagesAndProgress) {
    g_messages.clear();
    g_progress.clear();
    std::string path = writeFile("fw/abs.img", bigEndian(abs20000(kF800Firmware)));
    ASSERT_EQ(0, UpdateDuskrayFirmwareWithFeedback(
                     kBoard, path.c_str(), [](const char *t) { g_messages.push_back(t); },
                     [](int p) { g_progress.push_back(p); }));
    EXPECT_EQ((std::vector<std::string>{"Opening File", "Reading Header", "Validating Checksum",
                                        "Initializing Host Adapter", "Erasing Flash ROM Sectors",
                                        "Loading Image", "Updating Wakeup Parameters"}),
              g_messages);
    // erase: 0, 19, 39, 59, 79, 99, 100; load: 0, then 99 - left*100/(size-4)..., 100
    std::vector<int> erase(g_progress.begin(), g_progress.begin() + 7);
    // The five values between 0 and 100 belong to the five sectors: 20 * k - 1 for k from 1 to 5.
    EXPECT_EQ((std::vector<int>{0, 19, 39, 59, 79, 99, 100}), erase);
    EXPECT_EQ(0, g_progress[7]);
    EXPECT_EQ(100, g_progress.back());
    // relative: no erase progress; either callback may be absent
    g_messages.clear();
    std::string rel = writeFile("fw/rel.img", bigEndian(relativeWords(kF800Firmware, 0, 300)));
    // A null progress callback must be skipped while the messages still arrive.
    ASSERT_EQ(0, UpdateDuskrayFirmwareWithFeedback(
                     kBoard, rel.c_str(), [](const char *t) { g_messages.push_back(t); }, nullptr));
    EXPECT_EQ((std::vector<std::string>{"Opening File", "Reading Header", "Validating Checksum",
                                        "Initializing Host Adapter",
                                        "Erasing Sector(s) In Flash ROM", "Loading Image"}),
              g_messages);
}

TEST(ImageFiles, ChecksumTypeFromTheFirstDot) {
    EXPECT_EQ(2, GetFileChecksumType("/fw/image.aif"));
    // The first dot of the path is the one in the directory name, so what follows it is not the
    // plain extension and the type falls back to 1.
    EXPECT_EQ(1, GetFileChecksumType("/fw.d/image.aif"));
    EXPECT_EQ(2, GetFileChecksumType("image.AIF"));
    // The extension counts when it is all lower case or all upper case; a mixture does not.
    EXPECT_EQ(1, GetFileChecksumType("image.Aif"));
    EXPECT_EQ(1, GetFileChecksumType("image"));
    EXPECT_EQ(1, GetFileChecksumType("image.aif.bak"));
}

TEST(ImageFiles, SwapBytesAndChecksum) {
    const uint8_t src[7] = {1, 2, 3, 4, 5, 6, 7};
    uint8_t dst[8];
    memset(dst, 0xEE, sizeof dst);
    // With n = 7, byte 4 would go to index 7 and is dropped. Index 4 would need a byte 7 that is
    // not there, so it keeps its 0xEE. Bytes 5 and 6 change places.
    SwapBytes(src, dst, 7);
    // byte i XOR 3 takes byte i; a partial last word stays inside n
    EXPECT_EQ(0, memcmp(dst, "\x04\x03\x02\x01\xEE\x07\x06\xEE", 8));
    uint32_t words[4] = {1, 2, 3, 0};
    words[3] = checksumFixer({1, 2, 3});
    EXPECT_EQ(0u, ValidateChecksum(words, words + 3));
    // One flipped bit has to be enough to make the result nonzero.
    words[1] ^= 1;
    EXPECT_NE(0u, ValidateChecksum(words, words + 3));
}

TEST(ImageFiles, ImageTypeKeepsThePosition) {
    // The first word decides the type. 0xE1A00000 marks an absolute image, while 12 is the file's
    // own length, three words, as in a relative one. Two bytes are too few to hold that word.
    std::string abs = writeFile("fw/t1.img", bigEndian({0xE1A00000, 1, 2}));
    std::string rel = writeFile("fw/t2.img", bigEndian({12, 1, 2}));
    std::string tiny = writeFile("fw/t3.img", {1, 2});
    for (auto p :
         {std::make_pair(abs, 1), std::make_pair(rel, 2), std::make_pair(tiny, QX_E_FILE + 1)}) {
        FILE *f = fopen(p.first.c_str(), "rb");
        ASSERT_NE(nullptr, f);
        // Moving to offset 1 first shows two things: the type is read from the start of the file
        // wherever the position is, and that position is restored rather than rewound to 0.
        fgetc(f);
        EXPECT_EQ(p.second, GetImageType(f));
        EXPECT_EQ(1, ftell(f));
        fclose(f);
    }
}

TEST(ImageFiles, AbsoluteFamilyWord) {
    // Bits 16 to 23 alone decide, so 0xAB20CDEF still means 0xF800. An unknown value such as 0x60
    // returns the whole word unchanged.
    struct {
        uint32_t word;
        int family;
    } cases[] = {{0x00000000, 0x1AE5},    {0x00100000, 0xF700}, {0xAB20CDEF, 0xF800},
                 {0x00300000, 0xF085},    {0x00400000, 0xF900}, {0x00500000, 0xF095},
                 {0x00600001, 0x00600001}};
    for (const auto &c : cases) {
        // Word 156 is at byte 624, so 160 words are enough for the file to contain it.
        std::vector<uint32_t> w(160, 0);
        w[156] = c.word;
        std::string path = writeFile("fw/fam.img", bigEndian(w));
        FILE *f = fopen(path.c_str(), "rb");
        EXPECT_EQ(c.family, GetAbsImageType(f));
        fclose(f);
    }
}

TEST(ImageFiles, NoLoadHeadersInASmallImageAtZero) {
    std::vector<uint32_t> w = absoluteWords(0x10000, 0, 0, 2, {});
    std::string path = writeFile("fw/small.aif", bigEndian(w));
    FILE *f = fopen(path.c_str(), "rb");
    // The 32 header words are the 128 bytes at the start of the file.
    uint32_t header[32], words[15] = {};
    EXPECT_EQ(0, BuildWakeupParms(0, f, header, words));
    EXPECT_EQ(128, ftell(f)); // nothing read past the header
    // The file is big-endian, so this value also shows that the header was converted to host
    // order.
    EXPECT_EQ(0x10000u, header[5]);
    fclose(f);
}

} // namespace
