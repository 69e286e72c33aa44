#!/usr/bin/env bash
# pelix in an 80 x 24 pane, one row short of its screen: the status line and
# the text take the pane's rows; a prompt shows on the first row, in place of
# the status line, and goes again after Esc. In an 80 x 23 pane a notice names
# both sizes and how to quit, and ^K Q still quits.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

printf 'first line\r\nsecond line\r\n' >"$E2E_DIR/short.txt"
for i in $(seq 3 30); do printf 'line %d\r\n' "$i"; done >>"$E2E_DIR/short.txt"
cat >"$E2E_DIR/run.sh" <<RUN
$(printf %q "$PELIX_BIN") short.txt
echo "rc=\$?"
exec sleep 600
RUN

E2E_ROWS=24 e2e_start "sh run.sh"
e2e_wait_for "first line" || e2e_fail "the text is not shown"
wait_status 1 SHORT.TXT 1 1 1
[ "$(row 2)" = "first line" ] || e2e_fail "row 2: '$(row 2)'"
[ "$(row 3)" = "second line" ] || e2e_fail "row 3: '$(row 3)'"
# The window's last text row is the pane's last row.
[ "$(row 24)" = "line 23" ] || e2e_fail "row 24: '$(row 24)'"

e2e_keys C-q f
wait_row 1 " Search for: "
e2e_screen | grep -q "//PELIX// Reading" && e2e_fail "the status line shows beside the prompt"
[ "$(row 2)" = "first line" ] || e2e_fail "the prompt moved the text: '$(row 2)'"
# The cursor stands in the prompt's field on the first row.
[ "$(e2e_tmux display -p -t e2e '#{cursor_y}')" = 0 ] || e2e_fail "the cursor is not on the prompt"
e2e_keys Escape
wait_status 1 SHORT.TXT 1 1 1

e2e_tmux resize-window -t e2e -x 80 -y 23
e2e_wait_for "This terminal is 80 x 23." || e2e_fail "no notice at 80 x 23"
e2e_wait_for "PELIX needs 80 x 24 or more." || e2e_fail "the notice does not name the size needed"
e2e_wait_for "^K Q quits." || e2e_fail "the notice does not say how to quit"
e2e_screen | grep -q "first line" && e2e_fail "the text is drawn into a small terminal"
e2e_keys C-k q
e2e_wait_for "rc=0" || e2e_fail "^K Q did not end the viewer from the notice"
echo "ok: 80 x 24 with the prompt on the first row; the notice at 80 x 23"
