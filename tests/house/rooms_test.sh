#!/usr/bin/env bash
# Each room of src/ includes only the rooms it may use, as the table below
# says, read from the #include lines of its sources (its tests see what
# their build gives them). The build lets through what a linked layer's
# headers pass on; the table does not, so an include that skips a room,
# or reaches one beside it, shows here.
#   rooms_test.sh SOURCE_DIR
set -u
src=${1:?source dir}/src
# A room is a folder (its files and those of its subfolders that are not
# rooms themselves) or a file's name without its extension; a file is in
# the longest room that holds it.
# room                 the rooms it may include besides itself
rooms="
pc
host/real_clock        pc
host/shared_library
host                   pc host/printing
host/terminal          pc
host/printing          pc host/real_clock host/shared_library
host/sound             pc host/real_clock host/shared_library
host/disk              pc
console                pc
devices                pc console
widgets                pc console devices
records                pc console devices
entry                  pc console devices widgets records
reports                pc console devices records entry
calc                   pc console devices reports
app                    pc console devices widgets records entry reports calc
app/commands           pc console widgets records entry reports app host host/real_clock
                       host/terminal host/printing host/sound host/disk
app/main               app app/commands host
"
# The table as lines of a room and what it may include; a line that begins
# with blanks goes on the line above.
table=$(printf '%s\n' "$rooms" | awk 'NF == 0 { next } /^[[:space:]]/ { line = line " " $0; next }
  { if (line != "") print line; line = $0 } END { if (line != "") print line }')
names=$(printf '%s\n' "$table" | awk '{ print $1 }')

# The room of a path under src/: the longest room whose folder holds it or
# whose name it is with an extension.
room_of() {
  local path=$1 best="" name
  for name in $names; do
    case "$path" in "$name"/*|"$name".*)
      [ ${#name} -gt ${#best} ] && best=$name ;;
    esac
  done
  echo "$best"
}

status=0
while IFS= read -r file; do
  rel=${file#"$src"/}
  case "$rel" in *_test.cpp) continue ;; esac
  room=$(room_of "$rel")
  if [ -z "$room" ]; then
    echo "$rel is in no room: give its folder a line in the table"
    status=1
    continue
  fi
  may=" $(printf '%s\n' "$table" | awk -v r="$room" '$1 == r { $1 = ""; print }') "
  while IFS= read -r header; do
    to=$(room_of "$header")
    if [ -z "$to" ]; then
      echo "$rel includes \"$header\", which is in no room of src/"
      status=1
      continue
    fi
    [ "$to" = "$room" ] && continue
    case "$may" in *" $to "*) continue ;; esac
    echo "$rel includes \"$header\": $room may not use $to"
    status=1
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file")
done < <(find "$src" -name '*.cpp' -o -name '*.h')
[ $status -eq 0 ] && echo "every room includes only the rooms it may use"
exit $status
