# tests/e2e/lib.sh: helpers for the end-to-end scripts, which run the real
# binaries in a tmux pane (80 x 25 unless E2E_COLS / E2E_ROWS say otherwise)
# on a private tmux server.
#
#   . "$(dirname "$0")/lib.sh"   # exits 77 (skipped) when tmux is missing
#   e2e_start "$PELIX_BIN README.md"   # the command runs in the pane (sh -c)
#   e2e_wait_for "some text" || e2e_fail "no start screen"
#   e2e_keys C-k q                     # tmux key names, as send-keys takes them
#   e2e_screen [-e]                    # the pane's text (-e: with SGR codes)
#
# The server is killed when the script exits. E2E_TERM is the TERM the pane
# gets (a value this machine's terminfo has); E2E_DIR a scratch directory that
# is removed at the end. Inside the pane LANG is C.UTF-8 and SSH_CONNECTION is
# unset, so keys get the short Esc wait.

command -v tmux >/dev/null 2>&1 || exit 77

E2E_SOCKET_BASE="pelix-e2e-$$-${RANDOM}"
E2E_RUNS=0
E2E_SOCKET="$E2E_SOCKET_BASE-0"
E2E_DIR=$(mktemp -d "${TMPDIR:-/tmp}/pelix-e2e.XXXXXX")
E2E_TERM=xterm-256color
for t in tmux-256color screen-256color xterm-256color; do
    if infocmp "$t" >/dev/null 2>&1; then E2E_TERM=$t; break; fi
done
export LC_ALL=C.UTF-8

e2e_tmux() { tmux -L "$E2E_SOCKET" -f /dev/null "$@"; }

# Ends the current server; tmux leaves its socket behind, so that goes too.
e2e_kill_server() {
    local socket="${TMUX_TMPDIR:-/tmp}/tmux-$(id -u)/$E2E_SOCKET"
    e2e_tmux kill-server >/dev/null 2>&1
    if [ -S "$socket" ]; then rm -f "$socket"; fi
}

# What the pane ran may still be ending when the server has gone, and a script
# that made a file immutable may not have got to taking the flag off: try again
# a few times, the flags taken off.
e2e_cleanup() {
    e2e_kill_server
    local try
    for try in 1 2 3 4 5; do
        rm -rf "$E2E_DIR" 2>/dev/null
        [ -e "$E2E_DIR" ] || return 0
        chattr -R -i -a "$E2E_DIR" 2>/dev/null
        sleep 0.2
    done
    echo "could not remove $E2E_DIR" >&2
}
trap e2e_cleanup EXIT

# The probe, built next to the viewer.
E2E_PROBE="${PELIX_BUILD_DIR:-.}/pelix-probe"

# Start a fresh pane (80 x 25, or E2E_COLS columns and E2E_ROWS rows) running
# the shell command $1 (the pane stays after it ends, but tmux may blank it
# then: a command whose last screen matters should not end). Each start gets
# a server of its own.
e2e_start() {
    e2e_kill_server
    E2E_RUNS=$((E2E_RUNS + 1))
    E2E_SOCKET="$E2E_SOCKET_BASE-$E2E_RUNS"
    e2e_tmux start-server \; set -g status off \; set -g remain-on-exit on \; \
        new-session -d -s e2e -x "${E2E_COLS:-80}" -y "${E2E_ROWS:-25}" \
        "cd $(printf %q "$E2E_DIR") && exec env -u SSH_CONNECTION TERM=$E2E_TERM LANG=C.UTF-8 LC_ALL=C.UTF-8 sh -c $(printf %q "$1")"
}

e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }

e2e_screen() { e2e_tmux capture-pane -p -t e2e "$@" 2>/dev/null; }

# Wait until the screen shows the fixed text $1 (seconds in $2, default 10).
e2e_wait_for() {
    local deadline=$((SECONDS + ${2:-10}))
    while ((SECONDS < deadline)); do
        e2e_screen | grep -qF -- "$1" && return 0
        sleep 0.05
    done
    return 1
}

# Whether the command in the pane has ended.
e2e_pane_dead() { [ "$(e2e_tmux display -p -t e2e '#{pane_dead}')" = 1 ]; }

# Wait until the pane's command has ended (seconds in $1, default 10).
e2e_wait_dead() {
    local deadline=$((SECONDS + ${1:-10}))
    while ((SECONDS < deadline)); do
        e2e_pane_dead && return 0
        sleep 0.05
    done
    return 1
}

# FILE COUNT LINE: FILE made of LINE (its line end included) COUNT times over.
e2e_repeat_line() {
    python3 -c 'import sys; open(sys.argv[1], "wb").write(sys.argv[3].encode() * int(sys.argv[2]))' "$@"
}

# Report a failure with the screen as it is, and end the script.
e2e_fail() {
    echo "FAIL: $*" >&2
    echo "---- screen" >&2
    e2e_screen >&2
    exit 1
}
