#!/usr/bin/env bash
# pelix as the pager of other programs: the colours of `git log --color=always`
# and `ls --color=always` show as colours, not as "[33m" letters, and pelix
# works as git's core.pager; man's overstrike shows bold and underlined
# letters, not "NHNAHAMHMEHE", and man formats for the pane's width; tabs
# stand at multiples of 8; an escape that is no colour shows as letters and
# never reaches the terminal.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

BIN=$(printf %q "$PELIX_BIN")
TEXT=93/44 # the shipped text colours, 0x1E

# Rows $1 to $2 show the first lines of file $3, each cut to 80 cells
# (waits up to about 5 s).
same_rows() {
    local got want deadline=$((SECONDS + 5))
    want=$(sed -n "1,$(($2 - $1 + 1))p" "$3" | cut -c1-80 | sed 's/ *$//')
    while ((SECONDS < deadline)); do
        got=$(e2e_screen | sed -n "$1,$2p")
        [ "$got" = "$want" ] && return 0
        sleep 0.05
    done
    e2e_fail "rows $1 to $2 differ from $3:"$'\n'"$(diff <(echo "$want") <(echo "$got"))"
}
no_escape_letters() {
    e2e_screen | grep -qF '[33m' && e2e_fail "$1: an SGR escape shows as letters"
    e2e_screen | grep -qF '[m' && e2e_fail "$1: an SGR reset shows as letters"
    return 0
}

# ---- git log --color=always through a pipe, and pelix as git's pager
if command -v git >/dev/null 2>&1; then
    export GIT_CONFIG_NOSYSTEM=1 GIT_CONFIG_GLOBAL=/dev/null
    export GIT_AUTHOR_DATE="2024-05-01T12:00:00Z" GIT_COMMITTER_DATE="2024-05-01T12:00:00Z"
    repo="$E2E_DIR/repo"
    git init -q "$repo"
    git -C "$repo" symbolic-ref HEAD refs/heads/main
    git -C "$repo" config user.name "Test Author"
    git -C "$repo" config user.email "author@example.org"
    echo one >"$repo/a"
    git -C "$repo" add a
    git -C "$repo" commit -q -m "first change"
    echo two >"$repo/b"
    git -C "$repo" add b
    git -C "$repo" commit -q -m "second change"
    git -C "$repo" log --no-color --decorate=short >"$E2E_DIR/log.txt"

    e2e_start "cd repo && git log --color=always --decorate=short | $BIN; exec sleep 600"
    e2e_wait_for "second change" || e2e_fail "git log is not shown"
    same_rows 3 13 "$E2E_DIR/log.txt"
    no_escape_letters "git log --color=always"
    # "commit" and its hash in git's yellow on the text's blue, the branch
    # names in bold (bright) cyan and green; the author line after the reset
    # in the text's own colours.
    same_attrs 3 1 47 33/44
    same_attrs 3 50 4 96/44b
    same_attrs 3 58 4 92/44b
    same_attrs 4 1 6 "$TEXT"
    e2e_keys C-k q

    e2e_start "cd repo && env -u GIT_PAGER -u PAGER git -c core.pager=$BIN -c color.ui=auto log --decorate=short; echo \"rc=\$?\"; exec sleep 600"
    e2e_wait_for "second change" || e2e_fail "git's pager shows nothing"
    same_rows 3 13 "$E2E_DIR/log.txt"
    no_escape_letters "core.pager"
    same_attrs 3 1 6 33/44
    e2e_keys C-k q
    e2e_wait_for "rc=0" || e2e_fail "git did not end with 0 after ^K Q"
else
    echo "no git: the git log part is skipped"
fi

# ---- ls --color=always of a folder (the colours fixed here: bold is bright)
mkdir -p "$E2E_DIR/folder/subdir"
: >"$E2E_DIR/folder/plain.txt"
ln -s plain.txt "$E2E_DIR/folder/link"
e2e_start "LS_COLORS='di=01;34:ln=01;36:fi=0' ls --color=always folder | $BIN; exec sleep 600"
e2e_wait_for "plain.txt" || e2e_fail "ls is not shown"
[ "$(e2e_screen | sed -n 3,5p | tr '\n' ' ')" = "link plain.txt subdir " ] || e2e_fail "ls rows: $(e2e_screen | sed -n 3,5p)"
no_escape_letters "ls --color=always"
same_attrs 3 1 4 96/44b
same_attrs 4 1 9 "$TEXT"
same_attrs 5 1 6 94/44b
e2e_keys C-k q

# ---- overstrike made by hand: bold, underlined; bold brightens a colour and is
# drawn bold, so it shows on a colour that is bright already
printf 'N\bNA\bAM\bME\bE\n_\bu_\bl\n\033[34mB\bBo\bol\bld\bd blue\033[m\n' >"$E2E_DIR/over.txt"
e2e_start "cat over.txt | $BIN; exec sleep 600"
e2e_wait_for "blue" || e2e_fail "the overstrike text is not shown"
[ "$(row 3)" = NAME ] || e2e_fail "row 3: '$(row 3)'"
[ "$(row 4)" = ul ] || e2e_fail "row 4: '$(row 4)'"
[ "$(row 5)" = "Bold blue" ] || e2e_fail "row 5: '$(row 5)'"
same_attrs 3 1 4 "${TEXT}b"
same_attrs 4 1 2 "${TEXT}u"
same_attrs 5 1 4 94/44b
same_attrs 5 6 4 34/44
e2e_keys C-k q

