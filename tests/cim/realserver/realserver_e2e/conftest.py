"""Shared set-up of the real-server tests: one sfcb and one test broker per
test on a private copy of a host profile."""

import re

import pytest

from sides import HYPERVISOR_MOF, BrokerSide, MraProfile, class_schema, hypervisor_instances
import sfcb  # noqa: E402 (found through the path sides sets)

# With the server package absent the whole group skips; say why in one line.
REASON = sfcb.missing_reason()
# In the sanitizer tree the address sanitizer is preloaded into the server,
# and there it finds the server's own faults: its interop provider copies
# past the cloned paths it changes at every subscription, and requests then
# hang, now and then already the readiness query of its start-up. So none
# of the group runs there; the normal tree runs it whole.


def pytest_configure(config):
    config.option.reportchars = (config.option.reportchars or "") + "s"


def pytest_collection_modifyitems(items):
    for item in items:
        if REASON:
            item.add_marker(pytest.mark.skip(reason=f"real CIM server tests: {REASON}"))
        elif sfcb.SANITIZE:
            item.add_marker(pytest.mark.skip(
                reason="real CIM server tests: the server's own faults stop it under the "
                       "sanitizer tree's preload (the normal tree runs them)"))


def no_restart(server):
    """The plug-ins' provider process never died: the server logs a provider
    start once per class it loads a provider for, so a class loaded twice
    means a new process."""
    log = server.log()
    assert "exiting due to" not in log, log[-3000:]
    starts = re.findall(r"^Provider (ZKL\w+) started for (\w+)", log, re.M)
    again = sorted({s for s in starts if starts.count(s) > 1})
    assert not again, f"provider started again for {again}"


class Schemas(dict):
    """{class lower-case: {property: (type, is_array)}}, asked of the server
    on first use."""

    def __init__(self, server):
        super().__init__()
        self.server = server

    def __missing__(self, cls):
        self[cls] = class_schema(self.server, cls)
        return self[cls]


class Sides:
    """sfcb with both plug-ins and the test broker, on copies of one profile."""

    def __init__(self, workdir, profile, env=None, edits=(), info_lines=False):
        self.server = sfcb.SfcbServer(workdir / "server")
        box = self.server.box
        self.profile = MraProfile.copy_of(profile, box.tmp / "mra")
        for edit in edits:
            self.profile.set(*edit)
        box.setenv("ZKL_MRA_DIR", "/tmp/mra")
        (workdir / "Hypervisor.mof").write_text(HYPERVISOR_MOF)
        self.server.add_mof("root/cimv2", workdir / "Hypervisor.mof")
        self.server.start(env=dict({"MALLOC_PERTURB_": "165"}, **(env or {})),
                          info_lines=info_lines)
        hypervisor_instances(self.server)
        self.broker = BrokerSide(workdir / "broker", profile)
        for edit in edits:
            self.broker.profile.set(*edit)
        self.schemas = Schemas(self.server)

    def set_fan(self, record, key, value):
        """Changes a record on both sides."""
        self.profile.set("fan.ini", record, key, value)
        self.broker.profile.set("fan.ini", record, key, value)

    def close(self):
        if self.broker is not None:
            self.broker.close()
            self.broker = None
        self.server.stop()
        no_restart(self.server)


@pytest.fixture
def sides(tmp_path):
    made = []

    def start(profile="default", env=None, edits=(), info_lines=False):
        s = Sides(tmp_path / f"s{len(made)}", profile, env, edits, info_lines)
        made.append(s)
        return s

    yield start
    for s in made:
        s.close()
