"""200 subscribe/unsubscribe cycles while both plug-ins send alerts: each
cycle subscribes a listener to one plug-in's alerts and deletes the
subscription again, so that the server deactivates that filter while a
worker pass of the same plug-in may be sending. The plug-ins' provider
process never dies, and afterwards the two subscriptions kept all along
still get each alert once."""

import threading

from listener import Listener, create_filter, create_subscription, subscribe, unsubscribe

CYCLES = 200
FAN_WORK = 'root/vrn:ZKL_AutoStartFan.ProviderName="ZKLFan"'
BASE_WORK = 'root/vrn:ZKL_AutoStartBaseServer.ProviderName="ZKLBaseServer"'
CS = "root/vrn:ZKL_ComputerSystem"
QUERIES = {"fan": "SELECT * FROM ZKL_FanIndication",
           "base": "SELECT * FROM ZKL_BaseServerIndication"}


def alert_passes(s, stop, failures):
    """Worker passes of both plug-ins, each base-server pass with a test
    alert queued and each fan pass with fan 3 turned failed or back."""
    failed = False
    while not stop.is_set():
        failed = not failed
        s.set_fan("fan 3", "FanStatus", 3 if failed else 1)
        for call in ((CS, "SendTestIndication.EventID=103"), (BASE_WORK, "PerformWork"),
                     (FAN_WORK, "PerformWork")):
            done = s.server.wbemcli("cm", *call, check=False)
            if done.returncode != 0:
                failures.append(done.stdout + done.stderr)


def test_subscription_cycles_during_alert_passes(sides):
    s = sides()
    kept, cycled = Listener(), Listener()
    try:
        for kind, query in QUERIES.items():
            create_subscription(s.server, "kept" + kind, query, kept.destination)
            create_filter(s.server, "cycle" + kind, query, cycled.destination)
        stop, failures = threading.Event(), []
        worker = threading.Thread(target=alert_passes, args=(s, stop, failures))
        worker.start()
        try:
            for i in range(CYCLES):
                name = "cycle" + ("fan", "base")[i % 2]
                subscribe(s.server, name)
                unsubscribe(s.server, name)
                assert not s.server.deaths(), (i, s.server.deaths())
        finally:
            stop.set()
            worker.join()
        assert not failures, failures[:3]
        s.set_fan("fan 3", "FanStatus", 1)
        s.server.wbemcli("cm", FAN_WORK, "PerformWork")
        classes = {c for c, _ in kept.drain()}
        assert classes == {"ZKL_BaseServerIndication", "ZKL_FanIndication"}

        # the kept subscriptions still served, once each
        s.server.wbemcli("cm", CS, "SendTestIndication.EventID=103")
        s.server.wbemcli("cm", BASE_WORK, "PerformWork")
        got = kept.wait(1)
        assert [c for c, _ in got] == ["ZKL_BaseServerIndication"]
        s.set_fan("fan 3", "FanStatus", 3)
        s.server.wbemcli("cm", FAN_WORK, "PerformWork")
        got += kept.wait(1)
        assert [c for c, _ in got] == ["ZKL_BaseServerIndication", "ZKL_FanIndication"]
        assert kept.drain() == []
        cycled.drain(settle=0.2)
        s.server.wbemcli("cm", CS, "SendTestIndication.EventID=103")
        s.server.wbemcli("cm", BASE_WORK, "PerformWork")
        assert cycled.drain() == []
    finally:
        kept.close()
        cycled.close()
