#!/usr/bin/env bash
# Every screen under the terminal types users have: xterm, xterm-256color,
# screen, tmux-256color, linux and vt100 (which has no colours: a monochrome
# screen). Each shows the same characters on the title, the main menu, data
# entry with its unit list and a unit, the calculator, the report's question
# and the exit screen; no character is drawn in its own background; the
# fields stand out from their labels. TERM=dumb and a type the system does
# not know say so before anything is drawn.
set -u
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
here=$(dirname "$0")
command -v python3 >/dev/null || { echo "terms_test: python3 is not installed" >&2; exit 1; }

put_books() {
  { printf '%-25s%-40s%95s' "ELM STREET 12" "JANE ROE" ""; head -c 240 /dev/zero; printf Y; } >"$E2E_DATA/RENT.XD"
  printf ' 1 \r\n' >"$E2E_DATA/PXMAXREC.XD"
}

# keep NAME: the screen as text (the menu's clock and date blanked) into
# $E2E_TMP/$TERM.NAME; every character must show.
keep() {
  local out="$E2E_TMP/$E2E_TERM.$1" bad
  e2e_screen | sed '1s/.\{20\}$//' >"$out"
  bad=$(e2e_screen_colour | python3 "$here/illegible.py")
  [ -z "$bad" ] || e2e_fail "$E2E_TERM, $1: characters drawn in their background: $(echo "$bad" | head -5)"
}

screens=(title menu entry list unit calc copies bye)
for E2E_TERM in xterm-256color xterm screen tmux-256color linux vt100; do
  put_books
  e2e_start
  e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
  keep title
  e2e_keys Enter
  e2e_wait_at 20 15 "Please Enter Your Choice:"
  keep menu
  e2e_type 1
  e2e_keys Enter
  e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
  keep entry
  e2e_type v
  e2e_wait_at 24 20 "F2 = LIST OF UNITS"
  e2e_keys F2
  e2e_wait_text "ELM STREET 12"
  keep list
  e2e_keys Enter
  e2e_wait_text "IS THIS THE CORRECT RECORD? (Y/N)"
  e2e_wait_at 4 20 "JANE ROE"
  keep unit
  # A field stands out from its label, in colour or not.
  [ "$(e2e_style_at 3 20)" != "$(e2e_style_at 3 1)" ] || e2e_fail "$E2E_TERM: the unit name looks like its label"
  e2e_type y
  e2e_wait_text "PRINT THIS RECORD? (Y/N)"
  e2e_type n
  e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
  e2e_type e
  e2e_wait_at 20 15 "Please Enter Your Choice:"
  e2e_type 4
  e2e_keys Enter
  e2e_wait_text "F7 for Printer"
  e2e_type "9/4"
  e2e_keys Enter
  e2e_wait_text "=          2.25"
  keep calc
  e2e_type q
  e2e_wait_at 20 15 "Please Enter Your Choice:"
  e2e_type 2
  e2e_keys Enter
  e2e_wait_at 15 30 "HOW MANY COPIES?"
  keep copies
  e2e_type 1
  e2e_keys Enter
  e2e_wait_at 20 15 "Please Enter Your Choice:"
  e2e_type 6
  e2e_keys Enter
  e2e_wait_at 22 1 "PRESS ANY KEY TO ENTER DOS..."
  keep bye
  e2e_type x
  e2e_wait_exit
  expect_eq "$E2E_TERM: exit status" "$E2E_STATUS" 0
  for s in "${screens[@]}"; do
    cmp -s "$E2E_TMP/xterm-256color.$s" "$E2E_TMP/$E2E_TERM.$s" ||
      { diff "$E2E_TMP/xterm-256color.$s" "$E2E_TMP/$E2E_TERM.$s" >&2; e2e_fail "$E2E_TERM shows the $s screen otherwise"; }
  done
  e2e_tmux kill-server
done

# ---- A terminal that cannot show the screen: a message on the first row, nothing drawn before it ----
for E2E_TERM in dumb nosuchterm; do
  e2e_start
  e2e_wait_exit
  expect_eq "TERM=$E2E_TERM: exit status" "$E2E_STATUS" 1
  e2e_wait_text "proplex: "
  case $E2E_TERM in
    dumb) want="proplex: the terminal type dumb cannot place text on the screen" ;;
    *) want="proplex: unknown terminal type $E2E_TERM (set TERM to your terminal's type)" ;;
  esac
  expect_eq "TERM=$E2E_TERM: the message" "$(e2e_row 1)" "$want"
  e2e_tmux kill-server
done
echo "terms_test: all checks passed"
