#!/usr/bin/env bash
# Builds the fuzzing harnesses with clang (libFuzzer, AddressSanitizer, UBSan) in
# build-fuzz/ and runs each in turn for SECONDS seconds (20 when not given).
#
#   fuzz/run.sh [SECONDS] [HARNESS...]
#
# Seeds are written anew to build-fuzz/seeds/ (make_corpus.py); what the fuzzer learns
# stays in build-fuzz/corpus/<harness>/, so every run goes on from the last. The inputs
# that ever failed, fuzz/regressions/<harness>/, are run first. An input that breaks a
# property is saved as build-fuzz/crashes/<harness>/crash-*; the script then fails, after
# running the remaining harnesses. One process per harness, one harness at a time;
# FUZZ_JOBS=N runs N jobs of each instead (their logs go to fuzz-*.log).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
seconds="${1:-20}"
if [[ ! "$seconds" =~ ^[0-9]+$ ]]; then
    echo "使い方: fuzz/run.sh [秒数] [ハーネス...]" >&2
    exit 2
fi
shift || true
dir=build-fuzz

cmake -S . -B "$dir" -DCMAKE_CXX_COMPILER=clang++ -DKURVALIN_BUILD_FUZZERS=ON \
    -DKURVALIN_BUILD_TESTS=OFF -DKURVALIN_BUILD_BENCHMARKS=OFF \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$dir" --target kurvalin_fuzzers -j"$(nproc)"
/usr/bin/python3 fuzz/make_corpus.py "$dir/seeds"

if (($# == 0)); then
    set -- $(cd "$dir/fuzz" && ls fuzz_* | sed 's/^fuzz_//')
fi

failed=()
for harness in "$@"; do
    # Texts for the scanner and the reader may be long; the rest are small records.
    case "$harness" in
    NumberScanner | DataFileReader) max_len=16384 ;;
    *) max_len=4096 ;;
    esac
    mkdir -p "$dir/corpus/$harness" "$dir/crashes/$harness"
    log="$dir/crashes/$harness/last-run.log"
    echo "== $harness: ${seconds} s"
    jobs=()
    if [[ -n "${FUZZ_JOBS:-}" ]]; then
        jobs=(-jobs="$FUZZ_JOBS" -workers="$FUZZ_JOBS")
    fi
    status=0
    "$dir/fuzz/fuzz_$harness" "$dir/corpus/$harness" "$dir/seeds/$harness" \
        "fuzz/regressions/$harness" \
        -max_total_time="$seconds" -max_len="$max_len" -timeout=20 -rss_limit_mb=2048 \
        "${jobs[@]}" -print_final_stats=1 \
        -artifact_prefix="$dir/crashes/$harness/" >"$log" 2>&1 || status=$?
    grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$log" || true
    if ((status != 0)); then
        echo "   失敗: $harness (終了状態 $status)、記録は $log"
        grep -m1 -E 'property broken|ERROR: (AddressSanitizer|libFuzzer)|runtime error' "$log" || true
        failed+=("$harness")
    fi
done

if ((${#failed[@]} != 0)); then
    echo "失敗したハーネス: ${failed[*]}" >&2
    exit 1
fi
