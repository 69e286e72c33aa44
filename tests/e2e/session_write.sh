#!/usr/bin/env bash
# A session that writes what it shows: a block marked with ^K B and F8 is
# highlighted and written, hidden and refused, replaced by the word at the
# cursor and written over its old file after a no and a yes; the whole text is
# written under a new name over an existing file (which becomes the .BAK, and
# an older .BAK goes), under a name without extension, and refused for a
# directory that does not exist. The viewed file never changes.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/_session.sh"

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
