#!/usr/bin/env bash
# The house rules the compiler cannot see: only host/ and its rooms (and
# app/main.cpp and the commands in app/commands/, which wire them in)
# include anything but the C++ standard library and the program's own
# headers; the libraries beyond POSIX are each reached by their room
# alone, the terminal's by host/terminal/, the printing libraries by
# host/printing/, the sound libraries by host/sound/, the loader by
# host/shared_library.cpp; and no file reaches another folder by a relative
# path. The layers' include roots and links check the rest at build time.
#   includes_test.sh SOURCE_DIR
set -u
src=${1:?source dir}/src
# The C++ standard library's headers (C++20), C compatibility ones included;
# and the compiler's own for the processor's vector unit, which is no part
# of the system (the table below keeps it to the one file that needs it).
std="algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono cinttypes
climits clocale cmath compare complex concepts condition_variable csetjmp csignal cstdarg cstddef
cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype deque exception execution filesystem
format forward_list fstream functional future initializer_list iomanip ios iosfwd iostream istream
iterator latch limits list locale map memory memory_resource mutex new numbers numeric optional
ostream queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location
span sstream stack stdexcept stop_token streambuf string string_view system_error thread tuple
type_traits typeindex typeinfo unordered_map unordered_set utility valarray variant vector version
immintrin.h"
# A library's headers (a pattern of their names) and the room that alone
# reaches it.
libraries="
curses.h      host/terminal/
ncurses*      host/terminal/
term.h        host/terminal/
cups/*        host/printing/
cairo*        host/printing/
fontconfig/*  host/printing/
freetype*     host/printing/
ft2build.h    host/printing/
pulse/*       host/sound/
alsa/*        host/sound/
dlfcn.h       host/shared_library.cpp
immintrin.h   records/lanes.cpp
"
status=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  case "$rel" in host/*|app/main.cpp|app/commands/*|*_test.cpp) system=yes ;; *) system=no ;; esac
  while IFS= read -r header; do
    if [ $system = no ]; then
      case " $(echo $std) " in *" $header "*) ;; *)
        echo "$rel includes <$header>: only host/ and its rooms, app/main.cpp and app/commands/ may reach the system"
        status=1 ;;
      esac
    fi
    while read -r names room; do
      [ -n "$names" ] || continue
      # shellcheck disable=SC2254 # the names are a pattern
      case "$header" in $names)
        case "$rel" in "$room"*) ;; *)
          echo "$rel includes <$header>: only $room reaches that library"
          status=1 ;;
        esac ;;
      esac
    done <<< "$libraries"
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*<\([^>]*\)>.*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h')
if grep -rn --include='*.cpp' --include='*.h' '#[[:space:]]*include[[:space:]]*"\.\./' "$src" "${1}/tests" "${1}/bench"; then
  echo "relative includes above: name the header by its layer instead"
  status=1
fi
[ $status -eq 0 ] && echo "includes keep to the layers"
exit $status
