#!/usr/bin/env bash
# What `make run` runs: the program in the folder of the books, outside the
# source tree. With no folder given it is $XDG_DATA_HOME/proplex/books
# (~/.local/share/proplex/books). A folder that holds no database yet gets
# the empty one that ERASE FILES makes: PXMAXREC.XD holding 0, RENT.XD empty.
#   run.sh PROGRAM [FOLDER] [OPTION]...
set -eu
program=$1
books=${2:-}
shift $(( $# >= 2 ? 2 : 1 ))
if [ -z "$books" ]; then
  share=${XDG_DATA_HOME:-}
  case "$share" in /*) ;; *) share=$HOME/.local/share ;; esac
  books=$share/proplex/books
fi
mkdir -p "$books"
if [ ! -e "$books/PXMAXREC.XD" ] && [ ! -e "$books/RENT.XD" ]; then
  printf ' 0 \r\n' >"$books/PXMAXREC.XD"
  : >"$books/RENT.XD"
  echo "proplex: no books yet in $books:"
  echo "made an empty database there, as ERASE FILES does."
  if [ -t 0 ] && [ -t 1 ]; then
    printf 'Press Enter to start... '
    read -r _ || true
  fi
fi
exec "$program" --data "$books" "$@"
