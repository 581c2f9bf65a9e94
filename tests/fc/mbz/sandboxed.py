"""Runs a libmbz unit-test binary inside the sandbox.

The binary carries the adapter model itself (no preload library). The
sandbox gives it a private /dev where the library creates its node and a
writable /proc/devices that tests rewrite to play the driver's entry.
"""
import os
import pathlib
import sys
import tempfile

sys.path.insert(0, str(pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3])) / "sim"))
from sandbox import Sandbox  # noqa: E402


def main():
    argv = sys.argv[1:]
    with tempfile.TemporaryDirectory(prefix="fc-mbz-") as work:
        devices = pathlib.Path(work) / "devices"
        devices.write_text("Character devices:\n  1 mem\n245 nrvqmbz\n")
        box = Sandbox(work, profile=None, preload=False)
        box.bind_over("/proc/devices", devices, read_only=False)
        box.setenv("FCSIM_SANDBOXED", "1")
        # gtest may pass its output file under the build tree
        res = box.run(argv, timeout=600, capture_output=False)
        return res.returncode


if __name__ == "__main__":
    sys.exit(main())
