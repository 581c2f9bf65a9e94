"""Fixtures of the agent's end-to-end scenarios; the work is in sim/harness/agent_harness.py."""
import os
import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(os.environ.get("ZKL_SOURCE_DIR", pathlib.Path(__file__).resolve().parents[3])) / "sim" / "harness"))

from agent_harness import AgentHarness  # noqa: E402


@pytest.fixture
def harness_factory():
    """harness_factory(**AgentHarness options) -> a harness closed after the test."""
    made = []

    def make(**kw):
        h = AgentHarness(**kw)
        made.append(h)
        return h
    yield make
    for h in made:
        h.close()


@pytest.fixture
def harness(harness_factory):
    # the default harness takes the clock shortcuts (skip_startup_minute)
    return harness_factory()
