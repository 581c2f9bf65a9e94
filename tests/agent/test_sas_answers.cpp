/* Decoding of the devices' answers, over the simulated devices' answer files,
 * checked field by field against independent decoders (sg_inq, sg_vpd,
 * sg_logs, sg_decode_sense, hdparm); and every decoder against answers cut
 * short. */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "tvxScsi2/libSasHba/sas_answers.h"

namespace {

// Ends in a slash because callers append relative names such as "tape/vpdcc.hex" directly, both
// for load_hex and inside the shell commands.
const std::string devices = QZ_TEST_SOURCE_DIR "/sim/sasdevices/";

// Reads an answer file as blank-separated hex words, one word per byte, so "12 01 80" gives three
// bytes. A file that cannot be opened records a failure but does not stop the test; the caller
// then gets an empty vector. A word that is not hex makes std::stoul throw.
std::vector<uint8_t> load_hex(const std::string &name) {
    std::ifstream in(devices + name);
    EXPECT_TRUE(in.good()) << name;
    std::vector<uint8_t> out;
    std::string line;
    while (std::getline(in, line)) {
        // A comment line is recognised by '#' in its first column only; an indented one would go
        // to std::stoul.
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string w;
        while (words >> w)
            out.push_back((uint8_t)std::stoul(w, nullptr, 16));
    }
    return out;
}

// Returns the standard output of a shell command. Error output is captured only if the command
// itself redirects it, and the exit status is dropped, so a tool that is not installed shows up as
// missing fields or an empty text in the comparisons.
std::string run(const std::string &cmd) {
    std::string out;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

/* The text after "label" up to the end of its line. */
std::string field(const std::string &text, const std::string &label) {
    // A label that is not found yields a marker naming it, so the failing comparison tells which
    // line the tool did not print.
    size_t at = text.find(label);
    if (at == std::string::npos)
        return "<" + label + " missing>";
    at += label.size();
    // On a last line without a newline, find returns npos; the count is then still larger than
    // what remains, and substr stops at the end of the text.
    return text.substr(at, text.find('\n', at) - at);
}

// Removes the space character wherever it stands, inside the text as well as at its ends; tabs and
// other white space stay.
std::string without_blanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

const char *const disks[] = {"sas-hdd-15k",     "sas-hdd-7k-4t", "sas-ssd",
                             "sas-ssd-old-log", "sata-hdd",      "sata-ssd"};

// Runs the identity and device type decoders and sg_inq over the same file, so the expected values
// come from the tool and no copy of them is kept here.
TEST(SasAnswers, StandardInquiryAgreesWithSgInq) {
    for (const char *dev : {"sas-hdd-15k", "sas-ssd", "sata-hdd", "sata-ssd", "tape"}) {
        std::string file = std::string(dev) + "/inquiry.hex";
        auto d = load_hex(file);
        std::string peer = run("sg_inq --inhex=" + devices + file);
        char model[41], rev[9];
        sas_inquiry_identity(d.data(), d.size(), model, rev);
        // The model text is the 8-character vendor followed at once by the product, both with
        // their padding, which is why it is split by position and not at a blank.
        EXPECT_EQ(std::string(model, 8), field(peer, "Vendor identification: ")) << dev;
        EXPECT_EQ(std::string(model + 8), field(peer, "Product identification: ")) << dev;
        EXPECT_EQ(std::string(rev), field(peer, "Product revision level: ")) << dev;
        // sg_inq prints the qualifier and the type on one line. The label takes the part up to
        // "PDT=", and five characters then hold "PDT=" and one digit, for example "PDT=1" for a
        // tape.
        EXPECT_EQ("PDT=" + std::to_string(sas_inquiry_device_type(d.data(), d.size())),
                  field(peer, "PQual=0  ").substr(0, 5))
            << dev;
        // 8 vendor and 16 product characters: the padding must survive even for short names, since
        // the split at position 8 depends on it.
        EXPECT_EQ(strlen(model), 24u);
    }
}

// The decoder drops the blanks a device pads its serial with, while sg_vpd prints them, so they
// are removed from the tool's text before comparing. That also takes off the blank after the
// label's colon.
TEST(SasAnswers, UnitSerialAgreesWithSgVpd) {
    for (const char *dev : disks) {
        std::string file = std::string(dev) + "/vpd80.hex";
        auto d = load_hex(file);
        std::string peer = run("sg_vpd --inhex=" + devices + file);
        char serial[41];
        // Fatal, because serial holds nothing to compare when decoding failed. It leaves the whole
        // test, so the devices after this one are then not checked.
        ASSERT_EQ(sas_decode_unit_serial(d.data(), d.size(), serial, sizeof serial), 0) << dev;
        EXPECT_EQ(serial, without_blanks(field(peer, "Unit serial number:"))) << dev;
        EXPECT_EQ(strchr(serial, ' '), nullptr);
    }
}

TEST(SasAnswers, VendorPageIsAWellFormedPageForSgVpd) {
    auto d = load_hex("tape/vpdcc.hex");
    std::string peer = run("sg_vpd --page=0xcc --inhex=" + devices + "tape/vpdcc.hex");
    // sg_vpd dumps the page it accepted: its bytes are the fixture's, whole
    std::vector<uint8_t> dumped;
    std::istringstream lines(peer);
    std::string line;
    while (std::getline(lines, line)) {
        // A data line starts with a two-character hex offset; headings and other text fail that
        // test and are skipped. At most 16 two-character words are then taken, which keeps the
        // text column at the end of the line out of the bytes.
        std::istringstream w(line);
        std::string offset, byte;
        if (!(w >> offset) || offset.size() != 2 || !isxdigit((unsigned char)offset[0]))
            continue;
        for (int i = 0; i < 16 && w >> byte && byte.size() == 2; i++)
            dumped.push_back((uint8_t)std::stoul(byte, nullptr, 16));
    }
    EXPECT_EQ(dumped, d);
    char model[41], rev[9];
    // The vendor page carries vendor, product and revision at the same places as the standard
    // inquiry answer, so the same decoder reads both.
    sas_inquiry_identity(d.data(), d.size(), model, rev);
    EXPECT_STREQ(model, "TALVEX  QZ TAPE GEN6    ");
}

TEST(SasAnswers, ExceptionsLogAgreesWithSgLogs) {
    for (const char *dev : {"sas-hdd-15k", "sas-hdd-7k-4t", "sata-hdd"}) {
        std::string file = std::string(dev) + "/log2f.hex";
        auto d = load_hex(file);
        std::string peer = run("sg_logs --in=" + devices + file);
        // Preset to a value other than zero, so that a decoder that returns 0 without storing
        // anything is not mistaken for one that found "no exception".
        uint8_t asc = 0xEE, ascq = 0xEE;
        ASSERT_EQ(sas_decode_exceptions_log(d.data(), d.size(), &asc, &ascq), 0);
        char expect[64];
        // Rebuilds the rest of the sg_logs line after "IE asc = ", with unpadded hex: codes of
        // zero give "0x0, ascq = 0x0". One comparison thus covers both codes.
        snprintf(expect, sizeof expect, "0x%x, ascq = 0x%x", asc, ascq);
        EXPECT_EQ(field(peer, "IE asc = "), expect) << dev;
    }
}

TEST(SasAnswers, SupportedPagesAgreeWithSgLogs) {
    for (const char *dev : {"sas-hdd-15k", "sas-ssd", "sas-ssd-old-log"}) {
        std::string file = std::string(dev) + "/log00.hex";
        auto d = load_hex(file);
        std::string peer = run("sg_logs --in=" + devices + file);
        std::set<unsigned> listed;
        std::istringstream lines(peer);
        std::string line;
        while (std::getline(lines, line)) {
            unsigned code;
            // Only lines that begin with a hex code match; the headings sg_logs prints leave
            // sscanf at 0 and are passed over.
            if (sscanf(line.c_str(), " 0x%x", &code) == 1)
                listed.insert(code);
        }
        // An empty set would mean that the tool printed no page codes at all, so it is reported
        // apart from the page by page differences.
        EXPECT_FALSE(listed.empty());
        // Page codes have six bits, so 0 to 63 is the whole range. Pages the device lacks are
        // compared too: the set's count is 1 or 0, and the decoder must return exactly that, not
        // -1.
        for (unsigned page = 0; page < 64; page++)
            EXPECT_EQ(sas_log_page_listed(d.data(), d.size(), (uint8_t)page),
                      (int)listed.count(page))
                << dev << " page " << page;
    }
}

TEST(SasAnswers, WorkloadLogIsALogPageForSgLogs) {
    for (const char *file : {"sas-ssd/log36.hex", "sas-ssd-old-log/log36.hex"}) {
        // Error output is merged in because run collects standard output only. The expected 68
        // bytes are the 4-byte page header and a 64-byte parameter.
        std::string peer = run(std::string("sg_logs -vvv --in=") + devices + file + " 2>&1");
        EXPECT_NE(peer.find("Read 68 [0x44] bytes"), std::string::npos) << peer;
    }
    auto d = load_hex("sas-ssd/log36.hex");
    sas_workload w{};
    ASSERT_EQ(sas_decode_workload_log(d.data(), d.size(), &w), SAS_WORKLOAD_OK);
    EXPECT_EQ(w.power_on_hours, 10000u);
    EXPECT_EQ(w.endurance_used, 5000u);
    EXPECT_EQ(w.smart_trip, 0);
    auto old = load_hex("sas-ssd-old-log/log36.hex");
    EXPECT_EQ(sas_decode_workload_log(old.data(), old.size(), &w), SAS_WORKLOAD_OLD_LAYOUT);
    // The ATA log page of the SATA drive goes through the same decoder as the SAS log page. Its
    // expected numbers differ from those of the first device, so values left in w from before
    // would not pass.
    auto ata = load_hex("sata-ssd/atalogb6.hex");
    ASSERT_EQ(sas_decode_workload_log(ata.data(), ata.size(), &w), SAS_WORKLOAD_OK);
    EXPECT_EQ(w.power_on_hours, 20000u);
    EXPECT_EQ(w.endurance_used, 9600u);
}

// Shows where the layout check draws its line: the version is compared as four bytes and "QZ03" is
// the lowest one accepted here. The first differing byte decides, so "RA00" passes on 'R' above
// 'Q' and "QY99" fails on 'Y' below 'Z', whatever the digits say.
TEST(SasAnswers, WorkloadVersionComparison) {
    auto d = load_hex("sas-ssd/log36.hex");
    const struct {
        const char *version;
        int result;
    } cases[] = {{"QZ03", SAS_WORKLOAD_OK},         {"QZ04", SAS_WORKLOAD_OK},
                 {"QZ10", SAS_WORKLOAD_OK},         {"RA00", SAS_WORKLOAD_OK},
                 {"QZ02", SAS_WORKLOAD_OLD_LAYOUT}, {"QY99", SAS_WORKLOAD_OLD_LAYOUT},
                 {"QZ0 ", SAS_WORKLOAD_OLD_LAYOUT}, {"\0\0\0\0", SAS_WORKLOAD_OLD_LAYOUT},
                 {"qz03", SAS_WORKLOAD_OK} /* bytes compare: lower case sorts above */};
    for (const auto &c : cases) {
        // A fresh copy for each case keeps the changes apart.
        auto page = d;
        // The version is at offset 60 of the parameter, behind the 4-byte page header: bytes 64 to
        // 67, the last four of the page. memcpy with a fixed length is needed because one version
        // consists of NUL bytes.
        memcpy(&page[4 + 60], c.version, 4);
        sas_workload w{};
        EXPECT_EQ(sas_decode_workload_log(page.data(), page.size(), &w), c.result) << c.version;
    }
}

// Writes identify data as text for hdparm's standard input: 16-bit words of four hex digits, eight
// to a line. The low byte comes first in the data, so the bytes 5A 04 become "045a". An odd last
// byte would be left out.
std::string hdparm_words(const std::vector<uint8_t> &d) {
    std::string text;
    char w[8];
    for (size_t i = 0; i + 1 < d.size(); i += 2) {
        snprintf(w, sizeof w, "%04x%c", d[i] | d[i + 1] << 8, (i / 2) % 8 == 7 ? '\n' : ' ');
        text += w;
    }
    return text;
}

TEST(SasAnswers, IdentifyAgreesWithHdparm) {
    for (const char *dev : {"sata-hdd", "sata-ssd"}) {
        auto d = load_hex(std::string(dev) + "/identify.hex");
        ASSERT_EQ(d.size(), 512u);
        std::string words = testing::TempDir() + "identify.words";
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before hdparm reads it.
        std::ofstream(words) << hdparm_words(d);
        std::string peer = run("hdparm --Istdin < " + words);
        // Word 217 holds the rotation rate. The value 1 stands for a drive that does not rotate,
        // which hdparm prints as words; other rates are compared as plain numbers.
        long rate = ata_data_word(d.data(), d.size(), 217);
        std::string expect = rate == 1 ? "Solid State Device" : std::to_string(rate);
        EXPECT_EQ(field(peer, "Nominal Media Rotation Rate: "), expect) << dev;
        // hdparm computes this over the whole sector, so it also shows that the words were handed
        // over complete and in the right byte order.
        EXPECT_EQ(field(peer, "Checksum: "), "correct") << dev;
    }
}

TEST(SasAnswers, LogDirectoryWords) {
    auto d = load_hex("sata-ssd/atalog00.hex");
    EXPECT_EQ(ata_data_word(d.data(), d.size(), 0), 1);
    EXPECT_EQ(ata_data_word(d.data(), d.size(), ATA_LOG_WORKLOAD), 1);
    EXPECT_EQ(ata_data_word(d.data(), d.size(), 0xB7), 0);
    // Word 256 would start at byte 512, behind a sector of 512 bytes. The result -1 cannot be
    // confused with a word, as those run from 0 to 65535.
    EXPECT_EQ(ata_data_word(d.data(), d.size(), 256), -1);
    // 365 bytes hold the low byte of word 0xB6, at offset 364, but not its high byte; half a word
    // counts as missing.
    EXPECT_EQ(ata_data_word(d.data(), 0xB6 * 2 + 1, ATA_LOG_WORKLOAD), -1);
}

TEST(SasAnswers, CapacityModeAndDefects) {
    uint32_t lba32, bs;
    uint64_t lba64;
    auto rc10 = load_hex("sas-hdd-7k-4t/readcap10.hex");
    ASSERT_EQ(sas_decode_read_capacity10(rc10.data(), rc10.size(), &lba32, &bs), 0);
    // The last block, 7814037167, does not fit in 32 bits, so the 10-byte command can only answer
    // with its marker value. The real number must come from the 16-byte command below.
    EXPECT_EQ(lba32, SAS_RC10_SATURATED);
    auto rc16 = load_hex("sas-hdd-7k-4t/readcap16.hex");
    ASSERT_EQ(sas_decode_read_capacity16(rc16.data(), rc16.size(), &lba64, &bs), 0);
    EXPECT_EQ(lba64, 7814037167ull);
    EXPECT_EQ(bs, 512u);

    unsigned rpm = 0;
    auto m04 = load_hex("sas-hdd-15k/mode04.hex");
    ASSERT_EQ(sas_decode_rotation_rate(m04.data(), m04.size(), &rpm), 0);
    EXPECT_EQ(rpm, 15000u);
    // a device that sends a block descriptor despite DBD: the page follows it
    std::vector<uint8_t> with_bd(m04.begin(), m04.begin() + 4);
    // Byte 3 of the mode header is the block descriptor length. With 8 inserted bytes the page
    // moves from offset 4 to 12, and a decoder that ignored the length would read the 0xAA filler.
    with_bd[3] = 8;
    with_bd.insert(with_bd.end(), 8, 0xAA);
    with_bd.insert(with_bd.end(), m04.begin() + 4, m04.end());
    ASSERT_EQ(sas_decode_rotation_rate(with_bd.data(), with_bd.size(), &rpm), 0);
    EXPECT_EQ(rpm, 15000u);
    auto short_page = m04;
    // Byte 5 is the page's own length, behind the 4-byte header and the page code. A page claiming
    // only 21 bytes is refused, although the answer itself is not cut.
    short_page[5] = 21;
    EXPECT_EQ(sas_decode_rotation_rate(short_page.data(), short_page.size(), &rpm), -1);

    int dexcpt = -1;
    auto m1c = load_hex("sas-ssd-old-log/mode1c.hex");
    ASSERT_EQ(sas_decode_dexcpt(m1c.data(), m1c.size(), &dexcpt), 0);
    EXPECT_EQ(dexcpt, 1);
    m1c = load_hex("sas-hdd-15k/mode1c.hex");
    ASSERT_EQ(sas_decode_dexcpt(m1c.data(), m1c.size(), &dexcpt), 0);
    EXPECT_EQ(dexcpt, 0);

    const struct {
        const char *file;
        unsigned length, format;
    } lists[] = {{"sas-hdd-15k/defects.hex", 24, 5},
                 {"sas-hdd-7k-4t/defects.hex", 16, 4},
                 {"sas-ssd/defects.hex", 0, 5},
                 {"sas-ssd-old-log/defects.hex", 8, 0}};
    for (const auto &l : lists) {
        auto d = load_hex(l.file);
        unsigned length, format;
        // only the 4-byte header is asked for
        ASSERT_EQ(sas_decode_defect_header(d.data(), 4, &length, &format), 0) << l.file;
        EXPECT_EQ(length, l.length) << l.file;
        EXPECT_EQ(format, l.format) << l.file;
        // The length counts bytes of the list without its header, so a file of 28 bytes goes with
        // a length of 24.
        EXPECT_EQ(d.size(), 4 + length) << l.file;
    }
}

TEST(SasAnswers, SmpResponses) {
    unsigned phys = 0;
    auto rg = load_hex("smp/report-general.hex");
    ASSERT_EQ(smp_decode_report_general(rg.data(), rg.size(), &phys), 0);
    EXPECT_EQ(phys, 36u);
    // The phy count is at byte 9, so an answer of nine bytes ends just before it.
    EXPECT_EQ(smp_decode_report_general(rg.data(), 9, &phys), -1);

    const struct {
        const char *file;
        uint8_t type, target;
        uint64_t attached;
        int virt;
    } cases[] = {
        {"smp/discover-ssp-disk.hex", 1, 0x08, 0x5000C50012345679ull, 0},
        {"smp/discover-sata-disk.hex", 1, 0x01, 0x500143800AB0C0C8ull, 0},
        {"smp/discover-expander.hex", 2, 0x02, 0x500143800AB0E0FFull, 0},
        {"smp/discover-ses-virtual.hex", 1, 0x08, 0x500143800AB0C0FDull, 1},
        {"smp/discover-vacant.hex", 0, 0x00, 0, 0},
    };
    for (const auto &c : cases) {
        auto d = load_hex(c.file);
        smp_discover_answer a{};
        ASSERT_EQ(smp_decode_discover(d.data(), d.size(), &a), 0) << c.file;
        EXPECT_EQ(a.attached_type, c.type) << c.file;
        EXPECT_EQ(a.attached_target, c.target) << c.file;
        uint64_t addr = 0, own = 0;
        // SAS addresses are sent with the high byte first; shifting the bytes in one by one gives
        // the number as it is written in the table.
        for (int i = 0; i < 8; i++) {
            addr = addr << 8 | a.attached_sas_address[i];
            own = own << 8 | a.phy_sas_address[i];
        }
        EXPECT_EQ(addr, c.attached) << c.file;
        // The discover answers all describe phys of one expander, so its own address is the same
        // in each file, also for the vacant phy.
        EXPECT_EQ(own, 0x500143800AB0C0D0ull) << c.file;
        EXPECT_EQ(a.virtual_phy, c.virt) << c.file;
        EXPECT_EQ(smp_decode_discover(d.data(), 31, &a), -1) << c.file;
    }
}

/* Every decoder, fed every prefix of a real answer, reads only what it was
 * given (the sanitizer build watches the reads) and fails cleanly when the
 * fields it needs are missing. */
TEST(SasAnswers, EveryPrefixIsHandled) {
    auto inq = load_hex("sas-hdd-15k/inquiry.hex");
    auto serial = load_hex("sas-hdd-15k/vpd80.hex");
    auto m04 = load_hex("sas-hdd-15k/mode04.hex");
    auto m1c = load_hex("sas-hdd-15k/mode1c.hex");
    auto ie = load_hex("sas-hdd-7k-4t/log2f.hex");
    auto pages = load_hex("sas-ssd/log00.hex");
    auto wl = load_hex("sas-ssd/log36.hex");
    auto rc16 = load_hex("sas-hdd-7k-4t/readcap16.hex");
    for (size_t n = 0; n <= 128; n++) {
        // Each prefix is copied into a vector of its own size, so a read beyond it leaves the
        // allocation and can be detected. With n = 0 the data pointer may be null. Once n passes
        // the full length, min keeps handing over the whole answer.
        std::vector<uint8_t> a(inq.begin(), inq.begin() + std::min(n, inq.size()));
        char model[41], rev[9], sn[41];
        sas_inquiry_identity(a.data(), a.size(), model, rev);
        // Vendor, product and revision end at byte 35, so anything below 36 bytes gives an empty
        // model and not a partial one.
        EXPECT_EQ(strlen(model), n < 36 ? 0u : 24u);

        std::vector<uint8_t> s(serial.begin(), serial.begin() + std::min(n, serial.size()));
        int r = sas_decode_unit_serial(s.data(), s.size(), sn, sizeof sn);
        // From the 4-byte header on, a cut serial is a success with fewer characters; the
        // comparison below accepts each beginning of the full serial, the empty one included.
        EXPECT_EQ(r, n < 4 ? -1 : 0);
        if (r == 0) {
            EXPECT_EQ(std::string("6XN0ABCD0000Z123").compare(0, strlen(sn), sn), 0);
        }

        unsigned rpm;
        std::vector<uint8_t> m(m04.begin(), m04.begin() + std::min(n, m04.size()));
        // 26 is the 4-byte mode header plus the 22 page bytes up to the end of the rate. The
        // limits below come about likewise: 7 for a flag in the third page byte, and 10 for a page
        // header, a parameter header and the two codes.
        EXPECT_EQ(sas_decode_rotation_rate(m.data(), m.size(), &rpm), n < 26 ? -1 : 0);
        int dex;
        std::vector<uint8_t> c(m1c.begin(), m1c.begin() + std::min(n, m1c.size()));
        EXPECT_EQ(sas_decode_dexcpt(c.data(), c.size(), &dex), n < 7 ? -1 : 0);

        uint8_t asc, ascq;
        std::vector<uint8_t> e(ie.begin(), ie.begin() + std::min(n, ie.size()));
        EXPECT_EQ(sas_decode_exceptions_log(e.data(), e.size(), &asc, &ascq), n < 10 ? -1 : 0);

        std::vector<uint8_t> p(pages.begin(), pages.begin() + std::min(n, pages.size()));
        int listed = sas_log_page_listed(p.data(), p.size(), 0x36);
        // Page 0x36 is the last code in the list, so it is found only in the whole answer. Shorter
        // ones with a full header say "not listed", and -1 is kept for a header that is itself
        // cut.
        EXPECT_EQ(listed, n < 4 ? -1 : (n >= pages.size() ? 1 : 0)) << n;

        sas_workload w;
        std::vector<uint8_t> l(wl.begin(), wl.begin() + std::min(n, wl.size()));
        EXPECT_EQ(sas_decode_workload_log(l.data(), l.size(), &w),
                  n < 68 ? SAS_WORKLOAD_SHORT : SAS_WORKLOAD_OK);

        uint64_t lba;
        uint32_t bs;
        std::vector<uint8_t> k(rc16.begin(), rc16.begin() + std::min(n, rc16.size()));
        EXPECT_EQ(sas_decode_read_capacity16(k.data(), k.size(), &lba, &bs), n < 12 ? -1 : 0);
    }
}

/* Counts that claim more than came: the decoders stay within the bytes. */
TEST(SasAnswers, CountsBeyondTheAnswer) {
    auto pages = load_hex("sas-ssd/log00.hex");
    pages[2] = 0xFF, pages[3] = 0xFF; // claims 65535 page codes
    EXPECT_EQ(sas_log_page_listed(pages.data(), pages.size(), 0x36), 1);
    // A code that is absent forces the search through to its end, which must be the end of the
    // answer and not the claimed 65535.
    EXPECT_EQ(sas_log_page_listed(pages.data(), pages.size(), 0x37), 0);
    pages[2] = 0, pages[3] = 2; // claims fewer than sent: the rest does not count
    EXPECT_EQ(sas_log_page_listed(pages.data(), pages.size(), 0x36), 0);

    auto wl = load_hex("sas-ssd/log36.hex");
    // Byte 3 of the parameter header is the parameter length. All 68 bytes are present, yet the
    // length the device states decides.
    wl[4 + 3] = 10; // parameter 0 too short for its fields
    sas_workload w;
    EXPECT_EQ(sas_decode_workload_log(wl.data(), wl.size(), &w), SAS_WORKLOAD_SHORT);

    auto serial = load_hex("sas-hdd-15k/vpd80.hex");
    // Eight bytes of the page remain and four of them are leading blanks, which leaves "6XN0". The
    // 'X' appended next lies outside this length and becomes visible only when the length byte
    // claims more than was sent.
    serial[3] = 8; // the page length cuts the serial
    serial.push_back('X');
    char sn[41];
    ASSERT_EQ(sas_decode_unit_serial(serial.data(), serial.size(), sn, sizeof sn), 0);
    EXPECT_STREQ(sn, "6XN0");
    serial[3] = 0xFF; // and so does the transfer
    ASSERT_EQ(sas_decode_unit_serial(serial.data(), serial.size(), sn, sizeof sn), 0);
    EXPECT_STREQ(sn, "6XN0ABCD0000Z123X");
    // Room for four characters and the terminator: a serial too long for the caller's buffer is
    // cut and still reported as success.
    char small[5];
    ASSERT_EQ(sas_decode_unit_serial(serial.data(), serial.size(), small, sizeof small), 0);
    EXPECT_STREQ(small, "6XN0");

    auto ie = load_hex("sas-hdd-7k-4t/log2f.hex");
    // One byte would cover the first code but not the second, and the decoder refuses to report
    // half of the pair.
    ie[7] = 1; // parameter holds one byte only
    uint8_t asc, ascq;
    EXPECT_EQ(sas_decode_exceptions_log(ie.data(), ie.size(), &asc, &ascq), -1);
}

TEST(SasAnswers, CommandsAreNamedBySgDecodeSense) {
    typedef std::vector<uint8_t> bytes;
    const struct {
        // Writes the command into a 16-byte buffer and returns its length.
        std::function<size_t(uint8_t *)> build;
        const char *name;
        // The complete expected command. The page control bits share a byte with the log page
        // code, so page 0x2F is sent as 0x40 | 0x2F = 0x6F, and lengths go high byte first: 1204
        // is 04 B4.
        bytes cdb;
    } cases[] = {
        {[](uint8_t *c) { return sas_cdb_inquiry(c, 0x80, 255); },
         "Inquiry",
         {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00}},
        {[](uint8_t *c) { return sas_cdb_inquiry(c, SAS_INQUIRY_STANDARD, 116); },
         "Inquiry",
         {0x12, 0x00, 0x00, 0x00, 0x74, 0x00}},
        {[](uint8_t *c) { return sas_cdb_inquiry(c, 0xCC, 116); },
         "Inquiry",
         {0x12, 0x01, 0xCC, 0x00, 0x74, 0x00}},
        {[](uint8_t *c) { return sas_cdb_read_capacity10(c); },
         "Read capacity(10)",
         {0x25, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {[](uint8_t *c) { return sas_cdb_read_capacity16(c, 32); },
         "Read capacity(16)",
         {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}},
        {[](uint8_t *c) { return sas_cdb_mode_sense6(c, 0x04, 255); },
         "Mode sense(6)",
         {0x1A, 0x08, 0x04, 0x00, 0xFF, 0x00}},
        {[](uint8_t *c) { return sas_cdb_mode_sense6(c, 0x1C, 255); },
         "Mode sense(6)",
         {0x1A, 0x08, 0x1C, 0x00, 0xFF, 0x00}},
        {[](uint8_t *c) { return sas_cdb_log_sense(c, 0x2F, 1204); },
         "Log sense",
         {0x4D, 0, 0x6F, 0, 0, 0, 0, 0x04, 0xB4, 0}},
        {[](uint8_t *c) { return sas_cdb_log_sense(c, 0x00, 252); },
         "Log sense",
         {0x4D, 0, 0x40, 0, 0, 0, 0, 0x00, 0xFC, 0}},
        {[](uint8_t *c) { return sas_cdb_log_sense(c, 0x36, 128); },
         "Log sense",
         {0x4D, 0, 0x76, 0, 0, 0, 0, 0x00, 0x80, 0}},
        {[](uint8_t *c) { return sas_cdb_read_grown_defects(c, 4); },
         "Read defect data(10)",
         {0x37, 0, 0x0D, 0, 0, 0, 0, 0, 0x04, 0}},
        {[](uint8_t *c) { return sas_cdb_carrier_registers(c, 7, 16); },
         nullptr,
         {0x26, 0, 7, 0, 0, 0, 0x23, 0, 16, 0}},
    };
    for (const auto &c : cases) {
        uint8_t cdb[16];
        // The buffer starts out filled with 0xEE so that the builder has to clear what it does not
        // use; the loop below expects zeros from the end of the command up to byte 15.
        memset(cdb, 0xEE, sizeof cdb);
        size_t len = c.build(cdb);
        ASSERT_EQ(bytes(cdb, cdb + len), c.cdb);
        for (size_t i = len; i < 16; i++)
            EXPECT_EQ(cdb[i], 0);
        if (!c.name)
            continue; // vendor specific: no public name
        std::string hex;
        char b[4];
        for (uint8_t v : c.cdb) {
            snprintf(b, sizeof b, "%02x ", v);
            hex += b;
        }
        std::string peer = run("sg_decode_sense --cdb " + hex);
        EXPECT_EQ(peer.substr(0, peer.find('\n')), c.name) << hex;
    }

    uint8_t fis[20];
    ata_fis_read_log_ext(fis, ATA_LOG_WORKLOAD, 1);
    EXPECT_EQ(bytes(fis, fis + 14),
              (bytes{0x27, 0x80, ATA_READ_LOG_EXT, 0, 0xB6, 0, 0, 0x40, 0, 0, 0, 0, 1, 0}));
    // Built over the previous command in the same buffer, so the log address 0xB6 in byte 4 must
    // be gone afterwards.
    ata_fis_identify(fis);
    EXPECT_EQ(bytes(fis, fis + 14),
              (bytes{0x27, 0x80, ATA_IDENTIFY_DEVICE, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 1, 0}));
}

TEST(SasAnswers, FixturesAreTheBuilderOutput) {
    // run drops the exit status, so the shell appends it to the text as "rc=". On a mismatch the
    // script's own messages, error output included, are shown.
    std::string out =
        run("/usr/bin/python3 " + devices + "build_devices.py --check 2>&1; echo rc=$?");
    EXPECT_NE(out.find("rc=0"), std::string::npos) << out;
}

} // namespace
