"""Shared pieces of the libmbz scenarios: the client, the scenarios of the
adapter model and its log."""

from fctrees import BUILD_DIR, SOURCE_DIR

CLIENT = BUILD_DIR / "tests" / "fc" / "mbz" / "mbz_client"
SCENARIOS = SOURCE_DIR / "sim" / "fcsim" / "scenarios"
DRIVER_LINE = "Character devices:\n  1 mem\n245 nrvqmbz\n"


def parse_log(path):
    entries = []
    if not path.exists():
        return entries
    for line in path.read_text().splitlines():
        fields = dict(kv.split("=", 1) for kv in line.split() if "=" in kv)
        entries.append(fields)
    return entries
