#!/usr/bin/env bash
# pelix under a memory limit (ulimit -v), through the real binary: the text
# heap is reserved as large as the limit allows (halved until it fits), so
# - a small file opens under a limit just below what the full heap needs, and
#   under a far lower one, with nothing said about the heap;
# - a file too big for the smaller heap keeps the lines read so far and says
#   "Insufficient memory" with about how big a file fits; the run goes on and
#   ends with status 0;
# - a limit that leaves not even the least heap is refused with a message
#   before the screen opens, exit status 1.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

# A sanitizer's shadow memory cannot live under such a limit: nothing to check there.
if ldd "$PELIX_BIN" 2>/dev/null | grep -qE 'lib(asan|tsan|msan)' ||
    grep -qa '__asan_init' "$PELIX_BIN" 2>/dev/null; then
    echo "skipped: the binary is built with a sanitizer, which needs more address space than the limits leave"
    exit 77
fi

cd "$E2E_DIR" || exit 1
printf 'hello\n' >six.txt
e2e_repeat_line big.txt 600000 $'a line of the big text, which does not fit the heap a low limit leaves\n'
# The viewer on a file under the limit $2 (KiB), its exit status in rc.
start_limited() {  # file limit
    rm -f rc err
    cat >run.sh <<RUN
ulimit -v $2
$(printf %q "$PELIX_BIN") $1 2>err
echo \$? >rc
echo DONE
exec sleep 600
RUN
    e2e_start "sh $E2E_DIR/run.sh"
}
quit() {  # what
    e2e_keys C-k q
    e2e_wait_for DONE || e2e_fail "$1: ^K Q did not end the viewer"
    [ "$(cat rc)" = 0 ] || e2e_fail "$1: exit status $(cat rc)"
    [ ! -s err ] || e2e_fail "$1: said $(cat err)"
}

# ---- a small file, just below the full heap's need, and far below ------------------
for limit in 4170000 1000000 300000; do
    start_limited six.txt $limit
    wait_row 2 "//PELIX// Reading SIX.TXT"
    [ "$(row 3)" = hello ] || e2e_fail "ulimit -v $limit: row 3 '$(row 3)'"
    [ -z "$(row 1 | tr -d ' ')" ] || e2e_fail "ulimit -v $limit: row 1 '$(row 1)'"
    quit "ulimit -v $limit"
done

# ---- a file too big for the heap the limit leaves -------------------------------------
start_limited big.txt 150000
wait_row 1 "  Insufficient memory (ulimit -v: files to ~"
row 1 | grep -qE "files to ~[0-9]+ MiB\) - Press <Esc> to continue" ||
    e2e_fail "the message: '$(row 1)'"
e2e_keys Escape
wait_blank 1
wait_status 2 BIG.TXT 1 1
[ "$(row 3)" = "a line of the big text, which does not fit the heap a low limit leaves" ] ||
    e2e_fail "row 3 '$(row 3)'"
e2e_keys C-q c  # the end of what was read: many lines, not all
deadline=$((SECONDS + 10))
lines=0
while ((SECONDS < deadline)); do
    lines=$(row 2 | sed -n 's/.* Line \([0-9]*\) .*/\1/p')
    [ "${lines:-0}" -gt 1 ] && break
    sleep 0.1
done
((lines > 100000 && lines < 600000)) || e2e_fail "the lines read: '$lines'"
quit "a file too big"

# ---- a limit below the least heap -------------------------------------------------------
(
    ulimit -v 60000
    "$PELIX_BIN" six.txt 2>err </dev/null >/dev/null
    echo $? >rc
)
[ "$(cat rc)" = 1 ] || e2e_fail "ulimit -v 60000: exit status $(cat rc)"
grep -q "cannot reserve even 16 MiB" err || e2e_fail "ulimit -v 60000: said '$(cat err)'"
echo "under a memory limit the heap is as large as the limit allows"
