#!/usr/bin/env bash
# A session that moves about the drives: started without a file (NONAME and
# the " New File" notice), it changes directory, refuses and then sets a
# default extension, opens files there by short, long and missing names (the
# default extension added), divides the right windows, shows the version and
# the free memory, refuses a bad directory and a device, and is closed window
# by window until the shell has its terminal back.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/_session.sh"


cd "$E2E_DIR" || exit 1
mkdir proj
printf 'notes in the project\r\n' >proj/notes.doc
printf 'a long host name\r\n' >proj/LongFileName.text
printf 'read me first\r\n' >proj/readme.txt
cat >run.sh <<RUN
stty -a >stty.before
$(printf %q "$PELIX_BIN")
echo \$? >rc
stty -a >stty.after
echo SHELL-AFTER
exec sleep 600
RUN
e2e_start "sh run.sh"
wait_row 1 " New File"
wait_status 2 NONAME 1 1 0

# D:\ is where the viewer started; change to D:\PROJ.
e2e_keys C-j d
wait_row 1 " New Drive or Pathname:  D:\\ "
type_text proj
e2e_keys Enter
wait_blank 1
e2e_keys C-j d
wait_row 1 " New Drive or Pathname:  D:\\PROJ "
e2e_keys Escape
wait_blank 1

# Wildcards are refused and the prompt comes back; .doc is stored as DOC.
e2e_keys C-j e
wait_row 1 " 3 Character Extension:  "
type_text '*.x'
e2e_keys Enter
wait_row 1 "  Default extension may not contain wildcards - Press <Esc> to continue"
e2e_keys Escape
wait_row 1 " 3 Character Extension:  "
type_text .doc
e2e_keys Enter
wait_blank 1
e2e_keys C-j e
wait_row 1 " 3 Character Extension:  DOC "
e2e_keys Escape
wait_blank 1

# "notes" is D:\PROJ\NOTES.DOC; it divides the NONAME window.
e2e_keys C-o a
wait_row 1 " Pathname of file:  "
type_text notes
e2e_keys Enter
wait_status 14 NOTES.DOC 1 1 1
wait_row 15 "notes in the project"
wait_layout "2 14"
# A long name finds the host file whose short form it has.
e2e_keys S-F3
wait_row 1 " Pathname of file:  D:\\PROJ\\NOTES.DOC"
type_text longfilename.text
e2e_keys Enter
wait_status 20 LONGFILE.TEX 1 1 1
wait_row 21 "a long host name"
wait_layout "2 14 20"
# A missing name gets the default extension, the notice, and no file.
e2e_keys S-F3
wait_row 1 " Pathname of file:  "
type_text missing
e2e_keys Enter
wait_row 1 " New File"
wait_status 23 MISSING.DOC 1 1 0
wait_layout "2 14 20 23"
# The current window is too small: the first large one (NONAME) divides.
e2e_keys S-F3
wait_row 1 " Pathname of file:  "
type_text 'd:\proj\readme.txt'
e2e_keys Enter
wait_status 8 README.TXT 1 1 1
wait_row 9 "read me first"
wait_layout "2 8 14 20 23"

# Version and free memory wait for Esc and ignore other keys.
e2e_keys C-j v
wait_row 1 " PELIX Version4.00A- Press <Esc> to continue"
e2e_keys x Enter
e2e_keys Escape
wait_blank 1
e2e_keys C-j r
wait_row 1 " RAM bytes free"
row 1 | grep -qE '^ [0-9]+ RAM bytes free ?- Press <Esc> to continue' || e2e_fail "free memory: '$(row 1)'"
e2e_keys Escape
wait_blank 1

# A directory that does not exist, and a device: errors, nothing changes.
e2e_keys C-j d
wait_row 1 " New Drive or Pathname:  D:\\PROJ "
type_text nowhere
e2e_keys Enter
wait_row 1 "  Invalid directory path - Press <Esc> to continue"
e2e_keys Escape
wait_blank 1
e2e_keys C-o a
wait_row 1 " Pathname of file:  "
type_text nul
e2e_keys Enter
wait_row 1 "  Cannot read from a device - Press <Esc> to continue"
e2e_keys Escape
wait_blank 1
wait_layout "2 8 14 20 23"

# README.TXT is current. Closing it makes the window above current; closing
# that top window makes the bottom one current; and so on: five closes end
# the viewer.
for layout in "2 14 20 23" "2 20 23" "2 20" "2"; do
    e2e_keys C-k q
    wait_layout "$layout"
done
e2e_keys C-k q
e2e_wait_for SHELL-AFTER || e2e_fail "closing the last window did not end the viewer"
[ "$(cat rc)" = 0 ] || e2e_fail "exit code $(cat rc)"
for flag in icanon echo; do
    grep -qE "(^|[ ;])$flag([ ;]|$)" stty.after || e2e_fail "terminal left with -$flag"
done
diff <(tr ' ;' '\n\n' <stty.before | sort) <(tr ' ;' '\n\n' <stty.after | sort) >/dev/null ||
    e2e_fail "terminal settings differ after the end"
[ "$(ls proj | sort | tr '\n' ' ')" = "LongFileName.text notes.doc readme.txt " ] ||
    e2e_fail "files in proj: $(ls proj)"

echo "ok: directory and default extension changed, files opened there, errors shown, all closed"
