"""The sample provider stack through the broker's command line, in a sandbox
with a /tmp of its own: the timing layer follows the root-owned switch file
/tmp/ZKLPerfmon as it was when the stack was created, and the logging layer
writes its lines around every request."""

import os
import re

import pytest

from cim_harness import BUILD_DIR, BrokerSession, log_info

PLUGINS = BUILD_DIR / "tests" / "cim" / "framework"
W1 = 'root/vrn:Stack_Widget.CreationClassName="Stack_Widget",Name="W1"'
TIMING = re.compile(r"^(\w+) completed in \d+\.\d\ds$")
CONFIG = f"""plugin ZKLStackSample {PLUGINS}/libZKLStackSample.so
plugin ZKLStackPeer {PLUGINS}/libZKLStackPeer.so
instance ZKLStackSample root/vrn Stack_AutoStartSample Stack_Widget Stack_Group
association ZKLStackSample root/vrn Stack_WidgetPeer Stack_WidgetInSlot Stack_GroupMember
instance ZKLStackPeer root/vrn Stack_AutoStartPeer Stack_Slot
"""


def session(box):
    return BrokerSession(box, CONFIG)


@pytest.fixture
def box(box):
    # The tests read info lines.
    return log_info(box)


def switch(box, owner):
    if owner is not None:
        path = box.tmp / "ZKLPerfmon"
        path.write_text("")
        os.chown(path, owner, owner)


def timing_lines(log):
    return [t for lvl, src, t in log if src == "ZKLStackSample:perfmon"]


@pytest.mark.parametrize("owner,timed", [(None, False), (0, True), (65534, False)])
def test_timing_layer_follows_the_switch_at_creation(box, owner, timed):
    switch(box, owner)
    s = session(box)
    record = s("ei root/vrn:Stack_AutoStartSample")
    assert record["rc"] == 0 and len(record["items"]) == 1
    # Reading the record builds neither the timing layer nor the provider.
    assert timing_lines(s.log()) == []
    assert s("ei root/vrn:Stack_Widget")["rc"] == 0
    missing = s('gi root/vrn:Stack_Widget.CreationClassName="Stack_Widget",Name="W7"')
    assert missing["rc"] == 6
    s.close()
    log = s.log()
    lines = timing_lines(log)
    if not timed:
        assert lines == []
        return
    assert [TIMING.match(l).group(1) for l in lines] == \
        ["constructor", "enumInstances", "getInstance", "cleanup", "destructor"]
    # The provider below logs under the plug-in's own source.
    assert ("INFO", "ZKLStackSample", "cxtor()") in log
    assert not any(src.endswith(":perfmon") and t == "cxtor()" for _, src, t in log)


def test_switch_created_later_changes_nothing(box):
    s = session(box)
    assert s("ei root/vrn:Stack_AutoStartSample")["rc"] == 0
    switch(box, 0)
    assert s("ei root/vrn:Stack_Widget")["rc"] == 0
    s.close()
    assert timing_lines(s.log()) == []


def test_logging_layer_lines_through_the_broker(box):
    s = session(box)
    widgets = s("ein root/vrn:Stack_Widget")
    assert [i["path"] for i in widgets["items"]] == [
        f"//{host(box)}/{W1}", f"//{host(box)}/{W1}".replace('"W1"', '"W2"')]
    assert s(f"a {W1} resultClass=Stack_Slot")["rc"] == 0
    refused = s(f"r {W1} role=Dependent")
    assert (refused["rc"], refused["msg"]) == (7, "role filters not supported")
    s.close()
    texts = [t for lvl, src, t in s.log() if src == "ZKLStackSample"]
    assert "enumInstanceNames(root/vrn:Stack_Widget)" in texts
    assert "returned 2 objects from enumInstanceNames()" in texts
    assert (f"associators(path={W1}, assocClass=, resultClass=Stack_Slot, role=, "
            "resultRole=)") in texts
    assert "returned 1 object from associators()" in texts
    assert f"references(path={W1}, resultClass=, role=Dependent)" in texts
    assert ("references() exception: CMPI_RC_ERR_NOT_SUPPORTED (7): role filters not supported"
            in texts)


def host(box):
    return box.run(["uname", "-n"]).stdout.strip()
