#!/usr/bin/env bash
# The screen is the pane's size. In panes of 80 x 25, 80 x 24 and 120 x 40 the
# start screen fills the pane: the status line's pieces stand W - 80 columns
# further right on a screen W wide, its name field shows the host path when
# W > 80 and the DOS name at 80, and every text row is W cells wide. With
# three windows open, resizing the pane bigger, smaller and back keeps every
# window in its order with its status line, text and cursor, and gives back
# the very rows the screen had. --80x25 keeps the 80 x 25 screen in a larger
# pane.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

# The status line of a screen $1 columns wide: name $2, line $3, column $4,
# byte $5.
status_of() {
    local w d=$(($1 - 80))
    w=$(printf "%-$1s" '')
    put() { w="${w:0:$(($1 - 1))}$2${w:$(($1 - 1 + ${#2}))}"; }
    put 2 "//PELIX// Reading "
    put 20 "$2"
    put $((34 + d)) "(^KQ exits...)"
    put $((51 + d)) Line
    put $((56 + d)) "$3"
    put $((62 + d)) Col
    put $((66 + d)) "$4"
    put $((70 + d)) Byte
    put $((75 + d)) "$5"
    printf '%s' "$w"
}
# Wait until row $1 is exactly $2 (blanks to the pane's width included).
wait_exact_row() {
    local deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)); do
        [ "$(row_full "$1")" = "$2" ] && return 0
        sleep 0.05
    done
    e2e_fail "row $1: got '$(row_full "$1")', want '$2'"
}
# Rows $1 to $2 are exactly the lines $3 (waits up to about 5 s).
wait_rows() {
    local got deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)); do
        got=$(e2e_screen -N | sed -n "$1,$2p")
        [ "$got" = "$3" ] && return 0
        sleep 0.05
    done
    e2e_fail "rows $1 to $2 differ:"$'\n'"$(diff <(echo "$3") <(echo "$got"))"
}
# Lines $2 to $3 of file $1 as rows $4 columns wide.
rows_of() { sed -n "$2,$3p" "$1" | tr -d '\r' | cut -c "1-$4" | awk -v w="$4" '{ printf "%-" w "s\n", $0 }'; }

# A DOS text in a folder below the start directory, its lines longer than any
# pane here.
mkdir "$E2E_DIR/sub"
filler=$(printf '%s' {a..z} {0..9} {A..Z} {a..z} {0..9} {A..Z} {a..z} {0..9} {A..Z})
for i in $(seq 1 60); do printf 'row %02d %s\r\n' "$i" "$filler"; done >"$E2E_DIR/sub/wide.txt"

