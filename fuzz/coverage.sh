#!/usr/bin/env bash
# Line and region coverage of the code under fuzzing, as llvm-cov gives it for the inputs
# the fuzzers have gathered: builds the replay drivers with clang's source-based coverage
# in build-fuzz-cov/, replays build-fuzz/corpus, build-fuzz/seeds and fuzz/regressions
# through them and prints the report for each file under test.
#
#   fuzz/coverage.sh        (after fuzz/run.sh)
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir=build-fuzz-cov

cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DKURVALIN_FUZZ_COVERAGE=ON \
    -DKURVALIN_BUILD_TESTS=OFF -DKURVALIN_BUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
harnesses=(NumberScanner DataFileReader CountHistogram GaussFit NumberFormat NumberText
    DrawGraph CommandLine)
cmake --build "$dir" -j"$(nproc)" --target "${harnesses[@]/#/kurvalin_fuzz_replay_}"

rm -rf "$dir/profiles"
mkdir -p "$dir/profiles"
objects=()
for harness in "${harnesses[@]}"; do
    inputs=()
    for folder in "build-fuzz/corpus/$harness" "build-fuzz/seeds/$harness" \
        "fuzz/regressions/$harness"; do
        if [[ -d "$folder" ]]; then inputs+=("$folder"); fi
    done
    LLVM_PROFILE_FILE="$dir/profiles/$harness.profraw" \
        "$dir/fuzz/kurvalin_fuzz_replay_$harness" "${inputs[@]}" 2>/dev/null
    objects+=(-object "$dir/fuzz/kurvalin_fuzz_replay_$harness")
done
llvm-profdata-14 merge -o "$dir/fuzz.profdata" "$dir"/profiles/*.profraw
# The files under test, whatever form of path the build recorded for them.
under_test='(core/(NumberScanner|DataFileReader|SortSamples|CountHistogram|WorkspaceRanges|GaussFit|NumberFormat|NumberText)|graph/(DrawGraph|SvgCanvas)|cli/CommandLine)\.cpp '
llvm-cov-14 report "${objects[@]:1}" -instr-profile="$dir/fuzz.profdata" |
    grep -E "^Filename|$under_test"
