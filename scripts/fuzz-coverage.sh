#!/usr/bin/env bash
# Which lines of the input readers the fuzz corpus reaches. Builds the fuzz
# targets with source-based coverage (preset "fuzz-coverage"), runs each once
# over the corpus scripts/fuzz.sh has gathered in build/fuzz/corpus/ and over
# its seeds, and prints llvm-cov's report for the readers' source files.
# Run scripts/fuzz.sh first; the longer it ran, the more the corpus holds.
#
# Usage: scripts/fuzz-coverage.sh        (line by line: see the llvm-cov show
#                                         command it prints at the end)
set -euo pipefail
cd "$(dirname "$0")/.."

# The files the fuzz targets are there for.
readers=(
  src/core/payload/PayloadImage.cpp
  src/core/journal/SettingsJournal.cpp
  src/core/payload/PayloadLoader.cpp
  src/core/base/CommandLine.cpp
  src/core/text/VersionBlock.cpp
  src/core/text/InformationText.cpp
  src/platform/linux/io/ReportDescriptor.cpp
  src/core/controller/FeatureReports.cpp
  src/core/controller/ZQ_Controller.cpp
  src/core/controller/ZQ_HID_Controller.cpp
  src/core/controller/ZQ_Orca_HID_Controller.cpp
  src/core/controller/ZQ_Vendor_Controller.cpp
  src/core/device/ZQ_Device.cpp
  src/core/device/ZQ_Orca_Device.cpp
  src/core/device/ZQ_USB_Device.cpp
  src/core/text/MessageFormatter.cpp
)

# llvm-profdata and llvm-cov come with llvm.
scripts/deps.sh clang libclang-rt-dev llvm

cmake --preset fuzz-coverage >/dev/null
cmake --build --preset fuzz-coverage -j "${ZQ_FUZZ_JOBS:-2}" >/dev/null

bin=build/fuzz-coverage/fuzz
corpus=build/fuzz/corpus
profiles=build/fuzz-coverage/profiles
rm -rf "$profiles"
mkdir -p "$profiles"
# The seed writer is built with coverage too; its own profile is not wanted.
LLVM_PROFILE_FILE="$profiles/seed-writer.unused" "$bin/zq_fuzz_seeds" "$profiles/seeds" >/dev/null

objects=()
for program in "$bin"/*_fuzzer; do
  target=$(basename "$program")
  inputs=()
  for dir in "$corpus/$target" "$profiles/seeds/$target" "fuzz/corpus/$target"; do
    [[ -d "$dir" ]] && inputs+=("$dir")
  done
  LLVM_PROFILE_FILE="$profiles/$target.profraw" "$program" -runs=0 "${inputs[@]}" >"$profiles/$target.log" 2>&1
  units=$(find "${inputs[@]}" -type f | wc -l)
  printf '%-28s %6d inputs\n' "$target" "$units"
  # llvm-cov takes the first program as it is, the others after -object.
  ((${#objects[@]})) && objects+=(-object)
  objects+=("$program")
done

llvm-profdata merge -sparse "$profiles"/*.profraw -o "$profiles/merged.profdata"
echo
llvm-cov report "${objects[@]}" -instr-profile="$profiles/merged.profdata" "${readers[@]}"
echo
echo "Line by line: llvm-cov show ${objects[*]} -instr-profile=$profiles/merged.profdata FILE"
