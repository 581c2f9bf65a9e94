// Fixtures shared by the SMBIOS and PCI snapshot tests. The code under test
// opens fixed paths, so the test binary re-executes itself in the sandbox
// (sim/fixtures/smbios_pci/snapshot_sandbox.py), where writable scratch directories lie
// over those paths, and each test writes its own fixture there.
#ifndef QZ_TEST_PCI_SMBIOS_FIXTURES_H
#define QZ_TEST_PCI_SMBIOS_FIXTURES_H

#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "agent_globals.h"

namespace qzfix {

// Turns structured descriptions of SMBIOS records and PCI headers into the raw bytes that the code
// under test reads, and writes them under the directories listed here. A test empties these
// directories first, then encodes its records, writes the files and only afterwards starts the
// code under test. Nothing is held in memory between tests, so the files are the shared state. The
// main routine at the end runs twice: the outer run replaces itself with the sandbox runner, the
// inner one runs the tests.
inline const char *const kScratch[] = {"/vmfs/devices/char/mem",
                                       "/proc/bus/pci",
                                       "/etc/vmware",
                                       "/usr/share/hwdata/driver.pciids.d",
                                       "/opt/qz/qz-oxu",
                                       "/usr/lib/ext/qz/qz-oxu",
                                       "/qzsim/bin"};

// The parent directory must already exist, and a failed write is not reported. The mode is set
// with chmod after the close because a file created by the stream gets its mode from the umask.
inline void writeFile(const std::string &path, const std::string &bytes, mode_t mode = 0644) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f << bytes;
    f.close();
    chmod(path.c_str(), mode);
}

// Empties the directory but keeps it, since the scratch directories themselves must survive. A
// path that cannot be opened as a directory, such as a plain file, ends the recursion at once.
inline void clearDir(const std::string &dir) {
    DIR *d = opendir(dir.c_str());
    if (!d)
        return;
    // Names are collected before anything is deleted, so that removals do not disturb the running
    // readdir.
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names.push_back(dir + "/" + e->d_name);
    closedir(d);
    for (const auto &n : names) {
        clearDir(n);
        // unlink fails on a directory, which the recursive call has emptied by now, so rmdir can
        // remove it.
        if (unlink(n.c_str()) != 0)
            rmdir(n.c_str());
    }
}

inline void clearScratch() {
    for (const char *d : kScratch)
        clearDir(d);
}

