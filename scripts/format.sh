#!/usr/bin/env bash
# Applies the repository's .clang-format to every C++ source and header under version control;
# with --check, changes nothing and fails (listing them) when a file differs from it.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"
command -v clang-format >/dev/null || { echo "clang-format is not installed (scripts/deps.sh test installs it)" >&2; exit 1; }
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.c')
if [ "${1:-}" = --check ]; then
    mapfile -t bad < <(printf '%s\0' "${files[@]}" |
        xargs -0 -P "$(nproc)" -n 16 sh -c 'for f; do clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || echo "$f"; done' sh |
        sort)
    if [ ${#bad[@]} -ne 0 ]; then
        echo "Not in the repository's clang-format style (run scripts/format.sh, or the format target):" >&2
        printf '  %s\n' "${bad[@]}" >&2
        exit 1
    fi
    echo "All ${#files[@]} sources follow .clang-format."
else
    clang-format -i "${files[@]}"
fi
