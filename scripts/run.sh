#!/usr/bin/env bash
# What `make run` runs: the program on the books kept in
# $XDG_DATA_HOME/proplex/books (~/.local/share/proplex/books), outside the
# source tree, or in the folder given; the folder is made when missing, and
# ERASE FILES makes the books in it. The installed program uses the current
# folder instead, so when the program ends two more lines say how it finds
# these books; not where the options name a folder of their own, nor after
# a command line the program refused (status 2).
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
status=0
PROPLEX_DATA=$books "$program" "$@" || status=$?
[ "$status" = 2 ] && exit "$status"
for arg in "$@"; do
  case $arg in -d* | --data* | --demo* | -h | --help | -V | --version) exit "$status" ;; esac
done
# The folder as it is typed anywhere: from / or, under the home folder,
# from ~; quoted where the shell needs it.
books=$(cd "$books" && pwd)
typed=$(printf '%q' "$books")
case "$books" in "$HOME"/*) typed="~/$(printf '%q' "${books#"$HOME"/}")" ;; esac
echo "proplex: make run keeps its books in $typed; the installed program uses the current folder" >&2
echo "proplex: to open these books with it: proplex -d $typed, or PROPLEX_DATA=$typed" >&2
exit "$status"
