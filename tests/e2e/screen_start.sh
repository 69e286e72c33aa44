#!/usr/bin/env bash
# pelix started without arguments in an 80 x 25 terminal: the status line of
# the empty window on row 2, its texts at their columns and in the status
# colours, blank text rows in the text colours, and no processor time used
# while it waits for a key.
. "$(dirname "$0")/lib.sh"

PELIX_BIN=${PELIX_BIN:-pelix}
[ -x "$PELIX_BIN" ] || command -v "$PELIX_BIN" >/dev/null || { echo "no pelix binary" >&2; exit 77; }

e2e_start "exec $(printf %q "$PELIX_BIN")"
e2e_wait_for "//PELIX// Reading" || e2e_fail "no status line"
e2e_wait_for "Byte 0" || e2e_fail "status line incomplete"

# Row 2, column by column.
want=$(printf '%-80s' '')
put() { want="${want:0:$(($1 - 1))}$2${want:$(($1 - 1 + ${#2}))}"; }
put 2 "//PELIX// Reading "
put 34 "(^KQ exits...)"
put 20 "NONAME"
put 51 "Line"
put 56 "1"
put 62 "Col"
put 66 "1"
put 70 "Byte"
put 75 "0"
row2=$(e2e_screen -N | sed -n 2p)
[ "${row2%"${row2##*[! ]}"}" = "${want%"${want##*[! ]}"}" ] ||
    e2e_fail "status line: got '$row2', want '$want'"

# Every other row of the window is blank.
rows=$(e2e_screen | sed -n '3,25p' | tr -d ' \n')
[ -z "$rows" ] || e2e_fail "text rows not blank"

# Colours, from the screen installation area's colour table: status line dark
# grey on cyan (0x38), text rows yellow on blue (0x1E). A terminal may express
# them as 16-colour, 256-colour or bold forms; accept any of these.
sgr_of() { e2e_screen -e | sed -n "${1}p" | grep -o $'\e\\[[0-9;]*m' | tr -d '\033[m' | tr '\n' ';'; }
has() { case ";$1;" in *";$2;"*) return 0 ;; esac; return 1; }
status=$(sgr_of 2)
{ has "$status" 46 || has "$status" "48;5;6" || [[ ";$status" == *";48;5;6;"* ]]; } ||
    e2e_fail "status line background is not cyan: $status"
{ has "$status" 90 || [[ ";$status" == *";38;5;8;"* ]] || { has "$status" 30 && has "$status" 1; }; } ||
    e2e_fail "status line foreground is not dark grey: $status"
text=$(sgr_of 3)
{ has "$text" 44 || [[ ";$text" == *";48;5;4;"* ]]; } || e2e_fail "text row background is not blue: $text"

# Idle: utime + stime of the viewer over two seconds.
pid=$(e2e_tmux display -p -t e2e '#{pane_pid}')
[ "$(cat /proc/"$pid"/comm 2>/dev/null)" = pelix ] || e2e_fail "pane process is not pelix (pid $pid)"
ticks() { awk '{ print $14 + $15 }' /proc/"$pid"/stat; }
hz=$(getconf CLK_TCK)
# At most 2% of one processor. On a machine busy with other tests the start
# itself may still be running a second later (under the sanitizers above
# all), so up to three windows of two seconds are looked at: a program that
# polls uses its share in every one of them.
sleep 1
for window in 1 2 3; do
    t0=$(ticks)
    sleep 2
    t1=$(ticks)
    [ $((t1 - t0)) -le $((hz * 2 / 50)) ] && break
    [ "$window" = 3 ] && e2e_fail "idle CPU: $((t1 - t0)) ticks in 2 s, in each of three windows (CLK_TCK $hz)"
done

echo "ok: status line, colours, idle CPU $((t1 - t0)) ticks in 2 s"
