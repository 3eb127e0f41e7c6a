#!/usr/bin/env bash
# Every source file says what it is: its first line is a comment on its role.
#   roles_test.sh SOURCE_DIR
set -u
top=${1:?source dir}
status=0
while IFS= read -r file; do
  IFS= read -r first < "$file" || first=""
  case "$first" in
    //*) ;;
    *) echo "${file#"$top"/} begins without a line on what it is: $first"; status=1 ;;
  esac
done < <(find "$top/src" "$top/tests" "$top/bench" "$top/fuzz" "$top/tools" \( -name '*.cpp' -o -name '*.h' \) 2>/dev/null)
[ $status -eq 0 ] && echo "every source file says what it is"
exit $status
