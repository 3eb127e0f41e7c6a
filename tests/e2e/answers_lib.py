"""Helpers of the end-to-end tests of the arrears, the tax summary and each
folder's own report (run by answers.sh): books written byte for byte, the
program run without a terminal, and what it printed or wrote read back (its
paper as code page 437 lines and pages, its CSV with Python's csv module)."""
import csv
import io
import os
import struct
import subprocess
import sys

# The test's temporary folder and the program, as answers.sh gives them.
tmp, binary = sys.argv[1], sys.argv[2]

WIDTHS = [25, 40, 40, 20, 20, 15]
# The report amounts and the monthly rent, in record order; the twelve
# months' rents follow them.
AMOUNTS = ["RENT INCOME", "OTHER INCOME", "ADVERTISING", "CLEANING", "COMMISIONS", "GARDENING", "INSURANCE",
           "MORTGAGE INTEREST", "JANITOR/HEATING", "LEGAL ACCOUNTING", "REPAIRS", "SUPPLIES", "TAXES/LICENSES",
           "TELEPHONE", "TRAVEL/TRANS.", "UTILITIES", "MISCELLANIOUS", "MONTHLY RENT"]
MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]
MONTH_NAMES = ["JANUARY", "FEBRUARY", "MARCH", "APRIL", "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER", "OCTOBER",
               "NOVEMBER", "DECEMBER"]


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def expect(what, got, want):
    if got != want:
        fail("%s:\n  got  %r\n  want %r" % (what, got, want))


def unit(name, tenant=b"", rent=0.0, months=(), amounts=None, tag=b"Y"):
    """One 401-byte record: texts in code page 437, the rents received from
    January in months, RENT INCOME their sum (as every edit makes it) unless
    amounts gives it, other amounts by their label."""
    values = [0.0] * 30
    values[AMOUNTS.index("MONTHLY RENT")] = rent
    for i, m in enumerate(months):
        values[18 + i] = m
    values[0] = sum(months)
    for label, v in (amounts or {}).items():
        values[AMOUNTS.index(label)] = v
    texts = [name, tenant, b"", b"", b"", b""]
    return b"".join(t.ljust(w, b" ") for t, w in zip(texts, WIDTHS)) + struct.pack("<30d", *values) + tag


def write_books(folder, units):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "RENT.XD"), "wb") as f:
        f.write(b"".join(units))
    with open(os.path.join(folder, "PXMAXREC.XD"), "wb") as f:
        f.write(b" %d \r\n" % len(units))


def run(*args, cwd=None, env=None):
    """The program without a terminal, in the temporary folder unless cwd
    says otherwise, env added to the environment. The sanitizer build's
    leak check can fail to stop the program's threads on a busy machine:
    that is the checker's failure, so such a run is made once more."""
    for attempt in (1, 2):
        p = subprocess.run([binary, *args], stdin=subprocess.DEVNULL, capture_output=True, cwd=cwd or tmp,
                           env=dict(os.environ, **(env or {})))
        if attempt == 1 and p.returncode != 0 and b"LeakSanitizer has encountered a fatal error" in p.stderr:
            print("the leak check could not stop the program; once more: %r" % (args,), file=sys.stderr)
            continue
        return p


def ran(*args, cwd=None, env=None):
    """run(), which must end with status 0 and say nothing."""
    p = run(*args, cwd=cwd, env=env)
    if p.returncode != 0 or p.stderr:
        fail("%s: status %d, said %r" % (" ".join(args), p.returncode, p.stderr.decode(errors="replace")))
    return p


def csv_rows(data):
    if not data.endswith(b"\r\n"):
        fail("the CSV does not end with CR LF: %r" % data[-20:])
    return list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))


def paper_lines(data):
    """The printed bytes as lines of text, code page 437 decoded."""
    if not data.endswith(b"\r\n"):
        fail("the paper does not end with CR LF: %r" % data[-20:])
    return data.decode("cp437").split("\r\n")[:-1]


def pages(data):
    """The printed bytes as pages: each its lines up to its form feed."""
    out = [[]]
    for line in paper_lines(data):
        if line == "\f":
            out.append([])
        else:
            out[-1].append(line)
    if out[-1]:
        fail("the paper does not end with a form feed: %r" % out[-1])
    return out[:-1]


def read(path):
    with open(path, "rb") as f:
        return f.read()


def printed(*args, cwd=None):
    """What the program prints to a printer file with args."""
    out = os.path.join(tmp, "printed.lpt")
    if os.path.exists(out):
        os.remove(out)
    ran(*args, "-p", out, cwd=cwd)
    return read(out)


def paper_amount(cell):
    """An amount of the CSV ("1500.00") as paper prints it ("1,500.00")."""
    sign, digits = ("-", cell[1:]) if cell.startswith("-") else ("", cell)
    whole, cents = digits.split(".")
    return sign + "{:,}".format(int(whole)) + "." + cents


def folders(order):
    """-d for each folder, in order."""
    return [a for f in order for a in ("-d", f)]
