#!/usr/bin/env bash
# A session that writes what it shows: a block marked with ^K B and F8 is
# highlighted and written, hidden and refused, replaced by the word at the
# cursor and written over its old file after a no and a yes; the whole text is
# written under a new name over an existing file (which becomes the .BAK, and
# an older .BAK goes), under a name without extension, and refused for a
# directory that does not exist. The viewed file never changes.
. "$(dirname "$0")/lib.sh"

PELIX_BIN=${PELIX_BIN:-${PELIX_BUILD_DIR:-/tmp/build-sessions}/pelix}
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
TEXT=93/44 BLOCK=37/44 # the shipped colours 0x1E and 0x17
# The file $1 holds exactly the bytes printf makes of $2.
expect_file() {
    [ -f "$1" ] || e2e_fail "no file $1"
    cmp -s "$1" <(printf "$2") || e2e_fail "$1 holds $(od -c "$1" | head -5)"
}

cd "$E2E_DIR" || exit 1
printf 'Quarterly report\r\nalpha beta gamma delta\r\nsecond paragraph here\r\nfourth line text\r\ntab\there   \r\nthe end' >report.txt
cp report.txt report.orig
# What the viewer writes of the whole text: trailing blanks gone, a final CR LF
# after the last line, and ^Z.
TEXT_BYTES='Quarterly report\r\nalpha beta gamma delta\r\nsecond paragraph here\r\nfourth line text\r\ntab\there\r\nthe end\r\n\032'
printf 'old copy\r\n' >copy.txt
printf 'older backup\r\n' >copy.bak

e2e_start "exec $(printf %q "$PELIX_BIN") report.txt"
wait_status 2 REPORT.TXT 1 1 1

# Block from line 2, column 3 to line 4, column 5 (^K B, then F8).
e2e_keys Down Right Right C-k b Down Down Right Right F8
wait_status 2 REPORT.TXT 4 5 70
wait_row 4 "alpha beta gamma delta"
same_attrs 4 1 2 $TEXT
same_attrs 4 3 78 $BLOCK
same_attrs 5 1 80 $BLOCK
same_attrs 6 1 4 $BLOCK
same_attrs 6 5 76 $TEXT
e2e_keys C-k w
wait_row 1 " Filename to Write to:  "
type_text part.txt
e2e_keys Enter
wait_blank 1
expect_file part.txt 'pha beta gamma delta\r\nsecond paragraph here\r\nfour\032'

# Hidden, the block is neither shown nor written.
e2e_keys C-k h
wait_row 5 "second paragraph here"
same_attrs 5 1 80 $TEXT
e2e_keys C-k w
wait_row 1 "  No block is defined - Press <Esc> to continue"
e2e_keys Escape
wait_blank 1
e2e_keys C-k h
same_attrs 5 1 80 $BLOCK

# ^K T: the word under the cursor ("fourth") becomes the block. Writing it
# over part.txt asks first: n keeps the file, y replaces it (no backup).
e2e_keys C-k t
same_attrs 5 1 80 $TEXT
same_attrs 6 1 6 $BLOCK
same_attrs 6 7 74 $TEXT
e2e_keys C-k w
wait_row 1 " Filename to Write to:  D:\\PART.TXT"
e2e_keys Enter
wait_row 1 " Overwrite file? (Y/N)"
e2e_keys q
sleep 0.2
row 1 | grep -qF "Overwrite file?" || e2e_fail "q answered the question"
e2e_keys n
wait_blank 1
expect_file part.txt 'pha beta gamma delta\r\nsecond paragraph here\r\nfour\032'
e2e_keys C-k w
wait_row 1 " Filename to Write to:  D:\\PART.TXT"
e2e_keys Enter
wait_row 1 " Overwrite file? (Y/N)"
e2e_keys y
wait_blank 1
expect_file part.txt 'fourth\032'
[ -e part.bak ] && e2e_fail "a block write made a backup"

# The whole text over copy.txt: the old copy.bak goes, copy.txt becomes the
# backup, the text is written and the window takes the new name.
e2e_keys C-k n
wait_row 1 " File Name to Write to:  "
type_text copy.txt
e2e_keys Enter
wait_row 1 " Overwrite file? (Y/N)"
e2e_keys y
wait_status 2 COPY.TXT 4 5
expect_file copy.txt "$TEXT_BYTES"
expect_file copy.bak 'old copy\r\n'
# Once more: the backup is now the text written before.
e2e_keys C-k n
wait_row 1 " File Name to Write to:  "
type_text copy.txt
e2e_keys Enter
wait_row 1 " Overwrite file? (Y/N)"
e2e_keys y
wait_blank 1
expect_file copy.bak "$TEXT_BYTES"
# A name without extension gets none; the host file has no dot.
e2e_keys C-k n
wait_row 1 " File Name to Write to:  "
type_text plain
e2e_keys Enter
wait_status 2 PLAIN. 4 5
expect_file plain "$TEXT_BYTES"
# A directory that is not there: the error, nothing written, the name kept.
e2e_keys C-k n
wait_row 1 " File Name to Write to:  "
type_text 'nodir\x.txt'
e2e_keys Enter
wait_row 1 " Path not found - Press <Esc> to continue"
e2e_keys Escape
wait_blank 1
wait_status 2 PLAIN. 4 5

e2e_keys C-k q
e2e_wait_dead || e2e_fail "^K Q did not end the viewer"
cmp -s report.txt report.orig || e2e_fail "the viewed file changed"
[ "$(ls | sort | tr '\n' ' ')" = "copy.bak copy.txt part.txt plain report.orig report.txt " ] ||
    e2e_fail "files in the directory: $(ls)"

echo "ok: block and word written, overwrite asked, text written with backups, bad path refused"
