#!/usr/bin/env bash
# Linux texts in the real binary: a file with LF line ends shown one line per
# row with its byte offsets, standard input from a pipe, the whole line and
# byte numbers past a million, and the command-line options.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

# ---- an LF file: one line per row, Byte counts one per line end
printf 'alpha beta\ngamma\n\ndelta\n' >"$E2E_DIR/notes.txt"
e2e_start "$(printf %q "$PELIX_BIN") notes.txt; exec sleep 600"
e2e_wait_for "alpha beta" || e2e_fail "the LF file is not shown"
[ "$(row 3)" = "alpha beta" ] || e2e_fail "row 3: '$(row 3)'"
[ "$(row 4)" = "gamma" ] || e2e_fail "row 4: '$(row 4)'"
[ -z "$(row 5 | tr -d ' ')" ] || e2e_fail "row 5 is not the empty line: '$(row 5)'"
[ "$(row 6)" = "delta" ] || e2e_fail "row 6: '$(row 6)'"
e2e_screen | grep -qF '^J' && e2e_fail "an LF is shown as a character"
wait_status 2 NOTES.TXT 1 1 1
# "delta" starts at offset 19 of the file (1-based): 11 + 6 + 1 bytes before it.
e2e_keys Down Down Down Right
wait_status 2 NOTES.TXT 4 2 20
e2e_keys C-k q

# ---- --dos reads it as described: one line with LF shown as ^J letters;
# -- lets a file be named with a leading dash
cp "$E2E_DIR/notes.txt" "$E2E_DIR/-dash.txt"
e2e_start "$(printf %q "$PELIX_BIN") --dos -- -dash.txt; exec sleep 600"
e2e_wait_for "alpha beta" || e2e_fail "--dos -- -dash.txt shows nothing"
[ "$(row 3)" = "alpha betaJgammaJJdeltaJ" ] || e2e_fail "--dos row 3: '$(row 3)'"
row 2 | grep -qF -- "-DASH.TXT" || e2e_fail "status line: '$(row 2)'"
e2e_keys C-k q

# ---- standard input from a pipe; ^K Q gives the terminal back
cat >"$E2E_DIR/pipe.sh" <<RUN
stty -a >before
printf 'one\ntwo\n' | $(printf %q "$PELIX_BIN")
echo \$? >rc
stty -a >after
echo SHELL-AFTER
exec sleep 600
RUN
e2e_start "sh pipe.sh"
e2e_wait_for "two" || e2e_fail "standard input is not shown"
[ "$(row 3)" = "one" ] || e2e_fail "row 3: '$(row 3)'"
[ "$(row 4)" = "two" ] || e2e_fail "row 4: '$(row 4)'"
wait_status 2 "standard input" 1 1 1
e2e_keys C-k q
e2e_wait_for SHELL-AFTER || e2e_fail "^K Q did not end the viewer on standard input"
[ "$(cat "$E2E_DIR/rc")" = 0 ] || e2e_fail "exit code $(cat "$E2E_DIR/rc")"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen stayed"
diff <(tr ' ;' '\n\n' <"$E2E_DIR/before" | sort) <(tr ' ;' '\n\n' <"$E2E_DIR/after" | sort) >/dev/null ||
    e2e_fail "terminal settings differ after the end"

# ---- more than a million lines: ^Q C shows the whole numbers
seq 1 1100000 >"$E2E_DIR/big.txt"
size=$(wc -c <"$E2E_DIR/big.txt")
e2e_start "$(printf %q "$PELIX_BIN") big.txt; exec sleep 600"
e2e_wait_for "BIG.TXT" 20 || e2e_fail "the big file is not shown"
e2e_keys C-q c
want=$(printf '%80s' "Line 1100001  Col 1  Byte $size")
want=${want:47}
deadline=$((SECONDS + 10))
until [ "$(printf '%-80s' "$(row 2)" | cut -c48-80)" = "$want" ]; do
    ((SECONDS < deadline)) || e2e_fail "status line at the end: '$(row 2)', want '...$want'"
    sleep 0.05
done
e2e_keys C-k q

# ---- options: an unknown one is refused before the terminal is touched
cat >"$E2E_DIR/opts.sh" <<RUN
stty -a >before
$(printf %q "$PELIX_BIN") --foo 2>err
echo \$? >rc
stty -a >after
$(printf %q "$PELIX_BIN") -h >help
echo \$? >>rc
echo OPTIONS-DONE
exec sleep 600
RUN
e2e_start "sh opts.sh"
e2e_wait_for OPTIONS-DONE || e2e_fail "the option runs did not end"
[ "$(tr '\n' ' ' <"$E2E_DIR/rc")" = "2 0 " ] || e2e_fail "exit codes $(tr '\n' ' ' <"$E2E_DIR/rc")"
grep -qF "pelix: unknown option --foo" "$E2E_DIR/err" || e2e_fail "message: $(cat "$E2E_DIR/err")"
cmp -s "$E2E_DIR/before" "$E2E_DIR/after" || e2e_fail "--foo changed the terminal settings"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "--foo left the alternate screen on"
grep -q "^usage: pelix" "$E2E_DIR/help" || e2e_fail "-h printed: $(head -3 "$E2E_DIR/help")"
grep -qF -- "--dos" "$E2E_DIR/help" || e2e_fail "-h does not name --dos"

echo "ok: LF files, standard input, whole numbers past a million, options"
