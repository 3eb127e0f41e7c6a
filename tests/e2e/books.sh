# A small database and the pages the program prints from it, for the
# end-to-end tests of printing; source it after lib.sh and e2e_init.
#
#   put_database DIR      three units in DIR's RENT.XD and PXMAXREC.XD
#   bookkeeping_page      the bytes of its bookkeeping report (one copy)
#   entries_list          the bytes of its entries report
#   to_menu, menu_again   past the title to the main menu; back at it
#   bookkeeping COPIES    from the main menu, that many copies of the bookkeeping report
#   entries               from the main menu, the entries report
#   leave                 item 6 and the exit, with status 0
#   run_alone ARGS...     the program without a terminal: $status, $err, $E2E_TMP/stdout
#   put_units DIR N       N units in DIR, each of its own name, tenant and amounts (python3)

# Under the sanitizers, the table of leaks suppressed would follow each one line said.
[ -n "${LSAN_OPTIONS:-}" ] && export LSAN_OPTIONS="$LSAN_OPTIONS:print_suppressions=0"

run_alone() {
  "$E2E_BIN" "$@" </dev/null >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr"
  status=$?
  err=$(cat "$E2E_TMP/stderr")
  # The sanitizer build's leak check at exit can fail to stop the program's
  # threads on a busy machine ("LeakSanitizer has encountered a fatal error"):
  # that is the checker's failure, not a leak (a leak reads "detected memory
  # leaks"), so the run is made once more: a print, an export or a close
  # finishing after a kill ends the same the second time.
  if [ "$status" -ne 0 ] && grep -q "LeakSanitizer has encountered a fatal error" "$E2E_TMP/stderr"; then
    echo "run_alone: the leak check could not stop the program; once more: $*" >&2
    "$E2E_BIN" "$@" </dev/null >"$E2E_TMP/stdout" 2>"$E2E_TMP/stderr"
    status=$?
    err=$(cat "$E2E_TMP/stderr")
  fi
}

# The bytes of the amounts used here, IEEE 754 binary64, least significant first.
double_bytes() {
  case $1 in
    0) printf '\x00\x00\x00\x00\x00\x00\x00\x00' ;;
    0.1) printf '\x9a\x99\x99\x99\x99\x99\xb9\x3f' ;;
    25.5) printf '\x00\x00\x00\x00\x00\x80\x39\x40' ;;
    100) printf '\x00\x00\x00\x00\x00\x00\x59\x40' ;;
    150.25) printf '\x00\x00\x00\x00\x00\xc8\x62\x40' ;;
    250) printf '\x00\x00\x00\x00\x00\x40\x6f\x40' ;;
    333.33) printf '\xe1\x7a\x14\xae\x47\xd5\x74\x40' ;;
    1000) printf '\x00\x00\x00\x00\x00\x40\x8f\x40' ;;
    -1234.5) printf '\x00\x00\x00\x00\x00\x4a\x93\xc0' ;;
    9000) printf '\x00\x00\x00\x00\x00\x94\xc1\x40' ;;
    12000) printf '\x00\x00\x00\x00\x00\x70\xc7\x40' ;;
    10000000) printf '\x00\x00\x00\x00\xd0\x12\x63\x41' ;;
    *) e2e_fail "no bytes for the amount $1" ;;
  esac
}

