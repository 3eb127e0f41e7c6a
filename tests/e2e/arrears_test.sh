#!/usr/bin/env bash
# The arrears of the real binary, printed and as CSV, over two folders whose
# books differ (a unit paid in full, one short, one paid ahead, one with
# rent received but none agreed, one all zero, one paid late in cents, a
# name in code page 437), in both orders, through January, March, June and
# December, the month given in each of its forms: each unit's rent due,
# received, owed and months short, the units behind, the total owed, the
# units left out, and the books' names on paper and in the CSV. By default
# the current month of the current books, December of a closed year; one
# folder has no BOOKS column.
source "$(dirname "$0")/answers.sh" "$1"
answers_python <<'PY' || exit 1
import datetime, decimal, os, shutil
from answers_lib import *

write_books(os.path.join(tmp, "maple"), [
    unit(b"PAID 1", b"Ann Lee", 500, [500] * 12),
    unit(b"SHORT 2", b'Bo, "B" Ray', 400, [400, 150, 400, 0] + [400] * 8),
    unit(b"OVER 3", b"-Cy", 300, [900, 0, 0, 0, 0, 0] + [300] * 6),
    unit(b"NO RENT", b"Di", 0, [100]),
])
write_books(os.path.join(tmp, "oak"), [
    unit(b"ZERO 1", tag=b"N"),
    unit(b"LATE 2", b"Ed", 1000.5, [0, 0, 2001] + [1000.5] * 9),
    unit(b"CAF\x82 4", b"Fay", 250, [250] * 12),
])
books = {"maple": ["PAID 1", "SHORT 2", "OVER 3"], "oak": ["LATE 2", "CAF\u00e9 4"]}
tenants = {"PAID 1": "Ann Lee", "SHORT 2": 'Bo, "B" Ray', "OVER 3": "'-Cy", "LATE 2": "Ed", "CAF\u00e9 4": "Fay"}
rents = {"PAID 1": "500.00", "SHORT 2": "400.00", "OVER 3": "300.00", "LATE 2": "1000.50", "CAF\u00e9 4": "250.00"}
# Through each month: each unit's rent due, received, owed and the months
# short, summed by hand; then the units behind and the total owed of both
# folders.
want = {
    1: ({"PAID 1": ("500.00", "500.00", "0.00", ""), "SHORT 2": ("400.00", "400.00", "0.00", ""),
         "OVER 3": ("300.00", "900.00", "0.00", ""), "LATE 2": ("1000.50", "0.00", "1000.50", "JAN"),
         "CAF\u00e9 4": ("250.00", "250.00", "0.00", "")}, 1, "1000.50"),
    3: ({"PAID 1": ("1500.00", "1500.00", "0.00", ""), "SHORT 2": ("1200.00", "950.00", "250.00", "FEB"),
         "OVER 3": ("900.00", "900.00", "0.00", "FEB MAR"), "LATE 2": ("3001.50", "2001.00", "1000.50", "JAN FEB"),
         "CAF\u00e9 4": ("750.00", "750.00", "0.00", "")}, 2, "1250.50"),
    6: ({"PAID 1": ("3000.00", "3000.00", "0.00", ""), "SHORT 2": ("2400.00", "1750.00", "650.00", "FEB APR"),
         "OVER 3": ("1800.00", "900.00", "900.00", "FEB MAR APR MAY JUN"),
         "LATE 2": ("6003.00", "5002.50", "1000.50", "JAN FEB"), "CAF\u00e9 4": ("1500.00", "1500.00", "0.00", "")},
        3, "2550.50"),
    12: ({"PAID 1": ("6000.00", "6000.00", "0.00", ""), "SHORT 2": ("4800.00", "4150.00", "650.00", "FEB APR"),
          "OVER 3": ("3600.00", "2700.00", "900.00", "FEB MAR APR MAY JUN"),
          "LATE 2": ("12006.00", "11005.50", "1000.50", "JAN FEB"),
          "CAF\u00e9 4": ("3000.00", "3000.00", "0.00", "")}, 3, "2550.50"),
}
left_out = {"maple": 1, "oak": 1}  # NO RENT; ZERO 1
# The month as typed, in each of its forms, on paper and in the CSV.
typed = {1: ("01", "jan"), 3: ("MAR", "3"), 6: ("jun", "06"), 12: ("12", "dEc")}

def summary(order, month):
    """The units behind, the total owed and the units left out of the folders."""
    owed = [want[month][0][u][2] for f in order for u in books[f]]
    behind = sum(1 for o in owed if o != "0.00")
    total = sum((decimal.Decimal(o) for o in owed), decimal.Decimal("0.00"))
    if len(order) > 1:
        expect("the sums through %d of both folders" % month, (behind, str(total)), want[month][1:])
    return str(behind), str(total), str(sum(left_out[f] for f in order))

def paper_short(month, short):
    return "".join(MONTHS[m][0] if MONTHS[m] in short.split() else "." for m in range(month))

def this_year_and_month():
    today = datetime.date.today()
    return today.year, today.month

