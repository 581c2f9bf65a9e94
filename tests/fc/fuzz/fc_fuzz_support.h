// Set-up shared by the FC fuzz targets: the adapter model linked in and the
// driver's boards probed once, inside the sandbox that the unit tests use.
#ifndef FC_FUZZ_SUPPORT_H
#define FC_FUZZ_SUPPORT_H

#include "fcsim.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

namespace fcfuzz {

// Runs this process again inside the sandbox (a private /dev, a writable
// /proc/devices), with the same arguments; the folder of the executable
// stays writable there for the fuzzer's corpus and crash files.
inline void enterSandbox(char **argv) {
    if (getenv("FCSIM_SANDBOXED"))
        return;
    static char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0)
        exit(2);
    self[n] = '\0';
    std::string dir(self);
    dir.erase(dir.rfind('/'));
    setenv("FC_SANDBOX_WRITABLE", dir.c_str(), 1);
    static std::string runner = std::string(QZ_TEST_SOURCE_DIR) + "/tests/fc/mbz/sandboxed.py";
    std::vector<char *> args = {
        const_cast<char *>(QZ_PYTHON),          &runner[0],
        const_cast<char *>(QZ_TEST_SOURCE_DIR), const_cast<char *>(QZ_TEST_BUILD_DIR),
        const_cast<char *>(QZ_TEST_SANITIZE),   self};
    for (char **a = argv + 1; *a; a++)
        args.push_back(*a);
    args.push_back(nullptr);
    execv(QZ_PYTHON, args.data());
    perror("sandbox");
    exit(2);
}

// Loads the scenario and leaves the driver's entry and no node, so that the
// library's probe creates the node itself.
inline void prepareDriver(char **argv, const std::string &scenario) {
    enterSandbox(argv);
    umask(0);
    {
        std::ofstream f("/proc/devices", std::ios::trunc);
        f << "Character devices:\n  1 mem\n245 nrvqmbz\n";
    }
    unlink(fcsim::kDevicePath);
    std::string error;
    if (!fcsim::load(scenario, &error)) {
        fprintf(stderr, "scenario: %s\n", error.c_str());
        exit(2);
    }
}

inline bool readText(const std::string &path, std::string *text) {
    std::ifstream f(path);
    if (!f)
        return false;
    text->assign(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
    return true;
}

// Reads the input's bytes one after the other; zeros once they run out.
class Input {
  public:
    Input(const uint8_t *data, size_t size) : data_(data), size_(size) {}
    uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    uint32_t word() {
        uint32_t v = 0;
        for (int i = 0; i < 4; i++)
            v |= static_cast<uint32_t>(byte()) << (8 * i);
        return v;
    }
    void bytes(void *out, size_t n) {
        uint8_t *p = static_cast<uint8_t *>(out);
        for (size_t i = 0; i < n; i++)
            p[i] = byte();
    }
    const uint8_t *rest() const { return data_ + pos_; }
    size_t left() const { return size_ - pos_; }

  private:
    const uint8_t *data_;
    size_t size_;
    size_t pos_ = 0;
};

} // namespace fcfuzz

#endif
