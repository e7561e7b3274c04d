#!/usr/bin/env bash
# Configures and builds into build/ (or $TRESVAN_BUILD_DIR).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${TRESVAN_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
cmake --build "$dir" -j"$(nproc)"
