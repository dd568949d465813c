#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the crontab line of the manual page as cron would (sh, the C locale,
# no terminal, a scratch home holding the example's copy): a night on which
# every file registers prints nothing, so cron mails nothing; a night with
# failed files prints one line for each of them and nothing else.
# Usage: cron_example.sh PAGE.1.in BINDIR EXAMPLES_DIR
set -euo pipefail
page=$1
bindir=$(cd "$2" && pwd)
examples=$(cd "$3" && pwd)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
home=$scratch/home
mkdir -m 700 "$home"

# The one crontab line of the EXAMPLES section: minute hour day month weekday command.
line=$(awk '/^\.SH / { inExamples = ($2 == "EXAMPLES"); next }
            inExamples && /^[0-9*]+ [0-9*]+ [0-9*]+ [0-9*]+ [0-9*]+ / { print }' "$page" |
       sed -e 's/\\-/-/g')
[ "$(printf '%s\n' "$line" | grep -c .)" = 1 ] || { echo "expected one crontab line, found: $line"; exit 1; }
read -r _ _ _ _ _ command <<<"$line"
command=${command//\/usr\/share\/doc\/vorlix\/examples/$examples}

# The copy the examples before it make.
mkdir "$home/vorlix-example"
cp -r "$examples/ntbl" "$home/vorlix-example/"
cp "$examples/ball_s50c.csv" "$home/vorlix-example/"
destination=$home/vorlix-example/ntbl/COND/STANDARD/ball/ball_s50c.csv

failures=0
night() {
  local expected_status=$1 expected_lines=$2 mail status
  set +e
  mail=$(cd "$home" && env -i HOME="$home" PATH="$bindir:/usr/bin:/bin" LC_ALL=C SHELL=/bin/sh \
    sh -c "$command" </dev/null 2>&1)
  status=$?
  set -e
  if [ "$status" != "$expected_status" ] || [ "$mail" != "$expected_lines" ]; then
    printf 'FAILED: %s\n--- expected status %s and the mail\n%s\n--- got status %s and\n%s\n' \
      "$command" "$expected_status" "$expected_lines" "$status" "$mail"
    failures=$((failures + 1))
  fi
}

night 0 ""                                   # the first night creates the file
[ -s "$destination" ] || { echo "FAILED: $destination not written"; failures=$((failures + 1)); }
night 0 ""                                   # the next replaces it, silently too

# Two bad files among the good one: one line each, and the good one still registered.
printf 'TOOL_TYPE,ball\nWORK_MAT,S50C\n' >"$home/vorlix-example/norows.csv"
printf 'TOOL_TYPE,spoon\nWORK_MAT,S50C\n1,2,3\n' >"$home/vorlix-example/spoon.csv"
rm "$destination"
night 5 "vorlix-register: $home/vorlix-example/norows.csv: warning: no line gives a row of diameter, spindle speed and feed rate: is this the right sheet?
vorlix-register: $home/vorlix-example/norows.csv: [2018] The registration failed. The tool diameters, spindle speeds and feed rates of the cutting-condition file are invalid. Check them.: no line gives a row of diameter, spindle speed and feed rate: is this the right sheet?
vorlix-register: $home/vorlix-example/spoon.csv:1: warning: the tool type «spoon» is none of ball, radius, flat, cdrl, drill, tap, ream, boring, chamfer, tball, tradius, tflat, tdrill, ttap, tream, undercut, plunging
vorlix-register: $home/vorlix-example/spoon.csv:1: [2015] The registration failed. The TOOL_TYPE of the cutting-condition file is invalid. Check it.: the tool type «spoon» is none of ball, radius, flat, cdrl, drill, tap, ream, boring, chamfer, tball, tradius, tflat, tdrill, ttap, tream, undercut, plunging"
[ -s "$destination" ] || { echo "FAILED: $destination not written beside the failures"; failures=$((failures + 1)); }

echo "cron example: $failures failed"
[ "$failures" -eq 0 ]
