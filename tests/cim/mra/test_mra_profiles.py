"""The simulated hosts' records as the data-access libraries report them,
changed from outside while the profile is in use."""

import os
import subprocess

import pytest

from cim_harness import BUILD_DIR
from mra_profile import MraProfile

DUMP = BUILD_DIR / "platform" / "mra" / "mra_dump"


def dump(prof, tmp_path):
    env = dict(os.environ, ZKL_MRA_DIR=str(prof.dir), ZKL_MRA_CALL_LOG=str(tmp_path / "calls.log"))
    out = subprocess.run([DUMP], env=env, capture_output=True, text=True, timeout=30, check=True)
    return out.stdout.splitlines()


def lines(out, prefix):
    return [l for l in out if l.startswith(prefix)]


@pytest.mark.parametrize("profile,fans,groups,blade", [
    ("default", 6, 2, "no"),
    ("rack-fanfail", 4, 0, "no"),
    ("blade", 0, 0, "yes"),
])
def test_profiles_describe_their_servers(tmp_path, profile, fans, groups, blade):
    out = dump(MraProfile.copy_of(profile, tmp_path / "mra"), tmp_path)
    assert len(lines(out, "fan ")) == fans
    assert len(lines(out, "group ")) == groups
    assert "isBlade=" + blade in lines(out, "blade ")[0]
    assert len(lines(out, "firmware ")) == 2


def test_failed_standalone_fan(tmp_path):
    out = dump(MraProfile.copy_of("rack-fanfail", tmp_path / "mra"), tmp_path)
    fans = lines(out, "fan ")
    assert [f for f in fans if "status=3" in f] == [fans[2]]
    assert all("group=-" in f for f in fans)


def test_changes_and_failures_from_outside(tmp_path):
    prof = MraProfile.copy_of("default", tmp_path / "mra")
    prof.set("fan.ini", "fan 3", "FanStatus", 3)
    prof.set("fan.ini", "group 1", "FanRedundancyState", 2)
    prof.fail("fan.ini", "fan 4", "getFanSpeed")
    prof.fail("blade.ini", "source", "BladeMRAFactory")
    out = dump(prof, tmp_path)
    fans = lines(out, "fan ")
    assert "status=3" in fans[2] and "status=1" in fans[1]
    assert "rpm=-" in fans[3] and "rpm=-" not in fans[4]
    assert lines(out, "group ")[0].startswith("group id=1 state=2")
    assert lines(out, "blade ") == ["blade source=null"]

    prof.fail("blade.ini", "source", "")
    prof.remove_record("fan.ini", "fan 6")
    out = dump(prof, tmp_path)
    assert len(lines(out, "fan ")) == 5
    assert lines(out, "blade ")[0].startswith("blade getFirstData=0")
    assert prof.get("fan.ini", "fan 3", "FanStatus") == "3"
    log = (tmp_path / "calls.log").read_text()
    assert "fan fanMRAFactory -> source" in log
    assert "blade BladeMRAFactory -> null" in log
