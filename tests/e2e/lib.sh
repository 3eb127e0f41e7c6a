# Helpers for end-to-end tests of the real binary in tmux. Source this file,
# then start the program and drive it:
#
#   source "$(dirname "$0")/lib.sh"
#   e2e_init "$1"                  # the binary, as the test's first argument
#   e2e_start                      # in a fresh data directory ($E2E_DATA)
#   e2e_wait_text "PRESS ANY KEY"  # or e2e_wait_at 22 1 "PRESS ANY KEY"
#   e2e_keys Enter                 # named keys; e2e_type for text
#   e2e_wait_exit; [ "$E2E_STATUS" = 0 ] || e2e_fail "bad status"
#
# Each test gets its own tmux server on a private socket, a fixed window of
# E2E_COLS x E2E_ROWS (80x25 unless set) with no status line, and a temporary
# directory that is removed at exit with the server. Works with no terminal
# on standard input (CI). Where tmux is missing the test is skipped: it exits
# with E2E_SKIP, which ctest counts as a skip.

# Texts on screen are UTF-8: cut and compare them as characters, not bytes.
export LC_ALL=C.UTF-8

E2E_BIN=""            # the program under test
E2E_TMP=""            # the test's temporary directory
E2E_DATA=""           # the program's current directory (its data files)
E2E_SOCKET=""         # the private tmux server's socket name
E2E_STATUS=""         # the program's exit status, after e2e_wait_exit
E2E_TIMEOUT=${E2E_TIMEOUT:-10}   # default seconds to wait for anything
E2E_ROWS=${E2E_ROWS:-25}         # the window's size at the start
E2E_COLS=${E2E_COLS:-80}
E2E_SKIP=77                      # exit status of a skipped test
E2E_LOCALE=${E2E_LOCALE:-C.UTF-8}  # the program's LANG and LC_ALL (LOCPATH is passed on when set)
E2E_TERM=${E2E_TERM:-}             # the program's TERM; empty: the pane's own
E2E_UID=""                         # set: the program runs as this user (and group), via setpriv

# e2e_init BIN: checks for tmux, makes the temporary directory, arranges cleanup.
e2e_init() {
  E2E_BIN=$(readlink -f "$1")
  [ -x "$E2E_BIN" ] || { echo "e2e: no program at '$1'" >&2; exit 1; }
  command -v tmux >/dev/null || { echo "e2e: SKIPPED: tmux is not installed" >&2; exit "$E2E_SKIP"; }
  E2E_TMP=$(mktemp -d "${TMPDIR:-/tmp}/proplex-e2e.XXXXXX")
  E2E_DATA="$E2E_TMP/data"
  mkdir -p "$E2E_DATA"
  E2E_SOCKET="proplex-e2e-$$-$RANDOM"
  trap e2e_cleanup EXIT
}

# e2e_ordinary_user: the user the program runs as where a folder must
# refuse it, in $user: this one, or as root (who may write anywhere) uid
# 65534, then also in E2E_UID for e2e_start, with the test's temporary
# folder opened up to it and e2e_user_folders made; a skip where that
# cannot be.
# e2e_as_user CMD...: runs CMD as that user.
e2e_ordinary_user() {
  user=$(id -u)
  if [ "$user" = 0 ]; then
    command -v setpriv >/dev/null || { echo "e2e: SKIPPED: setpriv is not installed: cannot run as uid 65534" >&2; exit "$E2E_SKIP"; }
    user=65534
    E2E_UID=$user
    chmod 711 "$E2E_TMP"
    setpriv --reuid=$user --regid=$user --clear-groups -- "$E2E_BIN" --version >/dev/null 2>&1 ||
      { echo "e2e: SKIPPED: uid 65534 cannot run $E2E_BIN" >&2; exit "$E2E_SKIP"; }
  fi
  e2e_user_folders
}
# e2e_user_folders: the folders e2e_start gives the program for its log
# and its copies of erased books, made and given (with what a run as
# another user left in them) to $user.
e2e_user_folders() {
  mkdir -p "$E2E_TMP/state" "$E2E_TMP/share"
  chown -R "$user:$user" "$E2E_TMP/state" "$E2E_TMP/share"
}
e2e_as_user() {
  if [ -n "$E2E_UID" ]; then setpriv --reuid="$E2E_UID" --regid="$E2E_UID" --clear-groups -- "$@"; else "$@"; fi
}

