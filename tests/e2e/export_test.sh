#!/usr/bin/env bash
# The CSV export of the real binary read back with Python's csv module:
# books written here byte by byte (tricky texts in code page 437 included)
# come back field for field, to standard output and with --output; bad books
# are refused with one line and status 1, and the folder is never written.
set -u
BIN=$(readlink -f "$1")
command -v python3 >/dev/null || { echo "export_test: python3 is not installed" >&2; exit 1; }
TMP=$(mktemp -d "${TMPDIR:-/tmp}/proplex-export.XXXXXX")
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$TMP/books"

python3 - "$TMP" "$BIN" <<'PY' || exit 1
import csv, hashlib, io, os, struct, subprocess, sys

tmp, binary = sys.argv[1], sys.argv[2]
books = os.path.join(tmp, "books")
widths = [25, 40, 40, 20, 20, 15]

def record(texts, amounts, tag):
    out = b""
    for t, w in zip(texts, widths):
        out += t.ljust(w, b" ")
    out += struct.pack("<30d", *amounts)
    return out + tag

units = [
    ([b"ELM 12, UPPER", b'JO "JJ" M\x81LLER', b"12 ELM ST", b"SPRINGDALE", b"OHIO", b"45011"],
     [11400.0, 120.25] + [0.0] * 15 + [950.0] + [950.0] * 12, b"Y"),
    ([b"CAF\x82 \xb0 DOWNSTAIRS", b"LINE\r\nBREAK", b"", b"", b"", b""],
     [0.0, -12.5, 3.1] + [0.0] * 27, b"N"),
    ([b"\x00" * 25, b"", b"", b"", b"", b""], [0.0] * 30, b"\x00"),
]
data = b"".join(record(*u) for u in units)
open(os.path.join(books, "RENT.XD"), "wb").write(data)
open(os.path.join(books, "PXMAXREC.XD"), "wb").write(b" 3 \r\n")

def fail(msg):
    print("FAIL: " + msg, file=sys.stderr)
    sys.exit(1)

def snapshot():
    return {n: hashlib.sha256(open(os.path.join(books, n), "rb").read()).hexdigest() for n in sorted(os.listdir(books))}

before = snapshot()
env = dict(os.environ, LC_ALL="de_DE.UTF-8", LC_NUMERIC="de_DE.UTF-8")
run = subprocess.run([binary, "--export", "csv", "--data", books], capture_output=True, env=env)
if run.returncode != 0:
    fail("export status %d: %s" % (run.returncode, run.stderr.decode()))
rows = list(csv.reader(io.StringIO(run.stdout.decode("utf-8"), newline="")))
if len(rows) != 4:
    fail("want a header and 3 rows, got %d rows" % len(rows))
header = rows[0]
if header[:3] != ["UNIT NAME", "TENENTS NAME", "UNIT ADDRESS"] or header[-1] != "PRINT TAG" or len(header) != 37:
    fail("header %r" % header)
if header[6] != "RENT INCOME *CALC*" or header[12] != "INSURANCE" or header[35] != "DEC RENT":
    fail("header labels %r" % header)
for (texts, amounts, tag), row in zip(units, rows[1:]):
    # Control codes show as the PC's glyphs, as on the screen: CR is a note, LF a ring.
    want = [t.replace(b"\x00", b" ").decode("cp437").rstrip(" ").replace("\r", "\u266a").replace("\n", "\u25d9")
            for t in texts]
    want += ["%.2f" % a for a in amounts]
    want += [tag.replace(b"\x00", b"").decode("cp437")]
    if row != want:
        fail("row\n got  %r\n want %r" % (row, want))
if rows[2][0] != "CAF\u00e9 \u2591 DOWNSTAIRS" or rows[2][1] != "LINE\u266a\u25d9BREAK":
    fail("code page 437 in a field: %r" % rows[2][:2])
if rows[1][:2] != ["ELM 12, UPPER", 'JO "JJ" M\u00fcLLER']:
    fail("a comma or quotes in a field: %r" % rows[1][:2])

out = os.path.join(tmp, "out.csv")
run = subprocess.run([binary, "--export=csv", "-o", out, "-d", books], capture_output=True)
if run.returncode != 0 or run.stdout != b"":
    fail("--output: status %d, stdout %r" % (run.returncode, run.stdout))
if list(csv.reader(open(out, newline="", encoding="utf-8"))) != rows:
    fail("--output wrote other rows than standard output")
if snapshot() != before:
    fail("the export changed the books")

# Bad books: one line on standard error, status 1, nothing on standard output.
for label, count, want in [
    ("no count file", None, "proplex: cannot export the books: no books in %s: PXMAXREC.XD is missing" % books),
    ("a count of 4 for 3 records", b" 4 \r\n", "proplex: cannot export the books: RENT.XD holds 3 records, but PXMAXREC.XD counts 4"),
    ("a count that is text", b"BAD\r\n", "proplex: cannot export the books: PXMAXREC.XD does not hold a record count"),
]:
    path = os.path.join(books, "PXMAXREC.XD")
    if count is None:
        os.remove(path)
    else:
        open(path, "wb").write(count)
    run = subprocess.run([binary, "--export", "csv"], capture_output=True, cwd=books)
    if run.returncode != 1 or run.stdout != b"" or run.stderr.decode() != want + "\n":
        fail("%s: status %d, stdout %r, stderr %r" % (label, run.returncode, run.stdout, run.stderr))
    if os.path.exists(os.path.join(books, "RENT.XD")) is False:
        fail("%s: RENT.XD went away" % label)
print("export: ok")
PY
