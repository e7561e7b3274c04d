#!/usr/bin/env bash
# The run command with no display at all (neither DISPLAY nor WAYLAND_DISPLAY, no platform
# chosen by QT_QPA_PLATFORM): after checking
# the packages and the build (here the tree ctest runs in, already built) it says plainly that
# there is no display, shows the xvfb-run line that starts this very program, and fails; it
# never waits for anything.
set -uo pipefail
: "${TRESVAN_SOURCE_DIR:?}" "${TRESVAN_BUILD_DIR:?}"
out=$(mktemp)
trap 'rm -f "$out"' EXIT

# setsid: no terminal, so a sudo that wanted a password would fail rather than wait.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM TRESVAN_BUILD_DIR="$TRESVAN_BUILD_DIR" \
    setsid timeout 240 bash "$TRESVAN_SOURCE_DIR/scripts/run.sh" </dev/null >"$out" 2>&1
rc=$?
fail() { echo "FAIL [no_display]: $*" >&2; echo "--- run.sh said:" >&2; cat "$out" >&2; exit 1; }
[ "$rc" -eq 124 ] && fail "run.sh was still running after 240 s"
[ "$rc" -ne 0 ] || fail "run.sh succeeded without a display"
grep -q 'No display is available' "$out" || fail "no plain message about the missing display (status $rc)"
grep -qF "xvfb-run -a" "$out" || fail "no xvfb-run line"
grep -F "xvfb-run" "$out" | grep -qF "$TRESVAN_BUILD_DIR/bin/tresvan" ||
    fail "the xvfb-run line does not start $TRESVAN_BUILD_DIR/bin/tresvan"
echo "[no_display] passed (status $rc)"
