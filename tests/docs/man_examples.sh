#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs every example of a manual page as written, in a scratch home folder:
# the commands ("$ command", "\" continuing a line) of the .EX blocks of its
# EXAMPLES section, in one shell, each one's output (standard output, then
# standard error) compared with the lines the page shows after it. A
# crontab line runs its command, which must succeed. The installed examples
# are taken from the source tree, the programs from the build.
# Usage: man_examples.sh PAGE.1.in BINDIR... -- EXAMPLES_DIR
set -euo pipefail
page=$1
shift
path=
while [ "$1" != -- ]; do path=$path:$(cd "$1" && pwd); shift; done
examples=$(cd "$2" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/home" "$scratch/runtime"
# The page shows the home folder as /home/user.
shown_home=/home/user

# The page's own text, in the branch a UTF-8 terminal formats; roff escapes
# undone.
extract() {
  awk '
    /^\.SH / { inExamples = ($2 == "EXAMPLES") ; next }
    !inExamples { next }
    /^\.ie / { branch = "ie"; next }
    /^\.el / { branch = "el"; next }
    /^\.\\\}/ { branch = ""; next }
    branch == "el" { next }
    /^\.EX/ { inBlock = 1; print "@block"; next }
    /^\.EE/ { inBlock = 0; next }
    inBlock && !/^\./ { print }
  ' "$page" | sed -e 's/\\-/-/g' -e 's/\\(aq/'"'"'/g' -e 's/\\(dq/"/g' -e 's/\\e/\\/g' -e 's/\\&//g'
}

failures=0
# Variables the examples set hold for the commands after them, as in one shell.
assignments=
run() {
  local command=$1 expected=$2 actual status
  command=${command//\/usr\/share\/doc\/vorlix\/examples/$examples}
  set +e
  actual=$(cd "$scratch/home" && HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/runtime" \
    PATH="${path#:}:$PATH" QT_QPA_PLATFORM=offscreen bash -c "$assignments$command" 2>"$scratch/err"; echo "status $?")
  set -e
  actual=$(printf '%s\n' "$actual" | tr -d '\r')
  status=${actual##*status }
  actual=${actual%status *}
  actual=$(printf '%s%s' "$actual" "$(tr -d '\r' <"$scratch/err")")
  actual=${actual//$scratch\/home/$shown_home}
  if [ "$3" = any ]; then
    # A window (timeout ends it) or a command run for its effect.
    if [ "$status" != 0 ] && [ "$status" != 124 ]; then
      printf 'FAILED (status %s): %s\n%s\n' "$status" "$command" "$actual"
      failures=$((failures + 1))
    fi
  elif [ "$(printf '%s' "$actual" | sed '/^$/d')" != "$(printf '%s' "$expected" | sed '/^$/d')" ]; then
    printf 'FAILED: %s\n--- the page shows\n%s\n--- it printed (status %s)\n%s\n' "$command" "$expected" "$status" "$actual"
    failures=$((failures + 1))
  fi
}

command=
expected=
count=0
flush() {
  if [ -n "$command" ]; then
    case $command in
      [A-Za-z_]*=*|export\ *) assignments="$assignments${command//\/usr\/share\/doc\/vorlix\/examples/$examples}; " ;;
      # The dialog keeps running: a few seconds of it are the example.
      vorlix\ *|vorlix) run "timeout 3 $command" "" any ;;
      *) run "$command" "$expected" compare ;;
    esac
    count=$((count + 1))
  fi
  command=
  expected=
}
continued=0
while IFS= read -r line; do
  if [ "$line" = @block ]; then flush; continue; fi
  if [ "$continued" = 1 ]; then
    command="${command%\\}${line#"${line%%[! ]*}"}"
    case $line in *\\) continued=1 ;; *) continued=0 ;; esac
    continue
  fi
  case $line in
    '$ '*)
      flush
      command=${line#\$ }
      case $line in *\\) continued=1 ;; *) continued=0 ;; esac
      ;;
    [0-9*]*\ *\ *\ *\ *\ *)
      # A crontab line: minute hour day month weekday command.
      flush
      read -r _ _ _ _ _ cron <<<"$line"
      run "$cron" "" any
      count=$((count + 1))
      ;;
    *)
      if [ -n "$command" ]; then expected=$expected$line$'\n'; fi
      ;;
  esac
done < <(extract)
flush
echo "$count examples run, $failures failed"
[ "$count" -gt 0 ] && [ "$failures" -eq 0 ]
