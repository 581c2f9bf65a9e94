"""The README's run command end to end (without the setup and build steps)."""
import os
import subprocess
import sys


def test_run_demo_shows_session_and_shuts_down():
    src = os.environ.get("ZKL_SOURCE_DIR")
    out = subprocess.run([sys.executable, os.path.join(src, "sim", "demo", "run_demo.py")],
                         capture_output=True, text=True, timeout=600)
    assert out.returncode == 0, out.stdout + out.stderr
    text = out.stdout
    assert "qz-oxu-snmp: Opened QZ uKR /vmfs/devices/char/vmkdriver/qzukr-d0ccb23" in text
    assert "AgentX Open" in text and "AgentX Notify" in text
    assert "OID: .1.3.6.1.6.3.1.1.5.1" in text      # coldStart at snmptrapd
    assert "what a manager sees" in text
    assert "daemon -> MP  AgentX Close" in text and "daemon -> MP  GOODBYE" in text
    assert "qzHelper exit status 0" in text
