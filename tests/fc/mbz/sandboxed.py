"""Runs a libmbz or adapter unit-test binary inside the sandbox.

    sandboxed.py SOURCE_DIR BUILD_DIR SANITIZE TEST [ARGS...]

The build passes the trees itself, so the binary finds them whether ctest
runs it or the build lists its tests (which runs with no test environment).
The binary carries the adapter model itself (no preload library). The
sandbox gives it a private /dev where the library creates its node and a
writable /proc/devices that tests rewrite to play the driver's entry.
"""
import os
import pathlib
import sys
import tempfile

TREE_VARIABLES = ("ZKL_SOURCE_DIR", "ZKL_BUILD_DIR", "ZKL_SANITIZE")


def main():
    trees, argv = sys.argv[1:4], sys.argv[4:]
    # the sandbox module reads the trees when it is imported
    os.environ.update(zip(TREE_VARIABLES, trees))
    sys.path.insert(0, str(pathlib.Path(trees[0]) / "sim" / "harness"))
    from sandbox import Sandbox

    with tempfile.TemporaryDirectory(prefix="fc-mbz-") as work:
        devices = pathlib.Path(work) / "devices"
        devices.write_text("Character devices:\n  1 mem\n245 nrvqmbz\n")
        box = Sandbox(work, profile=None, preload=False)
        box.bind_over("/proc/devices", devices, read_only=False)
        # folders a fuzz target writes to (its corpus and crash files)
        for folder in filter(None, os.environ.get("FC_SANDBOX_WRITABLE", "").split(":")):
            box.bind_over(folder, folder, read_only=False)
        box.setenv("FCSIM_SANDBOXED", "1")
        for name, value in zip(TREE_VARIABLES, trees):
            box.setenv(name, value)
        # gtest may pass its output file under the build tree
        res = box.run(argv, timeout=600, capture_output=False)
        return res.returncode


if __name__ == "__main__":
    sys.exit(main())
