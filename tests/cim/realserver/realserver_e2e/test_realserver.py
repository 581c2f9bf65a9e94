"""Both plug-ins loaded into a real CIM server (sfcb and OpenPegasus, each
run with MALLOC_PERTURB_ so that uninitialised heap data shows), asked with
wbemcli on loopback, and every answer compared with what the test broker
answers for the same host profile: instance names, instances, getInstance
of every returned path, associators and references through every
association class, the CIM methods. Where the standard leaves the server a
choice, each server's own answer is written down here. Every test ends by
checking that the plug-ins' provider process never died (conftest.py)."""

import re

import pytest

import cimxml
from sides import (ASSOCIATIONS, BASE_CLASSES, CLASSES, FAN_CLASSES, HYPERVISOR, MOF_CLASSES,
                   NS, by_path, parse_instances, parse_paths, raw_paths, show)

PROFILES = ["default", "rack-fanfail", "blade"]
FAN_WORK = 'root/vrn:ZKL_AutoStartFan.ProviderName="ZKLFan"'
BASE_WORK = 'root/vrn:ZKL_AutoStartBaseServer.ProviderName="ZKLBaseServer"'
CS = "root/vrn:ZKL_ComputerSystem"


def wbem_instances(s, op, target, *args):
    return parse_instances(s.server.wbemcli(op, target, *args, options=["-nl"]), s.schemas)


def assert_same(wbem, broker, what):
    """Two {path: properties} maps, with a readable difference."""
    assert sorted(map(show, wbem)) == sorted(map(show, broker)), what
    for p in broker:
        assert wbem[p] == broker[p], f"{what}: {show(p)}"


def compare_classes(s, classes):
    for cls in classes:
        out = s.server.wbemcli("ein", f"{NS}:{cls}")
        names = parse_paths(out)
        assert sorted(map(show, names)) == sorted(map(show, s.broker.paths(f"ein {NS}:{cls}"))), cls
        wbem = by_path(wbem_instances(s, "ei", f"{NS}:{cls}"))
        assert_same(wbem, by_path(s.broker.instances(f"ei {NS}:{cls}")), f"ei {cls}")
        for p, text in zip(names, raw_paths(out)):
            # the returned path used again, as a client would
            got = by_path(wbem_instances(s, "gi", text))
            assert got == {p: wbem[p]}, f"gi {text}"


@pytest.mark.parametrize("profile", PROFILES)
def test_instances_answer_as_in_the_test_broker(sides, profile):
    s = sides(profile)
    compare_classes(s, [c for c in CLASSES if c not in ASSOCIATIONS])
    for cls in ASSOCIATIONS:
        wbem = by_path(wbem_instances(s, "ei", f"{NS}:{cls}"))
        assert_same(wbem, by_path(s.broker.instances(f"ei {NS}:{cls}")), f"ei {cls}")
        assert sorted(map(show, parse_paths(s.server.wbemcli("ein", f"{NS}:{cls}")))) == \
            sorted(map(show, s.broker.paths(f"ein {NS}:{cls}"))), cls
        # their names hold references, which wbemcli cannot write back: each
        # returned name goes back as the server sent it, in CIM-XML
        for p, name in cimxml.instance_names(s.server, NS, cls):
            got = by_path([(p, cimxml.get_instance(s.server, NS, name))])
            assert got == {p: wbem[p]}, f"gi {show(p)}"

    # the operating system names the hypervisor, read from root/cimv2
    (_, os_), = wbem_instances(s, "ei", f"{NS}:ZKL_OperatingSystem")
    assert (os_["Caption"], os_["LastBootUpTime"]) == HYPERVISOR[1][1:]

    # A worker pass posts the fans' status; the computer system rolls it up.
    assert "PerformWork: 0" in s.server.wbemcli("cm", FAN_WORK, "PerformWork")
    assert s.broker.ok(f"im {FAN_WORK} PerformWork")["items"][0]["data"]["value"] == 0
    compare_classes(s, ["ZKL_FanCollection", "ZKL_ComputerSystem", "ZKL_Fan"])

    # The computer system whole, its arrays with their elements, on every call
    # (one status per posting class: the fan collection, where there are fans).
    posted = ("ZKL_ComputerSystem",) + (("ZKL_FanCollection",) if s.broker.paths(
        f"ein {NS}:ZKL_FanCollection") else ())
    for _ in range(3):
        (_, cs), = wbem_instances(s, "ei", CS)
        assert len(cs["IdentifyingDescriptions"]) == 7
        assert len(cs["OtherIdentifyingInfo"]) == 7
        assert cs["Dedicated"] == ("0",)
        assert cs["Roles"] == ("not set",)
        assert cs["OperationalStatusClassNames"] == posted
        assert len(cs["OperationalStatus"]) == len(cs["StatusDescriptions"]) == len(posted)


