#!/usr/bin/env bash
# The tax summary of the real binary, printed and as CSV, over three folders
# whose books differ (every report amount somewhere, cents, a refund as a
# negative expense, an all-zero unit), in two orders: each line of each
# folder and of the total against figures summed by hand, the lines the
# books do not keep said so, never 0.00, the columns named as the export
# names the books (the one folder no -d names, by its own name); and line
# 21 the CASH FLOW of the bookkeeping report of the same folders, together
# and each alone.
source "$(dirname "$0")/answers.sh" "$1"
answers_python <<'PY' || exit 1
import os
from answers_lib import *

write_books(os.path.join(tmp, "maple"), [
    unit(b"M1", rent=1000, months=[1000] * 12, amounts={
        "OTHER INCOME": 300, "ADVERTISING": 100, "CLEANING": 200, "GARDENING": 50, "JANITOR/HEATING": 25,
        "COMMISIONS": 10, "INSURANCE": 400, "MORTGAGE INTEREST": 3000, "LEGAL ACCOUNTING": 150, "REPAIRS": 800,
        "SUPPLIES": 60, "TAXES/LICENSES": 1200, "TELEPHONE": 90, "TRAVEL/TRANS.": 70, "UTILITIES": 500,
        "MISCELLANIOUS": 40}),
    unit(b"M2", rent=500, months=[500] * 12, amounts={"CLEANING": 100, "REPAIRS": 200.5}),
])
write_books(os.path.join(tmp, "oak"), [
    unit(b"O1", rent=750, months=[750] * 12, amounts={
        "OTHER INCOME": 12.25, "COMMISIONS": 450, "INSURANCE": 300, "JANITOR/HEATING": 600, "REPAIRS": 2500,
        "TAXES/LICENSES": 900}),
])
write_books(os.path.join(tmp, "pine"), [
    unit(b"P1", rent=400, months=[400] * 12, amounts={
        "OTHER INCOME": 1200, "ADVERTISING": 35.5, "TRAVEL/TRANS.": 120.25, "MISCELLANIOUS": 10}),
    unit(b"P2", amounts={"UTILITIES": 250, "TELEPHONE": 49.5, "LEGAL ACCOUNTING": 800, "REPAIRS": -100}),
    unit(b"P3"),
])
NOT_KEPT = None
# Each line, summed by hand: maple, oak, pine, the total.
lines = [
    (3, "Rents received", ["18300.00", "9012.25", "6000.00", "33312.25"]),
    (4, "Royalties received", NOT_KEPT),
    (5, "Advertising", ["100.00", "0.00", "35.50", "135.50"]),
    (6, "Auto and travel", ["70.00", "0.00", "120.25", "190.25"]),
    (7, "Cleaning and maintenance", ["375.00", "600.00", "0.00", "975.00"]),
    (8, "Commissions", ["10.00", "450.00", "0.00", "460.00"]),
    (9, "Insurance", ["400.00", "300.00", "0.00", "700.00"]),
    (10, "Legal and other professional fees", ["150.00", "0.00", "800.00", "950.00"]),
    (11, "Management fees", NOT_KEPT),
    (12, "Mortgage interest", ["3000.00", "0.00", "0.00", "3000.00"]),
    (13, "Other interest", NOT_KEPT),
    (14, "Repairs", ["1000.50", "2500.00", "-100.00", "3400.50"]),
    (15, "Supplies", ["60.00", "0.00", "0.00", "60.00"]),
    (16, "Taxes", ["1200.00", "900.00", "0.00", "2100.00"]),
    (17, "Utilities", ["590.00", "0.00", "299.50", "889.50"]),
    (18, "Depreciation expense or depletion", NOT_KEPT),
    (19, "Other", ["40.00", "0.00", "10.00", "50.00"]),
    (20, "Total expenses", ["6995.50", "4750.00", "1165.25", "12910.75"]),
    (21, "Income or loss", ["11304.50", "4262.25", "4834.75", "20401.50"]),
]
column = {"maple": 0, "oak": 1, "pine": 2}

def cash_flow(*order):
    """The CASH FLOW the bookkeeping report prints of the folders."""
    paper = paper_lines(printed("--print", "bookkeeping", *folders(order)))
    found = [l.split()[-1] for l in paper if l.startswith("CASH FLOW")]
    expect("one CASH FLOW line of " + " ".join(order), len(found), 1)
    return found[0]

for order in (["maple", "oak", "pine"], ["pine", "oak", "maple"]):
    label = " ".join(order)
    picked = [column[f] for f in order] + [3]
    # The CSV: a row a line, a column a folder as typed, then the total.
    rows = csv_rows(ran("--export", "tax-summary", *folders(order)).stdout)
    expect(label + ": CSV header", rows[0], ["line", "description"] + order + ["total"])
    want_rows = [[str(n), d] + (["not kept"] * 4 if v is NOT_KEPT else [v[i] for i in picked]) for n, d, v in lines]
    expect(label + ": CSV rows", rows[1:], want_rows)
    # The paper: the three folders as the form's columns A, B and C, the total after them.
    page = pages(printed("--print", "tax-summary", *folders(order)))
    expect(label + ": pages", len(page), 1)
    page = page[0]
    expect(label + ": the worksheet", page[2], "A WORKSHEET FOR THE PREPARER OF SCHEDULE E, PART I: THIS IS NOT THE FORM")
    expect(label + ": the columns' books", page[4:8],
           ["%-7s%s" % (c, f) for c, f in zip("ABC", order)] + ["TOTAL  ALL THE BOOKS"])
    on_paper = {}
    for l in page:
        if len(l) > 3 and l[:2].strip().isdigit() and l[2] == " ":
            on_paper[int(l[:2])] = [l[29 + 13 * i:41 + 13 * i].strip() for i in range(4)]
    for n, d, v in lines:
        want = ["NOT KEPT"] * 4 if v is NOT_KEPT else [paper_amount(v[i]) for i in picked]
        expect("%s: line %d on paper" % (label, n), on_paper.get(n), want)
    # Line 21 is the bookkeeping report's CASH FLOW, of all and of each.
    expect(label + ": line 21 and the CASH FLOW", on_paper[21][3], cash_flow(*order))
    for i, f in enumerate(order):
        expect("%s: line 21 of %s and its CASH FLOW" % (label, f), on_paper[21][i], cash_flow(f))

# The one folder no -d names is called by its name, from where it is found:
# the current folder or PROPLEX_DATA.
for where, env in ((os.path.join(tmp, "pine"), {}), (tmp, {"PROPLEX_DATA": os.path.join(tmp, "pine")})):
    rows = csv_rows(ran("--export", "tax-summary", cwd=where, env=env).stdout)
    expect("one folder from %s %s: CSV header" % (where, env), rows[0], ["line", "description", "pine", "total"])
    expect("one folder from %s %s: line 21" % (where, env), rows[-1], ["21", "Income or loss", "4834.75", "4834.75"])
PY
echo "tax summary: ok"
