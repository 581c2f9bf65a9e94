"""What a manager sees of qzHelper: snmpwalk (numeric OIDs) of every subtree
the daemon serves. Subtrees whose module has not registered yet show nothing."""

SUBTREES = [
    ("NIC enterprise groups and tables", "1.3.6.1.4.1.232.18"),
    ("MIB-2 interfaces (ifNumber, ifTable)", "1.3.6.1.2.1.2"),
    ("MIB-2 ipAddrTable", "1.3.6.1.2.1.4.20"),
    ("MIB-2 ipRouteTable", "1.3.6.1.2.1.4.21"),
    ("host groups and tables", "1.3.6.1.4.1.232.11"),
    ("SAS", "1.3.6.1.4.1.232.5"),
    ("IDE/SATA", "1.3.6.1.4.1.232.14"),
    ("PCI slots, functions and memory", "1.3.6.1.4.1.232.1.2.13"),
]

MAX_ROWS = 40


def run(demo):
    h = demo.agent
    demo.section("what a manager sees (snmpbulkwalk -v2c -On through snmpd)")
    for title, oid in SUBTREES:
        rows = h.snmpbulkwalk(oid)
        rows = [r for r in rows if (r[0] == oid or r[0].startswith(oid + ".")) and not r[1].startswith("No Such")]
        demo.say(f"{title} ({oid}): {len(rows)} objects" if rows else f"{title} ({oid}): nothing served yet")
        for o, typ, value in rows[:MAX_ROWS]:
            demo.say(f"  .{o} = {typ}: {value}")
        if len(rows) > MAX_ROWS:
            demo.say(f"  ... {len(rows) - MAX_ROWS} more")
