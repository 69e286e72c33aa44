#!/usr/bin/env bash
# The command line's names reach the open prompt as its text, never as keys,
# through the real binary:
# - names holding Esc, ^K, ^M, ^U and other control bytes (keys that would
#   leave the prompt and write the text elsewhere): an existing file of such a
#   name opens, a missing one is refused with a message, and the directory
#   holds the same entries and bytes before and after, no temporaries;
# - a name whose DOS form is 60 to 64 characters opens whole, never the file
#   it would shorten to.
. "$(dirname "$0")/lib.sh"
. "$(dirname "$0")/_session.sh"

cd "$E2E_DIR" || exit 1
mkdir w
printf 'real text\n' >w/real.txt
snapshot() { (cd w && find . -type f -printf '%P %s %T@\n' | LC_ALL=C sort | md5sum); }

# The viewer on real.txt and the name $1 in w (its own pane), until it shows
# its screen and settles; then ^K Q answers it, and its exit status is noted.
run_with() {  # name
    cat >run.sh <<RUN
cd w && $(printf %q "$PELIX_BIN") real.txt $(printf %q "$1")
echo \$? >../rc
echo EXIT-DONE
exec sleep 600
RUN
    rm -f rc
    e2e_start "bash run.sh"
    wait_row 2 "//PELIX// Reading"
    sleep 0.5
}

names=(
    $'x\e\vNpwn.txt\r'
    $'a\vDq\e'
    $'u\x15z\r\r'
    $'\r\r\r'
    $'c\x01\x02\x7f.txt'
    $'\e\e\e\vQ'
    $'\e[2J\e]0;x\a'
)
for name in "${names[@]}"; do
    shown=$(printf '%q' "$name")
    # Missing: a DOS name cannot be created with control bytes.
    before=$(snapshot)
    run_with "$name"
    wait_row 1 "File access denied"
    e2e_keys Escape
    wait_blank 1
    [ "$(snapshot)" = "$before" ] || e2e_fail "$shown (missing) changed the directory: $(ls -A w)"
    row 3 | grep -qF "real text" || e2e_fail "$shown: real.txt not shown"
    e2e_keys C-k q
    e2e_wait_for EXIT-DONE || e2e_fail "$shown: ^K Q did not end the viewer"
    [ "$(cat rc)" = 0 ] || e2e_fail "$shown: exit status $(cat rc)"

    # There: it opens in a window of its own under its alias.
    printf 'hostile text\n' >"w/$name"
    before=$(snapshot)
    run_with "$name"
    e2e_wait_for "hostile text" || e2e_fail "$shown (there) did not open"
    [ "$(status_rows)" = "2 14" ] || e2e_fail "$shown: windows on rows $(status_rows)"
    e2e_keys C-k q C-k q
    e2e_wait_for EXIT-DONE || e2e_fail "$shown: ^K Q ^K Q did not end the viewer"
    [ "$(cat rc)" = 0 ] || e2e_fail "$shown: exit status $(cat rc)"
    [ "$(snapshot)" = "$before" ] || e2e_fail "$shown (there) changed the directory: $(ls -A w)"
    ls -A w | grep -q '^\.pelix-' && e2e_fail "$shown: a temporary was left"
    rm -f "w/$name"
done
[ "$(ls -A w)" = real.txt ] || e2e_fail "files made: $(ls -A w)"

# ---- names of 60 to 64 DOS characters -------------------------------------------
deep=aaaaaaaa/bbbbbbbb/cccccccc/dddddddd/eeeeeeee/ffff
mkdir -p "w/$deep"
for f in plain p.txt pla.txt plain.txt plainer.txt; do printf 'the file %s\n' "$f" >"w/$deep/$f"; done
for f in pla.txt plain.txt plainer.txt; do
    cat >run.sh <<RUN
cd w && exec $(printf %q "$PELIX_BIN") $(printf %q "$deep/$f")
RUN
    e2e_start "bash run.sh"
    e2e_wait_for "the file $f" || e2e_fail "$deep/$f did not open whole"
    [ "$(row 3 | sed 's/ *$//')" = "the file $f" ] || e2e_fail "$f: row 3 is $(row 3)"
done
echo "command-line names are text of the open prompt, whole up to 64 characters"
