#!/usr/bin/env bash
# Copies of the viewer with their installation areas patched as an installer
# patches them (marker found in the file, bytes changed in place), each run in
# tmux next to the shipped binary: a key binding added in the table's free
# space, a binding moved to other keys, colour entry 2 (status lines, marker
# digits, the found string), the default extension and the insert default of
# the main area, and the monochrome table on a terminal without colours. Each
# copy shows its own change and nothing else; the shipped binary is unchanged.
. "$(dirname "$0")/lib.sh"

. "$(dirname "$0")/_session.sh"


# patch_copy OUT OP...: a copy of the viewer with the installation areas
# changed. Ops: key-add=HEX (an entry put before the table's terminator),
# key-move=OLDHEX:NEWHEX (the first entry equal to OLDHEX rewritten),
# colour=I:HEX and mono=I:HEX (attribute table entries), ext=TEXT and
# insert=0|1 (main area). Only bytes inside the areas may change.
patch_copy() {
    python3 - "$PELIX_BIN" "$@" <<'PY' || e2e_fail "patching $2 failed"
import os, sys
src, dst, *ops = sys.argv[1:]
data = bytearray(open(src, "rb").read())
orig = bytes(data)
def area(text, size):
    marker = bytes([len(text)]) + text.encode()
    at = data.find(marker)
    assert at >= 0 and data.find(marker, at + 1) < 0, text
    return at, size
keys, _ = area("KEYBOARD INSTALLATION AREA", 541)
screen, _ = area("SCREEN INSTALLATION AREA", 60)
main, _ = area("MAIN INSTALLATION AREA", 32)
table = keys + 29
def entries():
    p = table
    while data[p]:
        yield p, bytes(data[p:p + data[p] + 2])
        p += data[p] + 2
    yield p, b""
for op in ops:
    kind, _, arg = op.partition("=")
    if kind == "key-add":
        entry = bytes.fromhex(arg)
        end = list(entries())[-1][0]
        assert end + len(entry) < table + 512
        data[end:end + len(entry) + 1] = entry + b"\0"
    elif kind == "key-move":
        old, new = (bytes.fromhex(x) for x in arg.split(":"))
        assert len(old) == len(new)
        at = next(p for p, e in entries() if e == old)
        data[at:at + len(new)] = new
    elif kind in ("colour", "mono"):
        i, v = arg.split(":")
        data[screen + (42 if kind == "colour" else 26) + int(i)] = int(v, 16)
    elif kind == "ext":
        data[main + 26:main + 30] = bytes([len(arg)]) + arg.encode().ljust(3, b"\0")
    elif kind == "insert":
        data[main + 30] = int(arg)
    else:
        raise SystemExit("unknown op " + op)
# Outside the three areas the copy is the original, byte for byte.
at = 0
for start, size in sorted([(keys, 541), (screen, 60), (main, 32)]):
    assert data[at:start] == orig[at:start]
    at = start + size
assert len(data) == len(orig) and data[at:] == orig[at:]
open(dst, "wb").write(data)
os.chmod(dst, 0o755)
PY
}

# run BINARY TERM FILES...: the binary in a fresh pane, its output to the
# terminal recorded in out.N from its first byte on.
RUNS=0
run() {
    local bin=$1 term=$2
    shift 2
    RUNS=$((RUNS + 1))
    OUT=$E2E_DIR/out.$RUNS
    rm -f "$E2E_DIR/go"
    E2E_TERM=$term e2e_start "while [ ! -e go ]; do sleep 0.02; done; exec $(printf %q "$bin") $*"
    e2e_tmux pipe-pane -t e2e -O "cat >$(printf %q "$OUT")"
    touch "$E2E_DIR/go"
}
# The cursor styles the viewer sent so far: B for block, U for underline.
styles() { python3 -c 'import re,sys; print("".join("BU"[m == b"3"] for m in re.findall(rb"\x1b\[([13]) q", open(sys.argv[1], "rb").read())))' "$OUT"; }
expect_alive() {  # the viewer is still running: C-PPage then Down gives line 2
    e2e_keys C-PPage Down
    wait_status 2 "$1" 2 1
}

cd "$E2E_DIR" || exit 1
for ((i = 1; i <= 60; i++)); do printf 'line %02d of the notes\r\n' "$i"; done >notes.txt
printf 'the log file\r\n' >notes.log
STATUS=90/46 TEXT=93/44

