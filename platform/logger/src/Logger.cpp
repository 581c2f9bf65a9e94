#include "Logger.h"

#include <pthread.h>
#include <stdarg.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

namespace {

// One lock for formatting destinations and the capture chain; a line is
// formatted before the lock is taken and written whole under it.
pthread_mutex_t g_lock = PTHREAD_MUTEX_INITIALIZER;
FILE *g_output = nullptr;
bool g_outputChosen = false;
bool g_outputOwned = false;
LogCapture *g_capture = nullptr;

// lstat, so that a link anyone may plant in /tmp cannot borrow the
// ownership of a root file it points at.
const char *const kInfoSwitch = "/tmp/ZKL.log_info";

struct Lock {
    Lock() { pthread_mutex_lock(&g_lock); }
    ~Lock() { pthread_mutex_unlock(&g_lock); }
};

std::string vformat(const char *format, va_list args) {
    if (format == nullptr)
        return std::string();
    char small[512];
    va_list copy;
    va_copy(copy, args);
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string big(static_cast<size_t>(n) + 1, '\0');
    va_copy(copy, args);
    vsnprintf(&big[0], big.size(), format, copy);
    va_end(copy);
    big.resize(static_cast<size_t>(n));
    return big;
}

std::string stamp() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    struct tm tm;
    localtime_r(&tv.tv_sec, &tm);
    char buf[64];
    size_t len = strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    snprintf(buf + len, sizeof buf - len, ".%06ld", static_cast<long>(tv.tv_usec));
    return buf;
}

} // namespace

Logger::Logger() {}
Logger::Logger(const std::string &source) : _source(source) {}
Logger::Logger(const Logger &other) : _source(other._source) {}
Logger &Logger::operator=(const Logger &other) {
    if (this != &other)
        _source = other._source;
    return *this;
}
Logger::~Logger() {}

void Logger::appendLogSource(const std::string &text) {
    _source += text;
}

const char *Logger::levelName(Level level) {
    switch (level) {
    case LEVEL_INFO:
        return "INFO";
    case LEVEL_WARN:
        return "WARN";
    case LEVEL_ERROR:
        return "ERROR";
    }
    return "?";
}

#define ZKL_LOGGER_LEVEL(NAME, LEVEL)                                                              \
    void Logger::NAME(const char *format, ...) const {                                             \
        va_list args;                                                                              \
        va_start(args, format);                                                                    \
        std::string text = vformat(format, args);                                                  \
        va_end(args);                                                                              \
        write(LEVEL, text);                                                                        \
    }
ZKL_LOGGER_LEVEL(info, LEVEL_INFO)
ZKL_LOGGER_LEVEL(warn, LEVEL_WARN)
ZKL_LOGGER_LEVEL(error, LEVEL_ERROR)
#undef ZKL_LOGGER_LEVEL

bool Logger::infoEnabled() {
    struct stat st;
    return lstat(kInfoSwitch, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == 0;
}

void Logger::write(Level level, const std::string &text) const {
    bool shown = level != LEVEL_INFO || infoEnabled();
    // Build the whole line first so the lock covers only one write.
    std::string line;
    if (shown) {
        line = stamp();
        line += ' ';
        line += levelName(level);
        line += " [";
        line += _source;
        line += "] ";
        line += text;
        line += '\n';
    }
    Lock lock;
    if (g_capture != nullptr) {
        g_capture->_record(level, _source, text);
        if (!g_capture->_passThrough)
            return;
    }
    if (!shown)
        return;
    FILE *out = g_outputChosen ? g_output : stderr;
    if (out != nullptr) {
        fwrite(line.data(), 1, line.size(), out);
        fflush(out);
    }
}

void Logger::setOutput(FILE *stream) {
    Lock lock;
    if (g_outputOwned && g_output != nullptr)
        fclose(g_output);
    g_output = stream;
    g_outputOwned = false;
    g_outputChosen = true;
}

bool Logger::setOutputFile(const std::string &path) {
    FILE *f = fopen(path.c_str(), "a");
    if (f == nullptr)
        return false;
    Lock lock;
    if (g_outputOwned && g_output != nullptr)
        fclose(g_output);
    g_output = f;
    g_outputOwned = true;
    g_outputChosen = true;
    return true;
}

LogCapture::LogCapture(bool passThrough) : _outer(nullptr), _passThrough(passThrough) {
    Lock lock;
    _outer = g_capture;
    g_capture = this;
}

LogCapture::~LogCapture() {
    Lock lock;
    // Captures nest; unlink this one wherever it sits in the chain.
    if (g_capture == this) {
        g_capture = _outer;
        return;
    }
    for (LogCapture *c = g_capture; c != nullptr; c = c->_outer) {
        if (c->_outer == this) {
            c->_outer = _outer;
            return;
        }
    }
}

void LogCapture::_record(Logger::Level level, const std::string &source, const std::string &text) {
    _records.push_back(LogRecord{level, source, text});
}

std::vector<LogRecord> LogCapture::records() const {
    Lock lock;
    return _records;
}

std::vector<std::string> LogCapture::texts() const {
    Lock lock;
    std::vector<std::string> out;
    for (const LogRecord &r : _records)
        out.push_back(r.text);
    return out;
}

std::vector<std::string> LogCapture::texts(Logger::Level level) const {
    Lock lock;
    std::vector<std::string> out;
    for (const LogRecord &r : _records)
        if (r.level == level)
            out.push_back(r.text);
    return out;
}

bool LogCapture::contains(const std::string &text) const {
    return count(text) > 0;
}

bool LogCapture::contains(Logger::Level level, const std::string &text) const {
    Lock lock;
    return std::any_of(_records.begin(), _records.end(),
                       [&](const LogRecord &r) { return r.level == level && r.text == text; });
}

size_t LogCapture::count(const std::string &text) const {
    Lock lock;
    return static_cast<size_t>(std::count_if(_records.begin(), _records.end(),
                                             [&](const LogRecord &r) { return r.text == text; }));
}

void LogCapture::clear() {
    Lock lock;
    _records.clear();
}
