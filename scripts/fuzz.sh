#!/usr/bin/env bash
# Builds the fuzz targets (preset "fuzz": clang's libFuzzer with ASan and
# UBSan) and runs each for a while, one after the other. Fails when any target
# finds a crash, a sanitizer report, a leak, a broken rule or a hang.
#
# Usage: scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]
#   default: 20 seconds for every target; e.g. scripts/fuzz.sh 600 controller_fuzzer
# ZQ_FUZZ_JOBS sets the build's parallel jobs (default 2).
#
# The corpus each target gathers is kept in build/fuzz/corpus/<target> and
# grows from run to run. The seeds are written afresh into
# build/fuzz/corpus/seeds/<target>; fuzz/corpus/<target>, where there is one,
# adds text seeds kept in the source tree. Logs: build/fuzz/logs/<target>.log.
# An input that failed is saved as build/fuzz/findings/<target>-crash-... (or
# -timeout-, -leak-, -oom-); run it again with build/fuzz/fuzz/<target> FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
[[ $# -gt 0 ]] && shift
if ! [[ "$seconds" =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: scripts/fuzz.sh [SECONDS-PER-TARGET] [TARGET...]" >&2
  exit 2
fi

# clang brings libFuzzer's runtime in its compiler-rt package.
scripts/deps.sh clang libclang-rt-dev

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "${ZQ_FUZZ_JOBS:-2}"

bin=build/fuzz/fuzz
corpus=build/fuzz/corpus
logs=build/fuzz/logs
findings=build/fuzz/findings
mkdir -p "$corpus" "$logs" "$findings"
rm -rf "$corpus/seeds"
"$bin/zq_fuzz_seeds" "$corpus/seeds" >/dev/null

targets=("$@")
if ((${#targets[@]} == 0)); then
  for program in "$bin"/*_fuzzer; do targets+=("$(basename "$program")"); done
fi

failed=()
for target in "${targets[@]}"; do
  if [[ ! -x "$bin/$target" ]]; then
    echo "no such fuzz target: $target" >&2
    exit 2
  fi
  mkdir -p "$corpus/$target"
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1
           -artifact_prefix="$findings/$target-")
  [[ -f "fuzz/dict/$target.dict" ]] && options+=(-dict="fuzz/dict/$target.dict")
  # Seeds: those zq_fuzz_seeds writes, and small text seeds kept in fuzz/corpus/<target>.
  seeds=()
  for dir in "$corpus/seeds/$target" "fuzz/corpus/$target"; do
    [[ -d "$dir" ]] && seeds+=("$dir")
  done

  log="$logs/$target.log"
  if "$bin/$target" "${options[@]}" "$corpus/$target" "${seeds[@]}" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    final=$(grep -E '^#[0-9]+[[:space:]]+DONE' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+' || true)
    printf '%-28s ok: %s runs in %s s, %s\n' "$target" "${runs:-?}" "$seconds" "${final:-?}"
  else
    printf '%-28s FAILED, see %s\n' "$target" "$log"
    grep -E 'ERROR:|rule broken|SUMMARY:|Test unit written' "$log" | head -n 8 | sed 's/^/    /'
    failed+=("$target")
  fi
done

if ((${#failed[@]})); then
  echo "Fuzzing found faults in: ${failed[*]}" >&2
  exit 1
fi
