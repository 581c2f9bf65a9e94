#include "MRAControl.h"

#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "MRAStore.h"

namespace zkl_mra_control {

namespace {

std::pair<std::string, std::string> splitRecord(const std::string &record) {
    size_t sp = record.find(' ');
    if (sp == std::string::npos)
        return {record, std::string()};
    return {record.substr(0, sp), record.substr(sp + 1)};
}

template <typename Change>
void edit(const std::string &dir, const std::string &file, Change change) {
    std::string path = dir + "/" + file;
    zkl_mra::RecordFile records;
    zkl_mra::loadPath(path, records); // a missing file starts empty
    change(records);
    if (!zkl_mra::storePath(path, records))
        throw std::runtime_error("cannot write " + path);
}

} // namespace

MRAProfile MRAProfile::copyOf(const std::string &fromDir, const std::string &toDir) {
    DIR *d = opendir(fromDir.c_str());
    if (d == nullptr)
        throw std::runtime_error("no profile at " + fromDir);
    while (dirent *e = readdir(d)) {
        std::string name = e->d_name;
        if (name.size() < 5 || name.compare(name.size() - 4, 4, ".ini") != 0)
            continue;
        std::ifstream in(fromDir + "/" + name, std::ios::binary);
        std::ofstream out(toDir + "/" + name, std::ios::binary | std::ios::trunc);
        out << in.rdbuf();
    }
    closedir(d);
    return MRAProfile(toDir);
}

void MRAProfile::activate() const {
    setenv("ZKL_MRA_DIR", _dir.c_str(), 1);
}

void MRAProfile::write(const std::string &file, const std::string &text) const {
    if (!zkl_mra::storePath(_dir + "/" + file, zkl_mra::parse(text)))
        throw std::runtime_error("cannot write " + file);
}

void MRAProfile::set(const std::string &file, const std::string &record, const std::string &key,
                     const std::string &value) const {
    auto r = splitRecord(record);
    edit(_dir, file, [&](zkl_mra::RecordFile &f) {
        auto &entries = f.obtain(r.first, r.second).entries;
        bool done = false;
        for (auto it = entries.begin(); it != entries.end();) {
            if (it->first != key) {
                ++it;
            } else if (!done) {
                it->second = value;
                done = true;
                ++it;
            } else {
                it = entries.erase(it);
            }
        }
        if (!done)
            entries.emplace_back(key, value);
    });
}

void MRAProfile::add(const std::string &file, const std::string &record, const std::string &key,
                     const std::string &value) const {
    auto r = splitRecord(record);
    edit(_dir, file, [&](zkl_mra::RecordFile &f) {
        f.obtain(r.first, r.second).entries.emplace_back(key, value);
    });
}

void MRAProfile::remove(const std::string &file, const std::string &record,
                        const std::string &key) const {
    auto r = splitRecord(record);
    edit(_dir, file, [&](zkl_mra::RecordFile &f) {
        auto &entries = f.obtain(r.first, r.second).entries;
        for (auto it = entries.begin(); it != entries.end();)
            it = it->first == key ? entries.erase(it) : it + 1;
    });
}

void MRAProfile::removeRecord(const std::string &file, const std::string &record) const {
    auto r = splitRecord(record);
    edit(_dir, file, [&](zkl_mra::RecordFile &f) {
        for (auto it = f.sections.begin(); it != f.sections.end();)
            it = it->type == r.first && it->id == r.second ? f.sections.erase(it) : it + 1;
    });
}

void MRAProfile::fail(const std::string &file, const std::string &record,
                      const std::string &ops) const {
    if (ops.empty())
        remove(file, record, "fail");
    else
        set(file, record, "fail", ops);
}

std::string MRAProfile::get(const std::string &file, const std::string &record,
                            const std::string &key) const {
    auto r = splitRecord(record);
    zkl_mra::RecordFile f;
    if (!zkl_mra::loadPath(_dir + "/" + file, f))
        return std::string();
    const zkl_mra::Section *s = f.find(r.first, r.second);
    const std::string *v = s != nullptr ? s->find(key) : nullptr;
    return v != nullptr ? *v : std::string();
}

std::vector<std::string> MRAProfile::records(const std::string &file,
                                             const std::string &type) const {
    std::vector<std::string> out;
    zkl_mra::RecordFile f;
    if (zkl_mra::loadPath(_dir + "/" + file, f))
        for (const auto *s : f.ofType(type))
            out.push_back(s->id.empty() ? s->type : s->type + " " + s->id);
    return out;
}

} // namespace zkl_mra_control
