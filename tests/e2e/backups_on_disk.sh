#!/usr/bin/env bash
# ^K N over a file with a backup, through the real binary: the backup takes
# the .BAK name only with the whole new text, so every write that fails or is
# given up leaves the target and the older backup byte for byte, and no
# temporary:
# - a write that succeeds: the target holds the new text, the .BAK the old;
# - the size limit (ulimit -f, as a full disk): an error, nothing changed;
# - the abort key part way through a big write: error 37, nothing changed;
# - a .BAK that already is a second name (hard link) of the target;
# - an immutable target (where the file system lets root set the flag): it
#   refuses the new text at the last step, and the older backup is back.
# (A signal part way is write_interrupted.sh.)
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

cd "$E2E_DIR" || exit 1
printf 'the new text\n' >small.txt
e2e_repeat_line big.txt 2000000 $'a line of the big text that is written when the key comes, padded out\n'
fresh() {  # the target and its older backup
    rm -f t.txt t.bak
    printf 'old text\r\n' >t.txt
    printf 'older text\r\n' >t.bak
}
# Exactly these entries, none a temporary.
entries() {
    local got
    got=$(ls -A | grep -v '^\(after\|before\|pid\|rc\|run.sh\)$' | LC_ALL=C sort | tr '\n' ' ')
    [ "$got" = "$1" ] || e2e_fail "entries '$got', want '$1'"
}
unchanged() {  # what
    [ "$(cat t.txt)" = "$(printf 'old text\r\n')" ] || e2e_fail "$1: t.txt changed ($(stat -c %s t.txt) bytes)"
    [ "$(cat t.bak)" = "$(printf 'older text\r\n')" ] || e2e_fail "$1: t.bak changed: $(head -c 40 t.bak)"
    entries "big.txt small.txt t.bak t.txt "
}
write_t() {  # extra keys after the answer y
    e2e_keys C-k n
    wait_row 1 "File Name to Write to:"
    type_text t.txt
    e2e_keys Enter y "$@"
}
quit() {
    e2e_keys C-k q
    e2e_wait_for DONE || e2e_fail "^K Q did not end the viewer"
    [ "$(cat rc)" = 0 ] || e2e_fail "exit status $(cat rc)"
}

# ---- success -------------------------------------------------------------------
fresh
start_recorded small.txt
write_t
wait_blank 1
quit
[ "$(cat t.txt)" = "the new text" ] || e2e_fail "t.txt: $(cat t.txt)"
[ "$(cat t.bak)" = "$(printf 'old text\r\n')" ] || e2e_fail "t.bak does not hold the old text"
entries "big.txt small.txt t.bak t.txt "

# ---- the size limit ------------------------------------------------------------
fresh
start_recorded big.txt 16
write_t
wait_row 1 "Disk write error"
e2e_keys Escape
wait_blank 1
quit
unchanged "the size limit"

# ---- the abort key ---------------------------------------------------------------
fresh
start_recorded big.txt
write_t C-u
wait_row 1 "Command aborted"
e2e_keys Escape
wait_blank 1
quit
unchanged "the abort key"

# ---- a backup that is a second name of the target ---------------------------------
fresh
rm t.bak
ln t.txt t.bak
start_recorded small.txt
write_t
wait_blank 1
quit
[ "$(cat t.txt)" = "the new text" ] || e2e_fail "hard link: t.txt: $(cat t.txt)"
[ "$(cat t.bak)" = "$(printf 'old text\r\n')" ] || e2e_fail "hard link: t.bak lost the old text"
entries "big.txt small.txt t.bak t.txt "

# ---- an immutable target ----------------------------------------------------------
fresh
if command -v chattr >/dev/null 2>&1 && chattr +i t.txt 2>/dev/null; then
    start_recorded small.txt
    write_t
    wait_row 1 "File access denied"
    e2e_keys Escape
    wait_blank 1
    quit
    chattr -i t.txt
    unchanged "an immutable target"
else
    echo "(no immutable flag on this file system: that case is left out)"
fi
echo "a write that fails or is given up leaves the target and its older backup"
