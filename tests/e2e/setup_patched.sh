#!/usr/bin/env bash
# A copy of pelix patched by pelix-setup: the status line takes the colour
# written into the screen area (light green on red), and ^K Z, bound to close-window,
# ends the viewer, while the unpatched copy ignores ^K Z.
. "$(dirname "$0")/lib.sh"

PELIX_BIN=${PELIX_BIN:-pelix}
[ -x "$PELIX_BIN" ] || { echo "no pelix binary" >&2; exit 77; }
SETUP="$(dirname "$PELIX_BIN")/pelix-setup"
[ -x "$SETUP" ] || { echo "no pelix-setup next to $PELIX_BIN" >&2; exit 77; }

cp "$PELIX_BIN" "$E2E_DIR/plain"
cp "$PELIX_BIN" "$E2E_DIR/pelix"
"$SETUP" -f "$E2E_DIR/pelix" bind "^K Z" close-window >/dev/null || e2e_fail "bind refused"
"$SETUP" -f "$E2E_DIR/pelix" color status light-green on red >/dev/null || e2e_fail "color refused"
"$SETUP" show "$E2E_DIR/pelix" | grep -q 'close-window *\^K Q, \^K Z' || e2e_fail "show lacks the binding"

sgr_of() { e2e_screen -e | sed -n "${1}p" | grep -o $'\e\\[[0-9;]*m' | tr -d '\033[m' | tr '\n' ';'; }
has() { case ";$1;" in *";$2;"*) return 0 ;; esac; return 1; }

# The unpatched copy: ^K Z matches nothing and the viewer stays.
e2e_start "exec ./plain"
e2e_wait_for "//PELIX//" || e2e_fail "the unpatched viewer did not start"
e2e_keys C-k z
sleep 0.5
e2e_pane_dead && e2e_fail "^K Z ended the unpatched viewer"
status=$(sgr_of 2)
{ has "$status" 46 || [[ ";$status" == *";48;5;6;"* ]]; } ||
    e2e_fail "unpatched status line is not on cyan: $status"

# The patched copy.
e2e_start "exec ./pelix"
e2e_wait_for "//PELIX//" || e2e_fail "the patched viewer did not start"
e2e_wait_for "Byte 0" || e2e_fail "status line incomplete"
status=$(sgr_of 2)
{ has "$status" 41 || [[ ";$status" == *";48;5;1;"* ]]; } ||
    e2e_fail "status line background is not red: $status"
# capture-pane gives only what changed from the row before (the message line's
# white on black), so the new foreground must differ from white to be seen.
{ has "$status" 92 || [[ ";$status" == *";38;5;10;"* ]] || { has "$status" 32 && has "$status" 1; }; } ||
    e2e_fail "status line foreground is not light green: $status"
text=$(sgr_of 3)
{ has "$text" 44 || [[ ";$text" == *";48;5;4;"* ]]; } || e2e_fail "text rows lost their blue: $text"

e2e_keys C-k z
e2e_wait_dead 5 || e2e_fail "^K Z did not close the last window"

echo "ok: patched colour shown, patched binding answered"
