/* Helpers of every module of the daemon: string trimming, shell commands,
 * syslog lines, time stamps and the uptime. Plain functions; the only shared
 * state is the time stamp's static buffer. */
#ifndef QZ_COMMON_UTILS_H
#define QZ_COMMON_UTILS_H

/* Cuts trailing blanks, control characters, '~', DEL and bytes >= 0x80; the
 * first character is always kept. */
void cleanStr(char *str);

/* Runs a command line through the shell; returns system()'s status. */
int oxu_systemCmd(const char *pCmdStr);

/* One syslog line (ident "qz-oxu", LOG_USER, LOG_INFO), at most 511 characters. */
void oxu_syslog(const char *format, ...) __attribute__((format(printf, 1, 2)));

/* "YYYY-MM-DD HH:MM:SS:<usec>" in a static buffer, overwritten by each call. */
char *_getTime(void);

/* System uptime in seconds, 0 when unknown. */
long _get_kern_uptime(void);

#endif
