#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tresvan. Arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" run
# Only what running needs: the program, its library and the command-line front end.
TRESVAN_TARGETS="tresvan unlha" "$top/scripts/build.sh"
exe=${TRESVAN_BUILD_DIR:-$top/build}/bin/tresvan
# A platform chosen by the user (QT_QPA_PLATFORM=offscreen, vnc, ...) needs no display.
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
    echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "Start the program under a virtual display instead:"
    echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $exe"
    exit 1
fi
# Under Wayland the program itself chooses XWayland (xcb) when it is there, so that its
# windows may place themselves, unless QT_QPA_PLATFORM says otherwise.
exec "$exe" "$@"
