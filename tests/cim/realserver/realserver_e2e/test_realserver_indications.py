"""Alerts of both plug-ins delivered by the real CIM server to a CIM-XML
listener of the test's own on loopback, through a filter, a handler and a
subscription per plug-in in the server's interop namespace, both
subscriptions active throughout: the base server's start alert, a fan that
fails in the profile, a test alert queued with SendTestIndication. Each
arrives once, with the properties the test broker records for the same
steps."""

import pytest

from listener import Listener, create_subscription
from sides import VOLATILE, path_of

FAN_WORK = 'root/vrn:ZKL_AutoStartFan.ProviderName="ZKLFan"'
BASE_WORK = 'root/vrn:ZKL_AutoStartBaseServer.ProviderName="ZKLBaseServer"'
CS = "root/vrn:ZKL_ComputerSystem"


@pytest.fixture
def listener():
    l = Listener()
    yield l
    l.close()


# What a server may add to every indication it delivers: sfcb fills all
# three, OpenPegasus leaves them without a value.
SERVER_ADDED = {"IndicationFilterName", "SequenceContext", "SequenceNumber"}
FILLS_SERVER_ADDED = {"sfcb": True, "pegasus": False}


# Array elements an alert leaves without a value (only trailing ones): sfcb
# sends none of them, OpenPegasus sends each as an empty string (its arrays
# hold no null elements).
SENDS_NULL_ELEMENTS_EMPTY = {"sfcb": False, "pegasus": True}


def broker_alerts(s):
    """The alerts the test broker recorded since the last call, as the
    server sends them over CIM-XML."""
    out = []
    for props in s.broker.indications():
        alert = {}
        for k, v in props.items():
            if isinstance(v, tuple):
                v = (tuple("" if e == "None" else e for e in v)
                     if SENDS_NULL_ELEMENTS_EMPTY[s.kind] else tuple(e for e in v if e != "None"))
            if v is not None:
                alert[k] = v
        out.append(alert)
    s.broker.ok("clear-indications")
    return out


def same_alerts(s, got, want, filters):
    assert len(got) == len(want)
    for (cls, props), expected, name in zip(got, want, filters):
        schema = s.schemas[cls.lower()]
        for prop, value in props.items():
            assert prop in schema, f"{cls}.{prop} is not in the class"
            assert isinstance(value, tuple) == schema[prop][1], f"{cls}.{prop}"
        if FILLS_SERVER_ADDED[s.kind]:
            assert props["IndicationFilterName"] == name
            assert int(props["SequenceNumber"]) >= 0 and props["SequenceContext"]
        else:
            assert not SERVER_ADDED & set(props), props
        drop = VOLATILE | SERVER_ADDED
        assert comparable(props, drop) == comparable(expected, drop), cls


def comparable(alert, drop):
    """The alert less `drop`; the text of the alerting element's path is
    read as a path, as each server writes a path's keys in its own order
    (OpenPegasus in the class's order)."""
    out = {k: v for k, v in alert.items() if k not in drop}
    if out.get("AlertingManagedElement"):
        out["AlertingManagedElement"] = path_of(out["AlertingManagedElement"])
    return out


def test_alerts_reach_the_listener(sides, listener):
    s = sides()
    create_subscription(s.server, "zklfan", "SELECT * FROM ZKL_FanIndication",
                        listener.destination)
    create_subscription(s.server, "zklbase", "SELECT * FROM ZKL_BaseServerIndication",
                        listener.destination)
    s.broker.ok("subscribe root/vrn:ZKL_FanIndication")
    s.broker.ok("subscribe root/vrn:ZKL_BaseServerIndication")

    # the base server's first pass with alerts: providers started
    s.server.wbemcli("cm", BASE_WORK, "PerformWork")
    s.broker.ok(f"im {BASE_WORK} PerformWork")
    got = listener.wait(1)
    assert [p["EventID"] for _, p in got] == ["1"]
    same_alerts(s, got, broker_alerts(s), ["zklbase"])

    # a fan of a redundant group fails
    s.server.wbemcli("cm", FAN_WORK, "PerformWork")
    s.broker.ok(f"im {FAN_WORK} PerformWork")
    assert listener.drain() == []
    s.set_fan("fan 3", "FanStatus", 3)
    s.server.wbemcli("cm", FAN_WORK, "PerformWork")
    s.broker.ok(f"im {FAN_WORK} PerformWork")
    got = listener.wait(1)
    (cls, alert), = got
    assert cls == "ZKL_FanIndication"
    assert (alert["EventID"], alert["TrapID"], alert["tvxHeFltTolFanIndex"]) == ("3", "6036", "3")
    assert alert["AlertingManagedElement"].endswith('DeviceID="VRN:ZKL_Fan-3"')
    assert alert["IndicationOIDs"][0] == "1.3.6.1.4.1.232.0.6036"
    same_alerts(s, got, broker_alerts(s), ["zklfan"])

    # a test alert, queued by the method and sent by the next pass
    s.server.wbemcli("cm", CS, "SendTestIndication.EventID=103")
    s.broker.ok(f"im {CS} SendTestIndication EventID=uint32:103")
    s.server.wbemcli("cm", BASE_WORK, "PerformWork")
    s.broker.ok(f"im {BASE_WORK} PerformWork")
    got = listener.wait(1)
    (cls, alert), = got
    assert (cls, alert["EventID"], alert["PerceivedSeverity"]) == \
        ("ZKL_BaseServerIndication", "3", "6")  # the catalogue's EventID text of 103
    same_alerts(s, got, broker_alerts(s), ["zklbase"])
    assert listener.drain() == []
