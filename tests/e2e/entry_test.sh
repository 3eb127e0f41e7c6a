#!/usr/bin/env bash
# Data entry in a real terminal: an erase makes an empty database, two
# records are added by typing (one filled in, one left empty with Enter),
# and the 802 bytes of RENT.XD are checked field by field. A view of the
# first record shows it drawn again from the file.
set -u
export LC_ALL=C.UTF-8
source "$(dirname "$0")/lib.sh"
e2e_init "$1"
rent="$E2E_DATA/RENT.XD"

e2e_start
e2e_wait_text "PRESS ANY KEY TO CONTINUE..."
e2e_keys Enter

# ---- Erase: an empty database ----
e2e_wait_text "Please Enter Your Choice:"
e2e_type 5
e2e_keys Enter
e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"
e2e_type y
e2e_keys Enter
e2e_wait_count 0
e2e_wait_text "Please Enter Your Choice:"
expect_eq "RENT.XD after the erase" "$(stat -c %s "$rent")" 0

# ---- Data entry ----
e2e_type 1
e2e_keys Enter
e2e_wait_at 1 35 "DATA ENTRY SCREEN"
e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
expect_eq "label" "$(e2e_text_at 4 1 12)" "TENENTS NAME"
expect_eq "label colour" "$(e2e_style_at 4 1)" "fg=97 bg=40"
expect_eq "value colour" "$(e2e_style_at 9 20)" "fg=30 bg=47"

# A record with every kind of value; the unit name typed in lower case.
e2e_type a
e2e_wait_at 22 65 "Y"  # the cleared record's print tag
e2e_type "elm street 4"; e2e_keys Enter
e2e_type "jo smith"; e2e_keys Enter
e2e_type "4 elm street"; e2e_keys Enter
e2e_type "salem"; e2e_keys Enter
e2e_type "oregon"; e2e_keys Enter
e2e_type "97301"; e2e_keys Enter
e2e_type "12.5"; e2e_keys Enter   # other income
e2e_type "1234.56"                # advertising: the second decimal leaves the field
e2e_type "-7"; e2e_keys Enter     # cleaning
enters 14                         # commissions to the monthly rent
for m in 1 2 3 4 5 6 7 8 9 10 11 12; do
  e2e_type "50"; e2e_keys Enter
done
e2e_type n                        # the print tag
e2e_wait_count 1
e2e_wait_at 23 20 "ADD, CHANGE"
expect_eq "unit name in capitals on the screen" "$(e2e_text_at 3 20 12)" "ELM STREET 4"

# A record left empty: Enter through all 36 fields.
e2e_type A
e2e_wait_at 22 65 "Y"  # the cleared record's print tag
enters 36
e2e_wait_count 2
e2e_wait_at 23 20 "ADD, CHANGE"
# The fields show what the editors left there; XXX is in the record only.
expect_eq "empty unit name left on the screen" "$(e2e_text_at 3 20 3)" ""

# ---- The 802 bytes, field by field ----
expect_eq "RENT.XD size" "$(stat -c %s "$rent")" 802
report=$(perl -e '
  use strict;
  open(my $f, "<:raw", $ARGV[0]) or die "open: $!";
  local $/; my $data = <$f>;
  my @names = qw(UNITNAME TENANTNAME UNITADDR UNITCITY UNITSTATE UNITZIP);
  my @widths = (25, 40, 40, 20, 20, 15);
  # Amounts by their place in the record: 0 RENTINCOME, 1 OTHERINCOME,
  # 2 ADVERTISING, 3 CLEANING, 18 to 29 the January to December rents.
  my %first = (0 => 600, 1 => 12.5, 2 => 1234.56, 3 => -7);
  $first{17 + $_} = 50 for 1 .. 12;
  my @want = (
    [["ELM STREET 4", "JO SMITH", "4 ELM STREET", "SALEM", "OREGON", "97301"], \%first, "N"],
    [["XXX", "XXX", "XXX", "XXX", "XXX", "XXX"], {}, "Y"],
  );
  my $bad = 0;
  for my $r (0, 1) {
    my @f = unpack("a25 a40 a40 a20 a20 a15 d<30 a1", substr($data, 401 * $r, 401));
    my ($texts, $amounts, $tag) = @{$want[$r]};
    for my $i (0 .. 5) {
      my $w = sprintf("%-*s", $widths[$i], $texts->[$i]);
      if ($f[$i] ne $w) { print "record ", $r + 1, " $names[$i]: [$f[$i]] want [$w]\n"; $bad++; }
    }
    for my $i (0 .. 29) {
      my $w = $amounts->{$i} // 0;
      if ($f[6 + $i] != $w) { print "record ", $r + 1, " amount $i: $f[6 + $i] want $w\n"; $bad++; }
    }
    if ($f[36] ne $tag) { print "record ", $r + 1, " PRINTTAG: [$f[36]] want [$tag]\n"; $bad++; }
  }
  print "ok\n" unless $bad;
' "$rent")
expect_eq "RENT.XD fields" "$report" "ok"

# ---- The first record found again: drawn from the file ----
e2e_type v
e2e_wait_at 22 65 "Y"  # the cleared record's print tag
e2e_type "elm street 4"; e2e_keys Enter
e2e_wait_at 23 25 "IS THIS THE CORRECT RECORD? (Y/N)"
expect_eq "record number" "$(e2e_text_at 3 65 9)" "RECORD  1"
expect_eq "rent income" "$(e2e_text_at 9 20 11)" "     600.00"
expect_eq "advertising" "$(e2e_text_at 11 20 11)" "    1234.56"
expect_eq "cleaning" "$(e2e_text_at 12 20 11)" "      -7.00"
expect_eq "print tag" "$(e2e_text_at 22 65 1)" "N"
e2e_type y
e2e_wait_at 23 30 "PRINT THIS RECORD? (Y/N)"
e2e_type n
e2e_wait_at 23 20 "ADD, CHANGE"

# ---- Back to the main menu and out ----
e2e_type e
e2e_exit_via_menu
expect_eq "RENT.XD unchanged by the view" "$(stat -c %s "$rent")" 802
echo "entry_test: all checks passed"
