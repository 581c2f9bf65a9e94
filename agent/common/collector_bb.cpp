/* The "bb" request's gatherers (see collector_bb.h). */
#include "collector_bb.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "agent_globals.h"
#include "bb/bb_oxu.h"
#include "bb/bb_producers.h"
#include "collector.h"
#include "tvxHost/libtvxhost/host_io.h"

namespace {

const size_t kLineMax = 1024;
const size_t kNameMax = 80;
const size_t kStampMax = 127;
/* Long module names are tried shorter down to this length. */
const size_t kModuleNameMin = 24;
const char kInputFile[] = " input file: ";

struct SERVICE_ITEM {
    std::string Name, File, Version, Timestamp, Vendor;
};

/* Lines of a command's output, each cut to kLineMax - 1 characters. */
std::vector<std::string> output_lines(FILE *f) {
    std::vector<std::string> lines;
    char line[kLineMax];
    if (!f)
        return lines;
    while (host_read_line(f, line, sizeof line))
        lines.push_back(line);
    return lines;
}

/* The whitespace-separated words of a line. */
std::vector<std::string> words_of(const std::string &line) {
    std::vector<std::string> words;
    size_t p = 0;
    for (;;) {
        p = line.find_first_not_of(" \t\r\n", p);
        if (p == std::string::npos)
            return words;
        size_t e = line.find_first_of(" \t\r\n", p);
        words.push_back(line.substr(p, e == std::string::npos ? std::string::npos : e - p));
        p = e;
    }
}

/* Where a command word's executable may be: itself when it has a path,
 * otherwise the first of the usual directories that has it. */
std::string executable_stamp(const std::string &command) {
    if (command.find('/') != std::string::npos)
        return fileTimeStamp(command.c_str());
    static const char *const dirs[] = {"/sbin/", "/bin/", "/etc/", "/etc/init.d/"};
    std::string stamp;
    for (const char *d : dirs) {
        stamp = fileTimeStamp((d + command).c_str());
        if (!stamp.empty())
            break;
    }
    return stamp;
}

void write_items(FILE *out, size_t count, const std::vector<SERVICE_ITEM> &items) {
    fprintf(out, "%zu\r\n", count);
    for (const SERVICE_ITEM &i : items)
        fprintf(out, "%s %s %s\r\n", i.Name.c_str(), i.File.c_str(), i.Timestamp.c_str());
}

/* The module's file and its time stamp from the module information; a
 * long name is tried shorter while the information stays empty. The name
 * the information came for is left in name. */
bool module_file(std::string &name, SERVICE_ITEM *item) {
    for (;;) {
        SystemCommand info(std::vector<std::string>{"esxcfg-module", "-i", name});
        std::vector<std::string> lines = output_lines(info.m_pFile);
        if (!lines.empty()) {
            for (const std::string &l : lines) {
                if (l.compare(0, sizeof kInputFile - 1, kInputFile) != 0)
                    continue;
                item->File = trim(l.substr(sizeof kInputFile - 1));
                item->Timestamp = fileTimeStamp(item->File.c_str());
            }
            return !item->File.empty();
        }
        if (name.size() <= kModuleNameMin)
            return false;
        name.pop_back();
    }
}

} // namespace

SystemCommand::SystemCommand(const std::string &command) : m_pFile(NULL) {
    run({"/bin/sh", "-c", command});
}

SystemCommand::SystemCommand(const std::vector<std::string> &argv) : m_pFile(NULL) {
    run(argv);
}

SystemCommand::~SystemCommand() {
    if (!m_filename.empty())
        unlink(m_filename.c_str());
    if (m_pFile)
        fclose(m_pFile);
}

void SystemCommand::run(const std::vector<std::string> &argv) {
    if (argv.empty())
        return;
    char name[] = "/tmp/bbXXXXXX.tmp";
    int fd = mkostemps(name, 4, O_CLOEXEC);
    if (fd < 0)
        return;
    m_filename = name;

    std::vector<char *> args;
    for (const std::string &a : argv)
        args.push_back(const_cast<char *>(a.c_str()));
    args.push_back(NULL);
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (dup2(fd, STDOUT_FILENO) < 0 || null < 0 || dup2(null, STDERR_FILENO) < 0)
            _exit(127);
        execvp(args[0], args.data());
        _exit(127);
    }
    if (pid < 0) {
        close(fd);
        return;
    }
    /* the command finishes even when a stop request comes meanwhile */
    while (waitpid(pid, NULL, 0) < 0 && errno == EINTR)
        ;
    if (lseek(fd, 0, SEEK_SET) != 0 || !(m_pFile = fdopen(fd, "r")))
        close(fd);
}

std::string trim(std::string str) {
    const char *blanks = " \t\r\n";
    size_t b = str.find_first_not_of(blanks);
    if (b == std::string::npos)
        return "";
    return str.substr(b, str.find_last_not_of(blanks) - b + 1);
}

std::string fileTimeStamp(const char *filename) {
    if (!filename || !*filename)
        return "";
    SystemCommand stat(std::vector<std::string>{"stat", "-c", "%y", "--", filename});
    char line[kStampMax + 1];
    if (!stat.m_pFile || !host_read_line(stat.m_pFile, line, sizeof line))
        return "";
    return trim(line);
}

void BB_GET_SERVICE_DATA(void) {
    FILE *out = oxu_fcreate(BB_SERVICE_FILE);
    if (!out) {
        LOG("BB_GET_SERVICE_DATA: dest file creation failed\n");
        return;
    }
    SystemCommand ps(isVMwareClassic ? "ps -ea" : "ps -C");
    if (!ps.m_pFile) {
        LOG("BB_GET_SERVICE_DATA: system cmd failed\n");
        fclose(out);
        return;
    }
    std::vector<std::string> lines = output_lines(ps.m_pFile);
    size_t header = isVMwareClassic ? 1 : 2;
    std::vector<SERVICE_ITEM> items;
    for (size_t i = header; i < lines.size(); i++) {
        std::vector<std::string> w = words_of(lines[i]);
        /* classic: the fourth word is name and command; otherwise the
         * third is the name and the fourth the command */
        size_t nameAt = isVMwareClassic ? 3 : 2;
        if (w.size() <= 3)
            continue;
        SERVICE_ITEM item;
        item.Name = w[nameAt].substr(0, kNameMax);
        item.File = w[3];
        item.Timestamp = executable_stamp(w[3]);
        items.push_back(item);
    }
    write_items(out, items.size(), items);
    fclose(out);
}

void BB_GET_DRIVER_DATA(void) {
    FILE *out = oxu_fcreate(BB_DRIVER_FILE);
    if (!out) {
        LOG("BB_GET_DRIVER_DATA: dest file creation failed\n");
        return;
    }
    SystemCommand list("esxcfg-module -l");
    if (!list.m_pFile) {
        LOG("BB_GET_DRIVER_DATA: system cmd failed\n");
        fclose(out);
        return;
    }
    std::vector<std::string> lines = output_lines(list.m_pFile);
    std::vector<std::string> modules;
    for (size_t i = 1; i < lines.size(); i++) {
        std::vector<std::string> w = words_of(lines[i]);
        if (!w.empty())
            modules.push_back(w[0].substr(0, kNameMax));
    }
    std::vector<SERVICE_ITEM> items;
    for (std::string name : modules) {
        SERVICE_ITEM item;
        if (module_file(name, &item)) {
            item.Name = name;
            items.push_back(item);
        }
    }
    /* the count is of the modules listed, also those without a file */
    write_items(out, modules.size(), items);
    fclose(out);
}