# e2e_tmux ARGS...: runs a tmux command on the test's private server.
e2e_tmux() { tmux -L "$E2E_SOCKET" "$@"; }

# e2e_start [OPTIONS...]: starts the program with the options in $E2E_DATA,
# in a window of $E2E_COLS x $E2E_ROWS, as user $E2E_UID where that is set.
# Its log and its copies of erased books go under $E2E_TMP.
e2e_start() {
  # The program runs under a small shell that keeps its exit status, then
  # marks its end in the pane's title (tmux handles output in order, so by
  # then it has shown all the program wrote) and keeps the pane open.
  {
    echo "cd $(printf '%q' "$E2E_DATA") || exit 1"
    [ -n "$E2E_TERM" ] && echo "export TERM=$(printf '%q' "$E2E_TERM")"
    local as=""
    [ -n "$E2E_UID" ] && as="setpriv --reuid=$E2E_UID --regid=$E2E_UID --clear-groups -- "
    echo "XDG_STATE_HOME=$(printf '%q' "$E2E_TMP/state") XDG_DATA_HOME=$(printf '%q' "$E2E_TMP/share")" \
      "LANG=$(printf '%q' "$E2E_LOCALE") LC_ALL=$(printf '%q' "$E2E_LOCALE")${LOCPATH:+ LOCPATH=$(printf '%q' "$LOCPATH")}" \
      "$as$(printf '%q' "$E2E_BIN") \"\$@\""
    echo "echo \$? > $(printf '%q' "$E2E_TMP/status")"
    echo "printf '\\033]2;proplex-ended\\033\\\\'"
    echo "exec sleep 3600"
  } >"$E2E_TMP/run.sh"
  local args=""
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  rm -f "$E2E_TMP/status"
  E2E_STATUS=""
  e2e_session "sh $(printf '%q' "$E2E_TMP/run.sh")$args"
}

# e2e_start_leader [OPTIONS...]: as e2e_start, but the program is the pane's
# own command: it leads the terminal's session, as in xterm -e. Its end
# leaves the pane dead with what it wrote on it; tmux does not always learn
# the exit status of a pane's own command, so there is none to wait for.
e2e_start_leader() {
  local args=""
  for a in "$@"; do args+=" $(printf '%q' "$a")"; done
  local term=${E2E_TERM:+TERM=$(printf '%q' "$E2E_TERM")}
  E2E_STATUS=""
  e2e_session "cd $(printf '%q' "$E2E_DATA") && exec env $term XDG_STATE_HOME=$(printf '%q' "$E2E_TMP/state") \
XDG_DATA_HOME=$(printf '%q' "$E2E_TMP/share") LANG=$(printf '%q' "$E2E_LOCALE") LC_ALL=$(printf '%q' "$E2E_LOCALE") \
$(printf '%q' "$E2E_BIN")$args"
}

# e2e_start_shell: starts an interactive bash in $E2E_DATA instead, with job
# control (Ctrl+Z, fg) and the prompt "e2e$ "; e2e_shell_run types a command
# line into it, e.g. e2e_shell_run "$E2E_BIN 2>err".
e2e_start_shell() {
  local term=${E2E_TERM:-$(e2e_pane_term)}
  e2e_session "cd $(printf '%q' "$E2E_DATA") && exec env -i PATH=/usr/bin:/bin HOME=$(printf '%q' "$E2E_TMP") \
TERM=$term LANG=$(printf "%q" "$E2E_LOCALE") LC_ALL=$(printf "%q" "$E2E_LOCALE") XDG_STATE_HOME=$(printf '%q' "$E2E_TMP/state") \
PS1='e2e\$ ' bash --norc --noprofile -i"
  e2e_wait_text 'e2e$'
}

