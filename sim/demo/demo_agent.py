"""What a manager sees of qzHelper: snmpbulkwalk (numeric OIDs) of every
subtree the daemon serves. The summary counts the objects of each subtree;
the details show a sample of each (every object with --trace). Subtrees
whose module has not registered yet show nothing."""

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

SAMPLE_ROWS = 12


def run(demo):
    h = demo.agent
    demo.section("what a manager sees (snmpbulkwalk -v2c -On through snmpd)")
    total = 0
    counts = []
    for title, oid in SUBTREES:
        rows = h.snmpbulkwalk(oid)
        rows = [r for r in rows if (r[0] == oid or r[0].startswith(oid + ".")) and not r[1].startswith("No Such")]
        total += len(rows)
        counts.append(f"{len(rows):5}  {oid:<24} {title}" if rows else f"    -  {oid:<24} {title}: nothing served")
        demo.say(f"{title} ({oid}): {len(rows)} objects" if rows else f"{title} ({oid}): nothing served yet")
        shown = rows if demo_trace(demo) else rows[:SAMPLE_ROWS]
        for o, typ, value in shown:
            demo.say(f"  .{o} = {typ}: {value}")
        if len(rows) > len(shown):
            demo.say(f"  ... {len(rows) - len(shown)} more (scripts/run --trace shows all)")
    summary = getattr(demo, "summary", None)
    if summary:
        summary("what a manager sees", f"{total} objects in {len(SUBTREES)} subtrees")
        for line in counts:
            summary("what a manager sees", line)


def demo_trace(demo):
    return bool(getattr(demo, "trace", False))