@pytest.mark.parametrize("info_lines", [False, True], ids=["info-off", "info-on"])
def test_info_lines_change_no_answer(sides, info_lines):
    """The plug-ins build every object afresh whether or not their info lines
    are written (the server run with fresh heap memory not zero, as always
    here): the same answers either way, info lines in the log only when
    switched on."""
    s = sides("default", info_lines=info_lines)
    compare_classes(s, ["ZKL_Fan", "ZKL_FanCollection", "ZKL_ComputerSystem"])
    assert "PerformWork: 0" in s.server.wbemcli("cm", FAN_WORK, "PerformWork")
    compare_classes(s, ["ZKL_Fan", "ZKL_FanRedundancySet"])
    assert (re.search(r"^\S+ \S+ INFO \[ZKL", s.server.log(), re.M) is not None) == info_lines


@pytest.mark.parametrize("profile", PROFILES)
def test_associations_answer_as_in_the_test_broker(sides, profile):
    s = sides(profile)
    for assoc in ASSOCIATIONS:
        for target in sorted(s.broker.references(f"ei {NS}:{assoc}")):
            what = f"{assoc} from {target}"
            # names
            got = parse_paths(s.server.wbemcli("ain", target, options=["-ac", assoc]))
            want = s.broker.paths(f"an {target} assocClass={assoc}")
            assert sorted(map(show, got)) == sorted(map(show, want)), "ain " + what
            got = parse_paths(s.server.wbemcli("rin", target, options=["-arc", assoc]))
            want = s.broker.paths(f"rn {target} resultClass={assoc}")
            assert sorted(map(show, got)) == sorted(map(show, want)), "rin " + what
            # instances
            got = by_path(parse_instances(
                s.server.wbemcli("ai", target, options=["-nl", "-ac", assoc]), s.schemas))
            assert_same(got, by_path(s.broker.instances(f"a {target} assocClass={assoc}")),
                        "ai " + what)
            got = by_path(parse_instances(
                s.server.wbemcli("ri", target, options=["-nl", "-arc", assoc]), s.schemas))
            assert_same(got, by_path(s.broker.instances(f"r {target} resultClass={assoc}")),
                        "ri " + what)


# (method call as wbemcli writes it, as the broker's client writes it)
METHODS = [
    (f"{FAN_WORK} PerformWork", f"im {FAN_WORK} PerformWork"),
    (f"{BASE_WORK} PerformWork", f"im {BASE_WORK} PerformWork"),
    (f"{CS} PostStatus.ClassName=\"ZKL_Test\",Status=3",
     f"im {CS} PostStatus ClassName=string:ZKL_Test Status=uint16:3"),
    (f"{CS} PostStatus.ClassName=\"ZKL_Test\"", f"im {CS} PostStatus ClassName=string:ZKL_Test"),
    (f"{CS} PostStatus.Status=3", f"im {CS} PostStatus Status=uint16:3"),
    (f"{CS} SendTestIndication.EventID=102", f"im {CS} SendTestIndication EventID=uint32:102"),
    (f"{CS} SendTestIndication.EventID=101", f"im {CS} SendTestIndication EventID=uint32:101"),
    (f"{CS} SendTestIndication.EventID=100", f"im {CS} SendTestIndication EventID=uint32:100"),
    (f"{CS} SendTestIndication.EventID=104", f"im {CS} SendTestIndication EventID=uint32:104"),
    (f"{CS} SendTestIndication.TestIndicationID=103",
     f"im {CS} SendTestIndication TestIndicationID=uint32:103"),
    (f"{CS} SendTestIndication.EventID=101,TestIndicationID=101",
     f"im {CS} SendTestIndication EventID=uint32:101 TestIndicationID=uint32:101"),
    (f"{CS} SendTestIndication", f"im {CS} SendTestIndication"),
    (f"{BASE_WORK} PerformWork", f"im {BASE_WORK} PerformWork"),
    (f"{CS} SendTestIndication.TestIndicationID=103",
     f"im {CS} SendTestIndication TestIndicationID=uint32:103"),
    (f"{CS} NoSuchMethod", f"im {CS} NoSuchMethod"),
]
CIM_ERROR = re.compile(r"Cim: \((\d+)\) (\S+)(?:: (.*))?$", re.M)


