#!/usr/bin/env bash
# Names as Linux users type them, any number of files, the next file, and the
# help, through the real binary:
# - each refusal of the command line prints why on stderr, exits 1 and never
#   opens the screen;
# - host paths at the open prompt open that very file, or say why not;
# - five names: three windows, the count on the message line, ^O N and F6
#   open the fourth and fifth; with three names both do nothing;
# - ^J H lists the key table's bindings, the shipped one and one changed by
#   pelix-setup.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"
SETUP="$(dirname "$PELIX_BIN")/pelix-setup"

cd "$E2E_DIR" || exit 1
mkdir -p sub notes home
for k in 1 2 3 4 5; do printf 'text of file %s\n' "$k" >"f$k.txt"; done
printf 'a trail\n' >notes/trail.txt
printf 'a long name\n' >"notes/My Long File Name.txt"
printf 'the home file\n' >home/.profile
deep=aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff/gggggggg
mkdir -p "$deep"
printf 'deep\n' >"$deep/x.txt"
snapshot() { find . -path ./home -prune -o -print | LC_ALL=C sort | grep -v '^\./\(rc\|err\|run.sh\|screen\)'; }

# ---- refusals on the command line: stderr, exit 1, no screen ----------------
refused() {  # want-text arg...
    local want=$1
    shift
    cat >run.sh <<RUN
$(printf %q "$PELIX_BIN") $(printf '%q ' "$@") 2>err </dev/null
echo \$? >rc
tput smcup >/dev/null 2>&1; echo SCREEN-\$(tput rmcup >/dev/null 2>&1; echo done)
echo REFUSED-DONE
exec sleep 600
RUN
    rm -f rc err
    e2e_start "sh run.sh"
    e2e_wait_for REFUSED-DONE || e2e_fail "pelix $* did not end"
    [ "$(cat rc)" = 1 ] || e2e_fail "pelix $*: exit status $(cat rc), want 1"
    grep -qF -- "$want" err || e2e_fail "pelix $*: stderr '$(cat err)', want '$want'"
    e2e_screen | grep -q "//PELIX//" && e2e_fail "pelix $* opened the screen"
    [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "pelix $* left the alternate screen on"
}
before=$(snapshot)
refused "longer than 64 characters" "$deep/x.txt"
printf 'short\n' >LONGFILE.TXT
refused "would name another one" longfilename.txt
rm LONGFILE.TXT
refused "cannot hold its backslash" 'a\b.txt'
refused "is a directory" sub
refused "no such directory" nowhere/x.txt
[ "$(snapshot)" = "$before" ] || e2e_fail "a refusal changed the disk"

# ---- host paths at the open prompt --------------------------------------------
cat >run.sh <<RUN
HOME=$(printf %q "$E2E_DIR/home") exec $(printf %q "$PELIX_BIN") f1.txt
RUN
e2e_start "sh run.sh"
wait_status 2 F1.TXT 1 1 1
open_typed() {  # typed, then the row that must show
    e2e_keys C-o a
    wait_row 1 " Pathname of file:"
    type_text "$1"
    e2e_keys Enter
}
open_typed "$E2E_DIR/notes/trail.txt"
wait_row 15 "a trail"
wait_layout "2 14"
open_typed "notes/My Long File Name.txt"
wait_row 21 "a long name"
e2e_keys C-k q
wait_layout "2 14"
open_typed "~/.profile"
wait_row 21 "the home file"
e2e_keys C-k q
e2e_keys C-k q
wait_layout "2"
# The last one from six directories down (changed to by its host path).
for bad in "nowhere/x.txt|  No such directory" "./notes|  That is a directory, not a file" \
    "cd|aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffffffff" \
    "gggggggg/x.txt|  Too long: its DOS name would pass 64 characters"; do
    if [ "${bad%%|*}" = cd ]; then
        e2e_keys C-j d
        wait_row 1 " New Drive or Pathname:"
        type_text "${bad#*|}"
        e2e_keys Enter
        wait_blank 1
        continue
    fi
    open_typed "${bad%%|*}"
    wait_row 1 "${bad#*|} - Press <Esc> to continue"
    e2e_keys Escape
    wait_blank 1
    wait_layout "2"
done
[ "$(snapshot)" = "$before" ] || e2e_fail "opening changed the disk"
e2e_keys C-k q
e2e_wait_dead 5 || e2e_fail "the viewer did not end"

# ---- any number of names --------------------------------------------------------
e2e_start "exec $(printf %q "$PELIX_BIN") f1.txt f2.txt f3.txt f4.txt f5.txt"
wait_layout "2 14 20"
wait_row 1 " 2 more files wait for ^O N"
e2e_keys C-o n
wait_row 24 "text of file 4"
wait_layout "2 14 20 23"
wait_row 1 " 1 more file waits for ^O N"
e2e_keys F6
wait_layout "2 8 14 20 23"
wait_row 9 "text of file 5"
wait_blank 1
e2e_keys C-o n F6
sleep 0.3
wait_layout "2 8 14 20 23"

e2e_start "exec $(printf %q "$PELIX_BIN") f1.txt f2.txt f3.txt"
wait_layout "2 14 20"
wait_blank 1
e2e_keys C-o n F6
sleep 0.3
wait_layout "2 14 20"
wait_blank 1

# ---- the help, shipped and installed --------------------------------------------
help_line() {  # keys what
    local l
    l=$(printf ' %-23s%s' "$1" "$2")
    printf '%s' "$l"
}
e2e_start "exec $(printf %q "$PELIX_BIN") f1.txt"
wait_status 2 F1.TXT 1 1 1
e2e_keys C-j h
wait_status 14 "PELIX HELP" 1 1
wait_row 15 "PELIX HELP: the keys"
wait_row 19 "$(help_line "Left, ^S" "cursor one column left")"
e2e_keys C-q f
type_text "this help"
e2e_keys Enter
wait_row 1 " Options"
e2e_keys Enter
e2e_wait_for "$(help_line "^J H" "this help")" || e2e_fail "no line for ^J H"

if [ -x "$SETUP" ]; then
    cp "$PELIX_BIN" ./patched
    "$SETUP" -f ./patched -o ./patched2 bind "F9" find >/dev/null || e2e_fail "bind refused"
    e2e_start "exec ./patched2 f1.txt"
    wait_status 2 F1.TXT 1 1 1
    e2e_keys C-j h
    wait_status 14 "PELIX HELP" 1 1
    e2e_keys F9
    wait_row 1 " Search for:"
    type_text "find a string"
    e2e_keys Enter Enter
    e2e_wait_for "$(help_line "^Q F, F9" "find a string (options U B W L)")" ||
        e2e_fail "the installed binding is not in the help"
fi

echo "ok: command-line refusals, host paths, waiting names with ^O N and F6, help"
