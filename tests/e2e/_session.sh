# tests/e2e/_session.sh: what the session scripts share, sourced after lib.sh:
# the binary (skip without it or python3), typing, reading rows, waiting for
# text, status lines and cell attributes.
PELIX_BIN=${PELIX_BIN:-${PELIX_BUILD_DIR:-$(dirname "$0")/../../build}/pelix}
[ -x "$PELIX_BIN" ] || { echo "no pelix binary at $PELIX_BIN" >&2; exit 77; }
command -v python3 >/dev/null 2>&1 || exit 77

type_text() { e2e_tmux send-keys -t e2e -l -- "$1"; }
row() { e2e_screen | sed -n "${1}p"; }
row_full() { e2e_screen -N | sed -n "${1}p"; }
# Row $1 shows the text $2 somewhere (waits up to about 5 s).
wait_row() {
    local deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)); do
        row_full "$1" | grep -qF -- "$2" && return 0
        sleep 0.05
    done
    e2e_fail "row $1 never showed '$2'"
}
# Row $1 is blank (the message line after Esc, say).
wait_blank() {
    local deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)); do
        [ -z "$(row "$1" | tr -d ' ')" ] && return 0
        sleep 0.05
    done
    e2e_fail "row $1 not blank"
}
# The status line a window shows: name, line, column and, when given, byte.
status_line() {
    local w
    w=$(printf '%-80s' '')
    put() { w="${w:0:$(($1 - 1))}$2${w:$(($1 - 1 + ${#2}))}"; }
    put 2 "//PELIX// Reading "
    put 34 "(^KQ exits...)"
    put 20 "$1"
    put 51 Line
    put 56 "$2"
    put 62 Col
    put 66 "$3"
    put 70 Byte
    put 75 "${4:-}"
    printf '%s' "$w"
}
# Row $1 is the status line of file $2 at line $3, column $4 (byte $5 if given).
wait_status() {
    local want got deadline=$((SECONDS + 5)) n=80
    want=$(status_line "$2" "$3" "$4" "${5:-}")
    [ -n "${5:-}" ] || n=69
    while ((SECONDS < deadline)); do
        got=$(printf '%-80s' "$(row "$1")")
        [ "${got:0:n}" = "${want:0:n}" ] && return 0
        sleep 0.05
    done
    e2e_fail "row $1: want status '${want:0:n}'"
}
# Attributes of $3 cells from row $1, column $2: "fg/bg[flags]" each.
cell_attrs() {
    e2e_screen -e -N | python3 -c '
import re, sys
r, c, n = map(int, sys.argv[1:4])
# An attribute runs on from the row above when it does not change.
text = "\n".join(sys.stdin.read().split("\n")[:r])
fg = bg = "d"; fl = set(); cells = []; i = 0
names = {1: "b", 4: "u", 5: "k", 7: "r"}
while i < len(text):
    if text[i] == "\n": cells = []; i += 1; continue
    m = re.match(r"\x1b\[([0-9;]*)m", text[i:])
    if m:
        ps = [int(p or 0) for p in m.group(1).split(";")]
        j = 0
        while j < len(ps):
            p = ps[j]
            if p == 0: fg = bg = "d"; fl = set()
            elif p in names: fl.add(names[p])
            elif p in (22, 24, 25, 27): fl.discard({22: "b", 24: "u", 25: "k", 27: "r"}[p])
            elif 30 <= p <= 37 or 90 <= p <= 97: fg = str(p)
            elif 40 <= p <= 47 or 100 <= p <= 107: bg = str(p)
            elif p == 39: fg = "d"
            elif p == 49: bg = "d"
            elif p in (38, 48):
                k = 3 if ps[j + 1] == 5 else 5
                v = ":".join(map(str, ps[j:j + k]))
                if p == 38: fg = v
                else: bg = v
                j += k - 1
            j += 1
        i += len(m.group(0)); continue
    cells.append(fg + "/" + bg + "".join(sorted(fl))); i += 1
print(" ".join(cells[c - 1:c - 1 + n]))
' "$@"
}
# Row $1 from column $2: $3 cells in the attribute $4 (waits up to about 5 s).
same_attrs() {
    local got want="" i deadline=$((SECONDS + 5))
    for ((i = 0; i < $3; i++)); do want+="${want:+ }$4"; done
    while ((SECONDS < deadline)); do
        got=$(cell_attrs "$1" "$2" "$3")
        [ "$got" = "$want" ] && return 0
        sleep 0.05
    done
    e2e_fail "row $1 from column $2: attributes '$got', want $3 x '$4'"
}
# The rows that hold a status line, e.g. "2 14 20".
status_rows() { e2e_screen | grep -n "^ //PELIX// Reading " | cut -d: -f1 | tr '\n' ' ' | sed 's/ $//'; }
wait_layout() {
    local deadline=$((SECONDS + 5))
    while ((SECONDS < deadline)); do
        [ "$(status_rows)" = "$1" ] && return 0
        sleep 0.05
    done
    e2e_fail "status lines on rows '$(status_rows)', want '$1'"
}

# The pane runs the viewer on a file (its pid in pid), under the file size limit
# given, then notes its exit code (rc) and the terminal's settings before and
# after (before, after) and prints DONE.
start_recorded() {  # file [ulimit -f blocks]
    rm -f pid rc before after
    cat >run.sh <<RUN
ulimit -c 0
${2:+ulimit -f $2}
stty -a >before
sh -c 'echo \$\$ >pid; exec $(printf %q "$PELIX_BIN") $1'
echo \$? >rc
stty -a >after
echo DONE
exec sleep 600
RUN
    e2e_start "sh $E2E_DIR/run.sh"
    wait_row 2 "//PELIX// Reading"
    [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 1 ] || e2e_fail "not on the alternate screen"
}
