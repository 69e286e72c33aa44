#!/usr/bin/env python3
"""Side-by-side timings of pelix, less and vim -R on the same large files.

Each program runs in a tmux pane of 80 x 25 on a private server. The screen is
read through a tmux control-mode client (a capture costs about 0.1 ms, so the
polls resolve a few milliseconds). One run of a program on a file:

  first   start the program (the clock starts when the pane's shell is let go
          and execs it) until the file's first line is on the screen;
  idle    CPU time (utime + stime from /proc/PID/stat) used over 3 seconds
          while nothing is typed, half a second after the first screen;
  end     the end-of-file key sent until the last line's text shows;
  key     at once after that (pelix is still counting the bytes before the
          end then, giving way to keys), the page-up key sent until the last
          line's text has left the screen;
  whole   in a pane of its own, the program started and the end-of-file key
          sent as soon as the first screen shows, until the last line's text
          shows: the time to the whole file read (pelix reads on after its
          first screen, so "end" above, sent seconds later, does not show it);
  find    back at the top, the find keys for a string that stands only on the
          last line sent until that line shows;
  peak    VmHWM of the program's own process (not tmux's) after all of it.

The programs take turns (one run of each, then the next round, in another
order each round, every run after a pause of a few seconds), and the median
of the runs is reported, per file, as a Markdown table with the
peers' figures as multiples of pelix's.
"""
import argparse
import datetime
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

FIRST = "FIRSTLINE"  # text of the files' first line
LAST = "LASTLINE"  # text of their last line, which holds the needle
NEEDLE = "zebrafinch"
# Seconds before each run, for the memory freed by the one before to settle.
SETTLE = 3


class Control:
    """A tmux control-mode client: commands and their output over pipes."""

    def __init__(self, socket, session):
        self.proc = subprocess.Popen(
            ["tmux", "-L", socket, "-f", "/dev/null", "-C", "attach", "-t", session,
             "-f", "no-output,ignore-size"],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0)
        self.out = self.proc.stdout
        # The attach answers with a block of its own: read past it.
        self.proc.stdin.write(b"display -p peers-sync\n")
        while self.block("attach") != ["peers-sync"]:
            pass

    def command(self, line):
        self.proc.stdin.write((line + "\n").encode())
        return self.block(line)

    def block(self, line):
        lines, inside = [], False
        while True:
            raw = self.out.readline()
            if not raw:
                raise RuntimeError("tmux control client ended")
            text = raw.decode("utf-8", "replace").rstrip("\n")
            if not inside:
                inside = text.startswith("%begin ")
                continue
            if text.startswith("%end ") or text.startswith("%error "):
                if text.startswith("%error "):
                    raise RuntimeError("tmux: %s: %s" % (line, " ".join(lines)))
                return lines
            lines.append(text)

    def close(self):
        try:
            self.proc.stdin.close()
            self.proc.wait(timeout=5)
        except Exception:
            self.proc.kill()


def quote(s):
    return "'" + s.replace("'", "'\\''") + "'"


