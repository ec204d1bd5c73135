#!/usr/bin/env bash
# Runs a command in a network namespace of its own with only loopback up, so that
# a test can reach nothing off this machine. Where namespaces are not allowed, the
# command runs as it is, after a note on standard error.
if [ -z "${RR_ISOLATED:-}" ] && unshare --net true 2>/dev/null; then
  exec unshare --net env RR_ISOLATED=1 sh -c 'ip link set lo up && exec "$@"' sh "$@"
fi
[ -n "${RR_ISOLATED:-}" ] || echo "note: network namespaces unavailable; running without isolation" >&2
exec "$@"
