# Sourced by the test and run commands. The tests give the code under test a
# private /tmp (its protocol files have fixed names there), which would hide a
# checkout that itself lives below /tmp. Such a checkout is bound at a path
# outside /tmp in a mount namespace of its own, and the command starts again
# from there.
zkl_leave_tmp() {
  local root=$1 script=$2
  shift 2
  case "$root/" in
    /tmp/*)
      if [ -z "${ZKL_OUTSIDE_TMP:-}" ]; then
        local mnt="/run/zkl-checkout-$$"
        mkdir -p "$mnt"
        ZKL_OUTSIDE_TMP=1 unshare --mount --propagation private \
          bash -c 'mount --bind "$1" "$2" && cd "$2" && shift 2 && exec bash "$@"' \
          zkl "$root" "$mnt" "$mnt/scripts/$script" "$@"
        local rc=$?
        rmdir "$mnt" 2>/dev/null || true
        exit $rc
      fi
      ;;
  esac
}
