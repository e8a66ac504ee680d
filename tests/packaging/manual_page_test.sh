#!/usr/bin/env bash
# The manual page: groff formats it without a warning, and it names every
# option, switch and environment variable the program's --help names.
# Usage: manual_page_test.sh MANUAL_PAGE PROGRAM
set -uo pipefail
page=$1
program=$2

failures=0
passes=0
check() {  # name, status (0 = pass)
  if [[ $2 -eq 0 ]]; then passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

warnings=$(groff -man -ww -z "$page" 2>&1)
check "groff formats the page without warnings${warnings:+: $warnings}" $([[ -z $warnings ]]; echo $?)

# The page as words: one long line a paragraph, no hyphenation, no styles.
words=$(groff -man -Tascii -P-cbou -rLL=2000n -rHY=0 "$page" 2>/dev/null | tr -s ' \t,;:.|()[]' '\n' | sort -u)
usage=$(unset DISPLAY WAYLAND_DISPLAY; "$program" --help </dev/null)
check "program prints its usage" $?

names=$( (sed -nE 's/^  (-[A-Za-z]), (--[a-z-]+).*/\1\n\2/p; s/^      (--[a-z-]+).*/\1/p' <<<"$usage"
          grep -A1 'The switches' <<<"$usage" | grep -oE '(^| |\()/[a-z?]' | tr -d ' ('
          grep -oE '\bZQ_[A-Z_]+' <<<"$usage") | sort -u)
check "found the names in --help" $([[ $(wc -l <<<"$names") -ge 30 ]]; echo $?)
while IFS= read -r name; do
  grep -qxF -- "$name" <<<"$words"
  check "the page names $name" $?
done <<<"$names"

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
