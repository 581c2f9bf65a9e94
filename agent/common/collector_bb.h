/* The health recorder's gatherers in the collector child, for the request
 * word "bb": the running processes with the time stamps of their
 * executables, and the loaded kernel modules with their files and time
 * stamps. Each writes a count line, then one "name file stamp" line per
 * entry, lines ended in CR LF. */
#ifndef QZ_COLLECTOR_BB_H
#define QZ_COLLECTOR_BB_H

#include <stdio.h>

#include <string>
#include <vector>

void BB_GET_SERVICE_DATA(void);
void BB_GET_DRIVER_DATA(void);

/* Runs one command with its standard output in a temporary file of its own
 * (created exclusively, mode 0600, under an unpredictable name) and its
 * error output discarded, then opens that file for reading. The file is
 * removed when the object goes. */
class SystemCommand {
  public:
    /* A fixed command line, run through the shell. */
    explicit SystemCommand(const std::string &command);
    /* A program and its arguments, run without a shell: every argument
     * reaches the program as it is. */
    explicit SystemCommand(const std::vector<std::string> &argv);
    ~SystemCommand();
    SystemCommand(const SystemCommand &) = delete;
    SystemCommand &operator=(const SystemCommand &) = delete;

    std::string m_filename; /* empty when no file could be made */
    FILE *m_pFile;          /* the output, NULL on failure */

  private:
    void run(const std::vector<std::string> &argv);
};

/* The file's modification time as the stat command prints it for %y (first
 * line, at most 127 characters, trimmed); empty for an empty name or when
 * there is no output. */
std::string fileTimeStamp(const char *filename);

/* str without leading and trailing blanks, CR, LF and tabs. */
std::string trim(std::string str);

#endif
