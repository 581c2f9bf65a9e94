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

Registration registration_of(const netsnmp_subtree *s) {
    return Registration(std::vector<oid>(s->name_a, s->name_a + s->namelen), s->priority,
                        s->range_subid, s->range_ubound, s->label_a ? s->label_a : "");
}

/* A registration that another one lies inside (the interface count's group
 * 1.3.6.1.2.1.2 holds the interface table 1.3.6.1.2.1.2.2) is split by the
 * library into pieces around the inner one, every piece carrying the whole
 * registration. When a reopened session registers everything again, each
 * piece would send the same Register, and the master refuses all but the
 * first. So all pieces but the first are marked as registered already. */
int mark_split_pieces(int, int, void *, void *) {
    for (subtree_context_cache *c = get_top_context_cache(); c; c = c->next) {
        std::set<Registration> seen;
        for (netsnmp_subtree *s = c->first_subtree; s; s = s->next) {
            for (netsnmp_subtree *piece = s; piece; piece = piece->children) {
                if (piece->reginfo && !seen.insert(registration_of(piece)).second)
                    piece->flags |= SUBTREE_ATTACHED;
            }
        }
    }
    return SNMPERR_SUCCESS;
}

} // namespace

void qz_agentx_register_once(void) {
    /* the library announces a new session this way before it registers
     * the subtrees again */
    snmp_register_callback(SNMP_CALLBACK_APPLICATION, SNMPD_CALLBACK_INDEX_START, mark_split_pieces,
                           NULL);
}