# ---- MANPAGER=pelix man ls, in a pane of 120 x 40
if command -v man >/dev/null 2>&1 && man -w ls >/dev/null 2>&1; then
    E2E_COLS=120 E2E_ROWS=40 e2e_start "env -u MANWIDTH -u COLUMNS MANPAGER=$BIN man ls; exec sleep 600"
    e2e_wait_for "SYNOPSIS" || e2e_fail "man ls is not shown"
    wait_row 2 " //PELIX// Reading standard input "
    e2e_screen | grep -qx NAME || e2e_fail "no row is the heading NAME"
    e2e_screen | grep -qE 'NHNA|SHSY' && e2e_fail "overstrike shows as letters"
    # man formats for the pane (less a margin of its own): the header line
    # runs past column 80 and shows whole.
    header=$(row 3)
    ((${#header} > 110)) && [[ $header == LS\(1\)*LS\(1\) ]] || e2e_fail "header row: '$header'"
    # The synopsis underlines OPTION.
    synopsis=$(e2e_screen | grep -n 'ls \[OPTION\]' | head -1)
    [ -n "$synopsis" ] || e2e_fail "no synopsis row"
    r=${synopsis%%:*} text=${synopsis#*:}
    lead=${text%%OPTION*}
    same_attrs "$r" $((${#lead} + 1)) 6 "${TEXT}u"
    e2e_keys C-k q
else
    echo "no man or no page for ls: the man part is skipped"
fi

# ---- tabs: /etc/services as it is, when it is plain ASCII with LF line ends
services=/etc/services
if [ ! -r "$services" ] || LC_ALL=C grep -q $'[^\t -~]' "$services"; then
    echo "no plain /etc/services: a file of tabs stands in for it"
    services="$E2E_DIR/services"
    printf 'tcpmux\t\t1/tcp\t\t\t\t# TCP port service multiplexer\necho\t\t7/tcp\n' >"$services"
fi
expand "$services" >"$E2E_DIR/expanded.txt"
e2e_start "$BIN $(printf %q "$services"); exec sleep 600"
e2e_wait_for "Line 1" || e2e_fail "the services file is not shown"
lines=$(wc -l <"$E2E_DIR/expanded.txt")
last=$((lines < 23 ? lines + 2 : 25))
same_rows 3 "$last" "$E2E_DIR/expanded.txt"
e2e_keys C-k q

# A tab at every offset of the first tab stop, and cursor placement on them:
# the cursor stands on a tab's first cell, and the character after it at the
# next tab stop.
for i in $(seq 0 8); do printf '%s\tX\tY\n' "$(printf '%*s' "$i" '' | tr ' ' '.')"; done >"$E2E_DIR/tabs.txt"
expand "$E2E_DIR/tabs.txt" >"$E2E_DIR/tabs-expanded.txt"
e2e_start "$BIN tabs.txt; exec sleep 600"
e2e_wait_for "X" || e2e_fail "tabs.txt is not shown"
same_rows 3 11 "$E2E_DIR/tabs-expanded.txt"
# Line 4 is "...<tab>X<tab>Y": the tab in cell 4, X in cell 9, Y in cell 17.
e2e_keys Down Down Down Right Right
for step in "4 3" "5 8" "6 9" "7 16"; do
    e2e_keys Right
    wait_row 2 "Line 4     Col ${step% *} "
    [ "$(e2e_tmux display -p -t e2e '#{cursor_x},#{cursor_y}')" = "${step#* },5" ] ||
        e2e_fail "Col ${step% *}: cursor at $(e2e_tmux display -p -t e2e '#{cursor_x},#{cursor_y}')"
done
e2e_keys Left
wait_row 2 "Line 4     Col 6 "
[ "$(e2e_tmux display -p -t e2e '#{cursor_x}')" = 9 ] || e2e_fail "Left: cursor at $(e2e_tmux display -p -t e2e '#{cursor_x}')"
e2e_keys C-k q

# ---- escapes that are no colours: letters on the row, nothing to the terminal
printf 'a\033]2;TAKEN\007b\033[2Jc\033[31mred\033[0m\ttab\n' >"$E2E_DIR/esc.txt"
e2e_start "cat esc.txt | $BIN; exec sleep 600"
e2e_wait_for "tab" || e2e_fail "the escape text is not shown"
[ "$(row 3)" = "a[]2;TAKENGb[[2Jcred    tab" ] || e2e_fail "row 3: '$(row 3)'"
same_attrs 3 18 3 31/44
[ "$(e2e_tmux display -p -t e2e '#{pane_title}')" != TAKEN ] || e2e_fail "an escape set the pane's title"
[ "$(row 2 | cut -c1-19)" = " //PELIX// Reading " ] || e2e_fail "the screen was cleared: '$(row 2)'"
e2e_keys C-k q

echo "ok: git log, git's pager, ls, overstrike, man, tabs and stray escapes"
