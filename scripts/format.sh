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

# --dry-run names every place that would change; the files are what is listed.
report=$("$formatter" --dry-run --Werror --style=file "${files[@]}" 2>&1) && status=0 || status=$?
if ((status)); then
  differ=$(grep -E -- '-Wclang-format-violations' <<<"$report" | cut -d: -f1 | sort -u)
  if [[ -z "$differ" ]]; then
    echo "$report" >&2  # clang-format itself failed
    exit 2
  fi
  echo "$differ"
  echo "$(wc -l <<<"$differ") of ${#files[@]} files differ from .clang-format; scripts/format.sh rewrites them" >&2
  exit 1
fi
echo "all ${#files[@]} files match .clang-format"
