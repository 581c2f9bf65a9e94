#!/bin/sh
# Runs a test with an /etc of its own holding an empty /etc/cim, so that it
# may own the store directory (and remove it) without touching the host's.
exec bwrap --dev-bind / / --tmpfs /etc \
  --ro-bind /etc/ld.so.cache /etc/ld.so.cache \
  --ro-bind-try /etc/passwd /etc/passwd --ro-bind-try /etc/group /etc/group \
  --ro-bind-try /etc/hosts /etc/hosts --ro-bind-try /etc/localtime /etc/localtime \
  --dir /etc/cim "$@"
