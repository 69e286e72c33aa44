#!/usr/bin/env python3
"""The include graph between the folders of src/: which folder includes which,
and every include that goes from a lower folder to a higher one.

    tools/dev/include_graph.py [SRC]      (default: the src/ beside this tool)

The folders' order, lowest first, is the layering docs/architecture.md
describes; input, display and ui are one layer (they call each other). An
include within a layer or downwards is fine; one upwards is listed with the
file and line. Exit status 1 when there is one.
"""
import os
import re
import sys

LAYERS = [["platform"], ["base"], ["install"], ["text"], ["input", "display", "ui"],
          ["navigation"], ["search"], ["files"], ["main"]]
RANK = {folder: i for i, layer in enumerate(LAYERS) for folder in layer}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    src = sys.argv[1] if len(sys.argv) > 1 else os.path.join(here, "..", "..", "src")
    edges, upward = {}, []
    for root, _, files in os.walk(src):
        rel = os.path.relpath(root, src).split(os.sep)
        folder = rel[0]
        if folder not in RANK:
            continue
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.join(root, name)
            with open(path, encoding="utf-8", errors="replace") as f:
                for n, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m or m.group(1) not in RANK or m.group(1) == folder:
                        continue
                    to = m.group(1)
                    edges[(folder, to)] = edges.get((folder, to), 0) + 1
                    if RANK[to] > RANK[folder]:
                        upward.append("%s:%d includes %s" % (os.path.relpath(path, src), n,
                                                            line.strip().split()[-1]))
    order = [f for layer in LAYERS for f in layer]
    print("includes from a folder (row) to another (column):")
    print("%-11s" % "" + "".join("%5s" % f[:4] for f in order))
    for a in order:
        print("%-11s" % a + "".join("%5s" % (edges.get((a, b), "") or ".") for b in order))
    print()
    if upward:
        print("%d includes go upwards:" % len(upward))
        for u in upward:
            print("  " + u)
        return 1
    print("no include goes upwards")
    return 0


if __name__ == "__main__":
    sys.exit(main())
