"""Shared set-up of the real-server tests: one real CIM server and one test
broker per test on a private copy of a host profile. Every test that uses
`sides` runs once in each server (sfcb, pegasus)."""

import pytest

from sides import HYPERVISOR_MOF, BrokerSide, MraProfile, class_schema, hypervisor_instances
import pegasus  # noqa: E402 (found through the path sides sets)
import sfcb  # noqa: E402

SERVERS = {"sfcb": sfcb.SfcbServer, "pegasus": pegasus.PegasusServer}
# With a server package absent that server's half of the group skips; say
# why in one line.
REASONS = {"sfcb": sfcb.missing_reason(), "pegasus": pegasus.missing_reason()}
# In the sanitizer tree the address sanitizer is preloaded into the server,
# and there it finds sfcb's own faults: its interop provider copies past the
# cloned paths it changes at every subscription, and requests then hang,
# now and then already the readiness query of its start-up. So none of the
# group runs there, in either server; the normal tree runs it whole.


def pytest_configure(config):
    config.option.reportchars = (config.option.reportchars or "") + "s"


def pytest_collection_modifyitems(items):
    for item in items:
        server = getattr(item, "callspec", None) and item.callspec.params.get("server")
        if server and REASONS[server]:
            item.add_marker(pytest.mark.skip(reason=f"real CIM server tests: {REASONS[server]}"))
        elif sfcb.SANITIZE:
            item.add_marker(pytest.mark.skip(
                reason="real CIM server tests: the server's own faults stop it under the "
                       "sanitizer tree's preload (the normal tree runs them)"))


def no_restart(server):
    """The plug-ins' provider process never died."""
    deaths = server.deaths()
    assert not deaths, "\n".join(deaths) + "\n" + server.log()[-3000:]


class Schemas(dict):
    """{class lower-case: {property: (type, is_array)}}, asked of the server
    on first use, with the class's default values beside them."""

    def __init__(self, server):
        super().__init__()
        self.server = server
        self._defaults = {}

    def __missing__(self, cls):
        self[cls], self._defaults[cls] = class_schema(self.server, cls)
        return self[cls]

    def defaults(self, cls):
        """{property: value} of the properties the class gives a default."""
        self[cls.lower()]
        return self._defaults[cls.lower()]


class Sides:
    """A real CIM server with both plug-ins and the test broker, on copies of
    one profile."""

    def __init__(self, kind, workdir, profile, env=None, edits=(), info_lines=False):
        self.kind = kind
        self.server = SERVERS[kind](workdir / "server")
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
        if self.server.completes_instances:
            self.broker.defaults = self.schemas.defaults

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


@pytest.fixture(params=sorted(SERVERS))
def server(request):
    """The name of the real CIM server a test runs in."""
    return request.param


@pytest.fixture
def sides(tmp_path, server):
    made = []

    def start(profile="default", env=None, edits=(), info_lines=False):
        s = Sides(server, tmp_path / f"s{len(made)}", profile, env, edits, info_lines)
        made.append(s)
        return s

    yield start
    for s in made:
        s.close()
