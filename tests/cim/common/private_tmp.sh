#!/usr/bin/env bash
# Runs a test with a /tmp of its own, so that it may own the fixed /tmp
# paths of the code under test: private_tmp.sh SOURCE_DIR BUILD_DIR TEST...
# The two trees stay visible inside even when they live below /tmp.
src=$1 build=$2
shift 2
keep=()
for tree in "$src" "$build"; do
  case "$tree/" in
    /tmp/*) keep+=(--bind "$tree" "$tree") ;;
  esac
done
exec bwrap --dev-bind / / --tmpfs /tmp "${keep[@]}" "$@"
