#!/usr/bin/env bash
# Runs every fuzz target of a libFuzzer build for a bounded time, from a few
# seeds written here. The fuzz build is the folder PELIX_FUZZ_DIR names (one
# configured with clang and -DPELIX_FUZZ=ON; ./test gives its build-fuzz/).
# Skipped (77) when none is named, and under the sanitizer build's suite: the
# targets carry their own sanitizers, one run is enough. A named folder without
# fuzz targets fails.
#
# Environment: PELIX_FUZZ_DIR, PELIX_FUZZ_SECONDS (per target, default 30),
# PELIX_FUZZ_RUNS (per target, default 200000). A failing input is kept in
# $PELIX_FUZZ_DIR/fuzz-artifacts/ and shown.
set -uo pipefail

fuzz_dir=${PELIX_FUZZ_DIR:-}
seconds=${PELIX_FUZZ_SECONDS:-30}
runs=${PELIX_FUZZ_RUNS:-200000}

if [ -n "${PELIX_BUILD_DIR:-}" ] && grep -q '^PELIX_SANITIZE:BOOL=ON' "$PELIX_BUILD_DIR/CMakeCache.txt" 2>/dev/null; then
    echo "fuzz_run: skipped in the sanitizer build's suite"
    exit 77
fi
if [ -z "$fuzz_dir" ]; then
    echo "fuzz_run: skipped: no fuzz build named (PELIX_FUZZ_DIR=<folder built with -DPELIX_FUZZ=ON>)"
    exit 77
fi
shopt -s nullglob
targets=("$fuzz_dir"/fuzz_*)
if [ ${#targets[@]} -eq 0 ]; then
    echo "fuzz_run: no fuzz targets (fuzz_*) in PELIX_FUZZ_DIR=$fuzz_dir"
    exit 1
fi

work=$(mktemp -d /tmp/pelix-fuzz-run-XXXXXX)
trap 'rm -rf "$work"' EXIT

# Seeds: the first byte of each input is the target's selector.
seed() {  # target name, seed name, printf format and arguments
    local t=$1 n=$2
    shift 2
    mkdir -p "$work/corpus-$t"
    # shellcheck disable=SC2059
    printf "$@" >"$work/corpus-$t/$n"
}
rep() {  # count, text
    local i out=""
    for ((i = 0; i < $1; i++)); do out+=$2; done
    printf '%s' "$out"
}
seed reader lines '\x12a\r\nbb   \r\n\r\nc\x1atail'
seed reader boundary '\x02%s%s\r\ntail\r\n' "$(rep 40 "$(rep 10 aaaaaaaaaa)"$'\r\n')" "$(rep 15 b)"
seed reader long '\xfe%s%s\r\n' "$(rep 30 x$'\r\n')" "$(rep 210 dddddddddd)"
seed reader crowded '\x00%s' "$(rep 800 $'ab\r\n')"
seed names typed '\x01long file name.text'
seed names parent '\x03..\\..\\sub\\x.pas'
seed names drive '\x06C:readme'
seed names host '\x80README\nreadme.md\nLong Name.Text\nx y.c'
seed keys motions '\x02\x18\x18\x03\x06\x06\x04\x11\x03\x11\x12\x00\x4f\x00\x47'
seed keys windows '\x03\x0b\x12other\r\x0b\x12sub\\in\r\x0b\x11\x0f\x01'
seed keys blockwrite '\x02\x0b\x02\x18\x18\x0b\x0b\x0b\x17out.txt\r\x0b\x17out.txt\ry'
seed keys prompts '\x0e\x11\x06line\rUB\r\x0a\x0c7\r\x0f\x13..\r\x0b\x0e'

status=0
for exe in "${targets[@]}"; do
    name=${exe##*/fuzz_}
    corpus="$work/corpus-$name"
    mkdir -p "$corpus" "$work/artifacts-$name"
    extra=()
    # The reader needs inputs past the 4096-byte read block from the start.
    [ "$name" = reader ] && extra=(-max_len=12000 -len_control=0)
    [ "$name" = keys ] && extra=(-max_len=2000)
    [ "$name" = names ] && extra=(-max_len=300)
    echo "== fuzz_$name: ${seconds}s or $runs runs"
    (cd "$work" && "$exe" -max_total_time="$seconds" -runs="$runs" -timeout=20 -rss_limit_mb=2048 -error_exitcode=1 \
        -seed=1 -print_final_stats=1 -artifact_prefix="$work/artifacts-$name/" "${extra[@]}" \
        "$corpus") >"$work/log-$name" 2>&1
    rc=$?
    grep -aE '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::peak_rss_mb' "$work/log-$name" || true
    if [ $rc -ne 0 ]; then
        status=1
        mkdir -p "$fuzz_dir/fuzz-artifacts"
        echo "fuzz_$name FAILED (exit $rc):"
        grep -aE 'fuzz check failed|ERROR|SUMMARY|^    #[0-9]+ ' "$work/log-$name" | head -n 40
        for a in "$work/artifacts-$name"/*; do
            cp "$a" "$fuzz_dir/fuzz-artifacts/"
            echo "input kept as $fuzz_dir/fuzz-artifacts/${a##*/}; reproduce with: $exe $fuzz_dir/fuzz-artifacts/${a##*/}"
            od -An -c "$a" | head -n 8
        done
    fi
done
exit $status
