#!/usr/bin/env bash
# A reading session over three files named on the command line: the three
# windows, paging and moving in one, switching windows, finding a string with
# options and again, a marker set, hidden and gone to, going to a line and a
# column through edited prompts, then closing the windows one by one until
# the viewer ends and the shell gets its terminal back in cooked mode.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/_session.sh"

STATUS=90/46 TEXT=93/44 # the shipped colours: 0x38 status lines, 0x1E text

cd "$E2E_DIR" || exit 1
for ((i = 1; i <= 60; i++)); do
    case $i in
    12) printf 'the needle is here\r\n' ;;
    30) printf 'a Needle again\r\n' ;;
    45) printf 'needles and pins\r\n' ;;
    50) printf 'found (needle) twice\r\n' ;;
    *) printf 'notes line %02d filler\r\n' "$i" ;;
    esac
done >notes.txt
for ((i = 1; i <= 20; i++)); do printf 'todo item %02d\r\n' "$i"; done >todo.txt
# Lines of 15 characters, so byte positions are easy to compute.
for ((i = 1; i <= 40; i++)); do printf 'log entry %02d ok\r\n' "$i"; done >log.txt
cp notes.txt notes.orig

cat >run.sh <<RUN
$(printf %q "$PELIX_BIN") notes.txt todo.txt log.txt
echo \$? >rc
stty -a >stty.out
echo SHELL-AFTER
exec sleep 600
RUN
e2e_start "sh run.sh"

# Three windows: rows 2-13, 14-19 and 20-25; the last one opened is current.
wait_status 20 LOG.TXT 1 1 1
wait_status 2 NOTES.TXT 1 1 1
wait_status 14 TODO.TXT 1 1 1
[ "$(row 3)" = "notes line 01 filler" ] || e2e_fail "row 3: '$(row 3)'"
[ "$(row 15)" = "todo item 01" ] || e2e_fail "row 15: '$(row 15)'"
[ "$(row 21)" = "log entry 01 ok" ] || e2e_fail "row 21: '$(row 21)'"
same_attrs 2 1 80 $STATUS
same_attrs 21 1 80 $TEXT

# Paging in the 5-row window moves by 4 lines; the ends of the text.
e2e_keys NPage
wait_status 20 LOG.TXT 5 1 69
[ "$(row 21)" = "log entry 05 ok" ] || e2e_fail "page down: row 21 '$(row 21)'"
e2e_keys NPage NPage PPage
wait_status 20 LOG.TXT 9 1 137
e2e_keys C-NPage
wait_status 20 LOG.TXT 41 1 680
[ "$(row 24)" = "log entry 40 ok" ] || e2e_fail "end of text: row 24 '$(row 24)'"
e2e_keys C-PPage
wait_status 20 LOG.TXT 1 1 1
e2e_keys Down Down End
wait_status 20 LOG.TXT 3 16 49
e2e_keys C-Left
wait_status 20 LOG.TXT 3 14 48
e2e_keys Home C-Right C-Right Right Up
wait_status 20 LOG.TXT 2 12 29

# Shift-F6 and ^O P go to the window above: todo, then notes.
e2e_keys S-F6 Down
wait_status 14 TODO.TXT 2 1 15
e2e_keys C-o p Down Up
wait_status 2 NOTES.TXT 1 1 1

# Find "needle": below the window, so the cursor ends on its bottom row with
# the occurrence in the status colours and the cursor just behind it.
e2e_keys C-q f
wait_row 1 " Search for: "
type_text needle
e2e_keys Enter
wait_row 1 " Options (UBWL): "
e2e_keys Enter
wait_status 2 NOTES.TXT 12 11
[ "$(row 13)" = "the needle is here" ] || e2e_fail "found line not on the bottom row: '$(row 13)'"
same_attrs 13 5 6 $STATUS
same_attrs 13 4 1 $TEXT
same_attrs 13 11 1 $TEXT
# Again, case-sensitive: "Needle" on line 30 is passed over.
e2e_keys C-l
wait_status 2 NOTES.TXT 45 7
# The old string is offered; U and W: the next whole word, ignoring case.
e2e_keys C-q f
wait_row 1 " Search for:  needle"
e2e_keys Enter
wait_row 1 " Options (UBWL): "
type_text uw
e2e_keys Enter
wait_status 2 NOTES.TXT 50 14
# Backward and ignoring case: the cursor goes onto each occurrence's start.
e2e_keys C-q f
wait_row 1 " Search for:  needle"
e2e_keys Enter
wait_row 1 " Options (UBWL):  uw"
type_text ub
e2e_keys Enter
wait_status 2 NOTES.TXT 50 8
e2e_keys C-l
wait_status 2 NOTES.TXT 45 1
# Line 30 lies above the window: it becomes the top row, and its line number
# is shown once the key that ends the highlight (F2, which does nothing) has
# let the idle recount run.
e2e_keys C-l
wait_row 3 "a Needle again"
same_attrs 3 3 6 $STATUS
e2e_keys F2
wait_status 2 NOTES.TXT 30 3
# G searches from the start of the text again.
e2e_keys C-q f
wait_row 1 " Search for:  needle"
e2e_keys Enter
wait_row 1 " Options (UBWL):  ub"
type_text g
e2e_keys Enter
wait_status 2 NOTES.TXT 12 11
e2e_keys C-q f
wait_row 1 " Search for:  needle"
type_text "no such words"
e2e_keys Enter
wait_row 1 " Options (UBWL):  g"
e2e_keys Enter
wait_row 1 "  Not found - Press <Esc> to continue"
e2e_keys Escape
wait_blank 1
wait_status 2 NOTES.TXT 1 1 1

