#!/usr/bin/env bash
# Runs a gui or e2e test executable on a test desktop: ctest puts it in front of
# every such test (and of listing their cases).
#
# scripts/test starts several test desktops side by side and hands each test one of
# them through ctest's resource allocation (CTEST_RESOURCE_GROUP_0_DESKTOPS is
# "id:<id>,slots:1"; CTEST_RESOURCE_GROUP_0_BARE_DESKTOPS for the tests of the bare
# server). The desktop's env.sh in $KELVO_TEST_DESKTOPS_DIR/<id>/ points the
# test at that desktop's X server, session bus and keyring, and at a home, runtime and
# temporary folder of that desktop's own, so tests running at the same time on different
# desktops never meet.
#
# Without resource allocation (ctest run by hand on a desktop started with
# tests/support/test_desktop.sh) the test runs in the caller's environment, and tests
# take turns on that desktop through a lock in its state folder.
set -euo pipefail

if [ -n "${CTEST_RESOURCE_GROUP_COUNT:-}" ]; then
  # A desktop of its window manager, or of the bare server.
  group=${CTEST_RESOURCE_GROUP_0_DESKTOPS:-${CTEST_RESOURCE_GROUP_0_BARE_DESKTOPS:-}}
  id=${group#id:}
  id=${id%%,*}
  if [ -z "$group" ] || [ -z "$id" ]; then
    echo "on_test_desktop.sh: ctest handed out no test desktop (the test needs RESOURCE_GROUPS desktops:1 or bare_desktops:1)" >&2
    exit 1
  fi
  env_file=${KELVO_TEST_DESKTOPS_DIR:-}/$id/env.sh
  if [ -z "${KELVO_TEST_DESKTOPS_DIR:-}" ] || [ ! -s "$env_file" ]; then
    echo "on_test_desktop.sh: no test desktop \"$id\" (looked for $env_file); scripts/test starts them" >&2
    exit 1
  fi
  # shellcheck source=/dev/null
  source "$env_file"
  exec "$@"
fi

if [ -n "${KELVO_TEST_DESKTOP_DIR:-}" ] && [ -d "$KELVO_TEST_DESKTOP_DIR" ]; then
  exec {turn}>>"$KELVO_TEST_DESKTOP_DIR/turn.lock"
  flock "$turn"
fi
exec "$@"
