/* The AgentX session's registrations: each subtree once per session, also
 * when the library opens the session again after losing it. */
#ifndef QZ_AGENTX_SESSION_H
#define QZ_AGENTX_SESSION_H

/* Installs the check; called once before init_snmp. */
void qz_agentx_register_once(void);

#endif
