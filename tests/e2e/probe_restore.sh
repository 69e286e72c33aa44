#!/usr/bin/env bash
# The terminal is given back as it was found at every end of the program: after
# a normal end, after a terminating signal (which ends it cleanly, exit code
# 128 + the signal), and after a fatal signal (restored, then the signal goes
# on). "Given back" means cooked mode with echo, signals and flow control again,
# and the normal screen.
. "$(dirname "$0")/lib.sh"
[ -x "$E2E_PROBE" ] || { echo "no probe at $E2E_PROBE"; exit 1; }

# The pane runs the probe (its pid in pid), then notes its exit code and the
# terminal's settings.
cat >"$E2E_DIR/run.sh" <<RUN
ulimit -c 0
stty -a >before
sh -c 'echo \$\$ >pid; exec "$E2E_PROBE"'
echo \$? >rc
stty -a >after
echo DONE
exec sleep 600
RUN

start_probe() {
    rm -f "$E2E_DIR"/{pid,rc,before,after}
    e2e_start "sh $E2E_DIR/run.sh"
    e2e_wait_for "COUNT: 0" || e2e_fail "the probe did not start"
    [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 1 ] || e2e_fail "not on the alternate screen"
}

check_restored() {  # what ended it
    e2e_wait_for DONE || e2e_fail "$1: the shell did not go on"
    local f
    for f in icanon echo isig iexten ixon icrnl opost; do
        grep -qE "(^|[ ;])$f( |;|\$)" "$E2E_DIR/after" || e2e_fail "$1: '$f' is not back on"
    done
    # Everything as before, not just those.
    diff <(tr ' ;' '\n\n' <"$E2E_DIR/before" | sort) <(tr ' ;' '\n\n' <"$E2E_DIR/after" | sort) >/dev/null ||
        e2e_fail "$1: settings differ: $(diff "$E2E_DIR/before" "$E2E_DIR/after")"
    [ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "$1: the alternate screen stayed"
    e2e_screen | grep -q "KEYS:" && e2e_fail "$1: the probe's screen is still shown"
    return 0
}

# Normal end. What went to stderr meanwhile shows only afterwards.
start_probe
e2e_keys '!'
e2e_wait_for "COUNT: 1" || e2e_fail "! did not arrive"
e2e_screen | grep -q "written to stderr" && e2e_fail "stderr was written over the screen"
e2e_keys q q
check_restored "q q"
[ "$(cat "$E2E_DIR/rc")" = 0 ] || e2e_fail "exit code $(cat "$E2E_DIR/rc") after q q"
e2e_screen | grep -q "^pelix-probe: a line written to stderr" || e2e_fail "stderr was not kept"

# Terminating signals end it cleanly.
for sig in TERM HUP INT QUIT; do
    start_probe
    kill -s $sig "$(cat "$E2E_DIR/pid")"
    check_restored "SIG$sig"
    want=$((128 + $(kill -l $sig)))
    [ "$(cat "$E2E_DIR/rc")" = $want ] || e2e_fail "SIG$sig: exit code $(cat "$E2E_DIR/rc"), not $want"
done

# Fatal signals: the terminal first, then the signal does what it would.
for sig in SEGV ABRT; do
    start_probe
    kill -s $sig "$(cat "$E2E_DIR/pid")"
    check_restored "SIG$sig"
    [ "$(cat "$E2E_DIR/rc")" != 0 ] || e2e_fail "SIG$sig: exit code 0"
done

# Stopped and continued: the shell gets its terminal while stopped, and the
# screen is set up again afterwards.
start_probe
pid=$(cat "$E2E_DIR/pid")
kill -s TSTP "$pid"
deadline=$((SECONDS + 5))
until grep -q '^State:.*T' "/proc/$pid/status" 2>/dev/null; do
    ((SECONDS < deadline)) || e2e_fail "SIGTSTP did not stop the probe"
    sleep 0.05
done
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 0 ] || e2e_fail "stopped, but the alternate screen stayed"
kill -s CONT "$pid"
e2e_wait_for "COUNT: 0" || e2e_fail "not repainted after SIGCONT"
[ "$(e2e_tmux display -p -t e2e '#{alternate_on}')" = 1 ] || e2e_fail "continued, but not on the alternate screen"
e2e_keys a
e2e_wait_for "COUNT: 1" || e2e_fail "keys do not arrive after SIGCONT"
e2e_keys q q
check_restored "q q after SIGCONT"
echo "terminal restored at every end"
