#!/usr/bin/env bash
# Every signal whose default action ends the process gives the terminal back
# as it was found (settings and the normal screen): those sent to end the
# program end it cleanly (exit code 128 + the signal), those that mean a fault
# go on after the terminal is restored. A file size limit (SIGXFSZ) does not
# end the program: the write that passes it fails as a disk write error and
# leaves nothing under the target's name.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/_session.sh"

cd "$E2E_DIR" || exit 1
printf 'first line\r\nsecond line\r\n' >small.txt

check_restored() {  # what ended it
    e2e_wait_for DONE || e2e_fail "$1: the shell did not go on"
    diff <(tr ' ;' '\n\n' <before | sort) <(tr ' ;' '\n\n' <after | sort) >/dev/null ||
        e2e_fail "$1: settings differ: $(diff before after)"
    [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "$1: the alternate screen stayed"
    e2e_screen | grep -q "//PELIX//" && e2e_fail "$1: the viewer's screen is still shown"
    return 0
}

for sig in USR1 USR2 ALRM PIPE XCPU VTALRM PROF PWR IO STKFLT RTMIN RTMIN+3 RTMAX; do
    start_recorded small.txt
    kill -s "$sig" "$(cat pid)"
    check_restored "SIG$sig"
    want=$((128 + $(kill -l "$sig")))
    [ "$(cat rc)" = $want ] || e2e_fail "SIG$sig: exit code $(cat rc), not $want"
done

for sig in SYS TRAP; do
    start_recorded small.txt
    kill -s "$sig" "$(cat pid)"
    check_restored "SIG$sig"
    want=$((128 + $(kill -l "$sig")))
    [ "$(cat rc)" = $want ] || e2e_fail "SIG$sig: exit code $(cat rc), not $want (killed by it)"
done

# The limit: 1 MB (2048 blocks of 512 bytes); the text is about 2 MB.
python3 -c '
import sys
with open("big.txt", "wb") as f:
    for i in range(60000): f.write(b"line %06d of a text bigger than the file size limit\r\n" % i)
'
start_recorded big.txt 2048
kill -s XFSZ "$(cat pid)"
sleep 0.3
e2e_pane_dead && e2e_fail "SIGXFSZ ended the viewer"
e2e_keys C-k n
wait_row 1 "File Name to Write to:"
type_text out.txt
e2e_keys Enter
wait_row 1 "Disk write error"
e2e_keys Escape
wait_blank 1
[ -e out.txt ] && e2e_fail "a write past the limit left out.txt ($(stat -c %s out.txt) bytes)"
ls -A | grep -q '^\.pelix-' && e2e_fail "a temporary was left: $(ls -A)"
e2e_keys C-k q
check_restored "^K Q after the failed write"
[ "$(cat rc)" = 0 ] || e2e_fail "exit code $(cat rc) after ^K Q"
echo "terminal restored after every ending signal; the size limit fails the write"
