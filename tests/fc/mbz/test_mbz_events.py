"""libmbz.so in the sandbox with the preload library's adapter model: events
delivered by the polling thread to client threads, and region-23 settings
through both region paths."""

EVENTS = "event type=2 word=1 data=aa0102\nevent type=2 word=2 data=bb\nevent type=2 word=3\n"


def test_events_reach_the_callback_and_the_handler_stops(run):
    res, log = run(["probe", "events:2", "free"], suffix=EVENTS)
    assert res.returncode == 0, res.stderr
    out = res.stdout.splitlines()
    assert out[0] == "boards 2"
    assert out[3] == "register rc=handle"
    assert out[4] == "unregister rc=1"
    assert out[5:7] == ["event board=1 length=3 first=aa", "event board=1 length=1 first=bb"]
    assert out[7] == "handler status=0"
    cmds = [(e["cmd"], e["board"]) for e in log]
    for board in ("0", "3"):
        assert cmds.count(("131", board)) == 1
        assert cmds.count(("138", board)) == 1
    polls = [e for e in log if e["cmd"] == "132" and e["board"] == "3"]
    assert [p["err"] for p in polls[:4]] == ["0", "0", "0", str(11)]  # then EAGAIN: no more events


def test_region_23_settings_by_board_kind(run):
    res, log = run(["probe", "fcoe:1", "fcoe:0", "linkdown:0:1", "linkdown:0:0", "linkdown:1:1", "free"])
    assert res.returncode == 0, res.stderr
    out = res.stdout.splitlines()
    assert out[3:8] == [
        "fcoe 1 rc=0 map=0efc00 valid=1 vlan=0",
        "fcoe 0 rc=2 map=000000 valid=0 vlan=0",
        "linkdown 0 set=0 get=0 on=1",
        "linkdown 0 set=0 get=0 on=0",
        "linkdown 1 set=2 get=2 on=9",
    ]
    assert any(e["cmd"] == "152" and e["board"] == "3" for e in log)
    assert any(e["cmd"] == "103" and e["board"] == "0" and e["in"][2:4] == "1b" for e in log)
