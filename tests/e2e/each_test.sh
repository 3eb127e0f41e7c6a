#!/usr/bin/env bash
# --each of the real binary over two folders whose books differ, in both
# orders: the bookkeeping report of each folder's books alone first, each
# page naming its books under the title, then the report of both together,
# byte for byte what it is without --each; with copies, each report's in
# turn; on a printer file, as text, and as PDFs whose footers name each
# job's own books. The tax summary the same way: each folder's own summary,
# then the summary of both.
source "$(dirname "$0")/answers.sh" "$1"
command -v pdftotext >/dev/null || { echo "each_test: pdftotext is not installed (poppler-utils)" >&2; exit 1; }
answers_python <<'PY' || exit 1
import glob, os, shutil, subprocess
from answers_lib import *

write_books(os.path.join(tmp, "maple"), [
    unit(b"M1", rent=1000, months=[1000] * 12, amounts={"OTHER INCOME": 300, "REPAIRS": 800, "TAXES/LICENSES": 1200}),
    unit(b"M2", rent=500, months=[500] * 6, amounts={"CLEANING": 100.25}),
])
write_books(os.path.join(tmp, "oak"), [
    unit(b"O1", rent=750, months=[750] * 12, amounts={"INSURANCE": 300, "UTILITIES": 49.5}),
])
for f in ("maple", "oak"):
    shutil.copytree(os.path.join(tmp, f), os.path.join(tmp, f, "2026"))
cash_flows = {"maple": "13,199.75", "oak": "8,650.50", "both": "21,850.25"}

def named(page, books):
    """The page of a report with the line naming its books under its title."""
    head = b"\x12\r\n" + b" " * 29 + b"RENTAL INCOME AND EXPENSES\r\n\r\n"
    if not page.startswith(head):
        fail("a bookkeeping page begins %r" % page[:60])
    return head + b"BOOKS: " + books.encode() + b"\r\n" + page[len(head):]

for order in (["maple", "oak"], ["oak", "maple"]):
    label = " ".join(order)
    together = printed("--print", "bookkeeping", *folders(order))
    if b"BOOKS" in together:
        fail(label + ": the report without --each names books")
    alone = {f: printed("--print", "bookkeeping", "-d", f) for f in order}
    # Each folder's page, then the report of both as it is without --each.
    want = b"".join(named(alone[f], f) for f in order) + together
    expect(label + ": --each", printed("--print", "bookkeeping", "--each", *folders(order)), want)
    got = [[l.split()[-1] for l in p if l.startswith("CASH FLOW")] for p in pages(want)]
    expect(label + ": the cash flow of each page", got, [[cash_flows[f]] for f in order] + [[cash_flows["both"]]])
    # Copies: each report's copies before the next report.
    want = b"".join(named(alone[f], f) * 2 for f in order) + together * 2
    expect(label + ": --each --copies 2", printed("--print", "bookkeeping", "--each", "--copies", "2", *folders(order)), want)

    # As text: the same pages, a form feed after each.
    text = os.path.join(tmp, "out.txt")
    if os.path.exists(text):
        os.remove(text)
    ran("--print", "bookkeeping", "--each", *folders(order), "-p", "text:" + text)
    shown = read(text).decode("utf-8").split("\f")
    expect(label + ": text pages", len(shown), 4)
    for page, books in zip(shown, order + [None]):
        names = [l for l in page.split("\n") if l.startswith("BOOKS")]
        expect(label + ": text page of " + str(books), names, ["BOOKS: " + books] if books else [])

    # As PDFs: a file a report, its footer naming that report's books.
    pdfs = os.path.join(tmp, "pdf-" + order[0])
    os.mkdir(pdfs)
    ran("--print", "bookkeeping", "--each", *folders(order), "-p", "pdf:" + pdfs)
    seen = []
    for pdf in glob.glob(os.path.join(pdfs, "*.pdf")):
        words = subprocess.run(["pdftotext", pdf, "-"], capture_output=True, check=True).stdout.decode()
        books = [l for l in words.split("\n") if l.startswith("BOOKS: ")]
        footer = [l for l in words.split("\n") if l.startswith("Proplex bookkeeping report - ")]
        if len(footer) != 1:
            fail("%s: %s has no footer of its own: %r" % (label, pdf, words))
        seen.append((books, footer[0].split(" - ")[1]))
    want = [(["BOOKS: " + f], f) for f in order] + [([], ", ".join(order))]
    expect(label + ": the PDFs", sorted(seen), sorted(want))

    # The tax summary: each folder's own summary, then both, as without --each.
    year = ["--year", "2026"]
    want = b"".join(printed("--print", "tax-summary", *year, "-d", f) for f in order) + printed("--print", "tax-summary", *year, *folders(order))
    got = printed("--print", "tax-summary", "--each", *year, *folders(order))
    expect(label + ": tax summary --each", got, want)
    legends = [[l for l in p if l[:7] in ("A      ", "B      ")] for p in pages(got)]
    expect(label + ": the columns of each summary", legends,
           [["A      %s 2026" % f] for f in order] + [["A      %s 2026" % order[0], "B      %s 2026" % order[1]]])
PY
echo "each: ok"
