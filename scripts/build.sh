#!/usr/bin/env bash
# Configures and builds into build/ (or $TRESVAN_BUILD_DIR): everything, or the targets named
# in $TRESVAN_TARGETS. Arguments go to the configure step.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
dir=${TRESVAN_BUILD_DIR:-$top/build}
cmake -S "$top" -B "$dir" -G Ninja "$@" >/dev/null
# shellcheck disable=SC2086 # the target list is split on blanks on purpose
cmake --build "$dir" -j"$(nproc)" ${TRESVAN_TARGETS:+--target $TRESVAN_TARGETS}
