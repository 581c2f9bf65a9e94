"""Shared set-up of the Fibre Channel end-to-end scenarios (tests/fc/*/test_*.py)."""

import fctrees  # noqa: F401  (the import path, before any test module loads)
