# Helpers for the tests of books the program cannot use as they are: small
# books made byte by byte, the commands driven from the main menu, and the
# message that takes the place of the advice to erase. Source after lib.sh
# and e2e_init.

# make_books DIR N: RENT.XD with units "UNIT 1" to "UNIT N", each with 725.50
# of other income, and PXMAXREC.XD holding N.
make_books() {
  local dir=$1 n=$2 i
  : >"$dir/RENT.XD"
  for ((i = 1; i <= n; i++)); do
    {
      printf '%-25s%-135s' "UNIT $i" ""
      head -c 8 /dev/zero
      printf '\x00\x00\x00\x00\x00\xac\x86\x40'  # 725.5 as a little-endian double
      head -c 224 /dev/zero
      printf 'Y'
    } >>"$dir/RENT.XD"
  done
  printf ' %d \r\n' "$n" >"$dir/PXMAXREC.XD"
}

# snapshot DIR: the data files' kinds and bytes, to compare before and after.
snapshot() {
  local f
  for f in RENT.XD PXMAXREC.XD; do
    if [ -L "$1/$f" ] && [ ! -e "$1/$f" ]; then echo "$f: a link to nothing"
    elif [ -f "$1/$f" ]; then echo "$f: $(sha256sum <"$1/$f")"
    elif [ -e "$1/$f" ]; then echo "$f: $(stat -c %F "$1/$f")"
    else echo "$f: none"; fi
  done
}

# to_menu: from the start to the main menu.
to_menu() {
  e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
  e2e_keys Enter
  e2e_wait_at 20 15 "Please Enter Your Choice: "
}

# to_entry: from the main menu to the data entry prompt.
to_entry() {
  e2e_type 1
  e2e_keys Enter
  e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
}

# print_entries: from the main menu, the entries report; back at the menu.
print_entries() {
  e2e_type 3
  e2e_keys Enter
  e2e_wait_at 15 30 "READY TO PRINT? (Y/N)"
  e2e_type Y
  e2e_keys Enter
  e2e_wait_at 20 15 "Please Enter Your Choice: "
}

# find_unit LETTER NAME: a change, delete or view of the unit by its name.
find_unit() {
  e2e_type "$1"
  e2e_wait_text "F2 = LIST OF UNITS"  # shown while the unit name is typed for a search
  e2e_type "$2"
  e2e_keys Enter
}

# print_viewed NAME: from the main menu, the unit NAME viewed and printed
# as a one-unit report, one copy; back at the main menu.
print_viewed() {
  to_entry
  find_unit V "$1"
  e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
  e2e_type Y
  e2e_wait_at 23 30 "PRINT THIS RECORD? (Y/N)"
  e2e_type Y
  e2e_wait_at 15 30 "HOW MANY COPIES?"
  e2e_type 1
  e2e_keys Enter
  e2e_wait_at 20 15 "Please Enter Your Choice: "
}

# expect_trouble WHAT THEN: the handler's two lines at row 15 and 16,
# column 35, its key line at row 18; a key, then the main menu.
expect_trouble() {
  e2e_wait_at 15 35 "$1"
  e2e_wait_at 16 35 "$2"
  e2e_wait_at 18 35 "HIT ANY KEY TO CONTINUE..."
  e2e_check "nothing else on row 15 after '$1'" [ -z "$(e2e_text_at 15 $((35 + ${#1})) 46 | tr -d ' ')" ]
  e2e_keys Space
  e2e_wait_at 20 15 "Please Enter Your Choice: "
}

# leave: the exit from the main menu, status 0; the next start gets a fresh server.
leave() {
  e2e_exit_via_menu
  e2e_tmux kill-server
}