class Pane:
    """One program on one file in a fresh tmux server."""

    def __init__(self, argv, workdir, scratch):
        self.socket = "pelix-peers-%d-%d" % (os.getpid(), time.monotonic_ns() % 10**9)
        self.fifo = os.path.join(scratch, "go")
        if os.path.exists(self.fifo):
            os.unlink(self.fifo)
        os.mkfifo(self.fifo)
        # A fresh home for every run: nothing remembered from an earlier run
        # (such as the last position in the file) changes the next one.
        home = os.path.join(scratch, "home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(home)
        term = next((t for t in ("tmux-256color", "screen-256color", "xterm-256color")
                     if subprocess.run(["infocmp", t], capture_output=True).returncode == 0),
                    "xterm-256color")
        env = ("env -i HOME=%s PATH=%s TERM=%s LANG=C.UTF-8 LC_ALL=C.UTF-8 LESSHISTFILE=-"
               % (quote(home), quote(os.environ.get("PATH", "/usr/bin:/bin")), term))
        inner = "read go < %s; exec %s" % (quote(self.fifo), " ".join(quote(a) for a in argv))
        shell = "cd %s && exec %s sh -c %s" % (quote(workdir), env, quote(inner))
        subprocess.run(["tmux", "-L", self.socket, "-f", "/dev/null", "start-server", ";",
                        "set", "-g", "status", "off", ";", "set", "-g", "remain-on-exit", "on", ";",
                        "new-session", "-d", "-s", "p", "-x", "80", "-y", "25", shell], check=True)
        self.ctl = Control(self.socket, "p")
        # A fresh server may answer before its pane is there: ask again.
        for _ in range(200):
            out = self.ctl.command("display -p -t p '#{pane_pid}'")
            if out and out[0].strip():
                break
            time.sleep(0.01)
        else:
            raise RuntimeError("tmux gave no pane")
        self.pid = int(out[0])

    def go(self):
        """Let the pane's shell exec the program; returns the start time."""
        with open(self.fifo, "w") as f:
            t0 = time.monotonic()
            f.write("go\n")
        return t0

    def screen(self):
        return "\n".join(self.ctl.command("capture-pane -p -t p"))

    def keys(self, *keys):
        self.ctl.command("send-keys -t p " + " ".join(quote(k) for k in keys))

    def wait(self, cond, t0, timeout):
        """Seconds from t0 until cond(screen) holds, or None after timeout."""
        while True:
            now = time.monotonic()
            if cond(self.screen()):
                return time.monotonic() - t0
            if now - t0 > timeout:
                return None
            time.sleep(0.0005)

    def timed_keys(self, cond, timeout, *keys):
        t0 = time.monotonic()
        self.keys(*keys)
        return self.wait(cond, t0, timeout)

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def peak_bytes(self):
        with open("/proc/%d/status" % self.pid) as f:
            for line in f:
                if line.startswith("VmHWM:"):
                    return int(line.split()[1]) * 1024
        return None

    def close(self, quit_keys):
        try:
            if quit_keys:
                self.keys(*quit_keys)
                deadline = time.monotonic() + 5
                while time.monotonic() < deadline:
                    if self.ctl.command("display -p -t p '#{pane_dead}'")[:1] == ["1"]:
                        break
                    time.sleep(0.02)
        finally:
            self.ctl.close()
            subprocess.run(["tmux", "-L", self.socket, "kill-server"], capture_output=True)


def programs(pelix, before=None):
    progs = {
        "pelix": dict(argv=[pelix], end=["C-NPage"], page=["PPage"], top=["C-PPage"],
                      find=["C-q", "f", NEEDLE, "Enter", "Enter"], quit=["Escape", "C-k", "q"]),
        "less": dict(argv=["less"], end=["G"], page=["PPage"], top=["g"],
                     find=["/" + NEEDLE, "Enter"],
                     quit=["q"]),
        "vim": dict(argv=["vim", "-R"], end=["G"], page=["PPage"], top=["g", "g"],
                    find=["/" + NEEDLE, "Enter"],
                    quit=["Escape", ":qa!", "Enter"]),
    }
    if before:  # an earlier build of pelix, for before-and-after figures from one run
        progs["before"] = dict(progs["pelix"], argv=[before])
    return progs


def one_run(name, prog, path, scratch, timeout, skip=()):
    workdir = os.path.dirname(path)
    base = os.path.basename(path)
    if name == "vim":  # a swap file left by an interrupted run would stop vim at a question
        for f in os.listdir(workdir):
            if f.startswith("." + base + ".sw"):
                os.unlink(os.path.join(workdir, f))
    pane = Pane(prog["argv"] + [base], workdir, scratch)
    r = {}
    # Each step needs the one before; a failure leaves the rest of the run out.
    try:
        t0 = pane.go()
        r["first"] = pane.wait(lambda s: FIRST in s, t0, timeout)
        if r["first"] is None:
            raise RuntimeError("%s: no first screen:\n%s" % (name, pane.screen()))
        time.sleep(0.5)
        c0 = pane.cpu_seconds()
        time.sleep(3)
        r["idle"] = pane.cpu_seconds() - c0
        r["end"] = pane.timed_keys(lambda s: LAST in s, timeout, *prog["end"])
        if r["end"] is None:
            raise RuntimeError("%s: the end key did not show the last line:\n%s"
                               % (name, pane.screen()))
        r["key"] = pane.timed_keys(lambda s: LAST not in s, timeout, *prog["page"])
        if r["key"] is None:
            raise RuntimeError("%s: the page-up key did not leave the last line:\n%s"
                               % (name, pane.screen()))
        if pane.timed_keys(lambda s: FIRST in s and LAST not in s, timeout, *prog["top"]) is None:
            raise RuntimeError("%s: did not go back to the top:\n%s" % (name, pane.screen()))
        time.sleep(0.3)
        if "find" in skip:
            r["peak"] = pane.peak_bytes()
            return r
        r["find"] = pane.timed_keys(lambda s: LAST in s, timeout, *prog["find"])
        if r["find"] is None:
            raise RuntimeError("%s: the find did not show the last line:\n%s"
                               % (name, pane.screen()))
        r["peak"] = pane.peak_bytes()
    finally:
        pane.close(prog["quit"])
    time.sleep(SETTLE)
    pane = Pane(prog["argv"] + [base], workdir, scratch)
    try:
        t0 = pane.go()
        first = pane.wait(lambda s: FIRST in s, t0, timeout)
        if first is None:
            raise RuntimeError("%s: no first screen:\n%s" % (name, pane.screen()))
        pane.keys(*prog["end"])
        r["whole"] = pane.wait(lambda s: LAST in s, t0, timeout)
    finally:
        pane.close(prog["quit"])
    return r


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def fmt_ms(s):
    return "%.0f ms" % (s * 1000) if s >= 0.1 else "%.1f ms" % (s * 1000)


def fmt(metric, v):
    if v is None:
        return "-"
    if metric == "peak":
        return "%.0f MB" % (v / 1e6)
    if metric == "idle":
        return "%.0f ms" % (v * 1000)
    return fmt_ms(v)


def ratio(metric, peer, base):
    if peer is None or base is None:
        return "-"
    if base <= 0:
        return "-" if peer <= 0 else "(pelix 0)"
    r = peer / base
    return "%.2fx" % r if r < 0.1 else "%.1fx" % r


def machine():
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return "%s, %d CPUs (nproc), %s" % (model, os.cpu_count() or 0, platform.platform())


def version(argv):
    try:
        out = subprocess.run(argv, capture_output=True, text=True, timeout=10).stdout
        return out.splitlines()[0].strip() if out else "?"
    except Exception:
        return "?"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--pelix", required=True, help="the pelix binary")
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--timeout", type=float, default=120, help="seconds per step")
    ap.add_argument("--only", default="pelix,less,vim", help="programs, comma-separated")
    ap.add_argument("--before", help="an earlier pelix binary, measured as 'before'")
    ap.add_argument("--skip", default="", help="PROGRAM:find pairs left out, comma-separated "
                    "(less takes minutes to find on the last line of a 2 GB file)")
    ap.add_argument("files", nargs="+")
    a = ap.parse_args()
    progs = programs(os.path.abspath(a.pelix), a.before and os.path.abspath(a.before))
    names = [n for n in a.only.split(",") if n in progs]
    if a.before and "before" not in names:
        names.insert(1 if "pelix" in names else 0, "before")
    skips = {}
    for item in filter(None, a.skip.split(",")):
        prog, _, metric = item.partition(":")
        skips.setdefault(prog, set()).add(metric)
    for n in names:
        if n != "pelix" and not shutil.which(progs[n]["argv"][0]):
            sys.exit("%s is not installed" % n)

    print("# pelix and its peers, side by side")
    print()
    print("- date: %s" % datetime.datetime.now().astimezone().strftime("%Y-%m-%d %H:%M %Z"))
    print("- machine: %s" % machine())
    if a.before:
        print("- before: %s, an earlier build of pelix, in the same run" % a.before)
    print("- programs: pelix %s; %s; %s" % (version([progs["pelix"]["argv"][0], "--version"]),
                                            version(["less", "--version"]),
                                            version(["vim", "--version"])))
    print("- terminal: tmux %s pane of 80 x 25; median of %d runs; files in the page cache"
          % (version(["tmux", "-V"]).replace("tmux ", ""), a.runs))
    print("- keys: end = pelix ^PgDn, less G, vim G; page up = PgUp; find (from the top) = "
          "pelix ^Q F %s Enter "
          "Enter, less and vim /%s Enter" % (NEEDLE, NEEDLE))
    print("- ratios: the peer's figure divided by pelix's; above 1, pelix is faster or smaller")
    print()
    metrics = [("first", "first screen"), ("end", "to the end of the file"),
               ("whole", "start to the end shown (end key at the first screen)"),
               ("key", "page up, at once after the end"),
               ("find", "find a string on the last line"), ("peak", "peak memory (VmHWM)"),
               ("idle", "CPU used idle over 3 s")]
    scratch = tempfile.mkdtemp(prefix="pelix-peers.")
    failed = False
    try:
        for path in a.files:
            path = os.path.abspath(path)
            with open(path, "rb") as f:  # into the page cache, for everyone alike
                lines = sum(chunk.count(b"\n") for chunk in iter(lambda: f.read(1 << 20), b""))
            size = os.path.getsize(path)
            med = {}
            # The programs take turns, one run each, so that a slow spell of
            # the machine falls on all of them alike. On a virtual machine a
            # program started just after another has freed much memory finds
            # fresh memory slower to touch (the host takes the freed pages
            # back): each run waits a few seconds first, and each round takes
            # the programs in another order.
            runs = {n: [] for n in names}
            for r in range(a.runs):
                order = list(names)
                random.Random(r).shuffle(order)
                for n in order:
                    time.sleep(SETTLE)
                    try:
                        runs[n].append(one_run(n, progs[n], path, scratch, a.timeout,
                                               skips.get(n, ())))
                    except RuntimeError as e:
                        failed = True
                        print("  FAILED: %s" % e, file=sys.stderr)
            for n in names:
                med[n] = {m: median([r.get(m) for r in runs[n]]) for m, _ in metrics}
                print("  %s on %s: %s" % (n, os.path.basename(path), ", ".join(
                    "%s %s" % (m, fmt(m, med[n][m])) for m, _ in metrics)), file=sys.stderr)
            print("## %s: %.0f MB, %d lines" % (os.path.basename(path), size / 1e6, lines))
            print()
            peers = [n for n in names if n != "pelix"]
            head = ["", *names] + ["%s / pelix" % p for p in peers if "pelix" in names]
            print("| " + " | ".join(head) + " |")
            print("|" + "|".join(["---"] + ["---:"] * (len(head) - 1)) + "|")
            for m, label in metrics:
                row = [label] + [fmt(m, med[n][m]) for n in names]
                if "pelix" in names:
                    row += [ratio(m, med[p][m], med["pelix"][m]) for p in peers]
                print("| " + " | ".join(row) + " |")
            print()
            sys.stdout.flush()
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    if failed:
        print("Some runs failed (see above); their figures are left out, '-' where none is left.")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
