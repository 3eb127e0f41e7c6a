#!/usr/bin/env bash
# What `make run` runs: the program on the books kept in
# $XDG_DATA_HOME/proplex/books (~/.local/share/proplex/books), outside the
# source tree, or in the folder given; the folder is made when missing, and
# ERASE FILES makes the books in it.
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
PROPLEX_DATA=$books exec "$program" "$@"
