#!/usr/bin/env bash
# The terminal shows the text-mode screen: CP437 glyphs for every byte, CGA
# colours as ANSI colours (bold for bright ones on 8-colour terminals), the
# monochrome attributes on a terminal without colours, the alternate screen,
# and a notice instead of the screen while the terminal is smaller than 80 x 24.
. "$(dirname "$0")/lib.sh"
[ -x "$E2E_PROBE" ] || { echo "no probe at $E2E_PROBE"; exit 1; }

expect_row() {  # row number, expected text (trailing blanks ignored)
    local got
    got=$(e2e_screen | sed -n "$1p" | sed 's/ *$//')
    [ "$got" = "$2" ] || e2e_fail "row $1: expected '$2', got '$got'"
}
# Row $1 captured with attributes holds every fixed fragment $2... (tmux's
# resets to the default colours left out).
expect_sgr() {
    local r=$1 line
    shift
    line=$(e2e_screen -e | sed -n "${r}p" | sed -e $'s/\e\\[39m//g' -e $'s/\e\\[49m//g')
    for want in "$@"; do
        [[ "$line" == *"$want"* ]] || e2e_fail "row $r: no '$want' in $(printf %q "$line")"
    done
}

e2e_start "$E2E_PROBE"
e2e_wait_for "COUNT: 0" || e2e_fail "the probe did not start"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 1 ] || e2e_fail "not on the alternate screen"

# Glyphs: the control range and the ASCII rows by hand, the upper half as the
# code page converter of the C library has it (0xFF is a no-break space).
expect_row 3 "00:  ☺☻♥♦♣♠•◘○◙♂♀♪♫☼►◄↕‼¶§▬↨↑↓→←∟↔▲▼"
expect_row 4 "20:  !\"#\$%&'()*+,-./0123456789:;<=>?"
expect_row 6 "60: \`abcdefghijklmnopqrstuvwxyz{|}~⌂"
if printf '\x80' | iconv -f IBM437 -t UTF-8 >/dev/null 2>&1; then
    for r in 4 5 6 7; do
        first=$((r * 32))
        hex=$(printf '%02X' $first)
        bytes=""
        for ((c = first; c < first + 32; c++)); do bytes+=$(printf '\\x%02x' $c); done
        # shellcheck disable=SC2059
        glyphs=$(printf "$bytes" | iconv -f IBM437 -t UTF-8)
        want="$hex: $glyphs"
        got=$(e2e_screen | sed -n "$((r + 3))p")
        [ "${got%"${got##*[! ]}"}" = "${want%"${want##*[! ]}"}" ] ||
            e2e_fail "glyph row $hex: expected '$want', got '$got'"
    done
fi
e2e_screen | sed -n 10p | grep -q $'\u25a0\u00a0' || e2e_fail "0xFF is not a no-break space"

# 16 colours: CGA blue 1, red 4, brown 6 become ANSI 34, 31, 33; bright ones 90-97.
expect_sgr 12 "30m 00 " "34m 01 " "32m 02 " "36m 03 " "31m 04 " "35m 05 " "33m 06 " "37m 07 " \
    "90m 08 " "94m 09 " "91m 0C " "93m 0E " "97m 0F "
expect_sgr 13 "44m 17 " "41m 47 " "43m 67 " "47m 77 " "5m" "93m" "44m 1E " "97m" "41m 4F "
e2e_screen | grep -q "^MODE: 3" || e2e_fail "a colour terminal is not in mode 3"

# A terminal too small for the screen says so, and is repainted when it grows.
e2e_tmux resize-window -t e2e -x 60 -y 20
e2e_wait_for "PELIX needs 80 x 24 or more." || e2e_fail "no notice at 60 x 20"
e2e_wait_for "This terminal is 60 x 20." || e2e_fail "the notice does not say the size"
e2e_screen | grep -q "☺☻♥" && e2e_fail "the screen is drawn into a small terminal"
e2e_tmux resize-window -t e2e -x 20 -y 5
e2e_wait_for "PELIX needs 80 x" || e2e_fail "no notice at 20 x 5"
e2e_tmux resize-window -t e2e -x 80 -y 25
e2e_wait_for "00:  ☺☻♥" || e2e_fail "not repainted at 80 x 25"
e2e_screen | grep -q "PELIX needs 80" && e2e_fail "the notice stayed"
e2e_keys q q
e2e_wait_dead || e2e_fail "q q did not end the probe"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "the alternate screen stayed"

# 8 colours: bright foregrounds are bold.
if infocmp screen >/dev/null 2>&1; then
    e2e_start "TERM=screen $E2E_PROBE"
    e2e_wait_for "COUNT: 0" || e2e_fail "the probe did not start on TERM=screen"
    expect_sgr 12 "34m 01 " "1m" "33m 0E "
    line=$(e2e_screen -e | sed -n 12p)
    [[ "$line" == *"9"[0-7]"m"* ]] && e2e_fail "bright colours sent to an 8-colour terminal"
    e2e_keys q q
fi

# No colours: the monochrome adapter (mode 7) with bold, reverse, underline and
# invisible.
if infocmp vt100 >/dev/null 2>&1; then
    e2e_start "TERM=vt100 $E2E_PROBE"
    e2e_wait_for "COUNT: 0" || e2e_fail "the probe did not start on TERM=vt100"
    e2e_screen | grep -q "^MODE: 7" || e2e_fail "a terminal without colours is not in mode 7"
    expect_sgr 14 "1m 0F " "7m 70 " "4m 01 "
    expect_row 14 " 07  0F  70  01"
    line=$(e2e_screen -e | sed -n 12p)
    [[ "$line" == *"[3"[0-7]"m"* ]] && e2e_fail "colours sent to a terminal without them"
    e2e_keys q q
fi
echo "screen shown as expected"
