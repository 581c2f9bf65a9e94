"""The trees of the Fibre Channel end-to-end scenarios, and the import path
of the simulators they drive (sim/harness/, sim/fixtures/hba/ and the
demo in sim/demo/). conftest.py imports this first, so test modules import
the simulators directly."""

import os
import pathlib
import sys

SOURCE_DIR = pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[2]))
for folder in (SOURCE_DIR / "sim" / "fixtures" / "hba", SOURCE_DIR / "sim" / "harness",
               SOURCE_DIR / "sim" / "demo"):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))

from sandbox import BUILD_DIR  # noqa: E402,F401  (the tree the sandbox itself runs)
