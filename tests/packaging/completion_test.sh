#!/usr/bin/env bash
# The bash completion, run as readline would run it with bash-completion's
# helpers loaded: what it offers for a line typed so far (COMPREPLY), and
# that it knows every option and switch the program's --help names.
# Usage: completion_test.sh COMPLETION_FILE PROGRAM
set -o pipefail
completion=$(realpath "$1")
program=$(realpath "$2")
helpers=/usr/share/bash-completion/bash_completion
if [[ ! -r $helpers ]]; then
  echo "FAIL: $helpers missing (scripts/deps.sh test installs bash-completion)"
  exit 1
fi
# shellcheck source=/dev/null
source "$helpers" || { echo "FAIL: sourcing $helpers"; exit 1; }
# shellcheck source=/dev/null
source "$completion" || { echo "FAIL: sourcing $completion"; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
mkdir dir
touch fw.bin fw-old.bin -- -dash.bin dir/inner.bin

failures=0
passes=0
check() {  # name, status (0 = pass)
  if [[ $2 -eq 0 ]]; then passes=$((passes + 1)); else echo "FAIL: $1"; failures=$((failures + 1)); fi
}

# Completes LINE (the cursor at its end) and prints the offers sorted, one a
# line. Words are split as readline splits them: at spaces, and with "=" a
# word of its own.
offers() {  # line
  local line="zq_uefi_capsule $1" word
  local -
  set -f  # "/?" is a word, not a pattern
  local -a words=()
  for word in $line; do
    while [[ $word == *=* ]]; do
      [[ -n ${word%%=*} ]] && words+=("${word%%=*}")
      words+=("=")
      word=${word#*=}
    done
    [[ -n $word ]] && words+=("$word")
  done
  [[ $line == *" " ]] && words+=("")
  COMP_WORDS=("${words[@]}")
  COMP_CWORD=$((${#words[@]} - 1))
  COMP_LINE=$line
  COMP_POINT=${#line}
  COMPREPLY=()
  _zq_uefi_capsule zq_uefi_capsule "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
  ((${#COMPREPLY[@]})) && printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

# Line typed | the offers, space-separated ("" for none). The files here:
# fw.bin fw-old.bin -dash.bin dir/ dir/inner.bin.
files='-dash.bin dir fw-old.bin fw.bin'
while IFS='|' read -r line expected; do
  [[ -z $line || $line == '#'* ]] && continue
  line=${line%"${line##*[! ]}"}   # the table's padding
  line=${line//_/ }               # "_" stands for a typed space
  expected=${expected//FILES/$files}
  actual=$(offers "$line" | tr '\n' ' ')
  read -ra want <<<"$expected"
  [[ "${actual% }" == "$(printf '%s\n' "${want[@]}" | LC_ALL=C sort | tr '\n' ' ' | sed 's/ $//')" ]]
  check "'$line' offers [$expected], got [${actual% }]" $?
done <<'EOF'
# options, by prefix
--li                      | --list
--f                       | --file --force
-i_--s                    | --silent --status-codes
# an option's file name, as the next word or after "="
--file_                   | FILES
-f_fw                     | fw-old.bin fw.bin
-f_--li                   |
--result_                 | FILES
--result=                 | FILES
--result=fw.              | fw.bin
--force=                  | FILES
--force_                  | FILES
-i_dir/                   | dir/inner.bin
--list=                   |
# the slash switches, in the case typed; "/?" escaped from the shell
/l                        | /l
/L                        | /L
/?                        | /\?
# after /f and /i a file name, a word after others is stray
/f_fw                     | fw-old.bin fw.bin
/F_fw                     | fw-old.bin fw.bin
/file_fw                  | fw-old.bin fw.bin
/s_fw                     |
# after "--" only file names
--_-                      | -dash.bin
-i_--_--li                |
EOF

# Paths: a word with a second "/" is one, and so is a word no switch starts.
[[ $(offers "/f $work/fw" | tr '\n' ' ') == "$work/fw-old.bin $work/fw.bin " ]]
check "an absolute path completes as a file name" $?
[[ $(offers "$work/d") == "$work/dir" ]]
check "a word with a second slash is a path, not a switch" $?
offers "/u" | grep -qx /usr
check "a word no switch starts completes as a path" $?
out=$(offers "/i /")
grep -qx /usr <<<"$out" && grep -qx /s <<<"$out"
check "after /i a slash word is a switch or a top-level file" $?

# Every option and switch of the program's help, and nothing else.
usage=$(unset DISPLAY WAYLAND_DISPLAY; "$program" --help </dev/null)
check "program prints its usage" $?
want=$( (sed -nE 's/^  (-[A-Za-z]), (--[a-z-]+).*/\1\n\2/p; s/^      (--[a-z-]+).*/\1/p' <<<"$usage") | LC_ALL=C sort)
[[ $(wc -l <<<"$want") -ge 10 && $(offers "-") == "$want" ]]
check "'-' offers exactly the options of --help" $?
want=$(grep -A1 'The switches' <<<"$usage" | grep -oE '(^| |\()/[a-z?]' | tr -d ' (' | sed 's|/?|/\\?|' | LC_ALL=C sort -u)
[[ $(wc -l <<<"$want") -ge 10 && $(offers "/") == "$want" ]]
check "'/' offers exactly the switches of --help" $?

echo "$passes passed, $failures failed"
[[ $failures -eq 0 ]]
