#!/usr/bin/env bash
# ^K N onto a FIFO, through the real binary: the write waits for a reader and
# says so on the message line, with the abort key:
# - a reader that comes late gets the whole text, byte for byte, and the
#   message line is blank again;
# - the abort key ends the wait: error 37, the FIFO is still a FIFO, nothing
#   else is left in the directory, and the viewer goes on (exit status 0).
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

cd "$E2E_DIR" || exit 1
printf 'first line\r\nsecond line\r\n' >small.txt
mkfifo pipe
write_pipe() {
    e2e_keys C-k n
    wait_row 1 "File Name to Write to:"
    type_text pipe
    e2e_keys Enter
}
entries() {
    local got
    got=$(ls -A | grep -v '^\(after\|before\|pid\|rc\|run.sh\|got\)$' | LC_ALL=C sort | tr '\n' ' ')
    [ "$got" = "$1" ] || e2e_fail "entries '$got', want '$1'"
}

# ---- a reader that comes late --------------------------------------------------------
start_recorded small.txt
write_pipe
wait_row 1 " Waiting for a reader of the pipe - ^U aborts"
sleep 0.5
row 1 | grep -qF "Waiting for a reader" || e2e_fail "the notice went before a reader came"
timeout 10 cat pipe >got
wait_blank 1
[ "$(od -An -c got)" = "$(od -An -c small.txt)" ] ||
    e2e_fail "the reader got: $(od -An -c got)"

# ---- the abort key ------------------------------------------------------------------------
write_pipe
wait_row 1 "Waiting for a reader of the pipe"
e2e_keys C-u
wait_row 1 "Command aborted"
e2e_keys Escape
wait_blank 1
[ -p pipe ] || e2e_fail "the FIFO is no longer a FIFO"
entries "pipe small.txt "
e2e_keys C-k q
e2e_wait_for DONE || e2e_fail "^K Q did not end the viewer"
[ "$(cat rc)" = 0 ] || e2e_fail "exit status $(cat rc)"
echo "a write onto a FIFO says that it waits for a reader, and the abort key ends it"
