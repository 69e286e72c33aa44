#!/usr/bin/env bash
# pelix on a real file: its first rows on the screen, its name (a DOS alias)
# on the status line; ^K Q ends the viewer with exit code 0 and the terminal is
# given back (cooked mode as before, the normal screen, the shell's text again).
. "$(dirname "$0")/lib.sh"

PELIX_BIN=${PELIX_BIN:-pelix}
[ -x "$PELIX_BIN" ] || command -v "$PELIX_BIN" >/dev/null || { echo "no pelix binary" >&2; exit 77; }

printf 'First line of the notes\r\nsecond line\twith a tab\r\n\r\nfourth line\r\n' >"$E2E_DIR/Meeting Notes.text"
cat >"$E2E_DIR/run.sh" <<RUN
stty -a >before
echo SHELL-BEFORE
$(printf %q "$PELIX_BIN") "Meeting Notes.text"
echo \$? >rc
stty -a >after
echo SHELL-AFTER
exec sleep 600
RUN

e2e_start "sh run.sh"
e2e_wait_for "First line of the notes" || e2e_fail "the file's first row is not shown"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 1 ] || e2e_fail "not on the alternate screen"

screen=$(e2e_screen)
row() { sed -n "${1}p" <<<"$screen"; }
row 2 | grep -qF "MEETIN~1.TEX" || e2e_fail "status line without the file's name: '$(row 2)'"
[ "$(row 3)" = "First line of the notes" ] || e2e_fail "row 3: '$(row 3)'"
# A tab is shown as its control letter.
[ "$(row 4)" = "second lineIwith a tab" ] || e2e_fail "row 4: '$(row 4)'"
[ -z "$(row 5 | tr -d ' ')" ] || e2e_fail "row 5 is not the empty line: '$(row 5)'"
[ "$(row 6)" = "fourth line" ] || e2e_fail "row 6: '$(row 6)'"
e2e_screen | grep -q SHELL-BEFORE && e2e_fail "the shell's text shows through the viewer"

e2e_keys C-k q
e2e_wait_for SHELL-AFTER || e2e_fail "^K Q did not end the viewer"
[ "$(cat "$E2E_DIR/rc")" = 0 ] || e2e_fail "exit code $(cat "$E2E_DIR/rc")"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen stayed"
e2e_screen | grep -q SHELL-BEFORE || e2e_fail "the shell's screen did not come back"
e2e_screen | grep -qF "First line of the notes" && e2e_fail "the viewer's screen is still shown"
diff <(tr ' ;' '\n\n' <"$E2E_DIR/before" | sort) <(tr ' ;' '\n\n' <"$E2E_DIR/after" | sort) >/dev/null ||
    e2e_fail "terminal settings differ after the end"
# Viewing writes nothing.
[ "$(ls "$E2E_DIR" | sort | tr '\n' ' ')" = "Meeting Notes.text after before rc run.sh " ] ||
    e2e_fail "files in the directory: $(ls "$E2E_DIR")"

echo "ok: file shown with its name, ^K Q ends it, terminal restored"
