#!/usr/bin/env bash
# pelix against less and vim -R on the same large files: time to the first
# screen, to the end of the file and to a string on its last line, peak memory
# and idle CPU, each the median of 3 runs in an 80 x 25 tmux pane, with the
# peers' figures as multiples of pelix's. Files of 10, 100 and 500 MB, then the
# 2 GB case (one run; less is not timed finding there, it takes minutes).
# Prints Markdown tables (progress goes to stderr). Run by hand; it takes about
# a quarter of an hour (the pauses included) and 3 GB of disk for the files (6 GB free wanted).
#
#   bench/peers.sh [--runs N] [--only pelix,less] [--before OLD_PELIX]
#                                                   (options go to peers.py)
#
# Environment: PELIX_BUILD_DIR (default /tmp/build-peers, a Release build made
# if needed), PELIX_BENCH_DIR (where the files are written, default
# /tmp/pelix-load-bench, the same files bench_load_bench uses), PELIX_BIG=0
# leaves the 2 GB case out.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
src=$(dirname "$here")
build=${PELIX_BUILD_DIR:-/tmp/build-peers}
files=${PELIX_BENCH_DIR:-/tmp/pelix-load-bench}

for tool in tmux less vim python3 cmake ninja; do
    command -v "$tool" >/dev/null || { echo "peers.sh: $tool is not installed" >&2; exit 1; }
done

# The arena's size goes back to the default, which an older cache may not hold.
cmake -S "$src" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELIX_BENCH=ON \
    -UPELIX_HEAP_MB >/dev/null
ninja -C "$build" pelix bench_load_bench >/dev/null

big=${PELIX_BIG:-1}
sizes="10 100 500"
[ "$big" = 0 ] || sizes="$sizes 2000"
need_kb=$((6 * 1024 * 1024))
mkdir -p "$files"
if [ "$big" != 0 ] && [ "$(df -Pk "$files" | awk 'NR == 2 { print $4 }')" -lt "$need_kb" ]; then
    echo "peers.sh: less than 6 GB free in $files: the 2 GB case is left out" >&2
    big=0
    sizes="10 100 500"
fi

# The generator of the whole-program benchmark writes the files (fixed seed).
# shellcheck disable=SC2086
"$build/bench_load_bench" --write-files "$files" $sizes >/dev/null

python3 "$here/peers.py" --pelix "$build/pelix" "$@" \
    "$files/typ10.txt" "$files/typ100.txt" "$files/typ500.txt"
if [ "$big" != 0 ]; then
    # One run (the options given go here too, --runs aside): vim needs a minute for
    # it, and less minutes to find on the last line.
    python3 "$here/peers.py" --pelix "$build/pelix" "$@" --runs 1 --timeout 300 --skip less:find \
        "$files/typ2000.txt" | sed -n '/^## /,$p'
fi
