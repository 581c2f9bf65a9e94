/*
 * Keeps key/value pairs in a text file and holds no copy in memory, so each lookup or change first
 * reads the whole file again. A new key is appended in place, while replacing or removing one
 * writes a complete new file and swaps it in. The typed methods only convert to and from text and
 * go through storeString() and fetchString(). The mutex guards the shared stream and its position,
 * so the private helpers expect the caller to hold it.
 */
#include "DataStore.h"

#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>

#include "AutoMutex.h"
#include "Logger.h"
#include "ZKLCommon.h"

namespace {

Logger dataStoreLog("DataStore");

// Longest key or value the file format carries.
const size_t kMaxWord = 1023;

// Copies the text at once, since a later strerror call may overwrite its buffer.
std::string systemError(int code) {
    return strerror(code);
}

// isspace needs a non-negative value: with signed char, byte 0xE9 would arrive as -23 without the
// cast.
bool isBlank(char c) {
    return std::isspace(static_cast<unsigned char>(c)) != 0;
}

// A key or value is written as one word: any white space, an empty text or
// a NUL would shift the pairing of every later entry.
bool isWord(const std::string &text) {
    if (text.empty() || text.size() > kMaxWord)
        return false;
    for (char c : text)
        if (c == '\0' || isBlank(c))
            return false;
    return true;
}

// The name becomes a file name in the store directory and must stay there.
bool isSafeName(const std::string &name) {
    // A NUL would end the path early at c_str(): the name "a", NUL, "b" would open "a" and lose
    // the .txt ending.
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Opens the store's file without following a link in its place; a missing
// file is created empty with its permission bits set.
FILE *openStoreFile(const std::string &path) {
    // Tried without O_CREAT first, so an existing file keeps its mode and only a missing one
    // reaches the creation branch.
    int fd = open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes this fail if something else created the path since the first attempt. Mode
        // 0600 keeps the file private until fchmod, which the umask does not affect, sets the
        // exact bits.
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0 && fchmod(fd, 01600) != 0) {
            int code = errno;
            dataStoreLog.error("file chmod failed!");
            dataStoreLog.error("%s", systemError(code).c_str());
        }
    }
    if (fd < 0)
        return nullptr;
    struct stat st;
    // Checks the opened descriptor, not the path, so the answer concerns the very file that will
    // be used; a FIFO or device is refused. errno is set after close(), which may change it,
    // because the constructor builds its message from errno.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    // "r+" allows reading and writing without truncating. On success the stream owns fd; on
    // failure fd is still ours to close.
    FILE *file = fdopen(fd, "r+");
    if (!file) {
        int code = errno;
        close(fd);
        errno = code;
    }
    return file;
}

} // namespace

namespace ZKL {

DataStoreError::DataStoreError(const std::string &message) : _message(message) {}

DataStore::~DataStore() {}

DataStore *makeDataStore(const std::string &name) {
    return new DataStoreTxt(name);
}

} // namespace ZKL

// Either ends with an open file or throws. The destructor does not run for an object whose
// constructor threw, so each failing branch destroys the mutex itself.
DataStoreTxt::DataStoreTxt(const std::string &name) : _open(false), _file(nullptr) {
    pthread_mutex_init(&_mutex, nullptr);
    dataStoreLog.info("cxtor()");
    if (!isSafeName(name)) {
        dataStoreLog.error("invalid store name!");
        pthread_mutex_destroy(&_mutex);
        throw ZKL::DataStoreError(systemError(EINVAL));
    }
    _path = ZKL_DataStoreDir + name + ".txt";
    dataStoreLog.info("_filename is %s", _path.c_str());
    _file = openStoreFile(_path);
    if (!_file) {
        // Saved before logging, which may change errno.
        int code = errno;
        dataStoreLog.error("first fopen() failed!");
        pthread_mutex_destroy(&_mutex);
        throw ZKL::DataStoreError(systemError(code));
    }
    _open = true;
    dataStoreLog.info("fopen() success!");
}