def check_paper(label, data, order, names, month, year):
    """The one page of the arrears: the heading, each book's units under its
    name (one book: no such lines), the summary."""
    lines = pages(data)
    expect(label + ": pages", len(lines), 1)
    page = lines[0]
    expect(label + ": title", page[0], " " * 29 + "RENTAL ARREARS")
    expect(label + ": through", page[1], " " * 29 + "THROUGH %s %d" % (MONTH_NAMES[month - 1], year))
    expect(label + ": the books", page[2], "BOOKS: " + ", ".join(names))
    expect(label + ": heads", page[4].split(), ["UNIT", "NAME", "RENT", "DUE", "RECEIVED", "OWED", "MONTHS", "SHORT"])
    units, book, got = want[month][0], None, []
    summary_at = next(i for i, line in enumerate(page) if line.startswith("UNITS BEHIND"))
    for line in page[7:summary_at]:
        if line.startswith("BOOKS: "):
            book = line[len("BOOKS: "):]
        elif line:
            got.append((book, line[:25].rstrip(), line[26:38].strip(), line[39:51].strip(), line[52:64].strip(),
                        line[65:]))
    wanted = []
    for f, name in zip(order, names):
        for u in books[f]:
            due, received, owed, short = units[u]
            wanted.append((name if len(order) > 1 else None, u, paper_amount(due), paper_amount(received),
                           paper_amount(owed), paper_short(month, short)))
    expect(label + ": the units on paper", got, wanted)
    behind, total, left = summary(order, month)
    tail = page[summary_at:]
    expect(label + ": units behind", tail[0].split(), ["UNITS", "BEHIND", behind])
    expect(label + ": total owed", tail[1].split(), ["TOTAL", "OWED", paper_amount(total)])
    expect(label + ": left out", tail[2], "UNITS WITHOUT A MONTHLY RENT, LEFT OUT" + left.rjust(64 - 38))

def check_csv(label, data, order, names, month, year):
    rows = csv_rows(data)
    several = len(order) > 1
    head = ["BOOKS"] if several else []
    expect(label + ": header", rows[0],
           head + ["UNIT NAME", "TENENTS NAME", "MONTHLY RENT", "RENT DUE", "RENT RECEIVED", "OWED", "MONTHS SHORT"])
    wanted = []
    for f, name in zip(order, names):
        for u in books[f]:
            wanted.append(([name] if several else []) + [u, tenants[u], rents[u], *want[month][0][u]])
    through = " THROUGH %s %d" % (MONTH_NAMES[month - 1], year)
    blank = [""] if several else []
    behind, total, left = summary(order, month)
    wanted.append(blank + ["UNITS BEHIND" + through, "", "", "", "", behind, ""])
    wanted.append(blank + ["TOTAL OWED" + through, "", "", "", "", total, ""])
    wanted.append(blank + ["UNITS WITHOUT A MONTHLY RENT, LEFT OUT", "", left, "", "", "", ""])
    expect(label + ": the rows", rows[1:], wanted)

for order in (["maple", "oak"], ["oak", "maple"]):
    for month, (on_paper, in_csv) in typed.items():
        label = "%s through %s" % (" ".join(order), on_paper)
        year, _ = this_year_and_month()
        paper = printed("--print", "arrears", *folders(order), "--through", on_paper)
        check_paper(label, paper, order, order, month, year)
        p = ran("--export", "arrears", *folders(order), "--through", in_csv)
        check_csv(label + ", CSV", p.stdout, order, order, month, year)

# One folder: its name heads the page, and the CSV has no BOOKS column.
for f in ("maple", "oak"):
    year, _ = this_year_and_month()
    paper = printed("--print", "arrears", "--through", "6", cwd=os.path.join(tmp, f))
    check_paper(f + " alone", paper, [f], [f], 6, year)
    p = ran("--export", "arrears", "--through", "6", "-o", os.path.join(tmp, "one.csv"), "-d", f)
    expect(f + " alone, -o: standard output", p.stdout, b"")
    check_csv(f + " alone, CSV", read(os.path.join(tmp, "one.csv")), [f], [f], 6, year)

# By default the current month: the same bytes as --through that month,
# the month read before and after in case it turned meanwhile.
for attempt in range(2):
    before = this_year_and_month()
    csv_default = ran("--export", "arrears", *folders(["oak", "maple"])).stdout
    paper_default = printed("--print", "arrears", *folders(["oak", "maple"]))
    csv_month = ran("--export", "arrears", *folders(["oak", "maple"]), "--through", str(before[1])).stdout
    paper_month = printed("--print", "arrears", *folders(["oak", "maple"]), "--through", str(before[1]))
    if this_year_and_month() == before:
        break
expect("the default month, CSV", csv_default, csv_month)
expect("the default month, paper", paper_default, paper_month)
expect("the default month's heading", paper_lines(paper_default)[1],
       " " * 29 + "THROUGH %s %d" % (MONTH_NAMES[before[1] - 1], before[0]))

# A closed year: December of that year by default, the books named by the
# folder and the year; --through still says which month.
for f in ("maple", "oak"):
    shutil.copytree(os.path.join(tmp, f), os.path.join(tmp, f, "2026"))
paper = printed("--print", "arrears", "--year", "2026", *folders(["maple", "oak"]))
check_paper("the closed year", paper, ["maple", "oak"], ["maple 2026", "oak 2026"], 12, 2026)
p = ran("--export", "arrears", "--year", "2026", *folders(["oak", "maple"]))
check_csv("the closed year, CSV", p.stdout, ["oak", "maple"], ["oak/2026", "maple/2026"], 12, 2026)
p = ran("--export", "arrears", "--year", "2026", "--through", "Mar", *folders(["maple", "oak"]))
check_csv("the closed year through March", p.stdout, ["maple", "oak"], ["maple/2026", "oak/2026"], 3, 2026)
PY
echo "arrears: ok"
