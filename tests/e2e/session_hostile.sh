#!/usr/bin/env bash
# A hostile key stream: bursts of random bytes, broken and unknown escape
# sequences, and function keys with every modifier, typed at a viewer showing
# a file. ^K, ^O and NUL (which could begin Shift-F3) are left out of the
# bytes, so that nothing is written to disk and no window is opened or closed
# by chance. Afterwards Esc leaves any
# prompt or error display, the viewer still answers its keys, the file is
# unchanged, and ^K Q ends it with the terminal restored.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/_session.sh"


cd "$E2E_DIR" || exit 1
for ((i = 1; i <= 200; i++)); do printf 'row %03d \t\x01\xfe of the file\r\n' "$i"; done >data.txt
cp data.txt data.orig
cat >run.sh <<RUN
stty -a >stty.before
$(printf %q "$PELIX_BIN") data.txt
echo \$? >rc
stty -a >stty.after
echo SHELL-AFTER
exec sleep 600
RUN
e2e_start "sh run.sh"
wait_status 2 DATA.TXT 1 1 1

# Random bytes in bursts (a fixed seed, so a failure can be repeated).
hexes=$(python3 -c '
import random
r = random.Random(20240611)
bad = {0x00, 0x0B, 0x0F}
for burst in range(40):
    print(" ".join("%02x" % b for b in (r.randrange(256) for _ in range(60)) if b not in bad))
')
while read -r burst; do
    # shellcheck disable=SC2086
    e2e_tmux send-keys -t e2e -H $burst
done <<<"$hexes"
# Escape sequences cut short, unknown or overlong, and modified keys.
for s in '1b5b' '1b5b31' '1b5b313b' '1b4f' '1b5b3939397e' '1b5b313b3939417e' \
    '1b5b32303030303030303030307e' '1b5d303b7469746c6507' '1b50717707' '1b1b1b5b41'; do
    # shellcheck disable=SC2046
    e2e_tmux send-keys -t e2e -H $(sed 's/../& /g' <<<"$s")
done
for k in F1 F5 F9 F10 F12 S-F1 C-F3 M-F4 M-a M-1 C-Home C-End S-Up M-Left IC DC BTab; do
    e2e_keys "$k"
done

# Leave whatever is open: prompts and error displays end with Esc.
for ((i = 0; i < 8; i++)); do
    e2e_keys Escape
    sleep 0.1
done
wait_blank 1
# Still alive and answering: to the start of the text, then down two lines.
e2e_keys C-PPage Down Down
wait_status 2 DATA.TXT 3 1
e2e_tmux display -p -t e2e '#{pane_dead}' | grep -q 0 || e2e_fail "the viewer died"
e2e_keys C-k q
e2e_wait_for SHELL-AFTER || e2e_fail "^K Q did not end the viewer after the key storm"
[ "$(cat rc)" = 0 ] || e2e_fail "exit code $(cat rc)"
diff <(tr ' ;' '\n\n' <stty.before | sort) <(tr ' ;' '\n\n' <stty.after | sort) >/dev/null ||
    e2e_fail "terminal settings differ after the end"
cmp -s data.txt data.orig || e2e_fail "the viewed file changed"

echo "ok: random and broken key input survived; viewer answers, exits cleanly"
