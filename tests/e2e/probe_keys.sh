#!/usr/bin/env bash
# Keys typed in the terminal reach the program as the PC BIOS delivers them:
# extended keys as 0 and the scan code, control keys as their bytes (the
# terminal's own meanings of ^S ^Q ^Z ^C ^O ^V ^\ are off), Esc alone as 0x1B,
# keys the BIOS has no code for not at all.
. "$(dirname "$0")/lib.sh"
[ -x "$E2E_PROBE" ] || { echo "no probe at $E2E_PROBE"; exit 1; }

e2e_start "$E2E_PROBE"
e2e_wait_for "COUNT: 0" || e2e_fail "the probe did not start"

count=0
keys_line() { e2e_screen | sed -n 's/^KEYS: *//p' | sed 's/ *$//'; }

# Wait until the probe has counted $1 key bytes.
wait_count() {
    local deadline=$((SECONDS + 5))
    until e2e_screen | grep -qE "^COUNT: $1 *\$"; do
        ((SECONDS < deadline)) || e2e_fail "$2: the key byte count stayed short of $1"
        sleep 0.02
    done
}

# Send the tmux keys in $2.. and expect exactly the hex bytes $1 to arrive.
expect_key() {
    local want=$1
    shift
    e2e_keys "$@"
    count=$((count + (${#want} + 1) / 3))
    wait_count $count "keys $*: expected $want"
    local line
    line=$(keys_line)
    [[ "$line" == *"$want" ]] || e2e_fail "keys $*: expected $want, got ... ${line: -12}"
}

# Send the tmux key $1 and then the letter $2: only the letter may arrive.
expect_dropped() {
    local before line
    before=$(keys_line)
    e2e_keys "$1" "$2"
    count=$((count + 1))
    wait_count $count "key $1"
    line=$(keys_line)
    [[ "$line" == *"${before: -2} $(printf %02X "'$2")" ]] ||
        e2e_fail "key $1 was not dropped: ${line: -12}"
}

while IFS='|' read -r want keys; do
    [ -n "$want" ] || continue
    # shellcheck disable=SC2086
    expect_key "$want" $keys
done <<'TABLE'
00 4B|Left
00 4D|Right
00 48|Up
00 50|Down
00 49|PPage
00 51|NPage
00 47|Home
00 4F|End
00 52|IC
00 53|DC
00 73|C-Left
00 74|C-Right
00 77|C-Home
00 75|C-End
00 84|C-PPage
00 76|C-NPage
00 3B|F1
00 3C|F2
00 3D|F3
00 3E|F4
00 3F|F5
00 40|F6
00 41|F7
00 42|F8
00 43|F9
00 44|F10
00 54|S-F1
00 56|S-F3
00 59|S-F6
00 5D|S-F10
00 5E|C-F1
00 67|C-F10
00 68|M-F1
00 71|M-F10
00 1E|M-a
00 10|M-q
00 32|M-m
00 78|M-1
00 81|M-0
0D|Enter
09|Tab
13|C-s
11|C-q
1A|C-z
03|C-c
0F|C-o
16|C-v
1C|C-\
01|C-a
TABLE

# Backspace is whatever the terminal sends for it.
expect_key "7F" BSpace
# Esc alone, after its short wait.
expect_key "1B" Escape
sleep 0.2
expect_key "1B" Escape
# Keys without a BIOS code leave nothing behind; the next key is intact.
for key in S-Left S-Up S-F11 F11 F12 M-Left C-Up BTab; do
    expect_dropped "$key" x
done
# A character typed in UTF-8 arrives as its CP437 byte.
expect_key "82" -l "é"

# The probe still runs (^Z and ^C did not stop it), and ^Q ^Q ends it.
e2e_pane_dead && e2e_fail "the probe ended early"
e2e_keys C-q C-q
e2e_wait_dead || e2e_fail "^Q ^Q did not end the probe"
echo "all keys decoded"