# Marker 3 where "needle" ends: its digit in the status colours.
e2e_keys C-q f
wait_row 1 " Search for:  no such words"
type_text needle
e2e_keys Enter Enter
wait_status 2 NOTES.TXT 12 11
e2e_keys C-k 3
wait_row 13 "the needle3is here"
same_attrs 13 11 1 $STATUS
same_attrs 13 10 1 $TEXT
# From the end of the text back to the marker, which is then on the top row.
e2e_keys C-NPage
wait_status 2 NOTES.TXT 61 1
e2e_keys C-q 3
wait_row 3 "the needle3is here"
wait_status 2 NOTES.TXT 12 11 253
e2e_keys C-k m
wait_row 3 "the needle is here"
e2e_keys C-k m
wait_row 3 "the needle3is here"
e2e_keys C-q 4
wait_row 1 "  Marker has not been set - Press <Esc> to continue"
e2e_keys Down Escape
wait_blank 1
wait_status 2 NOTES.TXT 12 11

# Go to line 42: it becomes the top text row. Then prompts edited with the
# named keys: Home, Del and a typed digit give 32; End, Ins (overwrite), Left
# and a digit give 35; a relative -10 gives 25; ^Q P goes back to 35.
e2e_keys C-j l
wait_row 1 " Go to Line number:  12"
type_text 42
e2e_keys Enter
wait_status 2 NOTES.TXT 42 11
[ "$(row 3)" = "notes line 42 filler" ] || e2e_fail "go to line: row 3 '$(row 3)'"
e2e_keys C-j l
wait_row 1 " Go to Line number:  42"
e2e_keys Home DC
type_text 3
wait_row 1 " Go to Line number:  32"
e2e_keys Enter
wait_status 2 NOTES.TXT 32 11
e2e_keys C-j l
wait_row 1 " Go to Line number:  32"
e2e_keys End IC Left
type_text 5
wait_row 1 " Go to Line number:  35"
e2e_keys IC Enter
wait_status 2 NOTES.TXT 35 11
e2e_keys C-j l
wait_row 1 " Go to Line number:  35"
type_text -10
e2e_keys Enter
wait_status 2 NOTES.TXT 25 11
e2e_keys C-q p
wait_status 2 NOTES.TXT 35 11
e2e_keys C-j c
wait_row 1 " Go to Column number:  11"
type_text 30
e2e_keys Enter
wait_status 2 NOTES.TXT 35 30
# F2 is bound to a command that does nothing here.
e2e_keys F2 Right
wait_status 2 NOTES.TXT 35 31

# Closing the top window gives its rows to the one below and makes the bottom
# window current; closing that one leaves todo over the whole area.
e2e_keys C-k q
wait_status 2 TODO.TXT 2 1
wait_status 20 LOG.TXT 2 12
e2e_keys Down
wait_status 20 LOG.TXT 3 12
e2e_keys C-k q
wait_status 2 TODO.TXT 2 1
for r in 14 20; do
    row "$r" | grep -q PELIX && e2e_fail "a closed window's status line on row $r"
done
[ "$(row 22)" = "todo item 20" ] || e2e_fail "todo does not fill the screen: row 22 '$(row 22)'"
e2e_keys C-k q
e2e_wait_for SHELL-AFTER || e2e_fail "closing the last window did not end the viewer"

[ "$(cat rc)" = 0 ] || e2e_fail "exit code $(cat rc)"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen stayed"
for flag in icanon echo icrnl opost isig; do
    grep -qE "(^|[ ;])$flag([ ;]|$)" stty.out || e2e_fail "terminal left with -$flag: $(cat stty.out)"
done
cmp -s notes.txt notes.orig || e2e_fail "the viewed file changed"
[ "$(ls | sort | tr '\n' ' ')" = "log.txt notes.orig notes.txt rc run.sh stty.out todo.txt " ] ||
    e2e_fail "files in the directory: $(ls)"

echo "ok: three files browsed, found, marked, gone to, closed; terminal restored"
