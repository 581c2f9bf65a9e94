"""In the sanitizer tree the runtime's own output never joins the daemon's:
what a test reads on the daemon's stderr is the daemon's alone."""
import pytest

from sandbox import SANITIZE, Sandbox


@pytest.mark.skipif(not SANITIZE, reason="only the sanitizer tree has the runtime")
def test_a_talkative_runtime_leaves_the_daemon_stderr_alone(harness_factory, tmp_path):
    # verbosity=1: the runtime speaks at start and at exit, as its notices do
    talkative = Sandbox(tmp_path / "env").environment()["ASAN_OPTIONS"] + ":verbosity=1"
    h = harness_factory(env={"ASAN_OPTIONS": talkative})
    h.start_sim()
    assert h.run_daemon(["-x"]) == 0
    assert h.stderr().endswith("unknown option ?\n")
    assert "==" not in h.stderr(), h.stderr()
    assert h.box.sanitizer_reports(), "the runtime said nothing, so this shows nothing"
