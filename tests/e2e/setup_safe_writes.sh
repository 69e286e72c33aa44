#!/usr/bin/env bash
# pelix-setup on a copy, as a newcomer runs it, through the real binary:
# - with a backup present: the copy is changed, its .bak holds the copy as it
#   was, and the viewer the copy is still starts;
# - an EXE.bak that is a symbolic link: the link is replaced by the backup,
#   the file it named stays byte for byte;
# - a FIFO given as EXE: refused at once, nothing waits for a writer;
# - under ulimit -f: exit 1 with a message, the copy and its older backup as
#   they were, no .pelix-setup-* temporaries.
. "$(dirname "$0")/lib.sh"
PELIX_BIN=${PELIX_BIN:-pelix}
[ -x "$PELIX_BIN" ] || { echo "no pelix binary" >&2; exit 77; }
SETUP="$(dirname "$PELIX_BIN")/pelix-setup"
[ -x "$SETUP" ] || { echo "no pelix-setup next to $PELIX_BIN" >&2; exit 77; }

cd "$E2E_DIR" || exit 1
no_temps() { ls -A | grep -q '^\.pelix-setup' && e2e_fail "$1: temporaries left: $(ls -A)"; return 0; }

# ---- a backup present -------------------------------------------------------------
cp "$PELIX_BIN" pelix
printf 'an older backup\n' >pelix.bak
"$SETUP" -f pelix set insert off >/dev/null || e2e_fail "set refused"
cmp -s pelix.bak "$PELIX_BIN" || e2e_fail "pelix.bak does not hold the copy as it was"
cmp -s pelix "$PELIX_BIN" && e2e_fail "the copy did not change"
once=$(md5sum <pelix)
"$SETUP" -f pelix set insert on >/dev/null || e2e_fail "second set refused"
[ "$(md5sum <pelix.bak)" = "$once" ] || e2e_fail "pelix.bak does not hold the first change"
no_temps "with a backup"
e2e_start "exec ./pelix"
e2e_wait_for "//PELIX//" || e2e_fail "the changed copy does not start"
e2e_keys C-k q

# ---- a link at the backup name -----------------------------------------------------
printf 'precious\n' >victim
rm -f pelix.bak
ln -s victim pelix.bak
"$SETUP" -f pelix set insert off >/dev/null || e2e_fail "set refused with a link at pelix.bak"
[ "$(cat victim)" = precious ] || e2e_fail "the link's target was written"
[ -L pelix.bak ] && e2e_fail "pelix.bak is still a link"
no_temps "a link at the backup name"

# ---- a FIFO as EXE ------------------------------------------------------------------
mkfifo fifo
start=$SECONDS
timeout 10 "$SETUP" -f fifo reset 2>err
rc=$?
[ "$rc" = 1 ] || e2e_fail "a FIFO as EXE: exit status $rc"
((SECONDS - start < 5)) || e2e_fail "a FIFO as EXE held pelix-setup up"
grep -q "not a regular file" err || e2e_fail "a FIFO as EXE: $(cat err)"

# ---- the file size limit -------------------------------------------------------------
printf 'an older backup\n' >pelix.bak
before=$(md5sum <pelix)
(ulimit -f 16; "$SETUP" -f pelix set insert on) 2>err
rc=$?
[ "$rc" = 1 ] || e2e_fail "under ulimit -f: exit status $rc ($(cat err))"
grep -q "cannot write" err || e2e_fail "under ulimit -f: $(cat err)"
[ "$(md5sum <pelix)" = "$before" ] || e2e_fail "under ulimit -f the copy changed"
[ "$(cat pelix.bak)" = "an older backup" ] || e2e_fail "under ulimit -f the older backup changed"
no_temps "under ulimit -f"
echo "pelix-setup changes a copy safely: backups, links, FIFOs, size limits"
