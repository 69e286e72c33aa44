#!/usr/bin/env bash
# A program waiting for a key uses no processor time: the console sleeps in the
# kernel until the terminal or a signal has something for it. Also after an Esc
# (whose short wait for the rest of a sequence must end) and after a resize.
. "$(dirname "$0")/lib.sh"
[ -x "$E2E_PROBE" ] || { echo "no probe at $E2E_PROBE"; exit 1; }

cat >"$E2E_DIR/run.sh" <<RUN
sh -c 'echo \$\$ >pid; exec "$E2E_PROBE"'
exec sleep 600
RUN
e2e_start "sh $E2E_DIR/run.sh"
e2e_wait_for "COUNT: 0" || e2e_fail "the probe did not start"
pid=$(cat "$E2E_DIR/pid")
ticks_per_second=$(getconf CLK_TCK)

# Processor time (utime + stime, in clock ticks) used over two seconds.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$pid/stat"; }
check_idle() {
    local before after
    sleep 0.2
    before=$(cpu_ticks)
    sleep 2
    after=$(cpu_ticks)
    # 2% of one processor at most (a busy loop would use close to 100%).
    (((after - before) * 100 <= ticks_per_second * 2 * 2)) ||
        e2e_fail "$1: $((after - before)) ticks of $((ticks_per_second * 2)) used while waiting"
}

check_idle "waiting at start"
e2e_keys Escape
e2e_wait_for "KEYS: 1B" || e2e_fail "Esc did not arrive"
check_idle "waiting after Esc"
e2e_keys -H 1b 5b 31 3b   # the start of a sequence that never ends
check_idle "waiting after an unfinished sequence"
e2e_screen | grep -qE "^COUNT: 1 *$" || e2e_fail "the unfinished sequence was not dropped"
e2e_tmux resize-window -t e2e -x 70 -y 20
e2e_wait_for "PELIX needs 80 x 24 or more." || e2e_fail "no notice"
check_idle "waiting in a small terminal"
e2e_keys q q
deadline=$((SECONDS + 5))
while kill -0 "$pid" 2>/dev/null; do
    ((SECONDS < deadline)) || e2e_fail "q q did not end the probe"
    sleep 0.05
done
echo "idle"