# One 401-byte record: NAME TAG then INDEX=AMOUNT for the amounts that are
# not 0 (0 rent income, 1 other income, 2 advertising ... 16 misc, 17 monthly rent).
unit() {
  local name=$1 tag=$2 i
  shift 2
  local -a amounts
  for ((i = 0; i < 30; i++)); do amounts[i]=0; done
  for kv in "$@"; do amounts[${kv%%=*}]=${kv#*=}; done
  printf '%-25s%135s' "$name" ""
  for v in "${amounts[@]}"; do double_bytes "$v"; done
  printf '%s' "$tag"
}

# Three units: a negative expense, a tax too large for its field, and
# amounts that are zero in every record.
put_database() {  # DIR
  {
    unit "ELM STREET 12" Y 0=12000 1=150.25 2=100 6=250 10=-1234.5 17=1000
    unit "OAK AVENUE 3" Y 0=9000 12=10000000 15=333.33
    unit "PINE COURT" y 2=25.5 16=0.1
  } >"$1/RENT.XD"
  printf ' 3 \r\n' >"$1/PXMAXREC.XD"
  [ "$(stat -c %s "$1/RENT.XD")" = 1203 ] || e2e_fail "the fixture is not three records"
}

crlf() { for l in "$@"; do printf '%s\r\n' "$l"; done; }

bookkeeping_page() {
  crlf $'\x12' \
    "                             RENTAL INCOME AND EXPENSES" \
    "" \
    "" \
    "RENTAL INCOME                                       21,000.00" \
    "OTHER INCOME                                           150.25" \
    "" \
    "TOTAL INCOME                                                       21,150.25" \
    "" \
    "EXPENSES" \
    "" \
    "ADVERTISING                                            125.50" \
    "INSURANCE                                              250.00" \
    "REPAIRS                                             -1,234.50" \
    "TAXES/LICENSES                                   %10,000,000.00" \
    "UTILITIES                                              333.33" \
    "MISCELLANEOUS/OTHER                                      0.10" \
    "" \
    "TOTAL EXPENSES                                                  9,999,474.43" \
    "" \
    "CASH FLOW                                                       %-9,978,324.18" \
    $'\f'
}

entries_list() {
  crlf "                             RENTAL DATABASE ENTRIES" \
    "" \
    "UNIT NAME                                                  PRINT TAG OPTION" \
    "========================                                   =================" \
    "" \
    "ELM STREET 12             ................................ YES" \
    "OAK AVENUE 3              ................................ YES" \
    "PINE COURT                ................................ NO" \
    $'\f'
}

to_menu() {
  e2e_wait_at 22 1 "PRESS ANY KEY TO CONTINUE..."
  e2e_keys Enter
  e2e_wait_at 5 36 "PROPLEX 3.0"
}

# Waits for the main menu to come back after a report has cleared the screen.
menu_again() {
  e2e_wait_at 5 36 "PROPLEX 3.0"
  e2e_wait_at 20 15 "Please Enter Your Choice: "
}

bookkeeping() {  # COPIES
  e2e_type 2
  e2e_keys Enter
  e2e_wait_at 15 30 "HOW MANY COPIES?"
  e2e_type "$1"
  e2e_keys Enter
}
entries() {
  e2e_type 3
  e2e_keys Enter
  e2e_wait_at 15 30 "READY TO PRINT? (Y/N)"
  e2e_type Y
  e2e_keys Enter
}

leave() {
  e2e_type 6
  e2e_keys Enter
  e2e_wait_at 22 1 "PRESS ANY KEY TO ENTER DOS..."
  e2e_type x
  e2e_wait_exit
  expect_eq "exit status" "$E2E_STATUS" 0
}

# N units, unit I named "UNIT I" with the tenant "TENANT I" and amount K
# I + K/4, all printed.
put_units() {  # DIR N
  python3 - "$1" "$2" <<'PY'
import os, struct, sys
d, n = sys.argv[1], int(sys.argv[2])
os.makedirs(d, exist_ok=True)
with open(os.path.join(d, "RENT.XD"), "wb") as f:
    for i in range(n):
        texts = ("UNIT %d" % i).ljust(25) + ("TENANT %d" % i).ljust(40) + "1 ELM ST".ljust(40) + "CITY".ljust(20) + "STATE".ljust(20) + "12345".ljust(15)
        f.write(texts.encode() + struct.pack("<30d", *[i + k * 0.25 for k in range(30)]) + b"Y")
with open(os.path.join(d, "PXMAXREC.XD"), "wb") as f:
    f.write(b" %d \r\n" % n)
PY
}