def wbem_call(server, call):
    target, method = call.split(" ", 1)
    done = server.wbemcli("cm", target, method, check=False)
    if done.returncode == 0:
        return 0, done.stdout.rsplit(": ", 1)[1].strip()
    m = CIM_ERROR.search(done.stdout + done.stderr)
    assert m, done.stdout + done.stderr
    return int(m.group(1)), (m.group(3) or "").strip()


def broker_call(broker, command):
    reply = broker(command)
    if reply["rc"] != 0:
        return reply["rc"], reply["msg"]
    return 0, str(reply["items"][0]["data"]["value"])


def test_methods_answer_as_in_the_test_broker(sides):
    s = sides()
    results = []
    for wbem, broker in METHODS:
        got, want = wbem_call(s.server, wbem), broker_call(s.broker, broker)
        if got[0] != 0 and want[1] == "":
            got = (got[0], "")  # wbemcli shows the code's standard text then
        assert got == want, wbem
        results.append(got)
    # the calls did what they should: a queued alert answers 3 until a pass
    # with alerts enabled sends it (none is subscribed here)
    assert results[5] == (0, "0") and results[6] == (0, "3")
    assert results[7] == (4, "Invalid value for EventID parameter in SendTestEvent()")
    assert results[13] == (0, "3")
    assert results[14][0] == 17
    (_, cs), = wbem_instances(s, "ei", CS)
    assert cs["OperationalStatusClassNames"] == ("ZKL_ComputerSystem", "ZKL_FanCollection",
                                                 "ZKL_Test")
    assert cs["OperationalStatus"] == ("3", "2", "3")


def test_class_definitions_hold_what_the_plug_ins_set(sides):
    """Each property an instance carries is declared by its class with the
    same type, and each property the ZKL classes declare themselves is set
    by the plug-ins on at least one of the profiles."""
    set_somewhere = {}
    first = None
    # a blade with virtual identities, which the profiles leave empty
    virtual = [("computersystem.ini", "system", "SystemVirtualSerialNumber", "VCZ3051K07"),
               ("computersystem.ini", "system", "SystemVirtualUUID",
                "34313131-3131-4D32-3233-303531304B38")]
    for profile in PROFILES:
        s = sides(profile, edits=virtual if profile == "blade" else ())
        first = first or s
        s.broker.ok(f"im {FAN_WORK} PerformWork")
        for cls in CLASSES:
            schema = first.schemas[cls.lower()]
            for item in s.broker.ok(f"ei {NS}:{cls}")["items"]:
                for name, v in item["properties"].items():
                    assert name in schema, f"{cls}.{name} is not in the class"
                    ptype, is_array = schema[name]
                    t = v["type"]
                    assert (t.endswith("[]"), t.rstrip("[]").replace("ref", "reference")) == \
                        (is_array, ptype), f"{cls}.{name}: set as {t}, declared {schema[name]}"
                    set_somewhere.setdefault(cls, set()).add(name)
        s.close()
    anywhere = set().union(*set_somewhere.values())
    for cls, declared in MOF_CLASSES.items():
        if cls in CLASSES:
            unset = set(declared) - set_somewhere.get(cls, set())
        elif cls.startswith("CIM_"):  # the base classes supplied with ours
            unset = set(declared) - anywhere
        else:
            continue  # the alert classes declare what any alert may carry
        assert not unset, f"{cls} declares what no profile sets: {sorted(unset)}"


@pytest.mark.parametrize("cls", FAN_CLASSES[:1] + BASE_CLASSES[:1])
def test_autostart_records_need_no_provider_model(sides, cls):
    s = sides()
    (_, record), = wbem_instances(s, "ei", f"{NS}:{cls}")
    assert record["WorkerPollInterval"] == "30"
    assert "_cmpiManagedInstanceFactory" not in s.server.log()


