#!/usr/bin/env bash
# When the terminal goes away the program ends at once: through SIGHUP
# (exit code 129) or, with SIGHUP blocked, through the end of file it then
# reads (exit code 0). It never keeps running on a dead terminal.
command -v python3 >/dev/null 2>&1 || exit 77
probe="${PELIX_BUILD_DIR:-.}/pelix-probe"
[ -x "$probe" ] || { echo "no probe at $probe"; exit 1; }

python3 - "$probe" <<'PY'
import os, pty, select, signal, sys, time

def run(block_hup):
    pid, fd = pty.fork()
    if pid == 0:
        os.environ["TERM"] = "xterm-256color"
        if block_hup:
            signal.pthread_sigmask(signal.SIG_BLOCK, [signal.SIGHUP])
        os.execv(sys.argv[1], [sys.argv[1]])
    seen = b""
    deadline = time.time() + 10
    while b"COUNT:" not in seen and time.time() < deadline:
        if select.select([fd], [], [], 0.1)[0]:
            seen += os.read(fd, 65536)
    if b"COUNT:" not in seen:
        sys.exit("the probe did not start")
    os.close(fd)
    deadline = time.time() + 5
    while time.time() < deadline:
        done, status = os.waitpid(pid, os.WNOHANG)
        if done:
            return os.waitstatus_to_exitcode(status)
        time.sleep(0.02)
    os.kill(pid, signal.SIGKILL)
    os.waitpid(pid, 0)
    sys.exit("the probe kept running after its terminal was gone (SIGHUP %s)"
             % ("blocked" if block_hup else "delivered"))

for block, want in ((False, 129), (True, 0)):
    code = run(block)
    if code != want:
        sys.exit("SIGHUP %s: exit code %d, not %d" % ("blocked" if block else "delivered", code, want))
print("ends with its terminal")
PY
