#!/usr/bin/env bash
# Unix texts through the real binary: each file of a table (trailing blanks,
# lines of 997 to 100000 bytes, tabs, NUL, ^Z, a CR inside a line, no final
# line end, UTF-8) is opened, ^Q C shows the line after the file's last line
# end (wc -l + 1), and ^K N writes it under a new name byte for byte; the same
# for one of them read from standard input.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

python3 - "$E2E_DIR" <<'PY'
import sys
d = sys.argv[1]
def varied(n, seed):
    s = "".join("abcdefghijklmnopqrstuvwxyz0123456789 "[(i * 7 + seed * 13) % 37] for i in range(n))
    return s[:-1] + "z" if s else s
files = {
    "trail.txt": "a  \n  b \t \n   \nend\n",
    "long.txt": varied(997, 1) + "\n" + varied(998, 2) + "\n" + varied(999, 3) + "\n"
                + varied(2500, 4) + "\n" + varied(100000, 5) + "\nlast\n",
    "ctrl.txt": "a\tb\nx\0y\nbefore\x1aafter\nc\rr\n",
    "nofinal.txt": "one\n" + varied(2500, 6),
    "exact.txt": "x\n" + "q" * 998,
    "utf8.txt": "na\u00efve caf\u00e9\n\u65e5\u672c  \nz\n",
}
for name, text in files.items():
    with open(d + "/" + name, "wb") as f:
        f.write(text.encode("utf-8"))
PY

# Waits until $1 holds exactly the bytes of $2.
wait_same() {
    local deadline=$((SECONDS + 10))
    while ((SECONDS < deadline)); do
        [ -f "$E2E_DIR/$1" ] && cmp -s "$E2E_DIR/$1" "$E2E_DIR/$2" && return 0
        sleep 0.05
    done
    cmp "$E2E_DIR/$1" "$E2E_DIR/$2" >&2
    e2e_fail "$1 is not $2 byte for byte"
}

# ^Q C on the open file: the status line shows Line wc -l + 1.
check_lines() {
    local want=$(($(wc -l <"$E2E_DIR/$1") + 1)) deadline=$((SECONDS + 5))
    e2e_keys C-q c
    while ((SECONDS < deadline)); do
        row 2 | grep -qE "Line +$want +Col" && return 0
        sleep 0.05
    done
    e2e_fail "$1: ^Q C shows '$(row 2)', want Line $want"
}

for f in trail long ctrl nofinal exact utf8; do
    e2e_start "$(printf %q "$PELIX_BIN") $f.txt; exec sleep 600"
    e2e_wait_for "$(echo "$f" | tr a-z A-Z).TXT" || e2e_fail "$f.txt is not shown"
    check_lines "$f.txt"
    e2e_keys C-k n
    wait_row 1 " File Name to Write to:  "
    type_text "$f.out"
    e2e_keys Enter
    wait_same "$f.out" "$f.txt"
    e2e_keys C-k q
done

# Standard input round-trips the same way.
e2e_start "cat long.txt | $(printf %q "$PELIX_BIN"); exec sleep 600"
e2e_wait_for "standard input" || e2e_fail "standard input is not shown"
check_lines long.txt
e2e_keys C-k n
wait_row 1 " File Name to Write to:  "
type_text stdin.out
e2e_keys Enter
wait_same stdin.out long.txt
e2e_keys C-k q
echo "ok: Unix texts written back byte for byte, lines as wc counts them, standard input too"
