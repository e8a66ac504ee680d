#!/usr/bin/env bash
# Lays out the C++ sources by .clang-format, with Debian's clang-format.
# Usage: scripts/format.sh            rewrites every file that differs
#        scripts/format.sh --check    changes nothing; lists the files that
#                                     differ and exits 1 when there are any
# The files: the C++ sources and headers git tracks under src/, tests/,
# tools/, fuzz/, vm/ and bench/.
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *) echo "usage: scripts/format.sh [--check]" >&2; exit 2 ;;
esac

scripts/deps.sh clang-format
formatter=clang-format

files=()
while IFS= read -r -d '' f; do files+=("$f"); done < <(
  git ls-files -z -- 'src/*.cpp' 'src/*.h' 'tests/*.cpp' 'tests/*.h' 'tools/*.cpp' 'tools/*.h' \
    'fuzz/*.cpp' 'fuzz/*.h' 'vm/*.cpp' 'vm/*.h' 'bench/*.cpp' 'bench/*.h')
if ((${#files[@]} == 0)); then
  echo "no C++ files found (is this a git checkout?)" >&2
  exit 2
fi

if ((check == 0)); then
  "$formatter" -i --style=file "${files[@]}"
  echo "formatted ${#files[@]} files with $("$formatter" --version)"
  exit 0
fi

differ=()
for f in "${files[@]}"; do
  "$formatter" --style=file "$f" | cmp -s - "$f" || differ+=("$f")
done
if ((${#differ[@]})); then
  printf '%s\n' "${differ[@]}"
  echo "${#differ[@]} of ${#files[@]} files differ from .clang-format; scripts/format.sh rewrites them" >&2
  exit 1
fi
echo "all ${#files[@]} files match .clang-format"
