#!/usr/bin/env bash
# A write that a signal ends part way leaves the disk as it was: ^K N of a big
# text, ended by SIGTERM while its temporary is being written, leaves nothing
# under a new name, an existing target with its old content and its older
# backup as they were (the backup takes its name only with the new text), and
# no temporary. The terminal is given back as it was.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/_session.sh"

cd "$E2E_DIR" || exit 1
# About 150 MB: writing it takes long enough to be caught under way.
e2e_repeat_line big.txt 2000000 $'a line of the big text that is written when the signal comes, padded out\r\n'

# Type ^K N name (and y when asked), and send SIGTERM as soon as the write
# shows on the disk (a new entry in the directory).
write_and_kill() {  # name answer
    local entries
    entries=$(ls -A | wc -l)
    e2e_keys C-k n
    wait_row 1 "File Name to Write to:"
    type_text "$1"
    e2e_keys Enter ${2:+$2}
    local deadline=$((SECONDS + 20))
    until [ "$(ls -A | wc -l)" -gt "$entries" ]; do
        ((SECONDS < deadline)) || e2e_fail "the write of $1 never started"
        sleep 0.01
    done
    kill -s TERM "$(cat pid)"
    e2e_wait_for DONE 20 || e2e_fail "SIGTERM did not end the viewer"
    [ "$(cat rc)" = 143 ] || e2e_fail "exit code $(cat rc) after SIGTERM"
    cmp -s before after || e2e_fail "terminal settings differ: $(diff before after)"
    [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen stayed"
    ls -A | grep -q '^\.pelix-' && e2e_fail "a temporary was left: $(ls -A)"
    return 0
}

start_recorded big.txt
write_and_kill new.txt
[ -e new.txt ] && e2e_fail "a half-written new.txt ($(stat -c %s new.txt) bytes) was left"

printf 'old text\r\n' >old.txt
printf 'older text\r\n' >old.bak
start_recorded big.txt
write_and_kill old.txt y
[ "$(cat old.txt)" = "$(printf 'old text\r\n')" ] || e2e_fail "old.txt changed: $(stat -c %s old.txt) bytes"
[ "$(cat old.bak)" = "$(printf 'older text\r\n')" ] || e2e_fail "old.bak does not hold the older text"
[ "$(ls -A | sort | tr '\n' ' ')" = "after before big.txt old.bak old.txt pid rc run.sh " ] ||
    e2e_fail "unexpected files: $(ls -A)"
echo "an interrupted write leaves the disk as it was"