# Association requests with a role, result role or property list: the
# plug-ins refuse them (NOT_SUPPORTED, with a warning in the log). sfcb
# passes the refusal on; OpenPegasus answers an empty success instead (its
# dispatcher drops a NOT_SUPPORTED when another part of the fanned-out
# request answered).
PASSES_REFUSAL = {"sfcb": True, "pegasus": False}
# (association of each plug-in, the computer system's role in it, the other
# end's role)
FILTER_ENDS = [("ZKL_SystemFan", "GroupComponent", "PartComponent"),
               ("ZKL_RunningOS", "Dependent", "Antecedent")]
# (wbemcli operation, its filter options, property list, the broker's
# command or None where it takes no property list, refusal, warning)
FILTERED = [
    ("ain", ["-ac", "{assoc}", "-ar", "{role}"], [], "an {target} assocClass={assoc} role={role}",
     "role filters not supported", "role filter not supported"),
    ("ai", ["-ac", "{assoc}", "-ar", "{role}"], [], "a {target} assocClass={assoc} role={role}",
     "role filters not supported", "role filter not supported"),
    ("ain", ["-ac", "{assoc}", "-arr", "{other}"], [],
     "an {target} assocClass={assoc} resultRole={other}",
     "resultRole filters not supported", "resultRole filter not supported"),
    ("ai", ["-ac", "{assoc}", "-arr", "{other}"], [],
     "a {target} assocClass={assoc} resultRole={other}",
     "resultRole filters not supported", "resultRole filter not supported"),
    ("rin", ["-arc", "{assoc}", "-ar", "{role}"], [], "rn {target} resultClass={assoc} role={role}",
     "role filters not supported", "role filter not supported"),
    ("ri", ["-arc", "{assoc}", "-ar", "{role}"], [], "r {target} resultClass={assoc} role={role}",
     "role filters not supported", "role filter not supported"),
    ("ai", ["-ac", "{assoc}"], ["ElementName"], None,
     "property filters not supported", "property filters not supported!"),
    ("ri", ["-arc", "{assoc}"], ["{role}"], None,
     "property filters not supported", "property filters not supported!"),
]


def test_filtered_associations_are_refused(sides, server):
    s = sides()
    (cs,) = s.broker.paths(f"ein {CS}")
    target = f'{CS}.CreationClassName="ZKL_ComputerSystem",Name="{dict(cs[2])["name"]}"'
    for assoc, role, other in FILTER_ENDS:
        for op, options, props, command, refusal, warning in FILTERED:
            f = dict(assoc=assoc, target=target, role=role, other=other)
            what = f"{op} {' '.join(o.format(**f) for o in options)} {props} from {assoc}"
            warned = s.server.log().count(warning)
            done = s.server.wbemcli(op, target, *[p.format(**f) for p in props],
                                    options=[o.format(**f) for o in options], check=False)
            if PASSES_REFUSAL[server]:
                assert done.returncode != 0, what
                assert f"Cim: (7) CIM_ERR_NOT_SUPPORTED: {refusal}" in done.stdout + done.stderr
            else:
                assert (done.returncode, done.stdout.strip()) == (0, ""), what
            assert s.server.log().count(warning) == warned + 1, what
            if command is not None:
                reply = s.broker(command.format(**f))
                assert (reply["rc"], reply["msg"]) == (7, refusal), what


# Property lists of get and enumerate requests: the plug-ins answer every
# property (and warn); sfcb passes them all on, OpenPegasus keeps the listed
# ones alone.
APPLIES_PROPERTY_LIST = {"sfcb": False, "pegasus": True}


def test_property_lists_of_get_and_enumerate(sides, server):
    s = sides()
    full = by_path(s.broker.instances(f"ei {NS}:ZKL_Fan"))
    listed = ("ElementName", "DeviceID")
    if APPLIES_PROPERTY_LIST[server]:
        want = {p: {k: v for k, v in props.items() if k in listed} for p, props in full.items()}
    else:
        want = full
    out = s.server.wbemcli("ei", f"{NS}:ZKL_Fan", ",".join(listed), options=["-nl"])
    assert by_path(parse_instances(out, s.schemas)) == want
    names = s.server.wbemcli("ein", f"{NS}:ZKL_Fan")
    for p, text in zip(parse_paths(names), raw_paths(names)):
        out = s.server.wbemcli("gi", text, ",".join(listed), options=["-nl"])
        assert by_path(parse_instances(out, s.schemas)) == {p: want[p]}
    assert "property filters not supported! No exception." in s.server.log()
