#!/usr/bin/env bash
# A UTF-8 text in a UTF-8 terminal: its characters show as themselves (one
# cell each, the wide one two), a search typed in UTF-8 finds its string and
# highlights those characters, and Col and Byte on the status line still count
# bytes. A CP437 file beside it keeps its box drawing; --cp437 shows the UTF-8
# text as CP437 glyphs.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

STATUS=90/46 TEXT=93/44 # the shipped colours: 0x38 status lines, 0x1E text

printf 'caf\xc3\xa9 \xe2\x80\x94 na\xc3\xafve\r\nwide \xe4\xb8\xad here\r\n' >"$E2E_DIR/cafe.txt"
printf '\xc9\xcd\xcd\xbb caf\x82\r\n' >"$E2E_DIR/box.txt"
cat >"$E2E_DIR/run.sh" <<RUN
$(printf %q "$PELIX_BIN") "\$@"
echo "rc=\$?"
exec sleep 600
RUN

# The last file named gets the current window, at the bottom.
e2e_start "sh run.sh box.txt cafe.txt"
wait_row 15 "café — naïve"
[ "$(row 15)" = "café — naïve" ] || e2e_fail "row 15: '$(row 15)'"
[ "$(row 16)" = "wide 中 here" ] || e2e_fail "row 16: '$(row 16)'"
wait_row 3 "╔══╗ café"

# Find "naïve", typed in UTF-8: the prompt shows it as typed.
e2e_keys C-q f
wait_row 1 " Search for: "
type_text "naïve"
wait_row 1 " Search for:  naïve"
e2e_keys Enter
wait_row 1 " Options (UBWL): "
e2e_keys Enter
# The cursor column counts bytes: after the 16 bytes of the line.
wait_status 14 CAFE.TXT 1 17
same_attrs 15 8 5 "$STATUS"
same_attrs 15 7 1 "$TEXT"
[ "$(e2e_tmux display -p -t e2e '#{cursor_x},#{cursor_y}')" = "12,14" ] ||
    e2e_fail "cursor at $(e2e_tmux display -p -t e2e '#{cursor_x},#{cursor_y}'), want after naïve"
# F2 does nothing but end the highlight, so the byte position is recounted.
e2e_keys F2
wait_status 14 CAFE.TXT 1 17 16
# Home, then onto the em dash (bytes 7 to 9): Right steps over the whole
# character to the blank after it, Left back onto it; the cursor never rests
# inside it.
e2e_keys Home C-Right
for step in "7 5" "Right 10 6" "Left 7 5"; do
    set -- $step
    [ $# = 3 ] && { e2e_keys "$1"; shift; }
    wait_status 14 CAFE.TXT 1 "$1"
    [ "$(e2e_tmux display -p -t e2e '#{cursor_x}')" = "$2" ] ||
        e2e_fail "Col $1: cursor at $(e2e_tmux display -p -t e2e '#{cursor_x}'), want $2"
done
e2e_keys C-k q C-k q
e2e_wait_for "rc=0" || e2e_fail "^K Q did not end the viewer"

# --cp437: every byte as its CP437 glyph again (checked once the command
# line knows the option).
if "$PELIX_BIN" --help 2>/dev/null | grep -q -- --cp437; then
    e2e_start "sh run.sh --cp437 cafe.txt"
    wait_row 3 "caf├⌐ ΓÇö na├»ve"
    e2e_keys C-k q
    e2e_wait_for "rc=0" || e2e_fail "^K Q did not end the viewer"
fi
echo "ok: UTF-8 shown as characters, found, counted in bytes"
