#!/usr/bin/env bash
# Reading while the user reads, and following, in the real binary: a pipe's
# first line shows while it stalls and its next one when it comes; keys typed
# during a long read act at once (a motion) or wait for it (^Q C lands on the
# last line); ^U keeps what came; ^Q T follows a file that grows, is rotated
# or truncated, and a pipe; the process uses no processor time while the file
# or the pipe is quiet.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

pelix=$(printf %q "$PELIX_BIN")
ticks_per_second=$(getconf CLK_TCK)

# The status line shows line $1 (waits up to $2 seconds, default 10).
wait_line() {
    local deadline=$((SECONDS + ${2:-10}))
    while ((SECONDS < deadline)); do
        row 2 | grep -qE "Line +$1 " && return 0
        sleep 0.05
    done
    e2e_fail "the status line never showed line $1"
}

# Processor time (utime + stime, in clock ticks) of the pid in $E2E_DIR/pid
# over two seconds: 2% of one processor at most.
check_idle() {
    local pid before after
    pid=$(cat "$E2E_DIR/pid")
    sleep 0.3
    before=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    sleep 2
    after=$(awk '{print $14 + $15}' "/proc/$pid/stat")
    (((after - before) * 100 <= ticks_per_second * 2 * 2)) ||
        e2e_fail "$1: $((after - before)) ticks of $((ticks_per_second * 2)) used"
}

# ---- a pipe that stalls shows what came, and the rest when it comes
e2e_start "(echo first; sleep 3; echo second) | $pelix; exec sleep 600"
e2e_wait_for "first" 2 || e2e_fail "the pipe's first line did not show while it stalled"
e2e_screen | grep -qF "second" && e2e_fail "the second line showed before it was sent"
row 1 | grep -qF "Reading" || e2e_fail "the message line does not say that reading goes on"
e2e_wait_for "second" 8 || e2e_fail "the pipe's second line never showed"
e2e_keys C-k q

# ---- keys during a long read: a motion at once, ^Q C at the described end
lines=400000
seq -f "line %07g of the big file" 1 "$lines" >"$E2E_DIR/big.txt"
e2e_start "(cat big.txt; sleep 2; echo LASTLINE) | $pelix; exec sleep 600"
e2e_wait_for "line 0000001" 5 || e2e_fail "the big pipe's first screen did not show"
e2e_keys Down Down
wait_line 3 3
row 1 | grep -qF "Reading" || e2e_fail "the motion did not act while the read went on"
e2e_keys C-q c
wait_line $((lines + 2)) 15
e2e_screen | grep -qF "LASTLINE" || e2e_fail "^Q C did not land at the end of the text"
e2e_keys C-k q

# The same on a file read from the disk.
e2e_start "$pelix big.txt; exec sleep 600"
e2e_wait_for "line 0000001" 5 || e2e_fail "the big file's first screen did not show"
e2e_keys C-q c
wait_line $((lines + 1)) 15
e2e_screen | grep -qF "line 0400000" || e2e_fail "^Q C on the file did not show its last line"
e2e_keys C-k q

# ---- ^U while the pipe stalls keeps what came
seq -f "line %07g of the small part" 1 3000 >"$E2E_DIR/small.txt"
e2e_start "(cat small.txt; sleep 600) | $pelix; exec sleep 600"
e2e_wait_for "line 0000001" 5 || e2e_fail "no first screen"
sleep 1  # the pipe has sent all it will for now
row 1 | grep -qF "Reading" || e2e_fail "the stalled pipe is not read on"
e2e_keys C-u
e2e_wait_for "Command aborted" 5 || e2e_fail "^U did not stop the read"
sleep 0.3  # keys typed before the error shows are dropped
e2e_keys Escape
wait_blank 1
e2e_keys C-q c
wait_line 3001 10
row 1 | grep -qF "Reading" && e2e_fail "the read still goes on after ^U"
e2e_keys C-k q

# ---- following a file that grows, is rotated and is truncated
printf 'log 1\nlog 2\n' >"$E2E_DIR/app.log"
e2e_start "sh -c 'echo \$\$ >pid; exec $pelix app.log'; exec sleep 600"
e2e_wait_for "log 2" 5 || e2e_fail "the log did not show"
e2e_keys C-q t
e2e_wait_for "Following the end of the text - any key stops" 5 ||
    e2e_fail "the message line does not say that the window follows"
check_idle "following a quiet file"
seq -f "grown %g" 1 40 >>"$E2E_DIR/app.log"
e2e_wait_for "grown 40" 5 || e2e_fail "the lines appended did not show"
wait_line 43 3
mv "$E2E_DIR/app.log" "$E2E_DIR/app.log.1"
echo "rotated 1" >"$E2E_DIR/app.log"
e2e_wait_for "Another file took the name" 5 || e2e_fail "no notice of the rotation"
e2e_wait_for "rotated 1" 2 || e2e_fail "the new file under the name was not read"
echo "old file, not followed" >>"$E2E_DIR/app.log.1"
echo "cut" >"$E2E_DIR/app.log"
e2e_wait_for "The file shrank" 5 || e2e_fail "no notice of the truncation"
e2e_wait_for "cut" 2 || e2e_fail "the truncated file was not read again"
e2e_screen | grep -qF "old file, not followed" && e2e_fail "the rotated-away file was still followed"
row 24 | grep -qF "cut" || e2e_fail "the window is not at the end: row 24 '$(row 24)'"
# A key ends following and acts: Up moves one line up.
e2e_keys Up
wait_blank 1
wait_line 44 3
echo "after the stop" >>"$E2E_DIR/app.log"
sleep 1
e2e_screen | grep -qF "after the stop" && e2e_fail "the file is still followed after a key"
e2e_keys C-k q

# ---- following a pipe; a quiet pipe costs nothing
e2e_start "(echo pipe start; sleep 2; seq -f 'piped %g' 1 60; sleep 600) | sh -c 'echo \$\$ >pid; exec $pelix'; exec sleep 600"
e2e_wait_for "pipe start" 5 || e2e_fail "the pipe did not show"
e2e_keys C-q t
e2e_wait_for "Following the end" 2 || e2e_fail "^Q T on the pipe did not follow"
e2e_wait_for "piped 60" 6 || e2e_fail "the window did not follow the pipe"
row 24 | grep -qF "piped 60" || e2e_fail "the pipe's last line is not on row 24: '$(row 24)'"
check_idle "following a quiet pipe"
# ^U only ends following: the pipe is still read.
e2e_keys C-u
wait_row 1 "Reading"
row 1 | grep -qF "Following" && e2e_fail "^U did not end following"
e2e_keys C-k q
echo "read on and follow"