# The terminal type tmux gives its panes.
e2e_pane_term() {
  if infocmp tmux-256color >/dev/null 2>&1; then echo tmux-256color; else echo screen-256color; fi
}

# e2e_session COMMAND: the private tmux server with one pane running COMMAND.
e2e_session() {
  cat >"$E2E_TMP/tmux.conf" <<EOF
set -g default-terminal $(e2e_pane_term)
set -g status off
set -g remain-on-exit on
set -g escape-time 0
set -g history-limit 0
EOF
  LC_ALL=C.UTF-8 tmux -u -L "$E2E_SOCKET" -f "$E2E_TMP/tmux.conf" \
    new-session -d -s e2e -x "$E2E_COLS" -y "$E2E_ROWS" "$1" || e2e_fail "tmux would not start"
}
e2e_shell_run() { e2e_type "$1"; e2e_keys Enter; }

# e2e_pid: prints the program's process id (the child of the pane's shell).
e2e_pid() {
  local shell_pid
  shell_pid=$(e2e_tmux display -p -t e2e '#{pane_pid}') || return 1
  local t=0
  while [ "$t" -lt 50 ]; do
    local kids="" st
    if [ -r "/proc/$shell_pid/task/$shell_pid/children" ]; then
      kids=$(cat "/proc/$shell_pid/task/$shell_pid/children")
    else
      for st in /proc/[0-9]*/stat; do  # kernels without the children list
        local f
        f=$(cat "$st" 2>/dev/null) || continue
        f=${f##*) }
        set -- $f
        [ "$2" = "$shell_pid" ] && { kids=${st#/proc/}; kids=${kids%/stat}; break; }
      done
    fi
    [ -n "$kids" ] && { echo "${kids%% *}"; return 0; }
    sleep 0.1
    t=$((t + 1))
  done
  return 1
}

# e2e_keys KEY...: sends named keys (Enter, Escape, Down, BTab, F7, M-c, C-Left, ...).
e2e_keys() { e2e_tmux send-keys -t e2e "$@"; }

# e2e_type TEXT: types the text literally, character by character.
e2e_type() { e2e_tmux send-keys -t e2e -l -- "$1"; }

# enters N: presses Enter N times.
enters() {
  local i
  for ((i = 0; i < $1; i++)); do e2e_keys Enter; done
}

# e2e_screen: prints the screen as plain text, one line per row.
e2e_screen() { e2e_tmux capture-pane -p -t e2e; }

# e2e_screen_colour: prints the screen with its colours as escape sequences.
e2e_screen_colour() { e2e_tmux capture-pane -p -e -t e2e; }

# e2e_cursor: prints the cursor as "ROW COL SHOWN", row and column from 1, SHOWN 1 or 0.
e2e_cursor() { e2e_tmux display -p -t e2e '#{e|+:#{cursor_y},1} #{e|+:#{cursor_x},1} #{cursor_flag}'; }

# e2e_row N: prints row N (from 1) of the plain screen.
e2e_row() { e2e_screen | sed -n "${1}p"; }

# e2e_text_at ROW COL LEN: prints LEN characters from row ROW, column COL (from 1).
e2e_text_at() {
  local line
  line=$(e2e_row "$1")
  printf '%s' "${line:$(($2 - 1)):$3}"
}

# e2e_wait_in SHOW TEXT [SECONDS]: waits until what SHOW (a function) prints holds TEXT.
e2e_wait_in() {
  local deadline=$((SECONDS + ${3:-$E2E_TIMEOUT}))
  while [ "$SECONDS" -le "$deadline" ]; do
    "$1" | grep -qF -- "$2" && return 0
    sleep 0.1
  done
  e2e_fail "timed out waiting for '$2'"
}

# e2e_wait_text TEXT [SECONDS]: waits until TEXT is somewhere on the screen.
e2e_wait_text() { e2e_wait_in e2e_screen "$@"; }

# e2e_wait_at ROW COL TEXT [SECONDS]: waits until TEXT stands at ROW, COL (from 1).
e2e_wait_at() {
  local deadline=$((SECONDS + ${4:-$E2E_TIMEOUT}))
  while [ "$SECONDS" -le "$deadline" ]; do
    [ "$(e2e_text_at "$1" "$2" "${#3}")" = "$3" ] && return 0
    sleep 0.1
  done
  e2e_fail "timed out waiting for '$3' at row $1, column $2"
}

# e2e_wait_output DESCRIPTION WANT COMMAND...: waits until COMMAND prints WANT.
e2e_wait_output() {
  local what=$1 want=$2 deadline=$((SECONDS + E2E_TIMEOUT))
  shift 2
  until [ "$("$@")" = "$want" ]; do
    [ "$SECONDS" -le "$deadline" ] || e2e_fail "$what: got '$("$@")', want '$want'"
    sleep 0.1
  done
}

# e2e_put_one_unit [DIR]: books of one unit, ELM STREET 12, with no amounts
# (the count 1), in DIR ($E2E_DATA unless given), made if need be.
e2e_put_one_unit() {
  local dir=${1:-$E2E_DATA}
  mkdir -p "$dir"
  { printf '%-25s%135s' "ELM STREET 12" ""; head -c 240 /dev/zero; printf Y; } >"$dir/RENT.XD"
  printf ' 1 \r\n' >"$dir/PXMAXREC.XD"
}

# e2e_wait_exit [SECONDS]: waits for the program to end and tmux to have
# shown all it wrote; sets E2E_STATUS.
e2e_wait_exit() {
  local deadline=$((SECONDS + ${1:-$E2E_TIMEOUT}))
  while [ "$SECONDS" -le "$deadline" ]; do
    if [ -s "$E2E_TMP/status" ] && [ "$(e2e_tmux display -p -t e2e '#{pane_title}')" = proplex-ended ]; then
      E2E_STATUS=$(cat "$E2E_TMP/status")
      return 0
    fi
    sleep 0.1
  done
  e2e_fail "timed out waiting for the program to end"
}

# e2e_erase: from the main menu, item 5 and Y; waits for the menu again.
e2e_erase() {
  e2e_type 5
  e2e_keys Enter
  e2e_wait_at 13 22 "          ARE YOU SURE? (Y/N)"
  e2e_type Y
  e2e_keys Enter
  e2e_wait_text "Please Enter Your Choice:"
}

# e2e_joined: the screen with each line that ran on past the right edge
# joined whole, as a long folder name does.
e2e_joined() { e2e_tmux capture-pane -p -J -t e2e; }
# e2e_below_exit_screen: the lines under the exit screen's last line (the
# screen scrolls up as they come, so its row is looked for).
e2e_below_exit_screen() { e2e_joined | sed -n '/^PRESS ANY KEY TO ENTER DOS\.\.\./,$p' | sed '1d; /^$/d'; }
# e2e_wait_line TEXT [SECONDS]: waits until a joined line holds TEXT.
e2e_wait_line() { e2e_wait_in e2e_joined "$@"; }

# e2e_attach ARGS...: strace on the program with ARGS, its pid in $tracer;
# waits until it is attached. The test fails where strace is missing.
e2e_attach() {
  command -v strace >/dev/null || e2e_fail "strace is not installed (scripts/deps.sh test installs it)"
  local pid t=0
  pid=$(e2e_pid) || e2e_fail "no program"
  strace -f -q "$@" -p "$pid" 2>>"$E2E_TMP/strace.err" &
  tracer=$!
  while ! grep -q "^TracerPid:[[:space:]]*[1-9]" "/proc/$pid/status" 2>/dev/null; do
    t=$((t + 1)); [ "$t" -lt 100 ] || e2e_fail "strace did not attach"
    sleep 0.05
  done
  sleep 0.2  # the other threads
}

# e2e_kill_at CALL K KEY...: strace kills the program at its K-th CALL, and
# the keys are sent; fails unless the kill is what ended it.
e2e_kill_at() {
  local call=$1 k=$2
  shift 2
  e2e_attach -e trace="$call" -e inject="$call:signal=KILL:when=$k" -o /dev/null
  e2e_keys "$@"
  e2e_wait_exit
  wait "$tracer" 2>/dev/null
  [ "$E2E_STATUS" = 137 ] || e2e_fail "$call call $k: the program ended with $E2E_STATUS, not by the kill"
}

# e2e_strace_counts FILE: the "calls syscall" pairs of strace -c's table in FILE.
e2e_strace_counts() {
  awk '$NF ~ /^[a-z0-9_]+$/ && $4 ~ /^[0-9]+$/ && $NF != "total" { print $4, $NF }' "$1"
}

# e2e_choose_exit: from the main menu, item 6 and a key on the exit screen.
e2e_choose_exit() {
  e2e_wait_text "Please Enter Your Choice:"
  e2e_type 6
  e2e_keys Enter
  e2e_wait_text "PRESS ANY KEY TO ENTER DOS..."
  e2e_keys Enter
}

# e2e_exit_via_menu: e2e_choose_exit, then waits for the end and fails
# unless the status is 0.
e2e_exit_via_menu() {
  e2e_choose_exit
  e2e_wait_exit
  [ "$E2E_STATUS" = 0 ] || e2e_fail "exit status $E2E_STATUS, want 0"
}

# e2e_wait_count N [SECONDS]: waits until PXMAXREC.XD in $E2E_DATA holds the
# count N as the program writes it.
e2e_wait_count() {
  local want deadline=$((SECONDS + ${2:-$E2E_TIMEOUT}))
  want=$(printf ' %d \r\n' "$1" | od -An -c)
  while [ "$SECONDS" -le "$deadline" ]; do
    [ "$(od -An -c "$E2E_DATA/PXMAXREC.XD" 2>/dev/null)" = "$want" ] && return 0
    sleep 0.1
  done
  e2e_fail "PXMAXREC.XD never held $1"
}

# e2e_to_entry: from the title screen to the data entry screen's command prompt.
e2e_to_entry() {
  e2e_wait_text "PRESS ANY KEY TO CONTINUE..."
  e2e_keys Enter
  e2e_wait_text "Please Enter Your Choice:"
  e2e_type 1
  e2e_keys Enter
  e2e_wait_at 23 20 "ADD, CHANGE, DELETE, VIEW OR EXIT (A/C/D/V/E)"
}

# e2e_new_unit: from the title screen to the first field of an add on the
# data entry screen.
e2e_new_unit() {
  e2e_to_entry
  e2e_type a
  e2e_wait_at 22 65 "Y"  # the cleared record's print tag
}

# expect_eq DESCRIPTION GOT WANT: fails unless GOT is WANT.
expect_eq() {
  [ "$2" = "$3" ] || e2e_fail "$1: got '$2', want '$3'"
}

# e2e_check DESCRIPTION COMMAND...: runs the check; on failure shows the screen and fails.
e2e_check() {
  local what=$1
  shift
  "$@" || e2e_fail "$what"
}

# e2e_fail MESSAGE: reports the failure with the screen as it is, and exits 1.
e2e_fail() {
  echo "FAIL: $1" >&2
  if [ -n "$E2E_SOCKET" ] && e2e_tmux has-session -t e2e 2>/dev/null; then
    echo "---- screen ----" >&2
    e2e_screen >&2
    echo "----------------" >&2
  fi
  exit 1
}

# e2e_cleanup: stops the tmux server, then whatever still runs in the
# temporary directory, and removes it (runs at exit).
e2e_cleanup() {
  [ -n "$E2E_SOCKET" ] && tmux -L "$E2E_SOCKET" kill-server 2>/dev/null
  [ -n "$E2E_TMP" ] && e2e_reap "$E2E_TMP"
  [ -n "$E2E_TMP" ] && rm -rf "$E2E_TMP"
  return 0
}

# e2e_reap DIR: gives the processes working in DIR (the program, its printer
# commands) a few seconds to end after their terminal went away, then kills
# them. The sanitizer build's leak check at exit stops every thread under
# ptrace, and a hang-up that orphans the process group at that moment can
# leave it spinning for good, which would load the machine for later tests.
e2e_reap() {
  local dir=$1 t pids
  for t in $(seq 50); do
    pids=$(e2e_pids_in "$dir")
    [ -z "$pids" ] && return 0
    sleep 0.1
  done
  echo "e2e: killed what still ran in $dir: $pids" >&2
  kill -KILL $pids 2>/dev/null
  return 0
}

# e2e_pids_in DIR: the processes whose current folder is DIR or below it,
# but this test's own shell.
e2e_pids_in() {
  local p cwd
  for p in /proc/[0-9]*; do
    [ "${p#/proc/}" = "$$" ] && continue
    [ "${p#/proc/}" = "$BASHPID" ] && continue
    cwd=$(readlink "$p/cwd" 2>/dev/null) || continue
    case $cwd in "$1" | "$1"/*) echo "${p#/proc/}" ;; esac
  done
}

# e2e_style_at ROW COL: prints the look of a cell (from 1) as "fg=N bg=N" plus
# " bold", " blink", " reverse", " underline" where set. Colours are SGR
# numbers: 30-37 and 90-97 foreground, 40-47 and 100-107 background, 39/49
# the terminal's default.
e2e_style_at() {
  local row=$1 col=$2 r=0 line
  local fg=39 bg=49 bold="" blink="" rev="" ul=""
  local LC_ALL=C.UTF-8
  while IFS= read -r line; do
    r=$((r + 1))
    local c=0 i=0 n=${#line}
    while [ "$i" -lt "$n" ]; do
      local ch=${line:$i:1}
      if [ "$ch" = $'\e' ] && [ "${line:$((i + 1)):1}" = "[" ]; then
        local rest=${line:$((i + 2))} params=""
        params=${rest%%[!0-9;]*}
        i=$((i + 2 + ${#params} + 1))
        [ "${rest:${#params}:1}" = "m" ] || continue
        local -a p
        IFS=';' read -r -a p <<<"${params:-0}"
        local k=0
        while [ "$k" -lt "${#p[@]}" ]; do
          local v=${p[$k]:-0}
          case $v in
            0) fg=39 bg=49 bold="" blink="" rev="" ul="" ;;
            1) bold=" bold" ;; 22) bold="" ;;
            4) ul=" underline" ;; 24) ul="" ;;
            5) blink=" blink" ;; 25) blink="" ;;
            7) rev=" reverse" ;; 27) rev="" ;;
            3[0-7]|39|9[0-7]) fg=$v ;;
            4[0-7]|49|10[0-7]) bg=$v ;;
            38|48)
              if [ "${p[$((k + 1))]}" = 5 ]; then
                local idx=${p[$((k + 2))]} code
                if [ "$idx" -lt 8 ]; then code=$((idx + 30)); elif [ "$idx" -lt 16 ]; then code=$((idx - 8 + 90)); else code="5;$idx"; fi
                if [ "$v" = 38 ]; then fg=$code; else
                  [ "$idx" -lt 16 ] && code=$((code + 10)); bg=$code; fi
                k=$((k + 2))
              fi ;;
          esac
          k=$((k + 1))
        done
        continue
      fi
      c=$((c + 1))
      if [ "$r" -eq "$row" ] && [ "$c" -eq "$col" ]; then
        echo "fg=$fg bg=$bg$bold$blink$rev$ul"
        return 0
      fi
      i=$((i + 1))
    done
    # Cells past the end of a captured line are blanks in the current look.
    if [ "$r" -eq "$row" ]; then
      echo "fg=$fg bg=$bg$bold$blink$rev$ul"
      return 0
    fi
  done < <(e2e_screen_colour)
  echo "none"
}