# The shipped binary: F5 is unbound, ^K X does nothing and ^K Q closes; status
# lines in 0x38; a name without extension is taken as it is; windows are in
# insert mode, so the cursor is a block.
run "$PELIX_BIN" "$E2E_TERM" notes.txt
wait_status 2 NOTES.TXT 1 1 1
same_attrs 2 1 80 $STATUS
same_attrs 3 1 80 $TEXT
e2e_keys F5
expect_alive NOTES.TXT
[ "$(styles)" = B ] || e2e_fail "shipped: cursor styles sent '$(styles)', want a block"
e2e_keys C-o a
wait_row 1 " Pathname of file:  D:\\NOTES.TXT"
type_text notes
e2e_keys Enter
wait_status 14 NOTES. 1 1 0
e2e_keys C-j e
wait_row 1 " 3 Character Extension:  "
row 1 | grep -q 'Extension:  [A-Z]' && e2e_fail "shipped default extension is not empty"
e2e_keys Escape
wait_blank 1
e2e_keys C-k x C-PPage Down
wait_status 14 NOTES. 1 1 0
e2e_keys C-k q
wait_layout 2
e2e_keys C-k q
e2e_wait_dead || e2e_fail "shipped: ^K Q does not end the viewer"

# Keys: F5 (0, scan code 0x3F) added as "end of text" (code 11) in the free
# space, and the close command moved from ^K ^Q to ^K ^X.
patch_copy "$E2E_DIR/pelix-keys" key-add=02003f0b key-move=020b1129:020b1829
run "$E2E_DIR/pelix-keys" "$E2E_TERM" notes.txt
wait_status 2 NOTES.TXT 1 1 1
same_attrs 2 1 80 $STATUS
e2e_keys F5
wait_status 2 NOTES.TXT 61 1 1320
e2e_keys C-k q
expect_alive NOTES.TXT
e2e_keys C-k x
e2e_wait_dead || e2e_fail "patched ^K X does not close the last window"

# Colour entry 2 := 0x4E (yellow on red): every status line, the marker digit
# and the found string; text rows and the message line stay as shipped.
patch_copy "$E2E_DIR/pelix-colour" colour=2:4e
run "$E2E_DIR/pelix-colour" "$E2E_TERM" notes.txt notes.log
wait_status 14 NOTES.LOG 1 1 1
same_attrs 2 1 80 93/41
same_attrs 14 1 80 93/41
same_attrs 3 1 80 $TEXT
same_attrs 15 1 80 $TEXT
e2e_keys C-k 5
wait_row 15 "5he log file"
same_attrs 15 1 1 93/41
same_attrs 15 2 79 $TEXT
e2e_keys C-o p C-q f
wait_row 1 " Search for:  "
same_attrs 1 2 11 97/40
type_text notes
e2e_keys Enter Enter
wait_status 2 NOTES.TXT 1 21
same_attrs 3 16 5 93/41
same_attrs 3 1 15 $TEXT
same_attrs 3 21 60 $TEXT
e2e_keys C-k q
wait_status 2 NOTES.LOG 1 1 1
e2e_keys C-k q
e2e_wait_dead || e2e_fail "colour copy did not end"

# Main area: default extension LOG, windows not in insert mode. A name typed
# without extension gets LOG; the cursor outside prompts is an underline, and a
# prompt (insert on) still shows a block.
patch_copy "$E2E_DIR/pelix-main" ext=LOG insert=0
run "$E2E_DIR/pelix-main" "$E2E_TERM"
wait_status 2 NONAME 1 1 0
same_attrs 2 1 80 $STATUS
e2e_keys Right
wait_status 2 NONAME 1 2 0
[ -z "$(styles)" ] || e2e_fail "main copy: cursor styles '$(styles)' before any prompt, want none (underline)"
e2e_keys C-o a
wait_row 1 " Pathname of file:  "
type_text notes
e2e_keys Enter
wait_status 14 NOTES.LOG 1 1 1
wait_row 15 "the log file"
[ "$(styles)" = BU ] || e2e_fail "main copy: cursor styles '$(styles)', want block in the prompt, then underline"
e2e_keys C-j e
wait_row 1 " 3 Character Extension:  LOG "
e2e_keys Escape
wait_blank 1
e2e_keys C-k q
wait_layout 2
e2e_keys C-k q
e2e_wait_dead || e2e_fail "main copy did not end"

# No colours (vt100): the monochrome table applies. Shipped, its entry 2 is
# reverse video; patched to 0x01 it is underlined, while a changed colour
# table changes nothing here.
if infocmp vt100 >/dev/null 2>&1; then
    run "$PELIX_BIN" vt100 notes.txt
    wait_status 2 NOTES.TXT 1 1 1
    same_attrs 2 1 80 d/dr
    same_attrs 3 1 80 d/d
    e2e_keys C-k q
    e2e_wait_dead || e2e_fail "shipped binary on vt100 did not end"

    patch_copy "$E2E_DIR/pelix-mono" mono=2:01 colour=2:4e
    run "$E2E_DIR/pelix-mono" vt100 notes.txt
    wait_status 2 NOTES.TXT 1 1 1
    same_attrs 2 1 80 d/du
    same_attrs 3 1 80 d/d
    e2e_keys C-k q
    e2e_wait_dead || e2e_fail "mono copy did not end"
else
    echo "no vt100 terminfo: monochrome table not checked"
fi

echo "ok: key, colour, main and monochrome patches act; the shipped binary as shipped"
