#!/usr/bin/env bash
# Books an ordinary user may only read, or not even read, on the real disk
# and binary. As root the program runs as uid 65534 (setpriv), since root
# may write anything. Books that may only be read open for a view, a search
# and both reports; an add, change, delete or erase says at once what may
# not be written; books that may not be read say so. Never the advice to
# erase, and the files stay byte for byte as they were.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

e2e_ordinary_user
print="$E2E_TMP/print"
mkdir -p "$print"
chown "$user:$user" "$print"

# setup: three units owned by the user, the folder and files writable.
setup() {
  chmod -R u+rwx "$E2E_DATA" 2>/dev/null
  rm -rf "${E2E_DATA:?}" && mkdir -p "$E2E_DATA"
  make_books "$E2E_DATA" 3
  chown -R "$user:$user" "$E2E_DATA"
}

# start: the program on the books, its printer outside their folder.
start() {
  e2e_start -p "$print/LPT1.TXT"
  to_menu
}

# refused COMMAND WHAT: COMMAND (add, change, delete, erase, view) from the
# main menu meets WHAT on row 15, at once, and the files are as they were.
refused() {
  local command=$1 what=$2 then=${3:-NOTHING WAS CHANGED} before
  echo "row: $command: $what"
  before=$(snapshot "$E2E_DATA")
  case $command in
    add) to_entry; e2e_type A ;;
    change) to_entry; e2e_type C ;;
    delete) to_entry; e2e_type D ;;
    view) to_entry; find_unit V "UNIT 2" ;;
    erase) e2e_type 5; e2e_keys Enter; e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"; e2e_type Y; e2e_keys Enter ;;
  esac
  expect_trouble "$what" "$then"
  expect_eq "the files after $command" "$(snapshot "$E2E_DATA")" "$before"
  expect_eq "no journal left" "$(cd "$E2E_DATA" && ls -d PROPLEX.JN* 2>/dev/null)" ""
}

# readable: a view of UNIT 2 printed as a one-unit report, then the entries
# report and the bookkeeping report, each back at the main menu.
readable() {
  echo "row: view and both reports"
  rm -f "$print/LPT1.TXT"
  print_viewed "UNIT 2"
  print_entries
  e2e_type 2
  e2e_keys Enter
  e2e_wait_at 15 30 "HOW MANY COPIES?"
  e2e_type 1
  e2e_keys Enter
  e2e_wait_at 20 15 "Please Enter Your Choice: "
  grep -q "UNIT 2" "$print/LPT1.TXT" || e2e_fail "the viewed unit was not printed"
  expect_eq "units in the entries report" "$(grep -c '^UNIT [123] .*\.\.\. YES' "$print/LPT1.TXT")" 3
  expect_eq "other income, one unit then all" "$(grep -o '^OTHER INCOME  *[0-9,.]*' "$print/LPT1.TXT" | tr -s ' ')" \
    "$(printf 'OTHER INCOME 725.50\nOTHER INCOME 2,176.50')"
  expect_eq "report pages (two bookkeeping, one entries)" "$(tr -cd '\f' <"$print/LPT1.TXT" | wc -c)" 3
}

# ---- The files read-only ----
setup
chmod 444 "$E2E_DATA/RENT.XD" "$E2E_DATA/PXMAXREC.XD"
start
readable
for c in add change delete erase; do refused $c "RENT.XD IS READ-ONLY"; done
leave

# ---- Only the count read-only ----
setup
chmod 444 "$E2E_DATA/PXMAXREC.XD"
start
refused add "PXMAXREC.XD IS READ-ONLY"
refused delete "PXMAXREC.XD IS READ-ONLY"
leave

# ---- The folder read-only: no journal, no lock file can be made ----
setup
chmod 555 "$E2E_DATA"
start
readable
for c in add change delete erase; do refused $c "THE FOLDER OF YOUR FILES IS READ-ONLY"; done
leave
expect_eq "what the read-only folder holds" "$(ls "$E2E_DATA" | tr '\n' ' ')" "PXMAXREC.XD RENT.XD "

# ---- Files that may not be read ----
setup
chmod 000 "$E2E_DATA/PXMAXREC.XD"
start
refused view "PXMAXREC.XD MAY NOT BE READ"
refused add "PXMAXREC.XD MAY NOT BE READ"
leave
setup
chmod 000 "$E2E_DATA/RENT.XD"
start
refused view "RENT.XD MAY NOT BE READ"
refused erase "RENT.XD MAY NOT BE READ"
leave
echo "read_only_test: ok"
