#!/usr/bin/env bash
# Names that hold under an open window, through the real binary:
# - an alias once shown keeps its file while another program adds a name that
#   sorts before it: ^K N under the alias writes that file, no other; once
#   that file is gone, a write under the alias is refused and nothing is made;
# - ^K W and ^K N through a dangling symbolic link are refused with a
#   message, and the link's target is never created.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

cd "$E2E_DIR" || exit 1
mkdir elsewhere
printf '2024 text\n' >logfile-2024.txt
printf '2025 text\n' >logfile-2025.txt
ln -s elsewhere/missing.txt dangling.txt
listing() { find . -printf '%P %s %y\n' | LC_ALL=C sort; }
refused_write() {  # keys name
    e2e_keys "$1"
    e2e_keys "$2"
    wait_row 1 "to Write to:"
    e2e_keys C-x
    type_text "$3"
    e2e_keys Enter
    wait_row 1 "File access denied"
    e2e_keys Escape
    wait_blank 1
}

e2e_start "exec $(printf %q "$PELIX_BIN") logfile-2025.txt"
wait_status 2 LOGFIL~2.TXT 1 1 1
printf '2000 text\n' >logfile-2000.txt
e2e_keys C-k n
wait_row 1 "File Name to Write to:"
type_text LOGFIL~2.TXT
e2e_keys Enter
wait_row 1 "Overwrite file? (Y/N)"
e2e_keys y
wait_blank 1
[ "$(cat logfile-2024.txt)" = "2024 text" ] || e2e_fail "logfile-2024.txt was replaced: $(cat logfile-2024.txt)"
[ "$(cat logfile-2025.txt)" = "2025 text" ] || e2e_fail "logfile-2025.txt: $(cat logfile-2025.txt)"
[ "$(cat logfile-2000.txt)" = "2000 text" ] || e2e_fail "logfile-2000.txt: $(cat logfile-2000.txt)"
[ "$(cat logfil~2.bak)" = "2025 text" ] || e2e_fail "the backup does not hold 2025's text"
wait_status 2 LOGFIL~2.TXT 1 1 1

# The file goes: its alias denotes nothing and takes no write.
rm logfile-2025.txt
before=$(listing)
refused_write C-k n LOGFIL~2.TXT
[ "$(listing)" = "$before" ] || e2e_fail "a write under a gone alias changed the disk: $(ls -A)"

# A dangling link: neither the block nor the text is written through it.
e2e_keys C-k b Down F8
refused_write C-k w dangling.txt
refused_write C-k n dangling.txt
[ "$(listing)" = "$before" ] || e2e_fail "a write through the dangling link changed the disk: $(ls -A . elsewhere)"
[ -e elsewhere/missing.txt ] && e2e_fail "the link's target was created"
[ "$(readlink dangling.txt)" = elsewhere/missing.txt ] || e2e_fail "the link changed"
e2e_keys C-k q
e2e_wait_dead || e2e_fail "^K Q did not end the viewer"
echo "aliases hold their files; dangling links are never written through"