# ---- the start screen at each size
for size in 80x25 80x24 120x40; do
    W=${size%x*} R=${size#*x}
    # At 24 rows the status line takes the first row, the message line's.
    S=2
    [ "$R" = 24 ] && S=1
    name="sub/wide.txt"
    [ "$W" = 80 ] && name="WIDE.TXT"
    E2E_COLS=$W E2E_ROWS=$R e2e_start "$(printf %q "$PELIX_BIN") sub/wide.txt; exec sleep 600"
    e2e_wait_for "row 01" || e2e_fail "$size: the text is not shown"
    wait_exact_row "$S" "$(status_of "$W" "$name" 1 1 1)"
    wait_rows $((S + 1)) "$R" "$(rows_of "$E2E_DIR/sub/wide.txt" 1 $((R - S)) "$W")"
    # The text colours reach the last cell of the last row.
    [ "$(cell_attrs "$R" "$W" 1)" = 93/44 ] || e2e_fail "$size: last cell $(cell_attrs "$R" "$W" 1)"
    # End goes to the line's end: the row scrolls to show it, in cells of
    # the pane's width.
    e2e_keys End
    len=$(($(head -1 "$E2E_DIR/sub/wide.txt" | wc -c) - 2))
    wait_row "$S" "Col $((len + 1))"
    row_full $((S + 1)) | grep -q "${filler: -20}" || e2e_fail "$size: End does not show the line's end: '$(row $((S + 1)))'"
    e2e_keys C-k q
done

# ---- no file at 120 columns: the name field keeps NONAME
E2E_COLS=120 E2E_ROWS=40 e2e_start "$(printf %q "$PELIX_BIN"); exec sleep 600"
e2e_wait_for "Byte 0" || e2e_fail "no start screen at 120 x 40"
wait_exact_row 2 "$(status_of 120 NONAME 1 1 0)"
[ "$(cell_attrs 40 120 1)" = 93/44 ] || e2e_fail "120 x 40 without a file: last cell $(cell_attrs 40 120 1)"
e2e_keys C-k q

# ---- --80x25: the described screen, top left in a larger pane, at every
# size down to 80 x 25
if "$PELIX_BIN" --help 2>/dev/null | grep -q -- --80x25; then
    E2E_COLS=120 E2E_ROWS=40 e2e_start "$(printf %q "$PELIX_BIN") --80x25 sub/wide.txt; exec sleep 600"
    e2e_wait_for "row 01" || e2e_fail "--80x25: the text is not shown"
    wait_exact_row 2 "$(status_of 80 WIDE.TXT 1 1 1)"
    wait_rows 3 25 "$(rows_of "$E2E_DIR/sub/wide.txt" 1 23 80)"
    described=$(e2e_screen -N | sed -n 1,25p)
    [ -z "$(e2e_screen -N | sed -n 26,40p | tr -d ' ')" ] || e2e_fail "--80x25: rows below row 25 are drawn"
    [ -z "$(e2e_screen -N | cut -c81- | tr -d ' ')" ] || e2e_fail "--80x25: columns right of column 80 are drawn"
    e2e_tmux resize-window -t e2e -x 90 -y 30
    deadline=$((SECONDS + 5))
    until [ "$(e2e_screen -N | sed -n 1,25p)" = "$described" ] && [ "$(e2e_tmux display -p -t e2e '#{window_width}')" = 90 ]; do
        ((SECONDS < deadline)) || e2e_fail "--80x25: the screen changed at 90 x 30"
        sleep 0.05
    done
    e2e_keys C-k q
else
    echo "no --80x25 in this binary: that part is skipped"
fi

# ---- a resize while three windows are open
for f in one two three; do
    for i in $(seq 1 40); do printf '%s line %02d %s\r\n' "$f" "$i" "$filler"; done >"$E2E_DIR/$f.txt"
done
e2e_start "$(printf %q "$PELIX_BIN") one.txt two.txt three.txt; exec sleep 600"
e2e_wait_for "three line 01" || e2e_fail "three windows not shown"
wait_layout "2 14 20"
# Line 3 of the current (last) window, its cursor in column 5.
e2e_keys Down Down Right Right Right Right
wait_row 20 "Line 3     Col 5"
cursor() { e2e_tmux display -p -t e2e '#{cursor_x},#{cursor_y}'; }
before=$(e2e_screen -N)
cursor_before=$(cursor)
[ "$cursor_before" = "4,22" ] || e2e_fail "cursor at $cursor_before, want 4,22"

back_to_80x25() { # $1: the resize just made, for the messages
    e2e_tmux resize-window -t e2e -x 80 -y 25
    local deadline=$((SECONDS + 5))
    until [ "$(e2e_screen -N)" = "$before" ]; do
        ((SECONDS < deadline)) || e2e_fail "after $1 and back the screen differs:"$'\n'"$(diff <(echo "$before") <(e2e_screen -N))"
        sleep 0.05
    done
    [ "$(cursor)" = "$cursor_before" ] || e2e_fail "after $1 and back the cursor is at $(cursor)"
}
# At W x R: three status lines in order, the first on row $3, each with its
# file's name ($4: the names) and first line below it, W cells wide; the
# cursor on its line and column in the last window.
three_windows() {
    local W=$1 R=$2 r1 r2 r3 n1 n2 n3 deadline=$((SECONDS + 5))
    read -r n1 n2 n3 <<<"$4"
    until [ "$(e2e_screen | grep -c '^ //PELIX// Reading ')" = 3 ] &&
        [ "$(row_full "$3" | cut -c1-33)" = "$(status_of "$W" "$n1" 1 1 1 | cut -c1-33)" ]; do
        ((SECONDS < deadline)) || e2e_fail "$W x $R: status lines on rows '$(status_rows)'"
        sleep 0.05
    done
    read -r r1 r2 r3 <<<"$(status_rows)"
    ((r1 == $3 && r1 + 1 < r2 && r2 + 1 < r3 && r3 < R)) || e2e_fail "$W x $R: status lines on rows $r1 $r2 $r3"
    wait_exact_row "$r1" "$(status_of "$W" "$n1" 1 1 1)"
    wait_exact_row "$r2" "$(status_of "$W" "$n2" 1 1 1)"
    wait_exact_row "$r3" "$(status_of "$W" "$n3" 3 5 $((2 * $(head -1 "$E2E_DIR/three.txt" | wc -c) + 5)))"
    wait_exact_row $((r1 + 1)) "$(rows_of "$E2E_DIR/one.txt" 1 1 "$W")"
    wait_exact_row $((r2 + 1)) "$(rows_of "$E2E_DIR/two.txt" 1 1 "$W")"
    wait_exact_row $((r3 + 1)) "$(rows_of "$E2E_DIR/three.txt" 1 1 "$W")"
    [ "$(cursor)" = "4,$((r3 + 2))" ] || e2e_fail "$W x $R: cursor at $(cursor), want 4,$((r3 + 2))"
}

e2e_tmux resize-window -t e2e -x 120 -y 40
three_windows 120 40 2 "one.txt two.txt three.txt"
back_to_80x25 "120 x 40"

e2e_tmux resize-window -t e2e -x 80 -y 24
three_windows 80 24 1 "ONE.TXT TWO.TXT THREE.TXT"
back_to_80x25 "80 x 24"

# Several steps at once, the last one back.
for size in 200x60 100x30 81x25 80x25; do
    e2e_tmux resize-window -t e2e -x "${size%x*}" -y "${size#*x}"
done
back_to_80x25 "a run of resizes"

# A resize while a prompt is open: the windows are laid out and drawn again at
# once, the prompt keeps its row and its answer, and Esc leaves it as ever.
e2e_keys C-q f
e2e_wait_for "Search for:" || e2e_fail "no find prompt"
e2e_keys "abc"
e2e_tmux resize-window -t e2e -x 120 -y 40
wait_exact_row 2 "$(status_of 120 one.txt 1 1 1)"
[ "$(e2e_screen | grep -c '^ //PELIX// Reading ')" = 3 ] || e2e_fail "not three status lines at 120 x 40"
[ "$(e2e_screen | sed -n 1p | sed 's/ *$//')" = " Search for:  abc" ] ||
    e2e_fail "the prompt row after the resize: '$(e2e_screen | sed -n 1p)'"
[ "$(cursor)" = "17,0" ] || e2e_fail "the cursor is not after the answer: $(cursor)"
e2e_keys Escape
e2e_tmux resize-window -t e2e -x 80 -y 25
back_to_80x25 "a resize during a prompt"
e2e_keys C-k q C-k q C-k q
echo "ok: start screens of 80 x 25, 80 x 24, 120 x 40; three windows through resizes, one during a prompt"
