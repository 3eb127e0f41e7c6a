#!/usr/bin/env bash
# The screen on a closed year's books (--year), by the real binary on the
# real disk, as an ordinary user (root may write to a read-only folder). The
# year's folder is read-only, so what the screen prints to a file or folder
# named without a path lands beside the books the year was kept from: a
# unit viewed and printed again goes to their LPT1.TXT, and with a bare pdf
# to a PDF there named by the unit. The lines below the exit screen say the
# books were a closed year's, read-only, and where the job went; the year's
# folder is left as the close made it.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
source "$(dirname "$0")/books_lib.sh"

e2e_ordinary_user
make_books "$E2E_DATA" 3
chown -R "$user:$user" "$E2E_DATA"
year=$(($(date +%Y) - 1))
e2e_as_user "$E2E_BIN" --close-year "$year" --yes -d "$E2E_DATA" </dev/null >/dev/null 2>"$E2E_TMP/close.err" ||
  e2e_fail "the close of $year: $(cat "$E2E_TMP/close.err")"
kept="$E2E_DATA/$year"
expect_eq "the year's folder, read-only" "$(stat -c %a "$kept")" 555
year_files() { (cd "$kept" && for f in $(ls -A); do echo "$f $(sha256sum <"$f")"; done); }
was=$(year_files)

# print_unit_2: from the title, UNIT 2 viewed and printed once; back at the main menu.
print_unit_2() {
  to_menu
  print_viewed "UNIT 2"
}

# ---- The default printer file, beside the books ----
e2e_start --year "$year"
print_unit_2
e2e_exit_via_menu
e2e_wait_line "proplex: 1 job printed to"
expect_eq "the lines below the exit screen" "$(e2e_below_exit_screen)" \
  "$(printf '%s\n' "proplex: the books of $year (closed, read-only) are in $kept" \
    "proplex: 1 job printed to the file $E2E_DATA/LPT1.TXT")"
e2e_tmux kill-server
[ -f "$E2E_DATA/LPT1.TXT" ] || e2e_fail "no LPT1.TXT beside the books"
expect_eq "the unit printed" "$(grep -ac '^UNIT 2' "$E2E_DATA/LPT1.TXT")" 1
expect_eq "its other income, as the year kept it" "$(grep -ao '^OTHER INCOME  *[0-9,.]*' "$E2E_DATA/LPT1.TXT" | tr -s ' ')" \
  "OTHER INCOME 725.50"
expect_eq "the year's folder after the reprint" "$(year_files)" "$was"

# ---- A bare pdf: the folder of the books, the file named by the unit ----
e2e_start --year "$year" -p pdf
print_unit_2
e2e_exit_via_menu
e2e_wait_line "proplex: 1 job printed to PDF files in $E2E_DATA"
e2e_tmux kill-server
mapfile -t pdfs < <(cd "$E2E_DATA" && ls -- *.pdf 2>/dev/null)
expect_eq "PDFs beside the books" "${#pdfs[@]}" 1
case ${pdfs[0]} in
  unit-report-unit-2-[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]-[0-9][0-9][0-9][0-9][0-9][0-9].pdf) ;;
  *) e2e_fail "the one unit's PDF is named ${pdfs[0]}" ;;
esac
pdftotext "$E2E_DATA/${pdfs[0]}" - | grep -q "Proplex bookkeeping report - data $year - printed" ||
  e2e_fail "the PDF's footer does not name the closed year: $(pdftotext "$E2E_DATA/${pdfs[0]}" - | tail -3)"
expect_eq "the year's folder after the PDF" "$(year_files)" "$was"
echo "closed_year_test: ok"
