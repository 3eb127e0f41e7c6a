#!/usr/bin/env bash
# The screen keeps to the folder of its books, from the real binary: started
# in another folder with --data, its printer file lands beside the books;
# the books' folder is then renamed and another made at its name, and the
# next report and a delete still go to the folder it opened, never to the
# stranger at the old name or to the folder it was started in.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

books="$E2E_TMP/books"
mkdir -p "$books"
make_books "$books" 3
pages() { tr -cd '\f' <"$1" 2>/dev/null | wc -c; }

e2e_start --data "$books"
to_menu
print_entries
expect_eq "pages beside the books" "$(pages "$books/LPT1.TXT")" 1

# The folder moves away, and a stranger takes its name.
mv "$books" "$E2E_TMP/moved"
mkdir -p "$books"
make_books "$books" 1
stranger=$(snapshot "$books")
print_entries
expect_eq "pages in the folder moved" "$(pages "$E2E_TMP/moved/LPT1.TXT")" 2
[ -e "$books/LPT1.TXT" ] && e2e_fail "a report went to the folder now at the old name"
to_entry
find_unit D "UNIT 2"
e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
e2e_type y
e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
expect_eq "the count of the books moved" "$(od -An -c "$E2E_TMP/moved/PXMAXREC.XD" | tr -s ' ')" " 2 \r \n"
e2e_type e
e2e_wait_at 20 15 "Please Enter Your Choice: "
leave
expect_eq "the stranger's books" "$(snapshot "$books")" "$stranger"
expect_eq "what the stranger's folder holds" "$(ls -A "$books" | tr '\n' ' ')" "PXMAXREC.XD RENT.XD "
expect_eq "what the folder it started in holds" "$(ls -A "$E2E_DATA")" ""
echo "bound folder: ok"
