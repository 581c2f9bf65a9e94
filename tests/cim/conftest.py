"""Loaded by pytest for every CIM end-to-end test: puts the shared harness
(cim_harness.py, beside this file) on the path and offers the plain
sandbox."""

import pathlib
import sys

import pytest

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent))

from cim_harness import Sandbox  # noqa: E402


@pytest.fixture
def box(tmp_path):
    """A sandbox with a /tmp of its own, no host profile, no preload."""
    return Sandbox(tmp_path, profile=None, preload=False)
