#!/usr/bin/env bash
# Installs what is missing, builds, and starts Tresvan. Arguments go to the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" run
"$top/scripts/build.sh"
exe=${TRESVAN_BUILD_DIR:-$top/build}/bin/tresvan
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)."
    echo "Start the program under a virtual display instead:"
    echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $exe"
    exit 1
fi
# Under Wayland the program runs through XWayland so that its windows may place themselves.
[ -n "${WAYLAND_DISPLAY:-}" ] && [ -n "${DISPLAY:-}" ] && export QT_QPA_PLATFORM=xcb
exec "$exe" "$@"
