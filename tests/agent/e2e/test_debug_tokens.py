"""-D<module>: a module's debug token selects all of that module's lines."""
from agent_harness import COLD_START


def test_nic_token_selects_the_loaders_lines(harness_factory):
    h = harness_factory(profile="nic4")
    h.start(["-f", "-DtvxNic"])
    h.wait_session()
    h.wait_trap(COLD_START, count=2)
    assert len(h.snmpwalk("1.3.6.1.2.1.2.2.1.1")) == 4     # interfaceTable
    assert len(h.snmpwalk("1.3.6.1.2.1.4.21.1.1")) == 3    # ipRouteTable
    err = h.stderr().splitlines()
    for line in ("tvxNic: iGetNicProcFiles: pchNicProcFile is /vmfs/devices/char/vmkdriver/vmnic0",
                 "tvxNic:container:load: Inserted interfaceTable entry 1",
                 "tvxNic:container:load: Created ipRouteTable entry 3",
                 "tvxNic:arch: Total NumRoutes Found =3",
                 "tvxNic:arch:  loaded 4 entries"):
        assert line in err, line
    # every debug line of the module under the one spelling
    assert not [l for l in err if l.lower().startswith("tvxnic") and not l.startswith("tvxNic")]
    assert h.stop_daemon() == 0
