// Logging library of the provider libraries: one Logger object per
// component, each copy with its own log source, printf-style lines at three
// levels. Every line is written whole under one process-wide lock, so lines
// from concurrent threads never interleave.
//
// Warnings and errors always reach the output. Info lines do only while the
// switch file /tmp/ZKL.log_info exists as a regular file owned by root
// (looked at for every info line, so touching or removing it takes effect at
// once); without it they cost no write. A LogCapture records every line
// whatever the switch.
#ifndef ZKL_LOGGER_H
#define ZKL_LOGGER_H

#include <cstdio>
#include <string>
#include <vector>

#define ZKL_LOGGER_API __attribute__((visibility("default")))

class ZKL_LOGGER_API Logger {
  public:
    enum Level { LEVEL_INFO = 0, LEVEL_WARN = 1, LEVEL_ERROR = 2 };

    Logger();
    explicit Logger(const std::string &source);
    Logger(const Logger &other);
    Logger &operator=(const Logger &other);
    ~Logger();

    // Appends the text unchanged to this object's source; copies made
    // earlier keep theirs.
    void appendLogSource(const std::string &text);
    const std::string &getLogSource() const { return _source; }

    void info(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    void warn(const char *format, ...) const __attribute__((format(printf, 2, 3)));
    void error(const char *format, ...) const __attribute__((format(printf, 2, 3)));

    // One already formatted line (nothing in `text` is interpreted).
    void write(Level level, const std::string &text) const;

    static const char *levelName(Level level);

    // Whether info lines reach the output now (the switch file above).
    static bool infoEnabled();

    // Where lines go when no capture is active: a stream (standard error
    // by default) or a file opened for appending. Passing nullptr to
    // setOutput silences the stream.
    static void setOutput(FILE *stream);
    static bool setOutputFile(const std::string &path);

  private:
    std::string _source;
};

// One recorded line.
struct ZKL_LOGGER_API LogRecord {
    Logger::Level level;
    std::string source;
    std::string text;
};

// A capture sink for tests: while an object lives, every line of every
// Logger in the process is recorded (and still written to the output when
// `passThrough` is set). Captures nest; the innermost records.
class ZKL_LOGGER_API LogCapture {
  public:
    explicit LogCapture(bool passThrough = false);
    ~LogCapture();
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    std::vector<LogRecord> records() const;
    // Texts only, optionally of one level.
    std::vector<std::string> texts() const;
    std::vector<std::string> texts(Logger::Level level) const;
    // True when some record has exactly this text (and level, when given).
    bool contains(const std::string &text) const;
    bool contains(Logger::Level level, const std::string &text) const;
    size_t count(const std::string &text) const;
    void clear();

  private:
    friend class Logger;
    void _record(Logger::Level level, const std::string &source, const std::string &text);

    LogCapture *_outer;
    bool _passThrough;
    std::vector<LogRecord> _records;
};

#endif // ZKL_LOGGER_H
