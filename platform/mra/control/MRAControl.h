// Test control of the data-access stand-ins: a profile directory whose
// records a test changes while the libraries (and the data objects a
// provider holds) read them. Every change replaces the file atomically.
//
// Records are named "type id" as in the file ("fan 2", "system", "led 1");
// "source" names the library-wide controls.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zkl_mra_control {

class MRAProfile {
  public:
    // Uses the files already in dir.
    explicit MRAProfile(std::string dir) : _dir(std::move(dir)) {}
    // Copies every *.ini of fromDir (a profile's cim/ folder) into toDir.
    static MRAProfile copyOf(const std::string &fromDir, const std::string &toDir);

    const std::string &dir() const { return _dir; }
    // Points the libraries of this process at the directory (ZKL_MRA_DIR).
    void activate() const;

    // Replaces the whole file.
    void write(const std::string &file, const std::string &text) const;
    // Sets a field (replacing every earlier value of the key), creating the
    // record when needed.
    void set(const std::string &file, const std::string &record, const std::string &key,
             const std::string &value) const;
    // Appends one more value of a key (list fields).
    void add(const std::string &file, const std::string &record, const std::string &key,
             const std::string &value) const;
    void remove(const std::string &file, const std::string &record, const std::string &key) const;
    void removeRecord(const std::string &file, const std::string &record) const;
    // Makes operations fail: getter names for a record, or factory, source
    // and getter names for "source". fail(..., "") clears the list.
    void fail(const std::string &file, const std::string &record, const std::string &ops) const;
    // Field value, or "" when absent.
    std::string get(const std::string &file, const std::string &record,
                    const std::string &key) const;
    // Record names of one type, in file order.
    std::vector<std::string> records(const std::string &file, const std::string &type) const;

  private:
    std::string _dir;
};

} // namespace zkl_mra_control
