#!/usr/bin/env bash
# pelix against less and vim -R on the same large files: time to the first
# screen, to the end of the file and to a string on its last line, peak memory
# and idle CPU, each the median of 3 runs in an 80 x 25 tmux pane. Prints a
# Markdown table (progress goes to stderr). Run by hand; it takes minutes.
#
#   bench/peers.sh [--runs N] [--only pelix,less]   (options go to peers.py)
#
# Environment: PELIX_BUILD_DIR (default /tmp/build-peers, a Release build made
# if needed), PELIX_BENCH_DIR (where the files are written, default
# /tmp/pelix-load-bench, the same files bench_load_bench uses).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${PELIX_BUILD_DIR:-/tmp/build-peers}
files=${PELIX_BENCH_DIR:-/tmp/pelix-load-bench}

for tool in tmux less vim python3 cmake ninja; do
    command -v "$tool" >/dev/null || { echo "peers.sh: $tool is not installed" >&2; exit 1; }
done

if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELIX_BENCH=ON >/dev/null
fi
ninja -C "$build" pelix bench_load_bench >/dev/null

# The generator of the whole-program benchmark writes the files (fixed seed).
"$build/bench_load_bench" --write-files "$files" >/dev/null

exec python3 "$here/peers.py" --pelix "$build/pelix" "$@" "$files/typ10.txt" "$files/typ100.txt"
