#!/bin/sh
# Runs a test with a /tmp of its own, so that it may own the fixed /tmp
# paths of the code under test.
exec bwrap --dev-bind / / --tmpfs /tmp "$@"