DataStoreTxt::~DataStoreTxt() {
    dataStoreLog.info("dxtor()");
    if (_file)
        fclose(_file);
    pthread_mutex_destroy(&_mutex);
}

// Reads every entry: words separated by any white space, taken in pairs. A
// trailing key without a value reads with an empty value.
bool DataStoreTxt::readEntries(Entries &entries) {
    entries.clear();
    // Earlier calls leave the position anywhere, and an update stream needs a seek between writing
    // and reading.
    if (fseek(_file, 0, SEEK_SET) != 0)
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, _file)) > 0)
        text.append(buffer, n);
    if (ferror(_file)) {
        // The error flag is sticky; left set, it would make later reads fail too.
        clearerr(_file);
        return false;
    }
    std::vector<std::string> words;
    size_t pos = 0;
    while (pos < text.size()) {
        while (pos < text.size() && isBlank(text[pos]))
            ++pos;
        size_t start = pos;
        while (pos < text.size() && !isBlank(text[pos]))
            ++pos;
        if (pos > start)
            words.emplace_back(text, start, pos - start);
    }
    // For example, "a 1", a line break and "b" give the words a, 1, b and so the entries (a, 1)
    // and (b, empty).
    for (size_t i = 0; i < words.size(); i += 2)
        entries.emplace_back(words[i], i + 1 < words.size() ? words[i + 1] : std::string());
    return true;
}

