#!/usr/bin/env bash
# Writes the seed archives of fuzz/corpus/archive_reader/: small archives from this library
# (each header level and method) and from jlha, plus the edge forms a reader must judge (a
# bare end mark, a truncated member, bytes after the end mark, no end mark).
#   fuzz/make_archive_reader_seeds.sh <build folder holding bin/unlha>
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
unlha="${1:?build folder}/bin/unlha"
out="$top/fuzz/corpus/archive_reader"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$out"
cd "$work"
printf 'hello hello hello hello hello\n' > a.txt
: > empty
head -c 300 /dev/zero | tr '\0' 'x' > run.txt
printf '\x82\xa0\x82\xa2 %s\n' "$(seq 1 40 | tr '\n' ' ')" > "日本語.txt"
touch -d '2024-01-02 03:04:05' a.txt empty run.txt "日本語.txt"

for level in 0 1 2; do
    for method in -o5 -o6 -o7 -z; do
        "$unlha" a -h$level $method "lv$level${method}.lzh" a.txt empty run.txt "日本語.txt" >/dev/null
    done
done
cp lv2-o5.lzh "$out/ours-lv2-lh5.lzh"
cp lv1-o6.lzh "$out/ours-lv1-lh6.lzh"
cp lv0-o7.lzh "$out/ours-lv0-lh7.lzh"
cp lv0-z.lzh "$out/ours-lv0-stored.lzh"
cp lv1-z.lzh "$out/ours-lv1-stored.lzh"
cp lv2-z.lzh "$out/ours-lv2-stored.lzh"
if command -v jlha >/dev/null; then
    jlha co52 jlha.lzh a.txt empty run.txt >/dev/null 2>&1 && cp jlha.lzh "$out/jlha-lv2-lh5.lzh"
fi
printf '\0' > "$out/end-mark-only.lzh"
size=$(stat -c %s lv2-o5.lzh)
head -c $((size / 2)) lv2-o5.lzh > "$out/truncated-lv2.lzh"
head -c $((size - 1)) lv1-o6.lzh > "$out/no-end-mark-lv1.lzh"
{ cat lv0-z.lzh; printf 'trailing'; } > "$out/trailing-bytes-lv0.lzh"
printf 'PK\3\4 not an archive' > "$out/not-an-archive"
