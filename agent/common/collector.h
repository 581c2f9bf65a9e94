/* The collector child and the /tmp file protocol between it and the agent.
 *
 * The agent forks the collector at start-up; the two processes share only
 * files in /tmp. A requester writes an empty start file /tmp/<word> and waits
 * for the done file OXUdone; the child runs the word's commands into data
 * files and creates the done file. The child also runs two periodic jobs of
 * its own: the software inventory (240 s) and the usage sample (60 s).
 *
 * Every file of the protocol has a fixed name in a world-writable directory,
 * so every presence test, every write and every read goes through the
 * primitives below: only regular files owned by root count, symbolic links
 * are never followed, and files are created afresh with mode 0600. */
#ifndef QZ_COLLECTOR_H
#define QZ_COLLECTOR_H

#include <stddef.h>
#include <stdio.h>

#include "agent_globals.h"

/* Paths and request words of the protocol. */
extern const char *OXUdone;
extern const char *BBdone;
extern const char *tvxhomemstr;
extern const char *tvxnicstr;
extern const char *tvxhodiststr;
extern const char *tvxhofsysstr;
extern const char *tvxhoswrunstr;
extern const char *tvxidectlrstr;
extern const char *tvxidediskstr;
extern const char *bbstr;
extern const char *bbusagestr;
extern const char *ipFile;
extern const char *routeFile;
extern const char *pciFile;
extern const char *cfgFile;
extern const char *hostSwverFile;
extern const char *hostBundleFile;
extern const char *hostSwrunFile;
extern const char *hostFsysFile;
extern const char *hostDistroFile;
extern const char *hostInstFile;
extern const char *bbSWFile;
extern const char *bbUsageFile;
extern const char *sataFile1;
extern const char *hostMemFile;
extern const char *vibListFile;

/* Scratch files of the usage sample. */
#define OXU_ESXTOP_FILE "/tmp/bbFile1.txt"
#define OXU_PSCOUNT_FILE "/tmp/bbFile2.txt"

/* ---- safe file primitives (usable by every reader of a data file) ---- */

/* 1 when path is a regular file owned by root (lstat: a link never counts). */
int oxu_file_present(const char *path);

/* Removes path and creates it afresh (O_CREAT|O_EXCL|O_NOFOLLOW, mode 0600),
 * open for writing. Returns the descriptor, or -1 with errno. */
int oxu_create_file(const char *path);

/* oxu_create_file, then closed: 0, or -1 with errno. */
int oxu_make_empty_file(const char *path);

/* oxu_create_file as a stream opened for writing ("w"); NULL on failure. */
FILE *oxu_fcreate(const char *path);

/* Opens a data file for reading: O_NOFOLLOW, and only a regular file owned
 * by root. NULL (errno set) otherwise. The stream ends after
 * OXU_MAX_OUTPUT_BYTES bytes; a longer file is cut there (logged once per
 * file name). */
FILE *oxu_fopen_data(const char *path);

/* Bounds on what one command's output can make the daemon hold: far above
 * any real host, so that a runaway or hostile output cannot take the
 * daemon's memory. */
enum { OXU_MAX_OUTPUT_ROWS = 10000 };
#define OXU_MAX_OUTPUT_BYTES (8u << 20)

/* 1 when a table that holds rows rows may take one more from an output;
 * at the bound 0, logged the first time for that table. */
int oxu_row_room(const char *table, int rows);

/* Runs a command line whose output goes into outFile through the shell's
 * redirection; outFile is created afresh first, so the redirection writes
 * into the daemon's own file. Returns the command's status, or -1 when the
 * file could not be created (the command is then not run). */
int oxu_run_into(const char *cmdline, const char *outFile);

/* ---- requests ---- */

/* Forks the collector child (start-up step of main). The child ends when
 * the process that forked it ends, however it ends; that process reaps it
 * as soon as it is gone (through the SNMP library's event loop) and stops
 * it when it exits. */
void oxu_collector_daemon(void);
/* Stops the collector child and reaps it: SIGTERM (it finishes its current
 * job), and when it has not ended within 2 s, SIGKILL to its whole process
 * group (its running command too). Nothing when there is no child. */
void oxu_collector_stop(void);
/* The child's loop. */
void oxu_get_data(void);
/* Starts a request and waits for its end. Returns 0 when the collector
 * served it, -1 when there is no data (start file not made, or the
 * collector child has ended). The mutex is held in every case: the caller
 * ends the pair with oxu_clear_data. */
int oxu_get_system_data(const char *module_str);
/* Ends a request (removes the done file, releases the mutex); with "all",
 * removes the leftovers of an earlier run and leaves the mutex alone. */
void oxu_clear_data(const char *module_str);
void bb_get_static(void);
void bb_wait(void);
void bb_get_usage(void);
void get_usage(void);

/* 1 once the collector child is known to have ended (or was never
 * started); the first time this is found it is logged. Waiters on the
 * collector's files use it so that they never wait for ever. */
int oxu_collector_gone(void);

/* ---- command lines (also the unit tests' view of the host types) ---- */

struct oxu_cmd {
    char line[256];   /* full shell command line, redirection included */
    const char *file; /* the file it writes */
};

enum { OXU_MAX_CMDS = 8 };

/* The command lines of a request word for the current host-type flags;
 * returns how many were filled (0 for a word without commands of its own). */
int oxu_request_commands(const char *word, struct oxu_cmd *out, int max);
/* The software-inventory job's command lines. */
int oxu_swinv_commands(struct oxu_cmd *out, int max);
/* The usage sample's esxtop and process-count command lines. */
int oxu_usage_commands(struct oxu_cmd *out, int max);

/* ---- usage sample ---- */

enum { OXU_MAX_CPUS = 128 };

struct oxu_usage {
    int cartels, worlds;
    int loadavg1, loadavg5, loadavg15; /* hundredths */
    int totalMBytes, freeMBytes, kernelMBytes, nonKernelMBytes, cosMBytes, krsvdMBytes,
        kursvdMBytes;
    int cpus;                  /* CPUs counted from the header, at most OXU_MAX_CPUS */
    int cores;                 /* cores, at most OXU_MAX_CPUS */
    int cpuUsed[OXU_MAX_CPUS]; /* hundredths of a percent */
    int cpuUtil[OXU_MAX_CPUS];
    int coreUtil[OXU_MAX_CPUS];
};

/* Parses one esxtop batch output (header line and value line) from a
 * stream into u (zeroed first). Reads through bounded tokens. */
void oxu_parse_esxtop(FILE *in, struct oxu_usage *u);
/* The same over a buffer. */
void oxu_parse_esxtop_text(const char *text, size_t len, struct oxu_usage *u);
/* Reads the process counts (first line cartels, second line worlds unless
 * classic). */
void oxu_parse_counts(FILE *in, int classic, struct oxu_usage *u);
/* Writes the usage lines (CR LF ended). */
void oxu_write_usage(FILE *out, const struct oxu_usage *u);

#endif