// Replaces the file by a new one holding `entries`: written beside it and
// renamed over it, so a failure leaves the old file and handle as they were.
bool DataStoreTxt::rewrite(const Entries &entries) {
    // The temporary file shares the store's directory because rename cannot cross file systems.
    std::string temp = _path + ".XXXXXX";
    std::vector<char> name(temp.begin(), temp.end());
    name.push_back('\0');
    int fd = mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st;
    // mkostemp creates the file with mode 0600, so the old permission bits are carried over; the
    // mask drops the file type bits.
    if (fstat(fileno(_file), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    FILE *file = fdopen(fd, "r+");
    if (!file) {
        close(fd);
        unlink(name.data());
        return false;
    }
    for (const auto &e : entries)
        fprintf(file, "%s %s\r\n", e.first.c_str(), e.second.c_str());
    // The order matters: stdio's buffer goes to the kernel, the data to disk, and only then does
    // the new file take the name. The chain stops at the first failure, before the rename.
    bool ok = fflush(file) == 0 && !ferror(file) && fsync(fd) == 0 &&
              rename(name.data(), _path.c_str()) == 0;
    if (!ok) {
        fclose(file);
        unlink(name.data());
        return false;
    }
    // The old stream now refers to a file that no longer has the store's name, so later appends
    // through it would be lost.
    fclose(_file);
    _file = file;
    return true;
}

// Takes no lock, because its callers already hold the non-recursive mutex. The first entry with
// the key wins, and an unreadable file counts as a missing key.
bool DataStoreTxt::exists(const std::string &key, std::string *value) {
    dataStoreLog.info("private exists():");
    Entries entries;
    if (!readEntries(entries))
        return false;
    for (const auto &e : entries) {
        if (e.first == key) {
            if (value)
                *value = e.second;
            return true;
        }
    }
    return false;
}

bool DataStoreTxt::exists(const std::string &key) {
    dataStoreLog.info("public exists():");
    if (!_open)
        return false;
    ZKL::AutoMutex lock(&_mutex);
    return exists(key, nullptr);
}

// A missing key, a read failure and a closed store all give an empty string. storeString() refuses
// empty values, so none it wrote can be mistaken for these.
std::string DataStoreTxt::fetchString(const std::string &key) {
    std::string result;
    dataStoreLog.info("fetchString():");
    if (!_open)
        return result;
    ZKL::AutoMutex lock(&_mutex);
    if (exists(key, &result))
        dataStoreLog.info("fetchString() found key in db!");
    else
        dataStoreLog.info("fetchString() did not find key in db!");
    return result;
}

// Returns 0 on success and 1 when the file cannot be read or written; an unsuitable key or value
// throws before the file is touched.
int DataStoreTxt::storeString(const std::string &key, const std::string &value) {
    dataStoreLog.info("storeString():");
    if (!isWord(key) || !isWord(value)) {
        dataStoreLog.error("storeString() refused a key or value that is not one word!");
        throw ZKL::DataStoreError(systemError(EINVAL));
    }
    if (!_open)
        return 1;
    ZKL::AutoMutex lock(&_mutex);
    dataStoreLog.info("private exists():");
    Entries entries;
    if (!readEntries(entries))
        return 1;
    // Replaces only the first match, the one lookups return.
    for (auto &e : entries) {
        if (e.first != key)
            continue;
        dataStoreLog.info("storeString() replacing updated key in db!");
        e.second = value;
        return rewrite(entries) ? 0 : 1;
    }
    dataStoreLog.info("storeString() appending new key in db!");
    // A hand-edited file may lack the final line break; the new entry must
    // not run into the last one.
    if (fseek(_file, 0, SEEK_END) != 0)
        return 1;
    // An empty file has no last byte to test. Without the added break, "a 1" followed by "b 2"
    // would read as the words a, 1b, 2.
    if (ftell(_file) > 0 && fseek(_file, -1, SEEK_END) == 0) {
        int last = fgetc(_file);
        // Returns to the end, and provides the seek that must separate a read from a write.
        fseek(_file, 0, SEEK_END);
        if (last != '\n')
            fputs("\r\n", _file);
    }
    fprintf(_file, "%s %s\r\n", key.c_str(), value.c_str());
    if (fflush(_file) != 0 || ferror(_file)) {
        clearerr(_file);
        return 1;
    }
    return 0;
}

bool DataStoreTxt::remove(const std::string &key) {
    dataStoreLog.info("remove():");
    if (!_open)
        return true;
    ZKL::AutoMutex lock(&_mutex);
    Entries entries;
    if (!readEntries(entries)) {
        dataStoreLog.error("remove() cannot read the file!");
        return false;
    }
    Entries kept;
    // Drops all entries with the key, so a duplicate cannot resurface in later lookups.
    for (const auto &e : entries)
        if (e.first != key)
            kept.push_back(e);
    if (!rewrite(kept))
        dataStoreLog.error("remove() cannot rewrite the file!");
    return false;
}

int DataStoreTxt::storeUint64(const std::string &key, unsigned long long value) {
    return storeString(key, std::to_string(value));
}

int DataStoreTxt::storeTimeT(const std::string &key, time_t value) {
    return storeString(key, std::to_string(static_cast<long long>(value)));
}

int DataStoreTxt::storeBool(const std::string &key, bool value) {
    return storeString(key, value ? "1" : "0");
}

// Returns 0 for a missing, non-numeric or too large value, so exists() is needed to tell those
// from a stored 0. Digits are read up to the first other character: "12abc" gives 12.
unsigned long long DataStoreTxt::fetchUint64(const std::string &key) {
    std::string text = fetchString(key);
    // strtoull would wrap a negative number around.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0])))
        return 0;
    char *end = nullptr;
    errno = 0;
    unsigned long long v = strtoull(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE)
        return 0;
    return v;
}

// Gives -1 when no number can be read or it is out of range; a stored -1 looks the same.
time_t DataStoreTxt::fetchTimeT(const std::string &key) {
    std::string text = fetchString(key);
    char *end = nullptr;
    errno = 0;
    long v = strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || errno == ERANGE)
        return -1;
    return static_cast<time_t>(v);
}

bool DataStoreTxt::fetchBool(const std::string &key) {
    std::string text = fetchString(key);
    char *end = nullptr;
    // strtol sets errno only on failure, so an old ERANGE would otherwise reject a good value.
    errno = 0;
    long v = strtol(text.c_str(), &end, 10);
    return end != text.c_str() && errno == 0 && v == 1;
}