// Entry names of a directory in readdir order (tests take orders from the
// fixture, never from a literal).
inline std::vector<std::string> dirOrder(const std::string &dir) {
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// ---- SMBIOS structures ----

struct Smb {
    uint8_t type;
    uint16_t handle;
    std::vector<uint8_t> data; // formatted bytes after the header
    std::vector<std::string> strings;
    int length = -1; // formatted length byte; -1: 4 + data size

    std::string encode() const {
        std::string out;
        out += (char)type;
        // An explicit length changes only this byte and not the data, so a structure can state a
        // length that differs from its real size.
        out += (char)(length < 0 ? 4 + data.size() : length);
        out += (char)(handle & 0xFF);
        out += (char)(handle >> 8);
        out.append(data.begin(), data.end());
        // Each string ends in a zero byte and one more zero closes the set; a structure without
        // strings still needs two. One string "Slot 5" therefore takes 6 + 1 + 1 = 8 bytes.
        for (const auto &s : strings)
            out += s + '\0';
        out += strings.empty() ? std::string(2, '\0') : std::string(1, '\0');
        return out;
    }
};

// The leading 1 in the data is the number of the string that holds the slot name. The 13 data
// bytes and the 4 header bytes give the default formatted length of 17.
inline Smb slot9(uint16_t handle, const std::string &name, uint8_t type, uint8_t width,
                 uint8_t usage, uint8_t len, uint16_t id, uint8_t bus, uint8_t devfn,
                 int formatted = 17) {
    Smb s{9,
          handle,
          {1, type, width, usage, len, (uint8_t)(id & 0xFF), (uint8_t)(id >> 8), 0x04, 0x01, 0, 0,
           bus, devfn},
          {name}};
    // A smaller value cuts fields off the end, bus and devfn first, and a larger one pads with
    // zeros. It must be at least 4, the header size.
    s.data.resize(formatted - 4);
    return s;
}

inline Smb endOfTable() {
    return Smb{127, 0xFEFF, {}, {}};
}

inline std::string smbTable(const std::vector<Smb> &structs) {
    std::string t;
    for (const auto &s : structs)
        t += s.encode();
    return t;
}

// The device file: the table from offset 0, then the anchor at a multiple of 4.
inline std::string smbDevice(const std::vector<Smb> &structs) {
    std::string t = smbTable(structs);
    // A table of 25 bytes gets 3 bytes of padding; the outer remainder keeps a table that is
    // already aligned from getting 4.
    t.append((4 - t.size() % 4) % 4, '\0');
    return t + "_SM_" + std::string(27, '\0');
}

inline void writeSmbios(const std::string &bytes) {
    writeFile("/vmfs/devices/char/mem/smbios", bytes);
}

// ---- PCI configuration headers ----

struct Cfg {
    int bus, dev, fn;
    uint16_t vendor, device;
    uint8_t cls, sub, progif = 0, rev = 0;
    uint16_t subvendor = 0, subdevice = 0;
    uint8_t irq = 0;
    uint16_t status = 0x0010;
    uint32_t bars[6] = {0, 0, 0, 0, 0, 0};
    uint8_t cacheLine = 0x10;
    size_t size = 256; // bytes in the procfs file
};

inline void put16(std::string &b, size_t off, uint16_t v) {
    b[off] = (char)(v & 0xFF);
    b[off + 1] = (char)(v >> 8);
}

// Multi-byte fields are stored low byte first. Bus 3, device 0, function 1 becomes
// /proc/bus/pci/03/00.1.
inline void writeConfig(const Cfg &c) {
    std::string b(256, '\0');
    put16(b, 0, c.vendor);
    put16(b, 2, c.device);
    put16(b, 6, c.status);
    b[8] = (char)c.rev;
    b[9] = (char)c.progif;
    b[10] = (char)c.sub;
    b[11] = (char)c.cls;
    b[12] = (char)c.cacheLine;
    for (int i = 0; i < 6; i++) {
        put16(b, 16 + 4 * i, (uint16_t)(c.bars[i] & 0xFFFF));
        put16(b, 18 + 4 * i, (uint16_t)(c.bars[i] >> 16));
    }
    put16(b, 44, c.subvendor);
    put16(b, 46, c.subdevice);
    b[60] = (char)c.irq;
    char dir[64], file[80];
    snprintf(dir, sizeof dir, "/proc/bus/pci/%02x", c.bus);
    // The result is ignored because the directory already exists when a second function on the
    // same bus is written.
    mkdir(dir, 0755);
    snprintf(file, sizeof file, "%s/%02x.%x", dir, c.dev, c.fn);
    writeFile(file, b.substr(0, c.size));
}

// ---- sandboxed main ----

inline int sandboxedMain(int argc, char **argv) {
    bool listing = false;
    // Listing runs no tests and so needs no scratch directories; it stays outside the sandbox.
    for (int i = 1; i < argc; i++)
        listing |= strncmp(argv[i], "--gtest_list_tests", 18) == 0;
    if (!getenv("QZ_SNAPSHOT_SANDBOX") && !listing) {
        // The final 0 keeps a value the caller has already set.
        setenv("ZKL_SOURCE_DIR", QZ_TEST_SOURCE_DIR, 0);
        setenv("ZKL_BUILD_DIR", QZ_TEST_BUILD_DIR, 0);
#if defined(__SANITIZE_ADDRESS__)
        setenv("ZKL_SANITIZE", "1", 1);
#endif
        char self[PATH_MAX];
        // readlink adds no terminator, so one byte is kept free for it.
        ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
        if (n <= 0)
            return 2;
        self[n] = 0;
        std::string runner =
            std::string(QZ_TEST_SOURCE_DIR) + "/sim/fixtures/smbios_pci/snapshot_sandbox.py";
        // The pointers refer to runner, self and argv, which must stay alive until execv.
        std::vector<char *> args = {(char *)"/usr/bin/python3", (char *)runner.c_str(), self};
        for (int i = 1; i < argc; i++)
            args.push_back(argv[i]);
        args.push_back(nullptr);
        execv(args[0], args.data());
        // Reached only if execv fails, as success replaces the process.
        perror("execv");
        return 2;
    }
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace qzfix

#define QZ_SANDBOXED_TEST_MAIN()                                                                   \
    int main(int argc, char **argv) {                                                              \
        return qzfix::sandboxedMain(argc, argv);                                                   \
    }

#endif
