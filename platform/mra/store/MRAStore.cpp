/*
 * Parses the profile's record files and serves walks and field reads from them. A Cursor lists the
 * ids of one record kind and binds a caller's object to one record at a time; the read functions
 * later use that binding to find the record again in the file's current content. Both go through
 * loadShared, which keeps parsed files in a cache shared by all threads under a mutex and checks
 * the file's stamp at each call. The "fail" lists and forced results in the files are applied on
 * the way, and factory calls and walk steps go to the call log.
 */
#include "MRAStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <strings.h>

namespace zkl_mra {

namespace {

const char *const kDefaultDir = "/opt/qz/mra";

std::string trim(const std::string &s) {
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

// Splits at spaces, tabs and commas and drops empty pieces, so "a, b" gives two words.
std::vector<std::string> words(const std::string &s) {
    std::vector<std::string> out;
    std::string cur;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == ',') {
            if (!cur.empty())
                out.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        out.push_back(cur);
    return out;
}

// The whole text must be a number, and `out` is set only on success. Base 0 accepts prefixes:
// "0x10" is 16 and "010" is 8.
bool parseLong(const std::string &text, long &out) {
    if (text.empty())
        return false;
    // strtol sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0')
        return false;
    out = v;
    return true;
}

// Declared ahead because lookup needs it before the cache is defined.
std::shared_ptr<const RecordFile> loadShared(const std::string &path);

// Looks up a live field: the record must still exist and the getter must not
// be made to fail, by the library or by the record.
const std::string *lookup(const MRARecordBinding &rec, const char *getter, const char *key,
                          std::shared_ptr<const RecordFile> &holder) {
    // The returned pointer points into the parsed file, so the caller's holder must outlive its
    // use: the cache may drop its own reference at any time.
    if (!rec.bound || !(holder = loadShared(pathOf(rec.file))))
        return nullptr;
    if (sourceFails(*holder, getter))
        return nullptr;
    const Section *sec = holder->find(rec.type, rec.id);
    if (sec == nullptr || sec->lists("fail", getter))
        return nullptr;
    return sec->find(key);
}

} // namespace

// The first occurrence wins when a key repeats; findAll gives the rest.
const std::string *Section::find(const std::string &key) const {
    for (const auto &e : entries)
        if (e.first == key)
            return &e.second;
    return nullptr;
}

std::vector<std::string> Section::findAll(const std::string &key) const {
    std::vector<std::string> out;
    for (const auto &e : entries)
        if (e.first == key)
            out.push_back(e.second);
    return out;
}

// Gathers words from every occurrence of the key and compares them whole, so "getFan" does not
// match an entry "getFanSpeed".
bool Section::lists(const std::string &key, const std::string &word) const {
    for (const auto &value : findAll(key))
        for (const auto &w : words(value))
            if (w == word)
                return true;
    return false;
}

// The pointer refers into `sections` and is invalid once that vector grows or the RecordFile is
// gone.
const Section *RecordFile::find(const std::string &type, const std::string &id) const {
    for (const auto &s : sections)
        if (s.type == type && s.id == id)
            return &s;
    return nullptr;
}

std::vector<const Section *> RecordFile::ofType(const std::string &type) const {
    std::vector<const Section *> out;
    for (const auto &s : sections)
        if (s.type == type)
            out.push_back(&s);
    return out;
}

// Adds an empty section when none matches. Appending can move the vector's elements, so do not
// keep the reference across another call that adds one.
Section &RecordFile::obtain(const std::string &type, const std::string &id) {
    for (auto &s : sections)
        if (s.type == type && s.id == id)
            return s;
    sections.push_back(Section{type, id, {}});
    return sections.back();
}

std::string dataDir() {
    // Looked up at each call, so a changed variable takes effect at once; an empty value counts as
    // unset.
    const char *dir = std::getenv("ZKL_MRA_DIR");
    return (dir != nullptr && *dir != '\0') ? std::string(dir) : std::string(kDefaultDir);
}

std::string pathOf(const std::string &file) {
    return dataDir() + "/" + file;
}

RecordFile parse(const std::string &text) {
    RecordFile out;
    // An index rather than a pointer, because adding a section may move the earlier ones.
    size_t current = SIZE_MAX; // index of the section being read
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        line = trim(line);
        if (line.empty() || line[0] == '#')
            continue;
        // "[fan 1]" gives type "fan" and id "1"; "[source]" gives an empty id, which is what
        // source() looks for.
        if (line[0] == '[' && line.back() == ']') {
            std::string head = trim(line.substr(1, line.size() - 2));
            size_t sp = head.find_first_of(" \t");
            std::string type = head.substr(0, sp);
            std::string id = sp == std::string::npos ? std::string() : trim(head.substr(sp));
            out.sections.push_back(Section{type, id, {}});
            current = out.sections.size() - 1;
            continue;
        }
        // The first '=' splits the line, so a value may itself contain one. Lines without any are
        // skipped.
        size_t eq = line.find('=');
        if (eq == std::string::npos)
            continue;
        // Entries before the first section belong to the library's controls.
        Section &target = current != SIZE_MAX ? out.sections[current] : out.obtain("source", "");
        target.entries.emplace_back(trim(line.substr(0, eq)), trim(line.substr(eq + 1)));
    }
    return out;
}

// Writes what parse reads back, with a blank line between sections. Comments are not kept in a
// RecordFile, so a load and store loses them.
std::string format(const RecordFile &file) {
    std::string out;
    for (const auto &s : file.sections) {
        if (!out.empty())
            out += "\n";
        out += "[" + s.type + (s.id.empty() ? "" : " " + s.id) + "]\n";
        for (const auto &e : s.entries)
            out += e.first + " = " + e.second + "\n";
    }
    return out;
}

bool load(const std::string &file, RecordFile &out) {
    return loadPath(pathOf(file), out);
}

namespace {

// Every property read loads its record file, so parsed files are kept by
// path and file identity. A file changed within the last second is read
// again each time: a second edit within one timestamp tick, in place and to
// the same size, would otherwise go unseen.
struct FileStamp {
    // Device and inode reveal a file replaced by rename; size and modification time reveal an edit
    // in place.
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    bool operator==(const FileStamp &o) const {
        return dev == o.dev && ino == o.ino && size == o.size && mtime.tv_sec == o.mtime.tv_sec &&
               mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

struct CachedFile {
    FileStamp stamp;
    // Shared and const, so readers can go on using a parsed file without the lock after the cache
    // has replaced it.
    std::shared_ptr<const RecordFile> records;
};

// Guards parsedFiles. It is held for the map access alone, not while a file is read or parsed.
std::mutex cacheMutex;
std::map<std::string, CachedFile> parsedFiles;

bool stampOf(const struct stat &st, FileStamp &stamp, bool &settled) {
    if (!S_ISREG(st.st_mode))
        return false;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // Compares whole seconds, so the difference must be at least 2: a file changed at 100.9 is
    // settled at 102.0 but not at 101.9. A modification time in the future is not settled either,
    // and such a file is parsed at each call.
    settled = now.tv_sec - st.st_mtim.tv_sec > 1;
    return true;
}

// The whole content of an open file; false on a read error.
bool readAll(int fd, std::string &out) {
    char buf[8192];
    for (;;) {
        ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0)
            return true;
        if (n < 0) {
            // A signal interrupted the read before any data arrived; try again.
            if (errno == EINTR)
                continue;
            return false;
        }
        out.append(buf, static_cast<size_t>(n));
    }
}

std::shared_ptr<const RecordFile> loadShared(const std::string &path) {
    // One open, never blocking (the path may be swapped for a FIFO at any
    // time), and the checks made on what was opened, not on the path again.
    int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st;
    FileStamp stamp;
    bool settled = false;
    if (::fstat(fd, &st) != 0 || !stampOf(st, stamp, settled)) {
        ::close(fd);
        return nullptr;
    }
    // An unsettled file bypasses the cache, since an equal stamp would not prove equal content.
    if (settled) {
        std::lock_guard<std::mutex> lock(cacheMutex);
        auto it = parsedFiles.find(path);
        if (it != parsedFiles.end() && it->second.stamp == stamp) {
            ::close(fd);
            return it->second.records;
        }
    }
    // The stamp was taken before this read. If a settled file is edited meanwhile, its next stamp
    // differs and the entry stored below is not used.
    std::string text;
    bool read = readAll(fd, text);
    ::close(fd);
    if (!read)
        return nullptr;
    auto records = std::make_shared<const RecordFile>(parse(text));
    std::lock_guard<std::mutex> lock(cacheMutex);
    if (settled)
        parsedFiles[path] = CachedFile{stamp, records};
    else
        parsedFiles.erase(path);
    return records;
}

} // namespace

bool loadPath(const std::string &path, RecordFile &out) {
    std::shared_ptr<const RecordFile> records = loadShared(path);
    if (!records)
        return false;
    // Copies, so the caller may change its records without touching those shared through the
    // cache.
    out = *records;
    return true;
}

bool storePath(const std::string &path, const RecordFile &in) {
    static std::atomic<unsigned> counter{0};
    // Process id and counter keep concurrent writers apart. The temporary file lies beside the
    // target because rename cannot cross file systems.
    std::string tmp = path + ".tmp." + std::to_string(getpid()) + "." + std::to_string(counter++);
    {
        // The inner block closes the stream before the rename below.
        std::ofstream out(tmp, std::ios::trunc);
        if (!out)
            return false;
        out << format(in);
        if (!out.flush())
            return false;
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::remove(tmp.c_str());
        return false;
    }
    return true;
}

void callLog(const char *lib, const std::string &text) {
    const char *path = std::getenv("ZKL_MRA_CALL_LOG");
    if (path == nullptr || *path == '\0')
        return;
    // O_APPEND moves to the end of the file at each write, so several processes can share one log
    // without overwriting each other.
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    std::string line = std::string(lib) + " " + text + "\n";
    // One write per line keeps lines of concurrent callers whole.
    ssize_t n = ::write(fd, line.data(), line.size());
    (void)n;
    ::close(fd);
}

bool sourceFails(const RecordFile &file, const std::string &op) {
    const Section *src = file.source();
    return src != nullptr && src->lists("fail", op);
}

bool factoryAvailable(const char *lib, const std::string &file, const char *factory) {
    RecordFile f;
    bool ok = load(file, f) && !sourceFails(f, factory);
    callLog(lib, std::string(factory) + (ok ? " -> source" : " -> null"));
    return ok;
}

namespace {

// A non-zero result that a section forces on an operation (key = rc).
int forcedResult(const Section *sec, const char *key) {
    long rc = 0;
    const std::string *v = sec != nullptr ? sec->find(key) : nullptr;
    return v != nullptr && parseLong(*v, rc) ? static_cast<int>(rc) : 0;
}

} // namespace

int Cursor::loadAt(const RecordFile &file, MRARecordBinding &into) {
    while (_pos < _ids.size()) {
        // The position moves on before the record is examined, so a record with a forced result is
        // passed over by the next call. With fans 1, 2 and 3, where fan 2 has rc = 7, the calls
        // return 0, 7, 0 and then 2 (MRA_NO_MORE_DATA).
        const std::string id = _ids[_pos++];
        const Section *sec = file.find(_type, id);
        if (sec == nullptr)
            continue; // removed since the walk began
        if (int rc = forcedResult(sec, "rc"))
            return rc;
        // Reached only for a record that loads, so on any other result the caller's binding stays
        // as it was.
        into.file = _file;
        into.type = _type;
        into.id = id;
        into.bound = true;
        return MRA_OK;
    }
    return MRA_NO_MORE_DATA;
}

// The file is loaded anew at each step. A result forced by the [source] section returns before the
// walk is touched, so the position is kept. getNextData without an earlier getFirstData finds no
// ids and gives MRA_NO_MORE_DATA.
int Cursor::step(const char *op, MRARecordBinding &into) {
    RecordFile file;
    int rc = MRA_UNAVAILABLE;
    if (load(_file, file)) {
        rc = forcedResult(file.source(), op);
        if (rc == 0) {
            if (std::strcmp(op, "getFirstData") == 0) {
                // Ids are kept rather than section pointers, because `file` lives for this call
                // only. Records added later are not visited until the next getFirstData.
                _ids.clear();
                for (const Section *s : file.ofType(_type))
                    _ids.push_back(s->id);
                _pos = 0;
            }
            rc = loadAt(file, into);
        }
    }
    callLog(_lib, std::string(op) + " " + _type + " -> " + std::to_string(rc) +
                      (rc == 0 ? " " + into.id : std::string()));
    return rc;
}

// Tells a failure set in the profile from a field that is just missing: an unbound object or an
// unreadable file gives false here, although a read would fail.
bool injectedFailure(const MRARecordBinding &rec, const char *getter) {
    std::shared_ptr<const RecordFile> file;
    if (!rec.bound || !(file = loadShared(pathOf(rec.file))))
        return false;
    const Section *sec = file->find(rec.type, rec.id);
    return sourceFails(*file, getter) || (sec != nullptr && sec->lists("fail", getter));
}

int readRaw(const MRARecordBinding &rec, const char *getter, const char *key, std::string &out) {
    std::shared_ptr<const RecordFile> holder;
    const std::string *v = lookup(rec, getter, key, holder);
    if (v == nullptr)
        return MRA_UNAVAILABLE;
    // Copied while `holder` still keeps the parsed file alive.
    out = *v;
    return MRA_OK;
}

int read(const MRARecordBinding &rec, const char *getter, const char *key, std::string &out) {
    return readRaw(rec, getter, key, out);
}

int read(const MRARecordBinding &rec, const char *getter, const char *key, long &out) {
    std::string text;
    long v = 0;
    if (readRaw(rec, getter, key, text) != 0 || !parseLong(text, v))
        return MRA_UNAVAILABLE;
    out = v;
    return MRA_OK;
}

int read(const MRARecordBinding &rec, const char *getter, const char *key, int &out) {
    long v = 0;
    // `v` is a long, so this calls the long overload; the range check then rejects a value such as
    // 3000000000 instead of cutting it down.
    if (read(rec, getter, key, v) != 0 || v < INT_MIN || v > INT_MAX)
        return MRA_UNAVAILABLE;
    out = static_cast<int>(v);
    return MRA_OK;
}

int read(const MRARecordBinding &rec, const char *getter, const char *key, float &out) {
    std::string text;
    // strtof would stop at the end of an empty text and pass the check below as 0, so empty is
    // rejected here.
    if (readRaw(rec, getter, key, text) != 0 || text.empty())
        return MRA_UNAVAILABLE;
    errno = 0;
    char *end = nullptr;
    float v = std::strtof(text.c_str(), &end);
    // strtof also accepts "inf" and "nan"; isfinite turns them away.
    if (errno != 0 || *end != '\0' || !std::isfinite(v))
        return MRA_UNAVAILABLE;
    out = v;
    return MRA_OK;
}

int read(const MRARecordBinding &rec, const char *getter, const char *key, bool &out) {
    std::string text;
    if (readRaw(rec, getter, key, text) != 0)
        return MRA_UNAVAILABLE;
    // Words match in any case. Other text, "2" or "on" for example, is a failure and not false.
    const char *t = text.c_str();
    if (strcasecmp(t, "true") == 0 || strcasecmp(t, "yes") == 0 || strcmp(t, "1") == 0)
        out = true;
    else if (strcasecmp(t, "false") == 0 || strcasecmp(t, "no") == 0 || strcmp(t, "0") == 0)
        out = false;
    else
        return MRA_UNAVAILABLE;
    return MRA_OK;
}

int read(const MRARecordBinding &rec, const char *getter, const char *key,
         std::vector<std::string> &out) {
    std::shared_ptr<const RecordFile> holder;
    // Checks that the read is allowed and that the key occurs at least once. The find below cannot
    // return null, as it searches the same parsed file held by `holder`.
    if (lookup(rec, getter, key, holder) == nullptr)
        return MRA_UNAVAILABLE;
    out = holder->find(rec.type, rec.id)->findAll(key);
    return MRA_OK;
}

int read(const MRARecordBinding &rec, const char *getter, const char *key,
         std::vector<unsigned char> &out) {
    std::string text;
    if (readRaw(rec, getter, key, text) != 0)
        return MRA_UNAVAILABLE;
    // Collected apart from `out`, so one bad number fails the whole read and leaves `out`
    // untouched: "0x1F, 32" gives 31 and 32, while "1 256" gives MRA_UNAVAILABLE. A field that is
    // present but empty succeeds with no bytes.
    std::vector<unsigned char> values;
    for (const auto &w : words(text)) {
        long v = 0;
        if (!parseLong(w, v) || v < 0 || v > 255)
            return MRA_UNAVAILABLE;
        values.push_back(static_cast<unsigned char>(v));
    }
    out = values;
    return MRA_OK;
}

} // namespace zkl_mra
