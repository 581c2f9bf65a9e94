/* One AgentX Register per registration and session (see agentx_session.h). */
#include "agentx_session.h"

#include <set>
#include <string>
#include <tuple>
#include <vector>

#include <net-snmp/net-snmp-config.h>
#include <net-snmp/net-snmp-includes.h>
#include <net-snmp/agent/net-snmp-agent-includes.h>
#include <net-snmp/agent/agent_callbacks.h>
#include <net-snmp/agent/agent_registry.h>
#include <net-snmp/agent/var_struct.h>

namespace {

/* What one Register PDU says: subtree, priority, range and context. */
typedef std::tuple<std::vector<oid>, int, int, oid, std::string> Registration;

/* (s has a registration record.) */
Registration registration_of(const netsnmp_subtree *s) {
    const char *context = s->reginfo->contextName;
    return Registration(std::vector<oid>(s->name_a, s->name_a + s->namelen), s->priority,
                        s->range_subid, s->range_ubound, context ? context : "");
}

/* A registration that another one lies inside (the interface count's group
 * 1.3.6.1.2.1.2 holds the interface table 1.3.6.1.2.1.2.2) is split by the
 * library into fragments around the inner one, every fragment carrying
 * the whole registration. When a reopened session registers everything again, each
 * fragment would send the same Register, and the master refuses all but the
 * first. So all fragments but the first are marked as registered already. */
int mark_split_fragments(int, int, void *, void *) {
    for (subtree_context_cache *c = get_top_context_cache(); c; c = c->next) {
        std::set<Registration> seen;
        for (netsnmp_subtree *s = c->first_subtree; s; s = s->next) {
            for (netsnmp_subtree *fragment = s; fragment; fragment = fragment->children) {
                if (fragment->reginfo && !seen.insert(registration_of(fragment)).second)
                    fragment->flags |= SUBTREE_ATTACHED;
            }
        }
    }
    return SNMPERR_SUCCESS;
}

} // namespace

void qz_agentx_register_once(void) {
    /* the library announces a new session this way before it registers
     * the subtrees again */
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START,
                           mark_split_fragments, NULL);
}
