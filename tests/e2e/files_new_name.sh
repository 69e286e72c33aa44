#!/usr/bin/env bash
# Viewing a name that is not there, through the real binary: the viewer tests
# whether the file could be created without creating it, so the directory is
# left exactly as it was (no entry, its mtime unchanged):
# - a writable directory: " New File", an empty window, exit status 0;
# - a directory that takes no new entry (immutable, where root may set the
#   flag; as the user nobody, one owned by root): error 5, and the run ends
#   with status 0 after Esc, as for any first file that cannot be opened.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

cd "$E2E_DIR" || exit 1
chmod 755 "$E2E_DIR"
mkdir d
touch -d '2001-02-03 04:05:06' d
mtime_before=$(stat -c %Y d)
untouched() {  # what
    [ -z "$(ls -A d)" ] || e2e_fail "$1: d holds $(ls -A d)"
    [ "$(stat -c %Y d)" = "$mtime_before" ] || e2e_fail "$1: the mtime of d changed"
}
quit() {
    e2e_keys C-k q
    e2e_wait_for DONE || e2e_fail "^K Q did not end the viewer"
    [ "$(cat rc)" = 0 ] || e2e_fail "exit status $(cat rc)"
}
# The viewer on d/new.txt where the file cannot be: the refusal comes before
# the first screen is drawn.
refused() {  # what
    rm -f pid rc
    cat >run.sh <<RUN
sh -c 'echo \$\$ >pid; exec $(printf %q "$PELIX_BIN") d/new.txt'
echo \$? >rc
echo DONE
exec sleep 600
RUN
    e2e_start "sh $E2E_DIR/run.sh"
    wait_row 1 "File access denied"
    e2e_keys Escape
    e2e_wait_for DONE || e2e_fail "$1: the run did not end after Esc"
    [ "$(cat rc)" = 0 ] || e2e_fail "$1: exit status $(cat rc)"
    untouched "$1"
}

# ---- a writable directory --------------------------------------------------------
start_recorded d/new.txt
wait_row 1 "New File"
wait_status 2 NEW.TXT 1 1 0
untouched "a new name"
quit
untouched "a new name, after the run"

# ---- an immutable directory --------------------------------------------------------
if command -v chattr >/dev/null 2>&1 && chattr +i d 2>/dev/null; then
    trap 'chattr -i "$E2E_DIR/d"; e2e_cleanup' EXIT
    refused "an immutable directory"
    chattr -i d
else
    echo "(no immutable flag on this file system: that case is left out)"
fi

# ---- a directory the user may not write ---------------------------------------------
if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null 2>&1 && id nobody >/dev/null 2>&1; then
    chmod 755 d
    printf '#!/bin/sh\nexec setpriv --reuid=nobody --regid=nogroup --clear-groups %s "$@"\n' \
        "$(printf %q "$PELIX_BIN")" >as-nobody
    chmod 755 as-nobody
    if setpriv --reuid=nobody --regid=nogroup --clear-groups test -x "$PELIX_BIN"; then
        PELIX_REAL=$PELIX_BIN
        PELIX_BIN=$E2E_DIR/as-nobody
        refused "a directory of root's, as nobody"
        PELIX_BIN=$PELIX_REAL
    else
        echo "(nobody may not run the binary here: that case is left out)"
    fi
fi
echo "a name that is not there is viewed without a change to its directory"
