/* The host OS module: host identity and OS scalars, memory scalars, the
 * file-system, running-software and software-version tables under
 * 1.3.6.1.4.1.232.11, and the two MIB status arrays served whole.
 *
 * getDistro is also used by the health recorder during start-up, before
 * init_tvxHost has run; tvxhostMutex is statically initialised for that. */
#ifndef QZ_TVXHOST_H
#define QZ_TVXHOST_H

#include <pthread.h>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>

/* The host's OS identity (texts NUL-terminated). */
typedef struct {
    unsigned char Vendor[128];
    unsigned char LongDistro[128];
    unsigned char Description[256];
    unsigned char Role[128];
    unsigned char Code[32];
    unsigned char VersionString[32];
    int Version;
    int SubVersion;
    int BuildNumber;
    int ServicePack;
} distro_id_t;

/* The module's identity, read once at start-up. */
extern distro_id_t myDistro;
/* Last identity read by getDistro (zero before the first good read). */
extern distro_id_t g_distro_id;
/* Serialises the module's collector requests; usable before init_tvxHost. */
extern pthread_mutex_t tvxhostMutex;

void init_tvxHost(void);
int deinit_tvxHost(void);

/* One collector request under tvxhostMutex: 0 when the collector served it,
 * -1 when there is no data. */
int get_Host_data(const char *word);

/* Fills *out with the host's identity (a null out does nothing). */
void getDistro(distro_id_t *out);
/* Fills *d from one hypervisor version line (the scan of getDistro after
 * the data file has been read); d is zeroed first. */
void host_parse_distro_line(const char *line, distro_id_t *d);

/* Old-style method of the OS scalars. */
u_char *var_tvxHostOs(struct variable *vp, oid *name, size_t *length, int exact, size_t *var_len,
                      WriteMethod **write_method);

/* Memory scalars (1.3.6.1.4.1.232.11.2.13). */
extern int TotalPhysMemSz;
extern int FreePhysMemSz;
extern int TotalPagingMemSz;
extern int FreePagingMemSz;
void init_tvxHostOsMem(void);
int handle_tvxHostOsMem(netsnmp_mib_handler *handler, netsnmp_handler_registration *reginfo,
                        netsnmp_agent_request_info *reqinfo, netsnmp_request_info *requests);
void update_mem_info(void);

#endif
